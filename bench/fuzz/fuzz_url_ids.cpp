// libFuzzer target over the readers of URLs and IDs typed on the command line or found in
// configuration: URL parsing (browser rules, and any scheme), the percent- and form-encodings,
// and every ID argument parser. No crash, and:
// - a parsed URL serializes to text that parses to the same serialization;
// - a path segment and a form value decode to the text they were encoded from, and an encoded
//   segment is never `.` or `..`;
// - every ID a parser accepts is a canonical hyphenated UUID (lower case where the parser
//   canonicalizes), so it can go into a path as it stands.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/shared/ids/ids.h"
#include "util/url.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_canonical(std::string_view id) {
    if (!vlx::shared::ids::is_hyphenated_uuid(id)) return false;
    for (char c : id) {
        if (c >= 'A' && c <= 'F') return false;
    }
    return true;
}

void check_canonical(const std::optional<std::string>& id) {
    if (id) require(is_canonical(*id));
}

template <typename Parsed>
void check_uuid_arg(const Parsed& parsed) {
    if (parsed) require(vlx::shared::ids::is_hyphenated_uuid(parsed.value()));
}

template <typename Parsed>
void check_canonical_arg(const Parsed& parsed) {
    if (parsed) require(is_canonical(parsed.value()));
}

void check_urls(std::string_view input) {
    if (auto url = vlx::Url::parse(input)) {
        std::string once = url.value().serialize();
        auto again = vlx::Url::parse(once);
        require(static_cast<bool>(again));
        require(again.value().serialize() == once);
    }
    (void)vlx::parse_url_parts(input);
    (void)vlx::percent_decode(input);
    (void)vlx::form_decode(input);
    (void)vlx::file_url_of_path(input);

    std::string segment = vlx::encode_path_segment(input);
    require(segment != "." && segment != "..");
    require(segment.find_first_of("/?#") == std::string::npos);
    require(vlx::percent_decode(segment) == input);

    auto pairs = vlx::form_decode("k=" + vlx::form_urlencode(input));
    require(pairs.size() == 1 && pairs[0].first == "k" && pairs[0].second == input);
}

void check_ids(std::string_view input) {
    using namespace vlx;
    check_canonical(shared::ids::canonical_uuid(input));
    if (auto id = shared::ids::canonical_uuid(input)) require(shared::ids::canonical_uuid(*id) == id);
    check_canonical(shared::ids::normalize_id(input));
    check_canonical(shared::ids::parse_id_or_url(input));
    if (auto link = shared::ids::parse_link(input)) {
        require(is_canonical(link->id));
        check_canonical(link->page_id);
        check_canonical(link->view_id);
        check_canonical(link->anchor_id);
    }

    // Checked as given (a hyphenated UUID in either case).
    check_uuid_arg(shared::ids::parse_worker_id_arg(input));
    check_uuid_arg(shared::ids::parse_run_id_arg(input));
    check_uuid_arg(shared::ids::parse_workflow_run_id_arg(input));
    check_uuid_arg(shared::ids::parse_app_id_arg(input));
    check_uuid_arg(shared::ids::parse_workspace_id_arg(input));
    // Canonicalized.
    check_canonical_arg(shared::ids::parse_attempt_run_id_arg(input));
    check_canonical_arg(shared::ids::parse_database_id_arg(input));
    check_canonical_arg(shared::ids::parse_database_or_data_source_id_arg(input));
    check_canonical_arg(shared::ids::parse_page_id_arg(input));
    check_canonical_arg(shared::ids::parse_collection_id_arg(input));
    check_canonical_arg(shared::ids::parse_skill_page_arg(input));
    if (auto parsed = shared::ids::parse_id_or_url_arg(input)) require(is_canonical(parsed.value().id));

    (void)shared::ids::parse_page_size_arg(input);
    (void)shared::ids::parse_limit_arg(input);
    (void)shared::ids::parse_sort_arg(input);
    (void)shared::ids::parse_unsigned(input);
    (void)shared::ids::parse_signed(input);
    (void)shared::ids::parse_select_option(input);
    (void)shared::ids::parse_sample_limit_arg(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check_urls(input);
    check_ids(input);
    return 0;
}
