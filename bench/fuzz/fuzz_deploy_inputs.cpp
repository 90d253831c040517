// libFuzzer target over what a deploy reads from outside: a line of the build
// stream (worker and app results), and a package manifest or lockfile (JSON,
// or YAML for pnpm) walked for local and workspace dependencies. Any input
// gives a value or an error, never a crash, leak or sanitizer report.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/workers/dependency_mentions.h"
#include "json/json.h"
#include "records/build_stream.h"
#include "util/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vlx::json::deserialize<vlx::BuildStreamLine<vlx::BuildResult>>(text);
    (void)vlx::json::deserialize<vlx::BuildStreamLine<vlx::AppBuildResult>>(text);
    if (auto doc = vlx::json::parse_value(text)) (void)vlx::workers::json_mentions_workspace_dependency(*doc);
    if (auto doc = vlx::yaml::parse(text)) (void)vlx::workers::yaml_mentions_workspace_dependency(*doc);
    return 0;
}
