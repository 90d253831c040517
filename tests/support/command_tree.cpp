/*
 * Builds the program's command tree with every known experiment on, then uses it to list the
 * commands that run a body and to find the command an argument list reaches. Both lookups read one
 * tree, built on first use and kept for the whole run, so their names agree. Listing walks down
 * recursively, while the search follows one path from the root.
 */
#include "support/command_tree.h"

#include <string_view>

#include "cli/command.h"
#include "commands/shared/experiments/gate.h"
#include "commands/tree.h"

namespace vlx::test {
namespace {

const cli::Command& whole_tree() {
    static const cli::Command tree = [] {
        shared::experiments::Enabled all;
        for (std::string_view name : shared::experiments::KNOWN) all.emplace(name);
        return build_cli_command(all);
    }();
    return tree;
}

void collect(const cli::Command& command, const std::string& words, std::vector<std::string>& out) {
    const auto& children = command.subcommands();
    // The root has no words and is left out. A command with children is listed only if it can run
    // without one, and its children are still visited.
    if (!words.empty() && (children.empty() || !command.is_subcommand_required())) out.push_back(words);
    for (const auto& child : children) {
        if (child->name() == "help") continue;
        collect(*child, words.empty() ? child->name() : words + " " + child->name(), out);
    }
}

}  // namespace

const std::vector<std::string>& runnable_commands() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        collect(whole_tree(), "", out);
        return out;
    }();
    return all;
}

std::string command_named(const std::vector<std::string>& args) {
    const cli::Command* at = &whole_tree();
    std::string words;
    bool value_follows = false;  // the word is the value of the option before it
    for (const std::string& word : args) {
        if (value_follows) {
            value_follows = false;
            continue;
        }
        if (word.starts_with("-") && word != "-" && word != "--") {
            // An option before the command's words: skipped, with its value where it takes one.
            if (word.find('=') != std::string::npos) continue;
            // Only options of the command reached so far are checked; an unknown one is skipped
            // alone, and the next word is read as a command.
            for (const cli::Arg& arg : at->args()) {
                const bool named = (arg.long_name && word == "--" + *arg.long_name) ||
                                   (arg.short_name && word == std::string{'-', *arg.short_name});
                if (named) value_follows = arg.takes_value();
            }
            continue;
        }
        const cli::Command* next = at->resolve_subcommand(word);
        // The first word that names no sub-command ends the search, so later arguments cannot add
        // to the name.
        if (next == nullptr || next->name() == "help") break;
        at = next;
        words += (words.empty() ? "" : " ") + next->name();
    }
    return words;
}

}  // namespace vlx::test
