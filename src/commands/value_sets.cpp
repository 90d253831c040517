/*
 * Builds the word lists that command-line options accept. Each parser walks a list of values,
 * pairs the spelling given by the value's own naming function with the typed value, and hands the
 * choices to cli::one_of, so no second table of words has to be kept in step.
 */
#include "commands/value_sets.h"

#include <string>
#include <vector>

namespace vlx {

std::string_view as_str(WorkflowRunStatus status) {
    switch (status) {
        case WorkflowRunStatus::Running: return "running";
        case WorkflowRunStatus::Waiting: return "waiting";
        case WorkflowRunStatus::Success: return "success";
        case WorkflowRunStatus::Error: return "error";
        case WorkflowRunStatus::Cancelled: return "cancelled";
    }
    // Reached only by a value outside the cases above; without a default case, a compiler can warn
    // when an enumerator has no word.
    return "running";
}

cli::ValueParser<Environment> environment_value_parser() {
    std::vector<cli::Choice<Environment>> choices;
    for (auto value : Environment::all()) {
        Environment env(value);
        auto possible = env.to_possible_value();
        std::vector<std::string> aliases;
        // An empty alias stands for none, so it must not become a choice.
        if (!possible.alias.empty()) aliases.emplace_back(possible.alias);
        choices.push_back({std::string(possible.name), env, std::move(aliases)});
    }
    return cli::one_of(std::move(choices));
}

cli::ValueParser<CompletionShell> completion_shell_value_parser() {
    std::vector<cli::Choice<CompletionShell>> choices;
    for (auto shell : ALL_COMPLETION_SHELLS) choices.push_back({std::string(cli::shell_name(shell)), shell});
    return cli::one_of(std::move(choices));
}

cli::ValueParser<WorkflowRunStatus> workflow_run_status_value_parser() {
    std::vector<cli::Choice<WorkflowRunStatus>> choices;
    for (auto status : ALL_WORKFLOW_RUN_STATUSES) choices.push_back({std::string(as_str(status)), status});
    return cli::one_of(std::move(choices));
}

}  // namespace vlx
