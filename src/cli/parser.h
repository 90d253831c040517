// Parsing a command line against a command tree. The parser never exits: it
// returns an outcome that says what to print, where, and with which status.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "error.h"
#include "output.h"
#include "util/utf8.h"

namespace vlx::cli {

enum class UsageErrorKind : std::uint8_t {
    InvalidValue,       // "invalid value '<v>' for '<arg>'" (+ possible values or ": M")
    EmptyValue,         // "a value is required for '<arg>' but none was supplied"
    UnknownArgument,    // "unexpected argument '<arg>' found"
    InvalidSubcommand,  // "unrecognized subcommand '<name>'"
    MissingRequired,    // "the following required arguments were not provided:"
    MissingSubcommand,  // "'<command>' requires a subcommand but one was not provided"
    ArgumentConflict,   // "the argument '<a>' cannot be used with '<b>'"
    ArgumentRepeated,   // "the argument '<a>' cannot be used multiple times"
    TooManyValues,      // "unexpected value '<v>' for '<arg>' found; no more were expected"
    InvalidUtf8,        // "invalid UTF-8 was detected in one or more arguments"
};

struct UsageError {
    UsageErrorKind kind = UsageErrorKind::UnknownArgument;
    std::string message;
    // Lines below the message, shown indented by two spaces.
    std::vector<std::string> context;
    // "a similar subcommand exists: 'x'" and the like, without "tip: ".
    std::optional<std::string> tip;
    // The command whose usage is shown; nullptr shows none.
    const Command* command = nullptr;

    // The full report as written on standard error (styled; strip when colour is off).
    // The report, styled; its bytes as `render`.
    HumanText text() const;
    std::string render() const;
};

// The error that the experiment gate reports for a refused group, shown with
// the usage of `root`.
UsageError unrecognized_subcommand_error(const Command& root, std::string_view name);
// The refusal of a word that is not valid UTF-8, with `command`'s usage.
UsageError invalid_utf8_error(const Command* command);
// The word that a value parser reads under `rule`: `raw` as typed, or read lossily; nothing when
// the rule refuses it (it is not valid UTF-8).
std::optional<std::string> word_for_value_parser(Utf8Rule rule, std::string_view raw);
// The invalid-value error of a value parser run outside the parser.
UsageError invalid_value_error(std::string_view value, const Arg* arg, const Command* command,
                               std::string_view message);

struct Outcome {
    enum class Kind : std::uint8_t {
        Parsed,       // matches hold the result
        Help,         // help text to stdout, status 0
        HelpOnEmpty,  // short help to stderr, status 2
        UsageError,   // error report to stderr, status 2
        Version,      // version line to stdout, status 0
    };
    Kind kind = Kind::Parsed;
    Matches matches;
    // What to print (styled) for every kind but Parsed.
    std::string text;
    std::optional<UsageError> error;

    int exit_code() const;
    bool to_stdout() const { return kind == Kind::Help || kind == Kind::Version; }
    // The text with escapes kept (`color`) or removed.
    std::string rendered(bool color) const;
    // The same as text for people, its styles kept when `color`.
    HumanText shown(bool color) const;
};

// Parses `words` (the command line after the program name) against `root`.
// The outcome's matches point into `root`: keep the tree alive, and in place,
// while they are used.
Outcome parse(const Command& root, std::span<const std::string> words);

// Writes the outcome's text to its stream, coloured as the stream allows, and
// returns the exit status to end with (0 for Parsed, nothing written).
int emit(const Outcome& outcome);
// Writes a usage error to standard error and returns 2.
int emit(const UsageError& error);

// Runs a value parser outside the parser: its UTF-8 rule, then the parser;
// a refusal becomes the invalid-value error of `arg` (usage form "..." when
// absent) with `command`'s usage.
template <class V>
std::variant<V, UsageError> run_value_parser(const ValueParser<V>& p, std::string_view raw, const Arg* arg,
                                             const Command* command);

template <class V>
std::variant<V, UsageError> run_value_parser(const ValueParser<V>& p, std::string_view raw, const Arg* arg,
                                             const Command* command) {
    std::optional<std::string> word = word_for_value_parser(p.utf8, raw);
    if (!word) return invalid_utf8_error(command);
    auto r = p.parse(*word);
    if (r) return std::move(r).value();
    return invalid_value_error(raw, arg, command, r.message());
}

}  // namespace vlx::cli
