// Cost of building the command tree and of parsing one command line with it:
// every invocation pays both before it runs anything.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/parser.h"
#include "commands/tree.h"

namespace {

// The tree lives for one iteration, so its destruction is timed along with its construction.
void BuildTree(benchmark::State& state) {
    for (auto _ : state) {
        vlx::cli::Command tree = vlx::build_cli_command({});
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BuildTree)->Unit(benchmark::kMicrosecond);

// Same loop as BuildTree, with four names passed in place of an empty list, so the gap between the
// two results is what those names add.
void BuildTreeAllExperiments(benchmark::State& state) {
    for (auto _ : state) {
        vlx::cli::Command tree = vlx::build_cli_command({"agent-tools", "apps", "kelt", "skills"});
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BuildTreeAllExperiments)->Unit(benchmark::kMicrosecond);

void ParseAndRead(benchmark::State& state) {
    // Built once, ahead of the timed loop, so the figures cover parsing and reading but not
    // building.
    vlx::cli::Command tree = vlx::build_cli_command({});
    std::vector<std::string> words = {"workers", "env", "set", "--worker-id", "0123abcd-4567-89ef-0123-456789abcdef",
                                      "A=1",     "B=2"};
    for (auto _ : state) {
        auto outcome = vlx::cli::parse(tree, words);
        // Reads from the matches that parse has just produced, so the two steps must stay in this
        // order.
        auto cli = vlx::cli::read<vlx::Cli>(outcome.matches);
        benchmark::DoNotOptimize(cli);
    }
}
BENCHMARK(ParseAndRead)->Unit(benchmark::kMicrosecond);

}  // namespace
