/*
 * Checks how the config and cache directories are chosen from environment variables, and how files
 * are written atomically, created exclusively and removed. The directory cases set variables, run
 * the lookup and compare its result as text, with the temporary root shortened to "$". The write
 * cases work in a fresh directory and then look at what is on disk: content, mode, inode, links
 * and leftover names. One case runs the write in a forked child under a file size limit and gets
 * the result back over a pipe, so the limit never applies to the test process.
 */
#include "config/paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "scoped_env.h"
#include "support/temp_home.h"
#include "util/atomic_file.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// Looks at the directory itself, not below it. An empty result shows that nothing was left behind
// only as long as the writer gives its temporary files names that start with ".tmp".
std::vector<std::string> temp_files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so a name such as
        // "a.tmp" does not count.
        if (name.rfind(".tmp", 0) == 0) names.push_back(name);
    }
    return names;
}

// Follows symbolic links, so for a link it gives the mode of the file behind it. The mask drops
// the file type and keeps the permission, set-id and sticky bits, which lets callers compare with
// plain values such as 0600. If stat fails, the test is marked as failed and the result is 0.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Either a path relative to the fixture's root ("$/...") or an error message.
std::string outcome(const Result<fs::path>& result, const fs::path& root) {
    // An error without a hint still gets the " | " separator, followed by nothing, so a lost hint
    // shows up as a difference in the comparison.
    if (!result) return "error: " + result.error().message() + " | " + result.error().hint().value_or("");
    std::string text = result->string();
    std::string prefix = root.string();
    // With the root "/tmp/a", the result "/tmp/a/xdg/vellix" becomes "$/xdg/vellix". A path
    // outside the root stays whole and so cannot match an expected "$/..." by accident.
    if (text.rfind(prefix, 0) == 0) return "$" + text.substr(prefix.size());
    return text;
}

TEST(ConfigPaths, DirectoryResolution) {
    test::TempDir tmp;
    const fs::path& root = tmp.path();
    // The two homes differ in one point: "home" has no .config and "home-dotconfig" has one. The
    // name "missing", used in the table below, must stay out of this list.
    for (const char* dir : {"vhome", "xdg", "appdata", "home", "home-dotconfig/.config", "xcache"}) {
        fs::create_directories(root / dir);
    }
    test::write_file(root / "file", "x");

    const std::string kHomeError =
        "error: VELLIX_HOME is set but does not point to an existing directory | Create the directory first, or "
        "unset VELLIX_HOME to use the default config/cache locations.";
    const std::string kNoConfig =
        "error: Could not determine config directory | Set VELLIX_HOME, XDG_CONFIG_HOME, or APPDATA to a valid "
        "directory.";
    // Unlike the config hint, this one does not name APPDATA: the cache lookup passes over it, as
    // the APPDATA row below shows with its answer under HOME.
    const std::string kNoCache =
        "error: Could not determine cache directory | Set VELLIX_HOME or XDG_CACHE_HOME to a valid directory.";

    using Opt = std::optional<std::string>;
    struct Case {
        const char* what;
        // The values in each row follow this order. An empty optional removes the variable from
        // the environment, while "" sets it to an empty string; the rows test both, since they are
        // different states for getenv.
        Opt vellix_home, xdg_config, appdata, home, xdg_cache;
        std::string config, cache;
    };
    const Opt unset;
    // A VELLIX_HOME that names no directory is an error for both lookups and does not fall through
    // to the next variable. For the config directory, the later variables are passed over when
    // they name no directory. The cache lookup is looser: XDG_CACHE_HOME is taken even when it is
    // missing. With XDG_CONFIG_HOME at "$/missing" and APPDATA at "$/appdata", the config answer
    // is "$/appdata/vellix", but the cache answer comes from HOME.
    const std::vector<Case> cases = {
        {"VELLIX_HOME wins over everything", "$/vhome", "$/xdg", "$/appdata", "$/home-dotconfig", "$/xcache", "$/vhome",
         "$/vhome/cache"},
        {"empty VELLIX_HOME is unset", "", "$/xdg", "$/appdata", "$/home", "$/xcache", "$/xdg/vellix",
         "$/xcache/vellix"},
        {"VELLIX_HOME naming a file", "$/file", "$/xdg", unset, "$/home", "$/xcache", kHomeError, kHomeError},
        {"VELLIX_HOME naming nothing", "$/missing", unset, unset, "$/home", unset, kHomeError, kHomeError},
        {"VELLIX_HOME not valid UTF-8 is unset", "$/vhome\xff", "$/xdg", unset, "$/home", unset, "$/xdg/vellix",
         "$/home/.cache/vellix"},
        {"missing XDG_CONFIG_HOME passes to APPDATA", unset, "$/missing", "$/appdata", "$/home", unset,
         "$/appdata/vellix", "$/home/.cache/vellix"},
        {"then HOME/.config", unset, "$/missing", "$/missing", "$/home-dotconfig", unset,
         "$/home-dotconfig/.config/vellix", "$/home-dotconfig/.cache/vellix"},
        {"HOME without .config", unset, unset, unset, "$/home", unset, "$/home/.vellix", "$/home/.cache/vellix"},
        {"empty XDG and APPDATA name no directory", unset, "", "", "$/home", "", "$/home/.vellix",
         "$/home/.cache/vellix"},
        {"XDG_CACHE_HOME is used even when missing", unset, unset, unset, "$/home", "$/missing", "$/home/.vellix",
         "$/missing/vellix"},
        {"XDG_CONFIG_HOME naming a file", unset, "$/file", unset, "$/home", unset, "$/home/.vellix",
         "$/home/.cache/vellix"},
        {"HOME naming nothing", unset, unset, unset, "$/missing", unset, kNoConfig, kNoCache},
        {"nothing set", unset, unset, unset, unset, unset, kNoConfig, kNoCache},
        {"only XDG_CACHE_HOME", unset, unset, unset, unset, "$/xcache", kNoConfig, "$/xcache/vellix"},
    };

    // Turns "$/home" into the root followed by "/home". Unset and empty values pass through
    // unchanged, so the difference between them survives.
    auto expand = [&](const Opt& value) -> Opt {
        if (!value || value->rfind("$", 0) != 0) return value;
        return root.string() + value->substr(1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row sets or unsets all five variables, so neither the previous row nor the
        // environment of the test run can decide an answer.
        test::ScopedEnv env;
        auto put = [&](const char* name, const Opt& value) {
            if (value) {
                env.set(name, *value);
            } else {
                env.unset(name);
            }
        };
        put("VELLIX_HOME", expand(c.vellix_home));
        put("XDG_CONFIG_HOME", expand(c.xdg_config));
        put("APPDATA", expand(c.appdata));
        put("HOME", expand(c.home));
        put("XDG_CACHE_HOME", expand(c.xdg_cache));
        EXPECT_EQ(outcome(config_dir(), root), c.config);
        EXPECT_EQ(outcome(cache_dir(), root), c.cache);
    }
    // Looking up never creates anything.
    EXPECT_FALSE(fs::exists(root / "xdg/vellix"));
    EXPECT_FALSE(fs::exists(root / "home/.vellix"));
    EXPECT_FALSE(fs::exists(root / "vhome/cache"));
}

// Goes through three states in turn: the directory can be made, its name is taken by a file, and
// no location can be found at all. Each step builds on what the one before left on disk and in the
// environment.
TEST(ConfigPaths, EnsureConfigDirCreatesItOrSaysWhy) {
    test::TempDir tmp;
    test::ScopedEnv env;
    env.unset("VELLIX_HOME");
    env.set("XDG_CONFIG_HOME", (tmp.path() / "xdg").string());
    env.unset("APPDATA");
    env.set("HOME", (tmp.path() / "home").string());
    // This has to exist before the call. A missing XDG_CONFIG_HOME is passed over, and HOME names
    // nothing here either, so the lookup itself would fail.
    fs::create_directories(tmp.path() / "xdg");

    auto dir = ensure_config_dir();
    ASSERT_TRUE(dir) << dir.error().message();
    EXPECT_EQ(*dir, tmp.path() / "xdg" / "vellix");
    EXPECT_TRUE(is_existing_dir(*dir));
    EXPECT_TRUE(ensure_config_dir());  // an existing directory is fine

    // The parent "xdg" stays in place, so the lookup still succeeds and the failure comes from
    // creating the directory. The new directory is empty, which is what lets a plain remove delete
    // it.
    fs::remove(*dir);
    test::write_file(*dir, "not a directory");
    auto failed = ensure_config_dir();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failed.error().message(), "Failed to create config directory");
    ASSERT_NE(failed.error().cause(), nullptr);

    // With both variables gone there is nothing left to look up, and the caller gets the lookup's
    // own message instead of the one about creating.
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    auto none = ensure_config_dir();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "Could not determine config directory");
}

TEST(AtomicWrite, CreatesAndReplacesPrivately) {
    test::TempDir tmp;
    fs::path target = tmp.path() / "config.json";

    ASSERT_TRUE(write_file_atomically(target, "first"));
    EXPECT_EQ(test::read_file(target), "first");
    EXPECT_EQ(mode_of(target), 0600u);

    ::chmod(target.c_str(), 0644);
    // The old file still exists while its replacement is being written beside it, so the two
    // cannot have the same inode number. That makes the comparison after the write reliable.
    struct stat before {};
    ::stat(target.c_str(), &before);
    ASSERT_TRUE(write_file_atomically(target, std::string(100000, 'x')));
    struct stat after {};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(test::read_file(target), std::string(100000, 'x'));
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(mode_of(target), 0600u) << "the replaced file's mode is not carried over";

    ::chmod(target.c_str(), 0640);
    // 0640 differs from the 0600 that a write gives by default, so finding it afterwards shows
    // that the mode was taken from the file being replaced.
    ASSERT_TRUE(write_file_atomically(target, "kept", {.keep_existing_mode = true}));
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(test::read_file(target), "kept");

    // Empty content is a valid write: it leaves an empty file and does not count as a failure.
    ASSERT_TRUE(write_file_atomically(target, ""));
    EXPECT_EQ(test::read_file(target), "");
    // One look at the end covers the four writes above, since a leftover from any of them would
    // still be here.
    EXPECT_TRUE(temp_files_in(tmp.path()).empty());
}

TEST(AtomicWrite, SymbolicLinksStayLinks) {
    test::TempDir tmp;
    fs::create_directories(tmp.path() / "real");
    fs::create_directories(tmp.path() / "links");
    test::write_file(tmp.path() / "real/config.json", "old");

    // Absolute link to an existing file, and a chain through a relative link.
    fs::create_symlink(tmp.path() / "real/config.json", tmp.path() / "links/abs.json");
    // A relative link is resolved from the directory that holds it, so "abs.json" means
    // links/abs.json, whatever the working directory is. The write then has two links to follow:
    // chain.json to abs.json to real/config.json.
    fs::create_symlink("abs.json", tmp.path() / "links/chain.json");
    // A rename onto chain.json would replace the link itself. The final file must therefore be
    // found first and the rename aimed at it, which the two link checks confirm.
    ASSERT_TRUE(write_file_atomically(tmp.path() / "links/chain.json", "new"));
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "links/chain.json"));
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "links/abs.json"));
    EXPECT_EQ(test::read_file(tmp.path() / "real/config.json"), "new");

    // A dangling relative link is written through: the file it names appears.
    fs::create_symlink("../real/fresh.json", tmp.path() / "links/dangling.json");
    // Seen from links/, "../real/fresh.json" is real/fresh.json. The file does not exist yet, so
    // resolving the link must not depend on its target being there.
    ASSERT_TRUE(write_file_atomically(tmp.path() / "links/dangling.json", "created"));
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "links/dangling.json"));
    EXPECT_EQ(test::read_file(tmp.path() / "real/fresh.json"), "created");

    // The temporary files went to the directory of the final file.
    EXPECT_TRUE(temp_files_in(tmp.path() / "links").empty());
    EXPECT_TRUE(temp_files_in(tmp.path() / "real").empty());
}

// A bare file name has an empty parent path, which has to be treated as the current directory when
// the temporary file is placed.
TEST(AtomicWrite, RelativeTargetWithoutDirectory) {
    test::TempDir tmp;
    fs::path old_cwd = fs::current_path();
    fs::current_path(tmp.path());
    OsStatus status = write_file_atomically("plain.json", "here");
    // Restored before the first ASSERT, which would return from the test and leave the whole
    // process in the temporary directory.
    fs::current_path(old_cwd);
    ASSERT_TRUE(status);
    EXPECT_EQ(test::read_file(tmp.path() / "plain.json"), "here");
}

TEST(AtomicWrite, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    test::TempDir tmp;

    // The directory does not exist: the temporary file cannot be created.
    OsStatus missing = write_file_atomically(tmp.path() / "nope/config.json", "x");
    ASSERT_FALSE(missing);
    // The number of the failed system call is kept for callers to test, while the cause carries it
    // as text; ENOENT is 2.
    EXPECT_EQ(missing.error_number(), ENOENT);
    ASSERT_NE(missing.cause(), nullptr);
    EXPECT_NE(missing.cause()->text.find("(os error 2)"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.path() / "nope"));

    // The rename fails: the target is a directory.
    fs::create_directories(tmp.path() / "dir.json/inside");
    // A file cannot be renamed onto a directory, so this fails only after the temporary file was
    // written. It is therefore the case that tests the cleanup.
    OsStatus onto_dir = write_file_atomically(tmp.path() / "dir.json", "x");
    ASSERT_FALSE(onto_dir);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "dir.json/inside"));
    EXPECT_TRUE(temp_files_in(tmp.path()).empty());
}

// How a write ended, as a child process tells it.
struct WriteOutcome {
    // -1 is no errno value. It remains when the write was not run or its result did not arrive, so
    // such a run cannot pass for the expected EFBIG.
    int error_number = -1;
    FileStep step = FileStep::Create;
};

// Runs `write` in a child process whose files cannot grow past `limit` bytes; SIGXFSZ is
// ignored there, so that the write fails with EFBIG instead of ending the process.
WriteOutcome under_file_size_limit(rlim_t limit, const std::function<OsStatus(FileStep*)>& write) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t child = ::fork();
    // The child leaves through _exit, which runs no destructors or exit handlers. The test's
    // temporary directory is thus still there for the parent to inspect.
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both lowered. An unprivileged process cannot raise a hard limit
        // again, so the change has to stay in the child.
        struct rlimit small {
            limit, limit
        };
        WriteOutcome outcome;
        if (::setrlimit(RLIMIT_FSIZE, &small) == 0) outcome.error_number = write(&outcome.step).error_number();
        (void)!::write(fds[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now. If the child dies early, the read sees the
    // end of the pipe and returns instead of blocking.
    WriteOutcome outcome;
    // A failed read gives -1, which turns into a huge unsigned value in this comparison and is
    // unequal too; either way a partial result is thrown away.
    if (::read(fds[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so lists taken before and after a write can be
    // compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWrite, AWriteThatFailsHalfWayLeavesNothingNew) {
    struct Case {
        std::string name;
        std::optional<std::string> old_content;  // of the target; nothing: no such file
        std::function<OsStatus(const fs::path&, FileStep*)> write;
    };
    // 10000 bytes against a limit of 4096: the file can be created and partly filled before the
    // write fails.
    const std::string content(10000, 'y');
    const std::vector<Case> cases = {
        {"create exclusively", std::nullopt,
         [&](const fs::path& target, FileStep* step) { return create_file_exclusively(target, content, step); }},
        {"replace", "old content",
         [&](const fs::path& target, FileStep* step) { return write_file_atomically(target, content, {}, step); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        test::write_file(tmp.path() / "neighbour.json", "n");
        fs::path target = tmp.path() / "app.json";
        if (c.old_content) test::write_file(target, *c.old_content);
        std::vector<std::string> before = names_in(tmp.path());

        WriteOutcome outcome = under_file_size_limit(4096, [&](FileStep* step) { return c.write(target, step); });
        EXPECT_EQ(outcome.error_number, EFBIG);
        // The step tells this failure apart from one while creating the temporary file or putting
        // it in place.
        EXPECT_EQ(outcome.step, FileStep::Write);
        // For the exclusive create this list holds only neighbour.json, so a partly written
        // app.json would show up just as a temporary file would.
        EXPECT_EQ(names_in(tmp.path()), before);
        if (c.old_content) {
            EXPECT_EQ(test::read_file(target), *c.old_content);
        }
    }
}

TEST(AtomicWrite, CreateExclusivelyNeverReplaces) {
    test::TempDir tmp;
    fs::path target = tmp.path() / "state.json";
    ASSERT_TRUE(create_file_exclusively(target, "one"));
    EXPECT_EQ(test::read_file(target), "one");
    EXPECT_EQ(mode_of(target), 0600u);

    // Set to a value other than the expected one, so that Publish can only come from the call.
    FileStep step = FileStep::Create;
    OsStatus again = create_file_exclusively(target, "two", &step);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error_number(), EEXIST);
    // The clash is found when the finished file is put in place, not by a check beforehand. A file
    // that appears during the write is therefore not overwritten.
    EXPECT_EQ(step, FileStep::Publish);
    EXPECT_EQ(test::read_file(target), "one");

    // Not through a dangling link either.
    fs::create_symlink(tmp.path() / "elsewhere.json", tmp.path() / "link.json");
    step = FileStep::Create;
    // An existence check that follows links would report no file here. The name itself is taken,
    // though, and that alone has to give EEXIST.
    OsStatus via_link = create_file_exclusively(tmp.path() / "link.json", "three", &step);
    ASSERT_FALSE(via_link);
    EXPECT_EQ(via_link.error_number(), EEXIST);
    EXPECT_EQ(step, FileStep::Publish);
    EXPECT_EQ(fs::read_symlink(tmp.path() / "link.json"), tmp.path() / "elsewhere.json");
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere.json"));
    // The full list also rules out temporary files from the two refused calls.
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"link.json", "state.json"}));
}

TEST(RemoveFile, MissingIsFineOtherFailuresAreReported) {
    test::TempDir tmp;
    fs::path file = tmp.path() / "auth.json";
    test::write_file(file, "x");
    EXPECT_TRUE(remove_file_if_exists(file));
    EXPECT_FALSE(fs::exists(file));
    // The second removal finds nothing and still succeeds, so callers need not check for the file
    // first.
    EXPECT_TRUE(remove_file_if_exists(file));

    fs::create_directories(tmp.path() / "adir");
    auto failed = remove_file_if_exists(tmp.path() / "adir");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failed.error().message(), "Failed to remove " + (tmp.path() / "adir").string());
    EXPECT_NE(failed.error().cause(), nullptr);
}

}  // namespace
}  // namespace vlx
