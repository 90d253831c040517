// The memory table that walks the whole command tree: reading an answer costs at most 4 times its
// size plus 64 MiB, whatever its shape. Each group's table file lists rows of its commands (the
// answer of a row puts the bulk in a member the command does not read, in the member it reads or
// prints, or makes a long list of its smallest records), adds the rows generated from the
// declaration of the record each command reads its answer into (the bulk at each position of it:
// `with_position_rows`) and checks them with `expect_memory_within_bound`, which measures each
// row's peak against the same command's peak on its tiny good answer.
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
#include "support/process.h"

namespace vlx::test {

inline constexpr std::size_t kMiB = 1024 * 1024;
// The size of the bulk of a generated row (position_rows).
extern const std::size_t kPositionBulk;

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
// `extra` adds arguments (such as "--json"); `exit_code` is how the run ends, or with `any_exit`
// any way but a crash (a signal, or the sanitizer's report).
struct MemoryRow {
    std::string command;
    std::string what;
    std::function<Reply()> answer;
    bool terminal = false;
    std::vector<std::string> extra = {};
    int exit_code = 0;
    bool any_exit = false;
};

// A place in an answer, found by walking the declaration of the type a command reads it into:
// each step goes into a member of a record, the first element of a list, a value of a map, the
// variant of a tagged union or the alternative of an untagged one.
struct AnswerStep {
    enum Kind { Member, Element, Value, Variant, Alternative } kind;
    const void* desc = nullptr;           // Member: its json::RecordDesc; Variant, Alternative: json::UnionDesc
    const json::TypeOps* type = nullptr;  // Element, Value: the element type
    std::string key = {};                 // Member: the key
    std::size_t variant = 0;              // Variant, Alternative: its index
};

struct AnswerPosition {
    std::string name;  // "TablePlanResponse.changes[].action"
    std::vector<AnswerStep> steps;
    const json::TypeOps* type = nullptr;  // what is declared there
};

// Every member of `answer`, of each record nested in it, each list and its elements' members and
// each map's values, in turn (a record within itself once).
std::vector<AnswerPosition> positions_of(const json::TypeOps& answer);
// Whether a read of an array where `type` is declared fails at the array's first byte: a string, a
// number, a boolean or a value set.
bool refuses_array(const json::TypeOps& type);
// The answer `good` (a JSON text) with `bulk` (a JSON text, spliced in as it is) at `position`: in
// place of the value there, or added where `good` has none; a list without elements gets one, a map
// without values one under "k", each made of the least its declaration requires.
std::string with_bulk_at(const std::string& good, const AnswerPosition& position, const std::string& bulk);

// The generated rows of `command` with the more arguments `extra` (such as "--json"): the bulk of
// numbers (`size` bytes) at each position of its answer's declaration (`ShapedCommand::answer`)
// whose declared type does not refuse an array at once, printed for people on a terminal unless
// the command prints JSON. A row needs no exit status but one of no crash.
std::vector<MemoryRow> position_rows(const std::string& command, const ShapedCommand& shaped,
                                     const std::vector<std::string>& extra = {}, std::size_t size = kPositionBulk);
// `rows` and the generated rows of each of their commands, in each set of more arguments their
// rows have.
std::vector<MemoryRow> with_position_rows(std::vector<MemoryRow> rows,
                                          const std::map<std::string, ShapedCommand>& commands);

// The rows of `command` whose bulk of each shape, `size` bytes, sits in an unused member of its
// good answer.
std::vector<MemoryRow> unused_member_rows(const std::string& command, const ShapedCommand& shaped,
                                          std::size_t size = kPositionBulk);
// A row whose answer is `body(bulk)` for the bulk of `shape`.
MemoryRow bulk_row(const std::string& command, const std::string& what, Shape shape,
                   std::function<std::string(const std::string&)> body, std::size_t size = kPositionBulk);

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

// With VLX_TABLE_REPORT naming a file (bench/answer_table.sh), adds a line to it of a measured run:
// its mode (after the name of the test suite it runs in), what the row is, the answer's size, the mode's peak on its
// good answer, the run's peak (KiB), its processor time and how it ended, separated by tabs.
void report_table_run(const std::string& mode, const std::string& what, std::size_t answer_bytes, long baseline_kib,
                      const RunResult& r);
// Adds a line "planned", the mode and what the row is, before the rows run: the script counts the
// rows that never reported a run (a test process ended early).
void report_table_plan(const std::string& mode, const std::string& what);
// With VLX_TABLE_ROWS naming a file of lines "mode<TAB>what", as the report names rows (its mode
// after the test suite's name), only those rows run (bench/answer_table.sh, to measure a few rows
// again); without it, every row.
bool table_row_chosen(const std::string& mode, const std::string& what);
// How many rows of a table run at once: `usual`, or VLX_TABLE_AT_ONCE when that is set
// (bench/answer_table.sh, for CPU figures of runs that do not share the machine).
std::size_t rows_at_once(std::size_t usual);
// The bytes of each stream a measured run keeps (RunOptions::kept_output).
inline constexpr std::size_t kKeptOutput = 64 * 1024;

// The commands of the rows, each once, in the order of their first row.
std::vector<std::string> commands_of(const std::vector<MemoryRow>& rows);

// The command lines of memory rows, for their registration (command_tables.h).
CommandLines memory_lines(const std::map<std::string, ShapedCommand>& commands, const std::vector<MemoryRow>& rows);

}  // namespace vlx::test
