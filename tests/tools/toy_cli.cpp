// A small program on the command-line layer with the toy tree of the tests:
// answers `COMPLETE` requests and prints the outcome of a parse, so that shell
// completion scripts can be tried in real shells.
#include <string>
#include <vector>

#include "cli/complete.h"
#include "cli/parser.h"
#include "cli/powershell.h"
#include "output.h"
#include "support/cli_toy_tree.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (vlx::completions::run_payload_completion([] { return toy::build(); })) return 0;
    if (vlx::cli::run_env_completion([] { return toy::build(); }, args)) return 0;
    vlx::cli::Command tree = toy::build();
    std::vector<std::string> words(args.begin() + (args.empty() ? 0 : 1), args.end());
    vlx::cli::Outcome outcome = vlx::cli::parse(tree, words);
    if (outcome.kind != vlx::cli::Outcome::Kind::Parsed) return vlx::cli::emit(outcome);
    vlx::write_fd_all(1, "parsed\n");
    return 0;
}
