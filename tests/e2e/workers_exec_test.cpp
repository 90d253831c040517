// `vlx workers exec`: a capability run on the fake service, with its result
// or its line stream, and locally with a stand-in `tsx` launcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "e2e/workers_project_fixture.h"

namespace vlx::test {
namespace {

constexpr const char* kRunCapability = "/api/v3/workersRunCapability";

class WorkersExec : public WorkersProjectE2E {};

// The chunk borders fall inside a record and inside a character, so lines must be put together
// from bytes before they are decoded. The stream also holds a CRLF ending, a blank line, a line
// that isn't a record and a last record without a line break.
TEST_F(WorkersExec, StreamedLinesAreShownWholeAcrossChunks) {
    // The check mark (E2 9C 93) is cut between the first two chunks.
    svc.on(
        "POST", kRunCapability,
        Reply::stream(200, "application/x-ndjson",
                      {{"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"ok \xE2\x9C"},
                       {"\x93 done\"}}\n{\"_tag\":\"log\",\"event\":{\"stream\":\"stderr\",\"data\":\"warn\"}}\r\n\n",
                        std::chrono::milliseconds(50)},
                       {"not a record\n{\"_tag\":\"result\",\"result\":{\"n\":1}}\n"},
                       {"{\"_tag\":\"error\",\"error\":\"first\"}\n{\"_tag\":\"error\",\"error\":\"second\"}"}}));
    auto r = run_in_project({"workers", "exec", "sync-key", "--stream", "--data", R"({"b":1,"a":[true]})"});
    // The stream carries a result as well as errors; the error records decide the exit code.
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // Standard output holds the result alone; log lines and errors go to standard error, so the
    // result can be piped on.
    EXPECT_EQ(r.out, "{\n  \"n\": 1\n}\n");
    // One unbroken search string: the carriage return, the blank line and "not a record" leave no
    // trace between the entries, and the second error appears although no line break ends it.
    EXPECT_NE(r.err.find("[worker] ok \xE2\x9C\x93 done\n[worker:err] warn\nerror: first\nerror: second\n"),
              std::string::npos)
        << r.describe();
    // EF BF BD is the replacement character U+FFFD, which decoding the two halves of the check
    // mark separately would give.
    EXPECT_EQ(r.err.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character was shown";
    EXPECT_NE(r.err.find("error: Run failed."), std::string::npos);
    EXPECT_NE(r.err.find("vlx workers runs logs <run-id>"), std::string::npos);
    // Both sides are parsed, so key order doesn't matter. The args must be a JSON object in the
    // request, not the text given to --data.
    EXPECT_EQ(body_of("workersRunCapability"),
              nlohmann::json::parse(std::string(R"({"workerId":")") + kProjectWorkerId +
                                    R"(","capabilityKey":"sync-key","args":{"a":[true],"b":1},"stream":true})"));
}

TEST_F(WorkersExec, ResultAndInput) {
    svc.on("POST", kRunCapability, Reply::json(200, R"({"result":{"z":[1,2],"a":"x"}})"));
    // The last argument is the text on standard input. Without --data the input is read from
    // there, and white space around the JSON does no harm.
    auto piped = run_in_project({"workers", "exec", "k"}, {}, {}, {}, std::string("  {\"from\":\"stdin\"}\n"));
    EXPECT_EQ(piped.exit_code, 0) << piped.describe();
    // The service sends z before a, but the result is printed with sorted keys and an indent of
    // two.
    EXPECT_EQ(piped.out, "{\n  \"a\": \"x\",\n  \"z\": [\n    1,\n    2\n  ]\n}\n");
    EXPECT_EQ(body_of("workersRunCapability")["args"], (nlohmann::json{{"from", "stdin"}}));
    // Sent as an explicit false rather than left out.
    EXPECT_EQ(body_of("workersRunCapability")["stream"], false);

    // Input of white space alone counts as no input, so the args become an empty object instead of
    // a parse error. Index 1 below picks the second request.
    auto blank = run_in_project({"workers", "exec", "k"}, {}, {}, {}, std::string(" \n\t"));
    EXPECT_EQ(body_of("workersRunCapability", 1)["args"], nlohmann::json::object()) << blank.describe();

    // Bad JSON is reported with its source, --data here and stdin in the next run.
    auto bad = run_in_project({"workers", "exec", "k", "--data", "{nope"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("Invalid JSON in --data"), std::string::npos) << bad.describe();
    auto bad_stdin = run_in_project({"workers", "exec", "k"}, {}, {}, {}, std::string("[1,"));
    EXPECT_NE(bad_stdin.err.find("Invalid JSON from stdin"), std::string::npos) << bad_stdin.describe();
    // The two requests belong to the first two runs; both malformed inputs were refused before
    // sending.
    EXPECT_EQ(svc.requests_to("POST", kRunCapability).size(), 2u);
}

// A project whose path needs escaping inside a script string.
class WorkersExecLocal : public WorkersProjectE2E {
protected:
    // The quotes, the backslash, the hash, the percent sign and the spaces would each break a
    // script string or a file URL if copied unescaped. As the method is virtual, calls from the
    // base class get this path too.
    std::filesystem::path project() const override { return home.root() / "my \"quoted\" #1 \\ proj%"; }

    void SetUp() override {
        WorkersProjectE2E::SetUp();
        std::filesystem::create_directories(project() / "node_modules" / ".bin");
        std::filesystem::create_directories(project() / "src");
        write_file(project() / "src" / "index.ts", "export default {}\n");
        // Records its arguments and the loaded variables, then behaves as asked.
        auto tsx = project() / "node_modules" / ".bin" / "tsx";
        // The launcher writes to relative paths and the tests read them from project(), so it must
        // be started in the project directory. printf '%s' adds no line break, which allows exact
        // comparisons, and the padded JSON on standard output makes trimming visible.
        write_file(tsx, "#!/bin/sh\n"
                        "printf '%s' \"$1\" > arg1.txt\n"
                        "printf '%s' \"$2\" > script.txt\n"
                        "printf '%s|%s' \"$GREETING\" \"$SPACED\" > env.txt\n"
                        "echo 'note from tsx' >&2\n"
                        "printf '  {\"ok\": true}  \\n\\n'\n"
                        "exit \"${EXIT_CODE:-0}\"\n");
        ::chmod(tsx.c_str(), 0755);
    }
};

TEST_F(WorkersExecLocal, RunsTheLauncherWithoutAShell) {
    // GREETING is unquoted with an inner space and assigned twice, so the last value counts; the
    // quotes around SPACED keep its outer spaces.
    write_file(project() / ".env", "GREETING=hello world\nSPACED=\" padded \"\nGREETING=last wins\n");
    auto r = run_in_project({"workers", "exec", "my-key", "--local", "--stream", "--data", R"({"a":1})"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The spaces and the blank line around the launcher's output are trimmed, but the JSON itself
    // isn't reformatted: it stays on one line.
    EXPECT_EQ(r.out, "{\"ok\": true}\n");
    EXPECT_EQ(r.err, "note from tsx\n");
    EXPECT_EQ(svc.request_count(), 0u);
    // The script is a separate argument after -e, so its quotes and the odd path reach the
    // launcher without a shell taking them apart.
    EXPECT_EQ(read_file(project() / "arg1.txt"), "-e");
    // A file URL: every byte of the path but unreserved characters and "/" escaped.
    std::string entry = "\"file://";
    // The bytes are read as unsigned char: a negative value would give a wrong index into the hex
    // digits and is not allowed for std::isalnum.
    for (unsigned char c : (project() / "src" / "index.ts").string()) {
        static const char* hex = "0123456789ABCDEF";
        if (std::isalnum(c) || std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos) {
            entry += static_cast<char>(c);
        } else {
            // High half first: a space (0x20) becomes %20, a double quote (0x22) %22 and a
            // backslash (0x5C) %5C. The percent sign of the path is escaped as well, to %25, so it
            // can't be read as the start of an escape.
            entry += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    entry += "\"";
    // The key appears as a JSON string and the data as compact JSON, so both are valid JavaScript
    // literals inside the script.
    EXPECT_EQ(read_file(project() / "script.txt"),
              "import(" + entry +
                  ").then(mod => (mod.default?.default ?? mod.default).run(\"my-key\", {\"a\":1}, "
                  "{ concreteOutput: true })).then(r => console.log(JSON.stringify(r, null, 2)))");
    EXPECT_EQ(read_file(project() / "env.txt"), "last wins| padded ");

    auto no_env = run_in_project({"workers", "exec", "my-key", "--local", "--no-dotenv"});
    EXPECT_EQ(no_env.exit_code, 0) << no_env.describe();
    // Without the file both variables are empty, which leaves just the separator.
    EXPECT_EQ(read_file(project() / "env.txt"), "|");
    // A file named with --dotenv has to exist; the run stops instead of going on without
    // variables.
    auto missing = run_in_project({"workers", "exec", "my-key", "--local", "--dotenv", "missing.env"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Failed to read missing.env"), std::string::npos) << missing.describe();
}

TEST_F(WorkersExecLocal, FailuresOfTheLocalRun) {
    // EXIT_CODE passes through the command's environment to the launcher. Its status 3 isn't
    // handed on: the command reports its own exit code 5.
    auto failed = run_in_project({"workers", "exec", "k", "--local"}, {}, {{"EXIT_CODE", "3"}});
    EXPECT_EQ(failed.exit_code, 5) << failed.describe();
    // The launcher printed its JSON before it exited, but the output of a failed run isn't passed
    // on.
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("note from tsx\n"), std::string::npos);
    EXPECT_NE(failed.err.find("Local execution failed."), std::string::npos);

    // The entry file goes first while the launcher is still there, so this run can only complain
    // about the entry file.
    std::filesystem::remove(project() / "src" / "index.ts");
    auto no_entry = run_in_project({"workers", "exec", "k", "--local"});
    EXPECT_EQ(no_entry.exit_code, 5);
    EXPECT_NE(no_entry.err.find("Could not find " + (project() / "src" / "index.ts").string()), std::string::npos);

    std::filesystem::remove(project() / "node_modules" / ".bin" / "tsx");
    // Both files are missing by now and the message is about tsx, so the launcher is looked for
    // before the entry file.
    auto no_tsx = run_in_project({"workers", "exec", "k", "--local"});
    EXPECT_EQ(no_tsx.exit_code, 5);
    EXPECT_NE(no_tsx.err.find("Could not find tsx."), std::string::npos) << no_tsx.describe();
}

}  // namespace
}  // namespace vlx::test
