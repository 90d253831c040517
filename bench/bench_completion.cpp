// The completion engine on a command tree of the program's size (about 300
// commands with their options): building the tree, then one completion.
// Every completion request pays both.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/chosen_subcommand.h"
#include "cli/complete.h"
#include "cli/parser.h"

namespace {

namespace cli = vlx::cli;

// One type serves all the leaves: describe ties each member to an argument through a member
// pointer.
struct Leaf {
    std::optional<std::string> worker_id;
    std::optional<std::string> name;
    std::vector<std::string> sort;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<Leaf>& a) {
        a.opt(&Leaf::worker_id, "worker_id").help("The worker ID").env("VLX_BENCH_UNSET_VARIABLE");
        a.pos(&Leaf::name, "name").help("A name");
        a.opt(&Leaf::sort, "sort").short_name('s').value_name("SPEC").help("Sort");
        // The conflict is given by name and points at the flag declared on the next line, so
        // renaming that flag means changing this string too.
        a.flag(&Leaf::json, "json").help("Output as JSON").conflicts_with("plain");
        a.flag(&Leaf::plain, "plain").help("Output as tab-separated values with no headers");
    }
};

struct Group {
    cli::ChosenSubcommand<Leaf> command;
};

// 20 groups of 15 leaves; as in the real tree, the arguments of a leaf are
// declared when something first looks into it.
cli::Command build_tree() {
    cli::Command root("vlx");
    root.version("0.0.0").subcommand_required();
    // The root has no struct to bind to here, so its two flags are made by hand as Arg values and
    // marked global.
    for (const char* g : {"verbose", "workers-config-file"}) {
        cli::Arg a = cli::detail::make_arg(g, cli::ArgKind::Flag);
        a.global = true;
        a.help = "Global option";
        root.add_arg(a);
    }
    for (int gi = 0; gi < 20; ++gi) {
        // Taken by reference so that the calls below change the child held in the root and not a
        // copy of it.
        cli::Command& group = root.add_subcommand(cli::Command("group" + std::to_string(gi)));
        group.about("A group of commands").subcommand_required();
        group.set_struct_type(typeid(Group));
        cli::Args<Group> ga(group);
        auto set = ga.subcommands(&Group::command);
        // Leaf names start again in each group, so a leaf is identified by its path: group0 to
        // group19, each with leaf0 to leaf14, gives 300 leaves.
        for (int li = 0; li < 15; ++li) set.add<Leaf>("leaf" + std::to_string(li)).about("A command");
    }
    return root;
}

void BuildTree(benchmark::State& state) {
    for (auto _ : state) {
        cli::Command tree = build_tree();
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BuildTree)->Unit(benchmark::kMicrosecond);

void BuildAndComplete(benchmark::State& state) {
    // The word being completed is the last one: five words, so index 4, the bare "--" that follows
    // a group, a leaf and a flag.
    std::vector<std::string> words = {"vlx", "group7", "leaf3", "--verbose", "--"};
    for (auto _ : state) {
        cli::Command tree = build_tree();
        auto candidates = cli::complete(tree, words, words.size() - 1, std::nullopt);
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(BuildAndComplete)->Unit(benchmark::kMicrosecond);

// Times completion alone, as the tree is built before the loop and reused. The word at index 1,
// "gr", is a prefix of all 20 group names.
void CompleteTopLevel(benchmark::State& state) {
    cli::Command tree = build_tree();
    std::vector<std::string> words = {"vlx", "gr"};
    for (auto _ : state) {
        auto candidates = cli::complete(tree, words, 1, std::nullopt);
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(CompleteTopLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
