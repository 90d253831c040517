/*
 * Builds the value parsers that turn argument text into checked numbers, paths and enum values.
 * The number parsers capture their bounds by value, since they run after the building function has
 * returned, and share one wording for range refusals. The named sets walk a list of values and ask
 * for the name of each, so the accepted words follow the lists.
 */
#include "commands/shared/arguments/value_sets.h"

#include <optional>
#include <string>
#include <vector>

namespace vlx::shared::arguments {

namespace {

// An empty `hi` means no upper bound: 0 with lo 1 gives "0 is below the minimum of 1", while 101
// with lo 1 and hi 100 gives "101 is not in the range 1 to 100".
std::string range_reason(std::string_view number, std::int64_t lo, std::optional<std::uint64_t> hi) {
    std::string reason(number);
    if (hi) {
        reason += " is not in the range " + std::to_string(lo) + " to " + std::to_string(*hi);
    } else {
        reason += " is below the minimum of " + std::to_string(lo);
    }
    return reason;
}

}  // namespace

cli::ValueParser<std::uint64_t> u64_range(std::uint64_t lo, std::uint64_t hi) {
    using R = ValueOrMessage<std::uint64_t>;
    return cli::ValueParser<std::uint64_t>([lo, hi](std::string_view text) -> R {
        auto number = shared::ids::parse_unsigned(text);
        if (!number) return number;
        std::uint64_t n = number.value();
        if (n < lo || n > hi) {
            std::optional<std::uint64_t> upper;
            // UINT64_MAX stands for no upper limit, so the message leaves it out.
            if (hi != UINT64_MAX) upper = hi;
            return R::failure(range_reason(std::to_string(n), static_cast<std::int64_t>(lo), upper));
        }
        return n;
    });
}

cli::ValueParser<std::uint32_t> u32_from_signed_range(std::int64_t lo, std::int64_t hi) {
    using R = ValueOrMessage<std::uint32_t>;
    return cli::ValueParser<std::uint32_t>([lo, hi](std::string_view text) -> R {
        auto number = shared::ids::parse_signed(text);
        // The parsed type differs from the result type, so the message is wrapped anew.
        if (!number) return R::failure(number.message());
        std::int64_t n = number.value();
        if (n < lo || n > hi) return R::failure(range_reason(std::to_string(n), lo, static_cast<std::uint64_t>(hi)));
        // Keeps the value only while `lo` is at least 0 and `hi` fits in 32 bits; the caller's
        // bounds must ensure both.
        return static_cast<std::uint32_t>(n);
    });
}

cli::ValueParser<std::filesystem::path> non_empty_path() {
    cli::ValueParser<std::filesystem::path> p([](std::string_view text) -> ValueOrMessage<std::filesystem::path> {
        if (text.empty()) return ValueOrMessage<std::filesystem::path>::failure("a path cannot be empty");
        return std::filesystem::path(std::string(text));
    });
    // A path may hold bytes that are not UTF-8, so the text must not be refused for them.
    p.utf8 = cli::Utf8Rule::Accept;
    return p;
}

std::string_view as_str(WorkflowRunStatus status) {
    switch (status) {
        case WorkflowRunStatus::Running: return "running";
        case WorkflowRunStatus::Waiting: return "waiting";
        case WorkflowRunStatus::Success: return "success";
        case WorkflowRunStatus::Error: return "error";
        case WorkflowRunStatus::Cancelled: return "cancelled";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "running";
}

cli::ValueParser<Environment> environment_value_parser() {
    std::vector<cli::Choice<Environment>> choices;
    for (auto value : Environment::all()) {
        Environment env(value);
        auto possible = env.to_possible_value();
        std::vector<std::string> aliases;
        // An empty alias means the environment has none, and must not become an accepted word.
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

}  // namespace vlx::shared::arguments
