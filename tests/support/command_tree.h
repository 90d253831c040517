// vlx's command tree as the tests that must walk every command see it: every command that runs a
// body, named by its words, with every experiment on.
#pragma once

#include <string>
#include <vector>

namespace vlx::test {

// Every command that runs a body ("whoami", "workers capabilities list"), in the tree's order:
// each leaf, and each command with subcommands that also runs without one (`login`). Hidden and
// experimental commands are included; the `help` pseudo-command and aliases are not.
const std::vector<std::string>& runnable_commands();

// The command a command line runs: its leading words that name subcommands, aliases read as the
// command they stand for ("workers init demo" names "workers new"). Empty when the first word is
// no command.
std::string command_named(const std::vector<std::string>& args);

}  // namespace vlx::test
