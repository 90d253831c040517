// A file operation that fails names the file and the reason on the error's first line, without
// -v, with the hint that fits, and changes nothing: a configuration directory on a read-only
// file system, a lock file that is no regular file of the user's own, and a download
// destination that is not a new or empty directory.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/signin_fixture.h"
#include "support/tree_state.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

// Plants an obstacle in a temporary tree, runs vlx over it and compares the whole error text, then
// compares the tree with a snapshot taken just before the run. The rows of the table share one
// tree and run in order, so a row that plants a lock file first clears what the row before it
// left. Rows that need privileges or namespaces the machine does not grant are reported as
// skipped, and the rest still run.
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";

// A socket at `path`, left when the process that bound it goes on.
void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below also writes a terminating zero into this fixed-size
    // array.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // Binding is what creates the entry in the file system; closing the descriptor afterwards does
    // not remove it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class FileFailures : public SignInE2E {
protected:
    // Whether this run may put a directory on a read-only mount of its own.
    bool read_only_mounts() {
        // Without the tool there is nothing to try. With it, a real mount is still attempted
        // below, since the kernel may refuse the namespace.
        if (::access(kUnshare, X_OK) != 0) return false;
        const fs::path probe = home.root() / "mount-probe";
        fs::create_directories(probe);
        RunOptions o;
        o.program = kUnshare;
        // Binding the directory onto itself makes it a mount point, so the read-only remount
        // touches that mount and not the file system around it. The mount belongs to the new
        // namespace and ends with the process.
        o.args = {"-rm", "/bin/sh", "-c", "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\"",
                  probe.string()};
        o.env = home.env();
        const bool ok = run(o).exit_code == 0;
        fs::remove(probe);
        return ok;
    }
};

TEST_F(FileFailures, EachFailureNamesTheFileAndTheReasonAndChangesNothing) {
    save_file_login("prod", "ws-1", "Acme", kToken);
    const fs::path config = home.vellix_home();
    write_file(config / "config.json", "{\"version\":\"1\",\"defaultWorkspaceIds\":{}}");
    // With a lock file already present, the read-only row is expected to fail at writing
    // config.json and not at the lock.
    write_file(config / ".lock", "");
    const fs::path cwd = home.root() / "cwd";
    // A dot file is the sole entry, so the directory must count as full even when its content is
    // hidden.
    write_file(cwd / "full" / ".hidden", "x");
    write_file(cwd / "file", "x");
    fs::create_directories(cwd / "empty");
    // The target is an empty directory, which would be accepted by itself; the refusal must come
    // from the link.
    fs::create_symlink(cwd / "empty", cwd / "link");
    const std::string lock = (config / ".lock").string();
    const std::string remake = "Remove it; vlx makes a new one.";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Runs before the snapshot, so what it creates or removes is not counted as a change made
        // by vlx.
        std::function<bool()> plant;  // false: the row cannot be made here
        bool read_only_config;        // run with the configuration directory mounted read-only
        std::string error;            // the first line, after "error: "
        std::string hint;             // empty: none
    };
    const bool as_root = ::geteuid() == 0;
    const std::vector<std::string> enable = {"experiments", "enable", "kelt"};
    const std::vector<Case> cases = {
        {"read-only configuration directory", enable, [&] { return read_only_mounts(); }, true,
         "Failed to write config.json: Read-only file system (os error 30)", ""},
        {"lock file is a socket", enable,
         [&] {
             fs::remove(lock);
             make_socket(lock);
             return true;
         },
         false, "Cannot use the lock file " + lock + ": it is a socket", remake},
        {"lock file is a device", enable,
         [&] {
             fs::remove(lock);
             // Making a device node takes privileges. When the call fails the row is skipped, and
             // the lock path stays empty, which the next row's remove tolerates.
             return ::mknod(lock.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         false, "Cannot use the lock file " + lock + ": it is a device",
         "Remove the device node; vlx makes a new lock file in its place."},
        {"lock file is a directory", enable,
         [&] {
             fs::remove(lock);
             fs::create_directory(lock);
             // Gives the directory content, so the tree comparison would show if vlx cleared it to
             // make room for its lock.
             write_file(fs::path(lock) / "kept", "mine");
             return true;
         },
         false, "Cannot use the lock file " + lock + ": it is a directory",
         "Move the directory away; vlx makes a new lock file in its place."},
        {"lock file of another user", enable,
         [&] {
             // The row before leaves a directory with a file in it, which a plain remove would
             // refuse with an exception.
             fs::remove_all(lock);
             write_file(lock, "");
             // Giving a file away needs root, so for an ordinary user the row is skipped without
             // trying.
             return as_root && ::chown(lock.c_str(), 65534, 65534) == 0;
         },
         false, "Cannot use the lock file " + lock + ": it belongs to another user",
         "Have its owner (or root) remove it, or run vlx as its owner; vlx makes a new one."},
        {"download into a directory that is not empty",
         {"workers", "download", kWorkerId, "--dir", "full"},
         [] { return true; },
         false,
         "Download destination must be a new or empty directory; full is not empty.",
         "Choose an empty directory with --dir."},
        {"download into a symlink",
         {"workers", "download", kWorkerId, "--dir", "link"},
         [] { return true; },
         false,
         "Download destination must be a new or empty directory, not a symlink.",
         "Choose an empty directory with --dir."},
        {"download into a file",
         {"workers", "download", kWorkerId, "--dir", "file"},
         [] { return true; },
         false,
         "Download destination must be a new or empty directory; file is a file.",
         "Choose an empty directory with --dir."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.plant()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here\n";
            continue;
        }
        const auto before = tree_state(home.root());
        RunOptions o;
        o.env = env();
        o.cwd = cwd.string();
        if (c.read_only_config) {
            // The shell takes the configuration directory as $0 and the binary with its arguments
            // as "$@". The exec comes after both mounts, so vlx starts with the directory already
            // read-only.
            o.program = kUnshare;
            o.args = {"-rm",
                      "/bin/sh",
                      "-c",
                      "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                      config.string(),
                      VLX_BINARY_PATH};
        }
        o.args.insert(o.args.end(), c.args.begin(), c.args.end());
        RunResult r = run(o);
        record(r);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        // The whole of standard error is compared, so an extra line or an unexpected hint fails
        // the row too.
        EXPECT_EQ(r.err, "error: " + c.error + "\n" + (c.hint.empty() ? "" : "  hint: " + c.hint + "\n"))
            << r.describe();
        EXPECT_EQ(tree_state(home.root()), before);
    }
    // Requests are not cleared between rows, so this covers the whole table: the download rows are
    // refused before the service is asked for anything.
    EXPECT_EQ(svc.requests().size(), 0u);
}

}  // namespace
}  // namespace vlx::test
