// The public API, account and diagnostics commands as the tables that walk every command run them:
// each command with the answers of a run that gets to its end, the route a row shapes and a good
// answer of that route, and the home every run of them starts from (a skill, a linked skill,
// intents, a worker project, a saved as-code state, a signing key, a pending login, and the
// converter and editor that stand in for the user's programs).
//
//   ShapedRuns runs(prepare_public_home);
//   std::size_t i = add_public_run(runs, public_commands().at("files list"), "null");
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/shaped_runs.h"
#include "support/temp_home.h"

namespace vlx::test {

inline constexpr const char* kPublicWorkspace = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kPublicDatabase = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kPublicDataSource = "44444444-4444-4444-8444-444444444444";
inline constexpr const char* kPublicPage = "33333333-3333-4333-8333-333333333333";
inline constexpr const char* kPublicDefinition = "d0d0d0d0-1111-4222-8333-444444444444";
inline constexpr const char* kPublicBlock = "cccccccc-1111-4222-8333-444444444444";

// Every command of the tables, by a key: its words, and after a colon which of its answers the
// key's rows shape where it has several ("pages get: page").
const std::map<std::string, ShapedCommand>& public_commands();

// Lays out a run's home.
void prepare_public_home(const TempHome& home);

// Adds a run of `command` whose shaped route answers `answer`, with the environment the stand-in
// programs of its home need.
std::size_t add_public_run(ShapedRuns& runs, const ShapedCommand& command, const std::string& answer);
std::size_t add_public_run(ShapedRuns& runs, const ShapedCommand& command, Reply answer);

// One row of an answer-shape table: a command, the body of its shaped route, and what it does.
struct PublicShapeRow {
    std::string command;  // a key of public_commands()
    std::string answer;   // the body of its shaped route
    int exit_code;
    std::string out;
    std::string err;                                 // the run's home written "<home>"
    std::size_t sent;                                // how many of the command's requests it sends
    std::optional<std::string> file = std::nullopt;  // the command's file afterwards
    std::vector<std::string> requests_instead = {};  // the requests, where they are not a prefix of the command's
};

// Runs every row and checks its exit status, its output, its requests (the internal RPC
// operations of the custom-block commands' capability lookup left out) and its file.
void expect_public_shape_rows(const std::vector<PublicShapeRow>& rows);

}  // namespace vlx::test
