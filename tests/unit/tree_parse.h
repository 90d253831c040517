// Command lines parsed with the command tree of vlx, for the tests of the tree and of the start
// of a command.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "support/pick.h"

namespace vlx::test {

// Parses with the tree of the given experiments; the tree outlives the result.
struct Parsed {
    std::unique_ptr<cli::Command> root;
    cli::Outcome outcome;
    std::optional<Cli> cli;

    std::string error() const { return outcome.error ? outcome.error->message : "(no error: " + outcome.text + ")"; }
};

inline Parsed parse_words(std::vector<std::string> words, const shared::experiments::Enabled& experiments = {}) {
    Parsed p;
    p.root = std::make_unique<cli::Command>(build_cli_command(experiments));
    p.outcome = cli::parse(*p.root, words);
    if (p.outcome.kind == cli::Outcome::Kind::Parsed) {
        auto read = cli::read<Cli>(p.outcome.matches);
        EXPECT_TRUE(read) << read.error().message();
        if (read) p.cli.emplace(std::move(read).value());
    }
    return p;
}

// Parses with the tree of the apps experiment, which the app and workflow commands need.
inline Parsed parse_words_with_apps(std::vector<std::string> words) { return parse_words(std::move(words), {"apps"}); }

// `vlx <group> <words>` parsed like parse_words, with the arguments of the group picked out when
// the line reads and chose it.
template <class Group>
struct GroupParsed : Parsed {
    std::optional<Group> group;
};

template <class Group>
GroupParsed<Group> parse_group(std::string name, std::vector<std::string> words,
                               const shared::experiments::Enabled& experiments = {}) {
    words.insert(words.begin(), std::move(name));
    GroupParsed<Group> p{parse_words(std::move(words), experiments), std::nullopt};
    if (p.cli) p.group.emplace(must_pick<Group>(p.cli->command));
    return p;
}

// The environment variables that fill options when they are absent.
inline void clear_fallbacks(test::ScopedEnv& env) {
    for (const char* name : {"VELLIX_ENV", "VELLIX_WORKERS_CONFIG_FILE", "VELLIX_APPS_CONFIG_FILE",
                             "VELLIX_API_VERSION", "VELLIX_CLIENT_ID", "VELLIX_PRIVATE_KEY_PATH", "VELLIX_KEY_ID"}) {
        env.unset(name);
    }
}

}  // namespace vlx::test
