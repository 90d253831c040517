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

TEST(CommandWalk, EveryCommandThatReadsAServiceAnswerIsARowOfTheAnswerShapeTable) {
    // Commands that read no JSON answer of the service.
    const Exceptions exceptions = {
        {"completions", "prints a shell's registration script"},
        {"debug", "reports the local set-up; it sends nothing"},
        {"experiments disable", "changes config.json only"},
        {"experiments enable", "changes config.json only"},
        // account and diagnostics

        // public API groups

        // kelt

        // workers

        // apps

    };
    expect_walks_the_tree(CommandTable::AnswerShapes, exceptions);
}

TEST(CommandWalk, EveryCommandThatWritesStandardOutputIsARowOfTheClosedOutputTable) {
    // Commands that write nothing on standard output.
    const Exceptions exceptions = {
        // account and diagnostics

        // public API groups

        // kelt
        {"kelt rows import", "reports on standard error only"},

        // workers

        // apps

    };
    expect_walks_the_tree(CommandTable::ClosedOutput, exceptions);
}

}  // namespace
}  // namespace vlx::test
