// `vlx update` against a fake release host, run from a copy of the built vlx
// in a temporary install directory.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_config.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "util/sha256.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::Chunk;
using test::Reply;

// Checks that an update either replaces the installed binary completely or leaves it byte for byte
// as it was, and that working files of finished or killed updates do not pile up. The fixture
// installs a copy of vlx and serves a version, an archive and a matching checksum; a test then
// spoils one reply or changes the environment, runs the copy and compares disk, output and
// requests. A successful update turns the installed copy into a short shell script, so a test that
// updates again must first copy vlx back. The directories and the request record last for the
// whole test.
const std::string kAsset = std::string("vlx-") + VLX_TARGET + ".tar.gz";
const std::string kBinaryInArchive = std::string("vlx-") + VLX_TARGET + "/vlx";
// A shell script stands for the new release, so a test can tell it from vlx by its content and can
// also run it to see that it was installed as an executable.
const std::string kNewBinary = "#!/bin/sh\necho new vlx\n";

// The bytes of a file, mapped for reading (the test build is too large to copy into memory).
class MappedFile {
public:
    // A file that cannot be opened, is empty or cannot be mapped leaves `data_` null, and bytes()
    // then gives an empty view instead of an error. The descriptor can be closed at once because a
    // mapping outlives it.
    explicit MappedFile(const fs::path& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // mmap refuses a length of zero, so an empty file is never mapped.
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            size_ = static_cast<std::size_t>(st.st_size);
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) data_ = p;
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }
    // The object owns its mapping; a copy would unmap the same pages a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The view points into the mapping and is valid only while this object lives.
    std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : ""; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// Whether `path` holds the built vlx byte for byte.
bool is_built_vlx(const fs::path& path) {
    MappedFile copy(path), built(VLX_BINARY_PATH);
    // Two unreadable files would both give empty views and compare equal, so an empty built binary
    // counts as no match.
    return !built.bytes().empty() && copy.bytes() == built.bytes();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A gzip-compressed tar archive of regular files (mode 0755).
std::string make_tar_gz(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    // The archive passes through a file in `dir`, which is removed again before the return.
    // Callers pass the scratch root, not the install or temporary directory, whose contents the
    // tests compare.
    fs::path path = dir / "archive.tar.gz";
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("archive open");
    for (const auto& [name, content] : files) {
        struct archive_entry* e = archive_entry_new();
        // Names are stored as given, which lets a test build entries such as `../../evil`.
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0755);
        // The size has to be set before the header is written, because the tar header carries it
        // and the data is limited to it.
        archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    // Closing writes the end of the archive and flushes the gzip stream; the file read below would
    // be cut short without it.
    archive_write_close(a);
    archive_write_free(a);
    std::string bytes = test::read_file(path);
    fs::remove(path);
    return bytes;
}

class Update : public ::testing::Test {
protected:
    // Loops over cases also call this directly to start each round afresh: it restores the
    // installed vlx and puts all three good replies back. It does not clear the request record or
    // empty the temporary directory.
    void SetUp() override {
        install_dir_ = scratch_.path() / "install" / "bin";
        tmp_dir_ = scratch_.path() / "tmp";
        fs::create_directories(install_dir_);
        fs::create_directories(tmp_dir_);
        binary_ = install_vlx_copy(install_dir_ / "vlx");
        serve_release("0.24.0", make_tar_gz(scratch_.path(), {{kBinaryInArchive, kNewBinary}}));
    }

    // A copy of the built vlx at `target`; a copy left whole by an earlier run is kept, since
    // the test build is large.
    fs::path install_vlx_copy(const fs::path& target) {
        fs::create_directories(target.parent_path());
        // The comparison also catches a target that an update has replaced by the script, or one
        // copied only in part, and overwrites it.
        if (!is_built_vlx(target)) fs::copy_file(VLX_BINARY_PATH, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0755));
        return target;
    }

    std::string release_path(const std::string& version) const { return "/releases/v" + version + "/" + kAsset; }

    // Makes `version` the latest release, with an archive and a checksum that match. Tests of odd
    // archives go through here too, so that the update gets past the checksum and fails on the
    // content itself.
    void serve_release(const std::string& version, const std::string& archive) {
        // The version is served with a leading `v` and a line end, while the expected output says
        // `0.24.0`, so the program has to strip both.
        release_.on("GET", "/latest.txt", Reply::text(200, "v" + version + "\n"));
        release_.on("GET", release_path(version), Reply::text(200, archive));
        // The hash function takes a path, so the archive is written to a scratch file first.
        test::write_file(scratch_.path() / "digest", archive);
        std::string digest = *sha256_file_hex(scratch_.path() / "digest");
        // The digest is served in upper case, so each successful update also shows that the
        // comparison ignores case.
        for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The format of sha256sum: digest, two spaces, file name.
        release_.on("GET", release_path(version) + ".sha256", Reply::text(200, digest + "  " + kAsset + "\n"));
    }

    // Runs `program` (the installed copy by default) with `words`.
    test::RunResult run_at(const fs::path& program, std::vector<std::string> words, bool terminal_stdout = true,
                           std::map<std::string, std::string> extra_env = {}, bool measure_peak_memory = false) {
        test::RunOptions options;
        options.program = program.string();
        options.args = std::move(words);
        options.env = home_.env();
        options.env["VLX_TEST_RELEASE_BASE_URL"] = release_.base_url();
        // Working directories go to a directory of the test's own, so it can be checked for
        // leftovers.
        options.env["TMPDIR"] = tmp_dir_.string();
        // AddressSanitizer exits with 1 by default, the very code several failure cases expect; a
        // separate code keeps its reports from passing as an expected error.
        options.env["ASAN_OPTIONS"] = "exitcode=" + std::to_string(test::kSanitizerExitCode);
        options.env["UBSAN_OPTIONS"] = "exitcode=" + std::to_string(test::kSanitizerExitCode);
        // Applied last, so a caller can override any of the settings above as well as add to them.
        for (auto& [k, v] : extra_env) options.env[k] = v;
        options.pty_stdout = terminal_stdout;
        options.measure_peak_memory = measure_peak_memory;
        return test::run(options);
    }
    test::RunResult run_update(std::vector<std::string> args, bool terminal_stdout = true) {
        // `update` always comes first here; a test that needs a global option before it calls
        // run_at.
        args.insert(args.begin(), "update");
        return run_at(binary_, std::move(args), terminal_stdout);
    }

    std::size_t downloads() const {
        std::size_t n = 0;
        // Archive and checksum both count, so one complete update gives 2. The version check at
        // /latest.txt does not count.
        for (const auto& r : release_.requests()) n += r.path.starts_with("/releases/") ? 1 : 0;
        return n;
    }
    std::vector<std::string> install_files() const { return test::list_files(install_dir_); }

    test::TempHome home_;
    test::TempDir scratch_;
    test::FakeService release_;
    fs::path install_dir_;
    fs::path tmp_dir_;
    fs::path binary_;
};

TEST_F(Update, InstallsTheNewReleaseInPlace) {
    auto r = run_update({});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, "✔ Updated vlx to v0.24.0")) << r.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on failure, and the
    // old binary is large.
    EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
    EXPECT_EQ(fs::status(binary_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(install_files(), std::vector<std::string>{"vlx"});  // nothing staged is left behind
    EXPECT_TRUE(fs::is_empty(tmp_dir_));                          // the working directory is gone
    EXPECT_EQ(downloads(), 2u);
    auto cache = nlohmann::json::parse(home_.read("vellix/cache.json"));
    // A successful update also records the version as notified, the same field the update notice
    // reads and writes.
    EXPECT_EQ(cache["lastUpdateCheck"]["notifiedVersion"], "0.24.0");

    // The installed program is the one from the archive.
    test::RunOptions installed;
    installed.program = binary_.string();
    EXPECT_EQ(test::run(installed).out, "new vlx\n");
}

TEST_F(Update, VerboseNamesEveryStep) {
    auto v = run_at(binary_, {"--verbose", "update"});
    ASSERT_EQ(v.exit_code, 0) << v.describe();
    std::string url = release_.base_url() + release_path("0.24.0");
    // Each line is looked for on its own, so the test fixes the wording and not the order. A
    // failure prints the missing line first.
    for (const std::string& line : std::vector<std::string>{
             "Current version: " VLX_VERSION "\n", "Checking for updates at " + release_.base_url() + "/latest.txt\n",
             "Latest version: 0.24.0\n", "Target: " VLX_TARGET "\n", "Current binary: " + binary_.string() + "\n",
             "Archive URL: " + url + "\n", "Checksum URL: " + url + ".sha256\n",
             "Downloading archive and checksum...\n", "Verifying checksum...\n", "Checksum verified\n",
             "Extracting archive...\n", "Replacing " + binary_.string() + " with new binary\n"}) {
        EXPECT_TRUE(contains(v.err, line)) << line << "\n" << v.err;
    }
    EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
}

TEST_F(Update, ReportsWithoutInstallingForJsonAndPlain) {
    // Both runs have standard output on a pipe. With `--json` or without a terminal the command
    // only reports, so the two runs can share one installed copy, which must still be the built
    // vlx at the end.
    auto json = run_update({"--json"}, false);
    ASSERT_EQ(json.exit_code, 0) << json.describe();
    EXPECT_EQ(json.out, "{\n  \"current_version\": \"" VLX_VERSION
                        "\",\n  \"latest_version\": \"0.24.0\",\n  \"update_available\": true\n}\n");
    EXPECT_EQ(nlohmann::json::parse(home_.read("vellix/cache.json"))["lastUpdateCheck"]["notifiedVersion"], "0.24.0");

    auto plain = run_update({}, false);  // standard output redirected
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, VLX_VERSION "\t0.24.0\ttrue\n");
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(is_built_vlx(binary_));
}

TEST_F(Update, AlreadyCurrentUnlessForced) {
    // Serves the running version as the latest, with an archive that would install the script. The
    // first run must not fetch it, so the installed vlx is still there for the `--force` run.
    serve_release(VLX_VERSION, make_tar_gz(scratch_.path(), {{kBinaryInArchive, kNewBinary}}));
    auto current = run_update({});
    ASSERT_EQ(current.exit_code, 0) << current.describe();
    EXPECT_TRUE(contains(current.err, "Already up to date")) << current.err;
    EXPECT_EQ(downloads(), 0u);

    auto forced = run_update({"--force"});
    ASSERT_EQ(forced.exit_code, 0) << forced.describe();
    EXPECT_TRUE(contains(forced.err, "Updated vlx to v" VLX_VERSION)) << forced.err;
    EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
}

TEST_F(Update, RefusesABadChecksumAndKeepsTheOldBinary) {
    // A well-formed digest of 64 hex digits that does not match, so the run fails on the
    // comparison and not on the format of the checksum file.
    release_.on("GET", release_path("0.24.0") + ".sha256", Reply::text(200, std::string(64, 'a') + "  x\n"));
    auto r = run_update({});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(
        contains(r.err, "Checksum verification failed for " + kAsset + " (expected " + std::string(64, 'a') + ", got "))
        << r.err;
    EXPECT_TRUE(is_built_vlx(binary_));
    EXPECT_EQ(install_files(), std::vector<std::string>{"vlx"});
    EXPECT_TRUE(fs::is_empty(tmp_dir_));
    EXPECT_FALSE(home_.exists("vellix/cache.json"));  // a failed run records nothing
}

TEST_F(Update, DownloadAndArchiveFailures) {
    struct Case {
        std::string name;
        // Runs after SetUp and changes only what the case is about; the other replies stay good,
        // so the expected message can come from that one change.
        std::function<void()> setup;
        int exit_code;
        std::string message;
    };
    std::string checksum_url = release_.base_url() + release_path("0.24.0") + ".sha256";
    // Exit code 5 marks a failed request, 1 a download that arrived but cannot be used. The
    // archives with bad entry names also hold a proper vlx binary, so the whole archive must be
    // refused for one bad name.
    std::vector<Case> cases = {
        {"blank checksum", [&] { release_.on("GET", release_path("0.24.0") + ".sha256", Reply::text(200, " \n")); }, 1,
         "Invalid checksum file format"},
        {"checksum missing", [&] { release_.on("GET", release_path("0.24.0") + ".sha256", Reply::text(404, "")); }, 5,
         "Failed to download " + checksum_url},
        {"archive missing", [&] { release_.on("GET", release_path("0.24.0"), Reply::text(404, "")); }, 5,
         "Failed to download " + release_.base_url() + release_path("0.24.0")},
        {"no binary inside",
         [&] {
             serve_release("0.24.0", make_tar_gz(scratch_.path(), {{"vlx-other/vlx", kNewBinary}}));
         },
         1, "Downloaded archive did not contain an vlx binary"},
        {"escaping entry",
         [&] {
             serve_release("0.24.0", make_tar_gz(scratch_.path(), {{"../../evil", "x"}, {kBinaryInArchive, "y"}}));
         },
         1, "error: Failed to extract archive: Unsafe path in release archive: ../../evil\n"},
        {"an entry named as an update's working directory",
         [&] {
             serve_release("0.24.0",
                           make_tar_gz(scratch_.path(), {{"vlx-update-abc123", "x"}, {kBinaryInArchive, "y"}}));
         },
         1,
         "error: Failed to extract archive: Unsafe path in release archive: vlx-update-abc123 (a name vlx uses for its "
         "own working files)\n"},
        {"a nested entry named as an unpacking's staging directory",
         [&] {
             // The reserved name is the middle part of the path, so a check of only the first or
             // the last part would miss it.
             serve_release("0.24.0", make_tar_gz(scratch_.path(),
                                                 {{kBinaryInArchive, "y"}, {"vlx-docs/.vlx-extract-AAAAAA/x", "x"}}));
         },
         1,
         "error: Failed to extract archive: Unsafe path in release archive: vlx-docs/.vlx-extract-AAAAAA/x (a name vlx "
         "uses for its own working files)\n"},
        {"release host down", [&] { release_.on("GET", "/latest.txt", Reply::text(503, "")); }, 5,
         "Failed to check for updates"},
    };
    for (auto& c : cases) {
        SetUp();
        c.setup();
        auto r = run_update({});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
        EXPECT_TRUE(is_built_vlx(binary_)) << c.name;
        EXPECT_EQ(install_files(), std::vector<std::string>{"vlx"}) << c.name;
        EXPECT_TRUE(fs::is_empty(tmp_dir_)) << c.name;
        // From a working directory right below the temporary one, `../../evil` leads to this path.
        // From one level deeper it would land in the temporary directory, which the check above
        // requires to be empty.
        EXPECT_FALSE(fs::exists(scratch_.path() / "evil")) << c.name;
    }
}

// The release archive and the binary inside it have download limits (4 MiB under the test hook),
// and unpacking has its own: past them the update ends with the limit named, leaves no file and
// holds none of it in memory.
TEST_F(Update, DownloadsPastTheirLimitsEndTheUpdate) {
    const std::map<std::string, std::string> limits{{"VLX_TEST_REQUEST_LIMITS", "sizes"}};
    std::map<std::string, std::string> unpacking_limits = limits;
    // The first number is 2 MiB, the limit named in the last case's message. Only that case uses
    // these settings, through its `env` pointer.
    unpacking_limits["VLX_TEST_ARCHIVE_LIMITS"] = "2097152,10,8388608";
    std::vector<Chunk> unannounced;
    // 32 pieces of 1 MiB without a pause. With no length announced, the program can notice the
    // limit only by counting what arrives.
    for (int i = 0; i < 32; ++i) unannounced.push_back(Chunk{std::string(1 << 20, 'a'), std::chrono::milliseconds(0)});
    struct Case {
        std::string name;
        std::function<void()> setup;
        int exit_code;
        std::string message;
        // Null means the common `limits`. The pointer refers to a local map of this test, which
        // outlives the cases.
        const std::map<std::string, std::string>* env = nullptr;
    };
    const std::vector<Case> cases = {
        {"an archive announced past the limit",
         [&] { release_.on("GET", release_path("0.24.0"), Reply::text(200, std::string(32 << 20, 'a'))); }, 5,
         "the download is larger than 4 MiB"},
        {"an archive sent without a length past the limit",
         [&] { release_.on("GET", release_path("0.24.0"), Reply::stream(200, "application/gzip", unannounced)); }, 5,
         "the download is larger than 4 MiB"},
        {"a binary inside past the limit",
         [&] {
             // 32 MiB of zeros compress to a small fraction of that, so the archive passes the 4
             // MiB download limit and only the size of the unpacked binary is too large.
             serve_release("0.24.0", make_tar_gz(scratch_.path(), {{kBinaryInArchive, std::string(32 << 20, '\0')}}));
         },
         1, "The downloaded vlx binary is larger than the 4 MiB limit"},
        {"a binary inside past the unpacking limit",
         [&] {
             // 3 MiB lies below the 4 MiB limit for the binary and above the 2 MiB limit for
             // unpacking, so only the latter can stop it.
             serve_release("0.24.0", make_tar_gz(scratch_.path(), {{kBinaryInArchive, std::string(3 << 20, '\0')}}));
         },
         1, "error: Failed to extract archive: Release contents exceed the 2 MiB extraction limit.\n",
         &unpacking_limits},
    };
    release_.on("GET", release_path("0.24.0"), Reply::text(404, ""));
    // Peak memory of an update that fails with 404 before any archive arrives, under the same
    // limits. The cases are measured against it, which takes the program's own footprint out of
    // the comparison. SetUp in the loop puts the good archive reply back.
    auto baseline = run_at(binary_, {"update"}, true, limits, true);
    ASSERT_EQ(baseline.exit_code, 5) << baseline.describe();
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        auto r = run_at(binary_, {"update"}, true, c.env ? *c.env : limits, true);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
        EXPECT_TRUE(is_built_vlx(binary_)) << c.name;
        EXPECT_EQ(install_files(), std::vector<std::string>{"vlx"}) << c.name;
        EXPECT_TRUE(fs::is_empty(tmp_dir_)) << c.name;
        // Flat: far less than the 32 MiB download (the libraries a later step opens included).
        EXPECT_LT(r.peak_rss_kib - baseline.peak_rss_kib, 8 * 1024) << c.name;
    }
}

// A working directory as an update leaves it: the downloaded release inside, a lock file unless
// `locked` is false, `mode`, and last changed an hour ago when `old`.
void make_work_dir(const fs::path& dir, fs::perms mode, bool locked, bool old) {
    test::write_file(dir / kAsset, "release archive");
    test::write_file(dir / "unpacked" / kBinaryInArchive, "binary");
    if (locked) test::write_file(dir / ".lock", "");
    // The mode is set after the files are written, and the time last, since creating an entry in a
    // directory renews its modification time and would undo the ageing.
    fs::permissions(dir, mode);
    if (old) {
        struct timeval hour_ago[2] = {};
        ::gettimeofday(&hour_ago[0], nullptr);
        hour_ago[0].tv_sec -= 3600;
        // utimes takes the access time first and the modification time second; both are set to an
        // hour ago. Only the directory itself is aged, not the files in it.
        hour_ago[1] = hour_ago[0];
        ASSERT_EQ(::utimes(dir.c_str(), hour_ago), 0);
    }
}

// The working directories of killed updates are removed by the next one at once, however new
// and whether or not the kill left their lock file (one cut short while it was being removed has
// none); a live one (its lock file held) and anything else are left as they are.
TEST_F(Update, RemovesTheWorkingDirectoriesOfKilledUpdates) {
    // Three of these must go: `abc123` with a free lock, `Old999` and `new000` without one,
    // whether old or new. `live00` stays because its lock is held, `open00` because its mode is
    // 0755 and not 0700, `zzzzzz` because it is a symbolic link and `file00` because it is a plain
    // file.
    make_work_dir(tmp_dir_ / "vlx-update-abc123", fs::perms(0700), true, false);
    make_work_dir(tmp_dir_ / "vlx-update-Old999", fs::perms(0700), false, true);
    make_work_dir(tmp_dir_ / "vlx-update-live00", fs::perms(0700), true, true);
    make_work_dir(tmp_dir_ / "vlx-update-new000", fs::perms(0700), false, false);
    make_work_dir(tmp_dir_ / "vlx-update-open00", fs::perms(0755), true, true);
    // In mode, lock file and age this directory looks like a leftover, but it lies outside the
    // temporary directory and is reached only through the link, so a cleanup that followed links
    // would empty it.
    make_work_dir(scratch_.path() / "elsewhere", fs::perms(0700), true, true);
    fs::create_directory_symlink(scratch_.path() / "elsewhere", tmp_dir_ / "vlx-update-zzzzzz");
    test::write_file(tmp_dir_ / "vlx-update-file00", "not a directory");
    int held = ::open((tmp_dir_ / "vlx-update-live00" / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock belongs to the open file, so the child's own attempt on the same lock file
    // conflicts with it. The descriptor is opened close-on-exec, so the child does not inherit it,
    // and it stays open until the run has ended.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    auto r = run_update({});
    ::close(held);
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
    std::vector<std::string> kept;
    // In the order the listing gives: `.` sorts before `u`, and `u` before `v`. Two kept
    // directories with three files each, plus the link and the plain file, make eight entries,
    // with nothing from the finished update itself.
    const std::vector<std::string> in_each{".lock", "unpacked/" + kBinaryInArchive, kAsset};  // sorted
    for (std::string dir : {"vlx-update-live00", "vlx-update-open00"}) {
        for (const std::string& file : in_each) kept.push_back(dir + "/" + file);
    }
    kept.insert(kept.end(), {"vlx-update-file00", "vlx-update-zzzzzz"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::list_files(tmp_dir_), kept);
    EXPECT_EQ(test::list_files(scratch_.path() / "elsewhere"), in_each);
}

// An update killed at any instant (with its working directory made, the release downloaded,
// as the unpacking begins, the release unpacked, the binary replaced) leaves its working directory, and the next update
// removes it at once: nothing of either stays in the temporary directory.
TEST_F(Update, AKilledUpdateLeavesNoWorkingDirectoryBehindTheNext) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"working directory made", "VLX_TEST_UPDATE_KILL_AT", "created"},
        {"release downloaded", "VLX_TEST_UPDATE_KILL_AT", "downloaded"},
        {"unpacking begun", "VLX_TEST_EXTRACT_FAIL_AT", "staging,kill"},
        {"release unpacked", "VLX_TEST_UPDATE_KILL_AT", "unpacked"},
        {"binary replaced", "VLX_TEST_UPDATE_KILL_AT", "replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended with the script installed, so vlx has to be put back before it
        // can be killed.
        install_vlx_copy(binary_);
        auto killed = run_at(binary_, {"update"}, true, {{c.variable, c.value}});
        // SIGKILL cannot be caught, so the program has no chance to clean up after itself.
        ASSERT_EQ(killed.signal, SIGKILL) << killed.describe();
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp_dir_)) left.push_back(e.path().filename().string());
        // Exactly one directory, which relies on the round before having left the temporary
        // directory empty.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with("vlx-update-")) << left[0];

        // Needed for the last case, where the kill comes after the replacement and the installed
        // file is already the script. In the other cases the copy is still whole and is kept.
        install_vlx_copy(binary_);
        auto next = run_update({});
        ASSERT_EQ(next.exit_code, 0) << next.describe();
        EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
        EXPECT_TRUE(fs::is_empty(tmp_dir_));
    }
}

TEST_F(Update, RefusesAPackageManagerInstall) {
    // The same program as the ordinary install; only its place below `node_modules` differs.
    fs::path in_node_modules = install_vlx_copy(scratch_.path() / "lib" / "node_modules" / "vlx" / "bin" / "vlx");
    auto r = run_at(in_node_modules, {"update"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(contains(r.err, "Cannot self-update: vlx was installed via a package manager")) << r.err;
    EXPECT_TRUE(contains(r.err, "Uninstall with `npm rm -g vlx` (or `bun rm -g vlx`), then reinstall with `curl "
                                "-fsSL " +
                                    release_.base_url() + " | bash`"))
        << r.err;
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(is_built_vlx(in_node_modules));

    // An ordinary install reached through a symbolic link on PATH is not one.
    fs::create_directories(scratch_.path() / "links");
    fs::create_symlink(binary_, scratch_.path() / "links" / "vlx");
    // The first run was refused and touched only the other copy, so the ordinary install is still
    // vlx and can update here.
    auto linked = run_at(scratch_.path() / "links" / "vlx", {"update"}, true,
                         {{"PATH", (scratch_.path() / "links").string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(linked.exit_code, 0) << linked.describe();
    EXPECT_TRUE(test::read_file(binary_) == kNewBinary);
    // The update must write to the file behind the link: replacing the link itself would leave the
    // real install old and turn the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(scratch_.path() / "links" / "vlx"));
}

}  // namespace
}  // namespace vlx
