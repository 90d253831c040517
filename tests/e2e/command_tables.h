// The tables that walk the whole command tree. Each table's test file registers the command lines
// its rows run, and `command_walk_test.cpp` checks that every runnable command is the command of
// one of them or on that table's short list of exceptions, so a new command fails `make test`
// until it joins the table in one line.
//
//   const TableRows kRows(CommandTable::AnswerShapes, [] { return lines_of(rows()); });
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vlx::test {

enum class CommandTable {
    AnswerShapes,  // every answer of the service in every JSON shape, read as the Parts read it
    ClosedOutput,  // a closed standard output fails the command with its own write error
    AnswerMemory,  // reading an answer costs at most 4 times its size plus 64 MiB, whatever its shape
};

using CommandLines = std::vector<std::vector<std::string>>;

// Registers, at start-up, a function giving the command lines of some rows of `table`.
class TableRows {
public:
    TableRows(CommandTable table, std::function<CommandLines()> lines);
};

// Every command line registered for `table`.
CommandLines registered_lines(CommandTable table);

}  // namespace vlx::test
