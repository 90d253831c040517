// `vlx workers env`: list, set and unset against the fake service, and the
// .env exchange of pull and push: values that need quoting survive a round
// trip, the file is replaced atomically with its mode kept (0600 when new),
// and changes are listed and confirmed before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "e2e/workers_project_fixture.h"

namespace vlx::test {
namespace {

// The worker's variables on the fake service: pull reads them, upsert writes them.
class WorkersEnv : public WorkersProjectE2E {
protected:
    // The base set-up runs first, then two handlers are added that share remote_: what push
    // upserts is what the next pull returns. That lets a test check a round trip through the
    // service instead of against canned answers.
    void SetUp() override {
        WorkersProjectE2E::SetUp();
        svc.on("POST", "/api/v3/workersPullEnv", [this](const RecordedRequest&) {
            // Handlers and the test body reach remote_ through the same mutex, so a request served
            // on another thread can't meet a half-made change.
            std::lock_guard lock(mutex_);
            nlohmann::json env = nlohmann::json::array();
            // A std::map iterates in key order, so the answer lists the variables sorted by key,
            // whatever order a test wrote them in.
            for (auto& [k, v] : remote_) env.push_back({{"key", k}, {"value", v}});
            return Reply::json(200, nlohmann::json{{"env", env}}.dump());
        });
        svc.on("POST", "/api/v3/workersUpsertSecrets", [this](const RecordedRequest& r) {
            std::lock_guard lock(mutex_);
            auto body = nlohmann::json::parse(r.body);
            // Upsert merges: a key named in the request is overwritten and others stay. If a
            // request held a key twice the last value would win here, so a doubled key can be
            // noticed only by looking at the request body.
            for (auto& s : body["secrets"]) remote_[s["key"]] = s["value"];
            return Reply::json(200, "{}");
        });
    }
    // Replaces the whole map rather than merging into it, so set_remote({}) empties the service.
    void set_remote(std::map<std::string, std::string> values) {
        std::lock_guard lock(mutex_);
        remote_ = std::move(values);
    }
    // Returns a copy made under the lock, so a test can compare it without holding the mutex.
    std::map<std::string, std::string> remote() {
        std::lock_guard lock(mutex_);
        return remote_;
    }
    static unsigned mode_of(const std::filesystem::path& p) {
        // Zeroed first: if stat fails, for instance because the file is missing, the result is 0,
        // which matches neither 0600 nor 0640 and so fails the expectation.
        struct stat st {};
        ::stat(p.c_str(), &st);
        // Drops the file type bits, so a regular file with st_mode 0100600 gives 0600.
        return st.st_mode & 0777;
    }

    // Guards remote_, which the handlers and the test body both use.
    std::mutex mutex_;
    std::map<std::string, std::string> remote_;
};

TEST_F(WorkersEnv, PullPushPullRoundTripKeepsEveryValue) {
    // One value for each way a line of a .env file could be misread: outer white space, including
    // the no-break space (C2 A0) and the ideographic space (E3 80 80), line breaks, both quote
    // marks, a comment mark, a second equals sign and backslashes. ESCAPES holds a literal
    // backslash followed by a letter, which must not come back as a line break or a tab.
    const std::map<std::string, std::string> values{
        {"LEAD", " x"},
        {"TRAIL", "x "},
        {"TABS", "\tx\t"},
        {"NBSP", "x\xC2\xA0"},
        {"IDEO", "\xE3\x80\x80x"},
        {"NEWLINE", "a\nb"},
        {"CR", "a\r"},
        {"DQ", "say \"hi\""},
        {"SQ", "'quoted'"},
        {"HASH", "a # b"},
        {"EMPTY", ""},
        {"BACKSLASH", "c:\\dir\\"},
        {"WORDS", "two words"},
        {"ESCAPES", "\\n\\t"},
        {"EQ", "a=b"},
        {"UNICODE", "h\xC3\xA9llo \xE2\x9C\x93"},
    };
    set_remote(values);

    auto pull = run_in_project({"workers", "env", "pull", kProjectWorkerId, "first.env"});
    ASSERT_EQ(pull.exit_code, 0) << pull.describe();
    EXPECT_NE(pull.err.find("Environment variables written to first.env"), std::string::npos) << pull.describe();
    EXPECT_EQ(mode_of(project() / "first.env"), 0600u);
    // Kept as the reference for a byte comparison with the second pull.
    std::string first = read_file(project() / "first.env");
    // A space between words needs no quotes; the two lines below show that an outer space, plain
    // or no-break, does. The line break in each search string proves that nothing follows the
    // value.
    EXPECT_NE(first.find("WORDS=two words\n"), std::string::npos) << first;
    EXPECT_NE(first.find("LEAD=\" x\"\n"), std::string::npos) << first;
    EXPECT_NE(first.find("NBSP=\"x\xC2\xA0\"\n"), std::string::npos) << first;

    // Emptied so that the comparison after the push can succeed only if the file itself carried
    // the values.
    set_remote({});
    // No terminal is attached here, so --yes has to stand in for the confirmation.
    auto push = run_in_project({"workers", "env", "push", kProjectWorkerId, "first.env", "--yes"});
    ASSERT_EQ(push.exit_code, 0) << push.describe();
    EXPECT_NE(push.err.find("Environment variables pushed successfully"), std::string::npos) << push.describe();
    // Comparing whole maps also catches extra keys and a lost EMPTY, whose value is the empty
    // string.
    EXPECT_EQ(remote(), values);

    auto again = run_in_project({"workers", "env", "pull", kProjectWorkerId, "second.env"});
    ASSERT_EQ(again.exit_code, 0) << again.describe();
    // The target is a new file, so equal bytes mean that the pushed values are quoted and ordered
    // exactly as the original ones were.
    EXPECT_EQ(read_file(project() / "second.env"), first);

    // Nothing differs now: push sends nothing, pull leaves the file alone.
    svc.clear_requests();
    // Runs without --yes and without a terminal: exit code 0 shows that no confirmation is asked
    // for when there is nothing to change.
    auto same = run_in_project({"workers", "env", "push", kProjectWorkerId, "first.env"});
    EXPECT_EQ(same.exit_code, 0) << same.describe();
    EXPECT_NE(same.err.find("Remote environment variables are already up to date"), std::string::npos);
    EXPECT_EQ(calls_to("workersUpsertSecrets"), 0u);
    auto unchanged = run_in_project({"workers", "env", "pull", kProjectWorkerId, "first.env"});
    EXPECT_NE(unchanged.err.find("first.env is already up to date"), std::string::npos) << unchanged.describe();
}

// The steps build on one another: the refused pull must leave the file untouched, as the confirmed
// one then merges into that same content.
TEST_F(WorkersEnv, PullMergesAsksAndKeepsTheFileMode) {
    // Against the file below, B is new and is listed with a plus, A differs and gets a tilde, and
    // LOCAL exists only in the file, so it isn't listed.
    set_remote({{"A", "new"}, {"B", "b"}});
    write_file(project() / ".env", "# keep me\nLOCAL=1\nA=old\n");
    ::chmod((project() / ".env").c_str(), 0640);

    // Without a terminal the listed changes cannot be confirmed: nothing is written.
    auto refused = run_in_project({"workers", "env", "pull"});
    EXPECT_EQ(refused.exit_code, 1) << refused.describe();
    EXPECT_NE(refused.err.find("The following changes will be made to .env:\n  + B\n  ~ A\n"), std::string::npos)
        << refused.describe();
    EXPECT_NE(refused.err.find("Cannot confirm in a non-interactive environment."), std::string::npos);
    // The new value of A is the word "new", so the search would find it if the list showed values
    // beside the keys.
    EXPECT_EQ(refused.err.find("new"), std::string::npos) << "a value was shown";
    EXPECT_EQ(read_file(project() / ".env"), "# keep me\nLOCAL=1\nA=old\n");

    // Confirmed at a terminal.
    auto yes = run_in_project({"workers", "env", "pull"}, {.in = true, .out = true, .err = true}, {},
                              {type_when("Apply changes?", "y")});
    EXPECT_EQ(yes.exit_code, 0) << yes.describe();
    // The merge keeps the comment and LOCAL, changes A on its own line and appends B at the end.
    EXPECT_EQ(read_file(project() / ".env"), "# keep me\nLOCAL=1\nA=new\nB=b\n");
    // A newly created file gets 0600, so 0640 shows that the replacement took over the mode of the
    // old file.
    EXPECT_EQ(mode_of(project() / ".env"), 0640u);

    // CRLF line ends alone differ: rewritten without a question.
    write_file(project() / ".env", "A=new\r\nB=b\r\n");
    // The parsed values equal the remote ones, so there is nothing to confirm: the run succeeds
    // without a terminal and without --yes.
    auto crlf = run_in_project({"workers", "env", "pull"});
    EXPECT_EQ(crlf.exit_code, 0) << crlf.describe();
    EXPECT_EQ(read_file(project() / ".env"), "A=new\nB=b\n");
}

TEST_F(WorkersEnv, PullToStandardOutputWarnsFirst) {
    // The value of A ends in a space, so it has to be quoted on standard output just as in a file.
    set_remote({{"Z", "last"}, {"A", "a b "}});
    auto refused = run_in_project({"workers", "env", "pull", "--no-file"});
    EXPECT_EQ(refused.exit_code, 1) << refused.describe();
    EXPECT_NE(refused.err.find("This will print potentially secret values to the terminal."), std::string::npos);
    // The refusal comes before the first value is printed.
    EXPECT_EQ(refused.out, "");

    auto printed = run_in_project({"workers", "env", "pull", "--no-file", "--yes"});
    EXPECT_EQ(printed.exit_code, 0) << printed.describe();
    EXPECT_EQ(printed.out, "A=\"a b \"\nZ=last\n");
    // With --yes the warning is left out as well, so standard error stays empty.
    EXPECT_EQ(printed.err, "");
}

TEST_F(WorkersEnv, KeysAFileCannotHoldAreRefused) {
    // The key ends in a space; the quotes around it in the expected message make that visible.
    set_remote({{"BAD KEY ", "x"}});
    auto r = run_in_project({"workers", "env", "pull", kProjectWorkerId, "out.env"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_NE(r.err.find("Environment variable key 'BAD KEY ' cannot be written to out.env."), std::string::npos)
        << r.describe();
    // A refused key must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(project() / "out.env"));
}

TEST_F(WorkersEnv, PushListsChangesAndSendsEveryVariableOnce) {
    // A is equal on both sides and ONLY_REMOTE is missing from the file: push lists neither of
    // them and doesn't delete the latter.
    set_remote({{"A", "1"}, {"ONLY_REMOTE", "r"}});
    // B is assigned twice; the last assignment counts, so "second" is what must arrive.
    write_file(project() / ".env", "A=1\nB=first\nB=second\nC=3\n");
    auto refused = run_in_project({"workers", "env", "push"});
    EXPECT_EQ(refused.exit_code, 1) << refused.describe();
    // The header is followed directly by B, so the unchanged A isn't listed, and the doubled B
    // shows up once.
    EXPECT_NE(refused.err.find("The following changes will be pushed to the remote environment:\n  + B\n  + C\n"),
              std::string::npos)
        << refused.describe();
    EXPECT_EQ(calls_to("workersUpsertSecrets"), 0u);

    auto pushed = run_in_project({"workers", "env", "push", "--yes"});
    EXPECT_EQ(pushed.exit_code, 0) << pushed.describe();
    auto secrets = body_of("workersUpsertSecrets")["secrets"];
    // Four lines give three secrets: A is sent although it is unchanged, and B is sent once. The
    // count is taken from the request because the map on the fake service would hide a repeated
    // key.
    EXPECT_EQ(secrets.size(), 3u) << secrets;
    EXPECT_EQ(remote(),
              (std::map<std::string, std::string>{{"A", "1"}, {"B", "second"}, {"C", "3"}, {"ONLY_REMOTE", "r"}}));

    // With the file gone, push must fail on reading it instead of treating it as empty.
    std::filesystem::remove(project() / ".env");
    auto missing = run_in_project({"workers", "env", "push"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Failed to read .env"), std::string::npos) << missing.describe();
}

TEST_F(WorkersEnv, ListSetAndUnset) {
    // The list has its own fixed answer and doesn't read remote_, so the sets below don't change
    // it.
    svc.on("POST", "/api/v3/workersListSecrets",
           Reply::json(200, R"({"secrets":[{"key":"A","createdAt":"2026-01-01T00:00:00Z"},)"
                            R"({"key":"LONG_NAME","createdAt":"2026-01-02T00:00:00Z"}]})"));
    svc.on("POST", "/api/v3/workersDeleteSecret", Reply::json(200, "{}"));

    auto plain = run_in_project({"workers", "env", "list"});
    EXPECT_EQ(plain.out, "A\t2026-01-01T00:00:00Z\nLONG_NAME\t2026-01-02T00:00:00Z\n") << plain.describe();
    // With standard output on a terminal the list becomes a table: LONG_NAME has 9 characters and
    // the gap is 2, so the second column starts after 11.
    auto human = run_in_project({"workers", "env", "list"}, {.out = true});
    EXPECT_NE(human.out.find("KEY        CREATED AT"), std::string::npos) << human.describe();
    auto json = run_in_project({"workers", "env", "list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)[1],
              (nlohmann::json{{"key", "LONG_NAME"}, {"createdAt", "2026-01-02T00:00:00Z"}}));
    // nlohmann::json sorts object keys, so the comparison above can't see the printed order; it
    // has to be checked in the raw text.
    EXPECT_LT(json.out.find("\"key\""), json.out.find("\"createdAt\"")) << "key order";

    // The argument is split at the first equals sign: the key is Q and the value is "a=b".
    auto one = run_in_project({"workers", "env", "set", "Q=a=b"});
    EXPECT_EQ(one.exit_code, 0) << one.describe();
    EXPECT_NE(one.err.find("Set environment variable 'Q'"), std::string::npos);
    EXPECT_EQ(body_of("workersUpsertSecrets")["secrets"], (nlohmann::json::parse(R"([{"key":"Q","value":"a=b"}])")));
    // The message counts arguments, not distinct keys: A given twice is reported as 2.
    auto two = run_in_project({"workers", "env", "set", "A=1", "A=2"});
    EXPECT_NE(two.err.find("Set 2 environment variables"), std::string::npos);

    svc.clear_requests();
    // A=1 is valid by itself, but the malformed B stops the whole command, so arguments are
    // checked before anything is sent.
    auto bad = run_in_project({"workers", "env", "set", "A=1", "B"});
    EXPECT_EQ(bad.exit_code, 5);
    EXPECT_NE(bad.err.find("Invalid format 'B': expected KEY=VALUE"), std::string::npos) << bad.describe();
    auto empty_key = run_in_project({"workers", "env", "set", "=x"});
    EXPECT_NE(empty_key.err.find("Invalid format '=x': key must not be empty"), std::string::npos);
    // Covers both refused runs since the requests were cleared.
    EXPECT_EQ(svc.request_count(), 0u);

    // `rm` acts as another name for unset. GONE isn't among the listed keys, and success depends
    // on the answer of the service, not on a lookup beforehand.
    auto unset = run_in_project({"workers", "env", "rm", "GONE"});
    EXPECT_EQ(unset.exit_code, 0) << unset.describe();
    EXPECT_NE(unset.err.find("Unset environment variable 'GONE'"), std::string::npos);
    // The command names no worker, so the ID in the request comes from the project.
    EXPECT_EQ(body_of("workersDeleteSecret"), (nlohmann::json{{"workerId", kProjectWorkerId}, {"key", "GONE"}}));
}

TEST_F(WorkersEnv, EmptyListInEachMode) {
    svc.on("POST", "/api/v3/workersListSecrets", Reply::json(200, R"({"secrets":[]})"));
    auto json = run_in_project({"workers", "env", "list", "--json"});
    // An empty array rather than no output, so a program reading the JSON still gets a valid
    // document.
    EXPECT_EQ(json.out, "[]\n");
    auto plain = run_in_project({"workers", "env", "list"});
    // Plain output has one line per variable, so no variables means no output, not even a notice.
    EXPECT_EQ(plain.out + plain.err, "");
    auto human = run_in_project({"workers", "env", "list"}, {.out = true});
    // The notice goes to standard error, which keeps it out of the listed data.
    EXPECT_EQ(human.err, "No environment variables found for this worker.\n") << human.describe();
}

}  // namespace
}  // namespace vlx::test
