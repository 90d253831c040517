// Shell completion from the command tree: the engine, its file-path
// completion, and the `COMPLETE` protocol with the registration scripts of
// bash, elvish, fish and zsh.
//
// Protocol: the registration script starts
//     COMPLETE=<shell> _VLX_COMPLETE_INDEX=<i> <program> -- <words…>
// where <words…> are the words of the command line (the command name first)
// as the command would get them (quotes removed, a leading "~" expanded) and
// <i> the 0-based index of the word under the cursor (the last one when the
// variable is absent). The scripts insert each candidate as one shell word,
// quoted as the shell needs, keeping what was typed before it in the word
// ("@", "--opt=", "-d"). The program prints one candidate per line:
//     bash     value
//     zsh      value:help       (":" in the value escaped as "\:")
//     fish, elvish, powershell  value<TAB>help
// `COMPLETE=<shell> <program>` without `--` prints the registration script.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace vlx::cli {

// Candidates for words[index] (words[0] is the command name). Walks the words
// like the parser; offers visible subcommands, visible options, possible
// values and the completers of the arguments. Never fails, never writes.
std::vector<Candidate> complete(const Command& root, std::span<const std::string> words, std::size_t index,
                                const std::optional<std::filesystem::path>& cwd);

// Files and directories (with a trailing "/") whose path begins with `word`,
// relative to `cwd`; dot files only when the typed name starts with ".".
std::vector<Candidate> complete_paths(std::string_view word, const std::optional<std::filesystem::path>& cwd);

enum class Shell : std::uint8_t { Bash, Elvish, Fish, Powershell, Zsh };

std::optional<Shell> shell_from_name(std::string_view name);
std::string_view shell_name(Shell shell);

inline constexpr std::string_view COMPLETE_VAR = "COMPLETE";
inline constexpr std::string_view COMPLETE_INDEX_VAR = "_VLX_COMPLETE_INDEX";

// The registration script of bash, elvish, fish or zsh for the command `name`
// run as `program` (PowerShell has its own, see cli/powershell.h).
std::string registration_script(Shell shell, std::string_view name, std::string_view program);

// The program path that registration scripts run: the first process argument
// (or "vlx"); with two or more path components it is joined onto the current
// directory. Lossy UTF-8.
std::string completer_program_path(std::optional<std::string_view> argv0);

// The answer lines of `shell` for the candidates: every completion answer, of every shell and
// both protocols, is written by this one function. A candidate whose value holds a control
// character (C0, DEL, C1) or invalid UTF-8 is left out, never altered; a help text shows its
// first line, unstyled, with control characters scrubbed.
std::string format_candidates(Shell shell, const std::vector<Candidate>& candidates);

// Answers a `COMPLETE` request when the variable names a supported shell:
// writes the answer (or the registration script) to standard output and
// returns true; the caller then ends with status 0. `args` are the process
// arguments, the program path first.
bool run_env_completion(const std::function<Command()>& build_tree, std::span<const std::string> args);

}  // namespace vlx::cli
