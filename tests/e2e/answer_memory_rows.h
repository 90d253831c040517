// The memory table that walks the whole command tree: reading an answer costs at most 4 times its
// size plus 64 MiB, whatever its shape. Each group's table file lists rows of its commands (the
// answer of a row puts the bulk in a member the command does not read, in the member it reads or
// prints, or makes a long list of its smallest records) and checks them with
// `expect_memory_within_bound`, which measures each row's peak against the same command's peak on
// its tiny good answer.
//
// Under the sanitizer the freed memory it keeps in quarantine does not count (quarantine_size_mb=0),
// and the sanitizer stops a run that goes far past the bound (hard_rss_limit_mb) before it can take
// the machine's memory.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/shaped_runs.h"

namespace vlx::test {

inline constexpr std::size_t kMiB = 1024 * 1024;

// The bulk of an answer: a JSON value of about `size` bytes.
enum class Shape { Numbers, Objects, Deep, Strings };
inline constexpr Shape kShapes[] = {Shape::Numbers, Shape::Objects, Shape::Deep, Shape::Strings};
std::string_view shape_name(Shape shape);
// A command key as the name of its parameterised test: every character but letters and digits an
// underscore.
std::string test_name_of(const std::string& command);

// Appends to `out` an array of copies of `element` that ends before `out` reaches `room` bytes.
void append_repeated(std::string& out, std::string_view element, std::size_t room);
std::string bulk(Shape shape, std::size_t size);
// A list of copies of `element` of about `size` bytes.
std::string repeated_list(std::string_view element, std::size_t size);

// The object `good` with `member` added as its first member "x" (which no command reads).
std::string with_member(const std::string& good, const std::string& member, std::string_view key = "x");

// One run of a row: the command (a key of the commands given), what the row is, and the answer of
// the command's shaped route. `terminal` puts standard output on a terminal (a table for people);
// `extra` adds arguments (such as "--json"); `exit_code` is how the run ends.
struct MemoryRow {
    std::string command;
    std::string what;
    std::function<Reply()> answer;
    bool terminal = false;
    std::vector<std::string> extra = {};
    int exit_code = 0;
};

// The rows of `command` whose bulk of each shape, `size` bytes, sits in an unused member of its
// good answer.
std::vector<MemoryRow> unused_member_rows(const std::string& command, const ShapedCommand& shaped,
                                          std::size_t size = 8 * kMiB);
// A row whose answer is `body(bulk)` for the bulk of `shape`.
MemoryRow bulk_row(const std::string& command, const std::string& what, Shape shape,
                   std::function<std::string(const std::string&)> body, std::size_t size = 8 * kMiB);

// A row whose answer is `answer`, a long list of the command's smallest records, printed on a
// terminal (for people) or not, with the arguments `extra` (such as "--json").
MemoryRow list_row(const std::string& command, std::string answer, bool terminal, std::vector<std::string> extra = {});

// How a group adds a run of a command with the answer of its shaped route (by default
// `ShapedRuns::add`).
using AddRun = std::function<std::size_t(ShapedRuns&, const ShapedCommand&, Reply)>;

// Runs every row (a few at a time) and checks each one's peak over its command's peak on the good
// answer (`ShapedCommand::good`) against the bound.
void expect_memory_within_bound(const std::map<std::string, ShapedCommand>& commands,
                                const std::vector<MemoryRow>& rows, const ShapedRuns::Prepare& prepare = {},
                                const AddRun& add = {});

// The commands of the rows, each once, in the order of their first row.
std::vector<std::string> commands_of(const std::vector<MemoryRow>& rows);

// The command lines of memory rows, for their registration (command_tables.h).
CommandLines memory_lines(const std::map<std::string, ShapedCommand>& commands, const std::vector<MemoryRow>& rows);

}  // namespace vlx::test
