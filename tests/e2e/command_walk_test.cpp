// Every table that a guarantee of every command keeps walks the whole command tree: each runnable
// command is the command of one of the table's rows, or on the table's list of exceptions below
// with the reason it has no row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/command_tables.h"
#include "support/command_tree.h"

namespace vlx::test {
namespace {

using Exceptions = std::map<std::string, std::string>;  // command -> why it has no row

void expect_walks_the_tree(CommandTable table, const Exceptions& exceptions) {
    std::set<std::string> covered;
    for (const auto& line : registered_lines(table)) {
        const std::string command = command_named(line);
        EXPECT_FALSE(command.empty()) << "a row runs no command: " << (line.empty() ? "" : line.front());
        covered.insert(command);
    }
    const std::vector<std::string>& commands = runnable_commands();
    ASSERT_GT(commands.size(), 100u);
    const std::set<std::string> known(commands.begin(), commands.end());
    for (const std::string& command : commands)
        EXPECT_TRUE(covered.contains(command) || exceptions.contains(command))
            << "`vlx " << command << "` is neither a row of the table nor one of its exceptions";
    for (const auto& [command, why] : exceptions) {
        EXPECT_TRUE(known.contains(command)) << "the exception `" << command << "` is no command";
        EXPECT_FALSE(covered.contains(command)) << "the exception `" << command << "` is a row too";
    }
}

// Commands that read no JSON of the service (no answer, stream line or file): the exceptions of
// both tables of answers.
Exceptions reading_no_json() {
    return {
        {"completions", "prints a shell's registration script"},
        {"debug", "reports the local set-up; it sends nothing"},
        {"experiments disable", "changes config.json only"},
        {"experiments enable", "changes config.json only"},
        // account and diagnostics
        {"auth token", "prints the token it resolves; it sends nothing"},
        {"logout", "forgets the local sign-ins; it sends nothing"},
        {"nuke", "removes the local files and tokens; it sends nothing"},
        {"update", "reads the release host's latest.txt, a line of text, and release archives"},

        // public API groups
        {"pages trash", "the body of its answer is not read"},
        {"vellix-as-code list", "lists the local state files; it sends nothing"},
        {"vellix-as-code new", "downloads a template archive (gzip-compressed tar), no JSON"},
        {"vellix-as-code state list", "lists the local state files; it sends nothing"},
        {"vellix-as-code state rm", "removes a local state file; it sends nothing"},
        {"vellix-as-code state show", "prints a local state file; it sends nothing"},

        // kelt

        // workers
        {"workers delete", "the service's answer to a deletion is not read"},
        {"workers env set", "the service's answer to the change is not read"},
        {"workers env unset", "the service's answer to the change is not read"},
        {"workers customblocks dev", "runs the dev shell; it reads no answer of the service"},

        // apps
        {"apps link", "writes the app config from its arguments; it sends nothing"},
        {"apps new", "reads a template's tar.gz archive from the code host, no JSON answer"},
        {"apps setup", "any 2xx answer is success; its body is not read"},
        {"apps env set", "any 2xx answer is success; its body is not read"},
        {"apps env unset", "any 2xx answer is success; its body is not read"},
    };
}

TEST(CommandWalk, EveryCommandThatReadsAServiceAnswerIsARowOfTheAnswerShapeTable) {
    Exceptions exceptions = reading_no_json();
    exceptions["workers tui"] = "a full-screen program; the workers_tui tests show its answers on screen";
    expect_walks_the_tree(CommandTable::AnswerShapes, exceptions);
}

TEST(CommandWalk, EveryCommandThatReadsJsonFromTheServiceIsARowOfTheMemoryTable) {
    Exceptions exceptions = reading_no_json();
    // It reads JSON, but only driven by keys on a terminal: its answers are those of the worker,
    // capability, run and sync commands, read by the same records as their rows.
    exceptions["workers tui"] = "a full-screen program driven by keys; it reads the answers of the rows' records";
    expect_walks_the_tree(CommandTable::AnswerMemory, exceptions);
}

TEST(CommandWalk, EveryCommandThatWritesStandardOutputIsARowOfTheClosedOutputTable) {
    // Commands that write nothing on standard output.
    const Exceptions exceptions = {
        // account and diagnostics
        {"doctor", "its report goes to standard error"},
        {"experiments disable", "its success line goes to standard error"},
        {"experiments enable", "its success line goes to standard error"},
        {"login poll", "its success line goes to standard error"},
        {"logout", "its success line goes to standard error"},
        {"nuke", "its question and success line go to standard error"},

        // public API groups
        {"pages trash", "its question and success line go to standard error"},
        {"skills download", "its success line goes to standard error"},
        {"vellix-as-code new", "its progress and next steps go to standard error"},
        {"vellix-as-code state rm", "its question and success line go to standard error"},

        // kelt
        {"kelt rows import", "reports on standard error only"},

        // workers
        {"workers env push", "reports on standard error only"},
        {"workers env set", "reports on standard error only"},
        {"workers env unset", "reports on standard error only"},
        {"workers customblocks dev", "the dev shell writes its own output; vlx writes none"},
        {"workers customblocks sample", "writes the sample into a file and reports on standard error"},
        {"workers new", "reports its progress and next steps on standard error"},
        {"workers sync state reset", "reports on standard error"},
        {"workers tui", "draws on standard error"},

        // apps
        {"apps link", "reports on standard error only"},
        {"apps new", "reports its progress and next steps on standard error only"},
        {"apps env set", "reports on standard error only"},
        {"apps env unset", "reports on standard error only"},
        {"apps env push", "reports the changes and the push on standard error only"},
    };
    expect_walks_the_tree(CommandTable::ClosedOutput, exceptions);
}

}  // namespace
}  // namespace vlx::test
