/*
 * Checks command-line text for IDs, numbers, select options and sort orders, and hands back an
 * owned value or the message to show. The strict ID checks rest on is_hyphenated_uuid and, attempt
 * IDs aside, keep the caller's spelling; the lenient ones go through parse_id_or_url and return
 * lower case with hyphens. parse_link takes the path's ID first, then reads the fragment and query
 * for more, and the link-based parsers choose from what it found. Trimming, URL splitting and
 * UTF-8 decoding come from the util helpers, and no state is kept between calls.
 */
#include "commands/shared/ids/ids.h"

#include <limits>

#include "util/ascii.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::shared::ids {

namespace {

bool all_hex(std::string_view text) {
    for (char c : text) {
        if (!is_ascii_hex_digit(c)) return false;
    }
    return true;
}

// 32 hexadecimal digits → lower-case 8-4-4-4-12.
std::string hyphenate(std::string_view digits) {
    // Relies on the caller having checked for 32 hexadecimal digits; with another length the
    // groups would come out wrong without an error.
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The indexes refer to the input digits, so they are 8, 12, 16 and 20 rather than the
        // output positions 8, 13, 18 and 23.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(ascii_lower(digits[i]));
    }
    return out;
}

std::string invalid_uuid_message(std::string_view value, std::string_view kind) {
    std::string message = "Invalid ";
    message += kind;
    message += " `";
    message += value;
    message += "`. Expected a UUID.";
    return message;
}

}  // namespace

bool is_hyphenated_uuid(std::string_view value) {
    // Guards the fixed loop below, which indexes 36 characters without further tests.
    if (value.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Hyphens are required at four positions and hexadecimal digits, in either case, at the
        // other 32.
        if (dash ? value[i] != '-' : !is_ascii_hex_digit(value[i])) return false;
    }
    return true;
}

ValueOrMessage<std::string> validate_uuid_arg(std::string_view value, std::string_view kind, std::string_view hint) {
    // No trimming or case change happens here, so what the user typed is what the command
    // receives.
    if (is_hyphenated_uuid(value)) return std::string(value);
    std::string message = invalid_uuid_message(value, kind);
    message += " Hint: ";
    message += hint;
    return ValueOrMessage<std::string>::failure(std::move(message));
}

Status ensure_uuid_with_hint(std::string_view value, std::string_view kind, std::string_view hint) {
    if (is_hyphenated_uuid(value)) return {};
    // The hint travels apart from the message here, whereas validate_uuid_arg joins both into one
    // string.
    return CliError::other(invalid_uuid_message(value, kind), std::string(hint));
}

Status ensure_worker_id(std::string_view value) { return ensure_uuid_with_hint(value, WORKER_ID_KIND, WORKER_ID_HINT); }

Status ensure_run_id(std::string_view value) { return ensure_uuid_with_hint(value, RUN_ID_KIND, RUN_ID_HINT); }

std::optional<std::string> canonical_uuid(std::string_view text) {
    // Works on the text exactly as given. Callers with possible surrounding white space need
    // normalize_id instead.
    if (text.size() == 32 && all_hex(text)) return hyphenate(text);
    if (is_hyphenated_uuid(text)) return ascii_lowercase(text);
    return std::nullopt;
}

std::optional<std::string> normalize_id(std::string_view text) {
    std::string_view trimmed = trim_unicode_whitespace(text);
    // The test keeps links and titled IDs out, which parse_id_or_url would otherwise accept. What
    // passes is converted there to lower case with hyphens.
    if ((trimmed.size() == 32 && all_hex(trimmed)) || is_hyphenated_uuid(trimmed)) return parse_id_or_url(trimmed);
    return std::nullopt;
}

std::optional<std::string> parse_id_or_url(std::string_view text) {
    std::string_view s = trim_unicode_whitespace(text);
    // Cut before the last slash is searched, since a query value may contain slashes or an ID of
    // its own.
    std::size_t cut = s.find_first_of("?#");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    std::size_t slash = s.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? s : s.substr(slash + 1);
    if (segment.size() == 36 && is_hyphenated_uuid(segment)) return ascii_lowercase(segment);
    // Also guards the subtraction below, which would wrap for a shorter segment. Text that is
    // empty or consists only of slashes ends here.
    if (segment.size() < 32) return std::nullopt;
    std::string_view digits = segment.substr(segment.size() - 32);
    if (!all_hex(digits)) return std::nullopt;
    // For "Notes-" plus 32 digits, the character before the digits is the hyphen and the ID is
    // accepted. With "Notes" directly before them it is refused, as the ID's start would be
    // unclear.
    if (segment.size() != 32 && segment[segment.size() - 33] != '-') return std::nullopt;
    return hyphenate(digits);
}

std::optional<ParsedLink> parse_link(std::string_view text) {
    auto id = parse_id_or_url(text);
    if (!id) return std::nullopt;
    ParsedLink link;
    link.id = std::move(*id);
    auto url = parse_url_parts(trim_unicode_whitespace(text));
    // Text that does not split as a URL is still a valid result: it carries the ID found above,
    // and `bare` keeps its default.
    if (!url) return link;
    link.bare = false;
    // A fragment that is no ID, such as a heading name, simply leaves the anchor empty.
    if (url->fragment) link.anchor_id = normalize_id(*url->fragment);
    link.data_source_link = url->path.size() >= 4 && url->path.compare(0, 4, "/ds/") == 0;
    if (url->query) {
        for (auto& [name, value] : form_decode(*url->query)) {
            // "v" marks the link whatever its value. Repeated parameters are tried in order until
            // one yields an ID, and later ones are ignored.
            if (name == "v") {
                link.data_source_link = true;
                if (!link.view_id) link.view_id = normalize_id(value);
            } else if (name == "p") {
                if (!link.page_id) link.page_id = normalize_id(value);
            }
        }
    }
    return link;
}

// -- Value checks ---------------------------------------------------------

ValueOrMessage<std::string> parse_worker_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKER_ID_KIND, WORKER_ID_HINT);
}
ValueOrMessage<std::string> parse_run_id_arg(std::string_view text) {
    return validate_uuid_arg(text, RUN_ID_KIND, RUN_ID_HINT);
}
ValueOrMessage<std::string> parse_workflow_run_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKFLOW_RUN_ID_KIND, WORKFLOW_RUN_ID_HINT);
}
ValueOrMessage<std::string> parse_attempt_run_id_arg(std::string_view text) {
    // Attempt IDs are compared with the service's byte for byte: the service writes them in lower case.
    auto checked = validate_uuid_arg(text, ATTEMPT_RUN_ID_KIND, ATTEMPT_RUN_ID_HINT);
    if (!checked) return checked;
    std::string lowered = checked.value();
    // Lower-casing comes after validation, so a refusal message shows the text as typed.
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}
ValueOrMessage<std::string> parse_app_id_arg(std::string_view text) {
    return validate_uuid_arg(text, APP_ID_KIND, APP_ID_HINT);
}
ValueOrMessage<std::string> parse_workspace_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKSPACE_ID_KIND, WORKSPACE_ID_HINT);
}

ValueOrMessage<std::string> parse_database_id_arg(std::string_view text) {
    // Only the path counts: in a database link with "v" in its query, the view's ID is ignored.
    if (auto id = parse_id_or_url(text)) return std::move(*id);
    return ValueOrMessage<std::string>::failure(
        "Invalid database `" + std::string(text) +
        "`. Expected a Vellix data source ID or a link to a Vellix database. Hint: Copy the database link from "
        "Vellix, or run `vlx datasources resolve <database-id>` to look up its data source ID.");
}

ValueOrMessage<std::string> parse_database_or_data_source_id_arg(std::string_view text) {
    if (auto link = parse_link(text)) return std::move(link->id);
    return ValueOrMessage<std::string>::failure("Invalid database or data source `" + std::string(text) +
                                                "`. Expected a UUID or a link to a Vellix database.");
}

ValueOrMessage<std::string> parse_page_id_arg(std::string_view text) {
    // When a link names one page in its path and another in "p", the one in "p" is returned.
    if (auto link = parse_link(text)) return link->page_id ? std::move(*link->page_id) : std::move(link->id);
    return ValueOrMessage<std::string>::failure("Invalid page `" + std::string(text) +
                                                "`. Expected a Vellix page ID or a link to a Vellix page.");
}

ValueOrMessage<std::string> parse_collection_id_arg(std::string_view text) {
    auto id = normalize_id(text);
    // Normalising first makes the comparison independent of case and hyphens in the input.
    if (id && *id != NIL_UUID) return std::move(*id);
    return ValueOrMessage<std::string>::failure("Invalid collection ID `" + std::string(text) +
                                                "`. Expected a non-nil UUID.");
}

Status check_path_id(std::string_view kind, std::string_view id, std::string_view hint) {
    // As URL path segments, "." and ".." would be resolved away instead of naming a resource, and
    // an empty ID would leave the segment blank.
    if (id.empty() || id == "." || id == "..") {
        return CliError::usage("Invalid " + std::string(kind) + " `" + std::string(id) + "`.")
            .with_hint(std::string(hint));
    }
    return {};
}

ValueOrMessage<std::uint64_t> parse_unsigned(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    if (text.empty()) return R::failure("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return R::failure("invalid digit found in string");
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_ascii_digit(c)) return R::failure("invalid digit found in string");
        auto digit = static_cast<std::uint64_t>(c - '0');
        // The bound is rearranged so that the test itself cannot overflow. It asks whether value *
        // 10 + digit still fits.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return R::failure("number too large to fit in target type");
        }
        value = value * 10 + digit;
    }
    return value;
}

ValueOrMessage<std::int64_t> parse_signed(std::string_view text) {
    using R = ValueOrMessage<std::int64_t>;
    if (text.empty()) return R::failure("cannot parse integer from empty string");
    bool negative = text.front() == '-';
    std::string_view digits = text;
    if (negative || digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return R::failure("invalid digit found in string");
    // Accumulated as a negative number, whose range is one larger.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        if (!is_ascii_digit(c)) return R::failure("invalid digit found in string");
        auto digit = static_cast<std::int64_t>(c - '0');
        // `lowest + digit` cannot overflow, as a digit is never negative. The accumulated value
        // only falls, so "-5" and "5" both reach -5 here and differ in the return below.
        if (value < (lowest + digit) / 10) {
            return R::failure(negative ? "number too small to fit in target type"
                                       : "number too large to fit in target type");
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Only the lowest value lacks a positive counterpart, so it is refused before the negation.
    if (value == lowest) return R::failure("number too large to fit in target type");
    return -value;
}

ValueOrMessage<SelectOption> parse_select_option(std::string_view text) {
    using R = ValueOrMessage<SelectOption>;
    auto eq = text.find('=');
    if (eq == std::string_view::npos) return R::failure("select options must use the stable-name=Display title format");
    std::string_view name = trim_unicode_whitespace(text.substr(0, eq));
    std::string_view title = trim_unicode_whitespace(text.substr(eq + 1));
    if (name.empty() || title.empty()) return R::failure("select option names and titles cannot be empty");
    return SelectOption{std::string(name), std::string(title)};
}

ValueOrMessage<std::uint64_t> parse_page_size_arg(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    auto number = parse_unsigned(text);
    if (!number) return R::failure("page size must be a positive integer");
    // Both ends are inclusive: 1 and MAX_PAGE_SIZE are accepted.
    if (number.value() == 0 || number.value() > MAX_PAGE_SIZE) {
        return R::failure("page size must be between 1 and " + std::to_string(MAX_PAGE_SIZE));
    }
    return number;
}

ValueOrMessage<std::uint64_t> parse_limit_arg(std::string_view text) {
    auto number = parse_unsigned(text);
    // The value is read only after the success test, so a failed parse returns its own message.
    if (number && number.value() == 0) return ValueOrMessage<std::uint64_t>::failure("limit must be at least 1");
    return number;
}

ValueOrMessage<SortSpec> parse_sort_arg(std::string_view text) {
    using R = ValueOrMessage<SortSpec>;
    std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return R::failure("sort cannot be empty. Use `<property>` or `<property> asc|desc`.");
    // The last white-space character, scanning back over whole code points.
    std::size_t end = trimmed.size();
    std::optional<std::size_t> space_at;
    std::size_t space_len = 0;
    // The loop ends because each pass moves `end` back to an earlier position, so utf8_step_back
    // must return less than the `end` it is given.
    while (end > 0) {
        std::size_t start = utf8_step_back(trimmed, end);
        if (is_unicode_whitespace(utf8_decode(trimmed, start).code_point)) {
            space_at = start;
            space_len = end - start;
            break;
        }
        end = start;
    }
    // Without inner white space there can be no direction, so the whole text names the property in
    // ascending order.
    if (!space_at) return SortSpec{std::string(trimmed), false};
    std::string_view word = trimmed.substr(*space_at + space_len);
    // Trimmed again because the search stopped at the last of possibly several spaces: "Name
    // desc" still gives "Name".
    std::string_view property = trim_unicode_whitespace(trimmed.substr(0, *space_at));
    std::string direction = ascii_lowercase(word);
    if (direction == "asc" || direction == "ascending") return SortSpec{std::string(property), false};
    if (direction == "desc" || direction == "descending") return SortSpec{std::string(property), true};
    // A property name with spaces needs an explicit direction, since its last word is otherwise
    // read as one and refused.
    return R::failure("invalid sort `" + std::string(text) + "`: expected `<property>` or `<property> asc|desc`, got " +
                      "direction `" + std::string(word) +
                      "`. Quote property names with spaces, for example: `\"Due Date desc\"`.");
}

ValueOrMessage<IdOrUrl> parse_id_or_url_arg(std::string_view text) {
    auto link = ids::parse_link(text);
    if (!link) {
        return ValueOrMessage<IdOrUrl>::failure("Invalid ID or URL `" + std::string(text) +
                                                "`. Expected a UUID or a Vellix URL.");
    }
    IdOrUrl result;
    result.bare = link->bare;
    // Binds to the anchor if there is one, otherwise to the page, which may itself be empty; the
    // test below covers that case.
    std::optional<std::string>& secondary = link->anchor_id ? link->anchor_id : link->page_id;
    if (link->bare) {
        result.id = std::move(link->id);
        result.kind = IdOrUrlKind::Bare;
    } else if (secondary) {
        result.id = std::move(*secondary);
        result.kind = IdOrUrlKind::Anchor;
    } else {
        result.id = std::move(link->id);
        // Reached when neither an anchor nor a page ID was found, so the path's ID is returned and
        // the link's form decides the kind.
        result.kind = link->data_source_link ? IdOrUrlKind::View : IdOrUrlKind::Path;
    }
    return result;
}

ValueOrMessage<std::string> parse_skill_page_arg(std::string_view text) {
    if (auto id = ids::parse_id_or_url(text)) return std::move(*id);
    return ValueOrMessage<std::string>::failure(
        "Invalid page `" + std::string(text) +
        "`. Expected a Vellix page ID or a link to a Vellix page. Hint: Copy the page link from Vellix with \"Copy "
        "link\".");
}

ValueOrMessage<std::uint64_t> parse_sample_limit_arg(std::string_view text) {
    auto number = ids::parse_unsigned(text);
    // 0 and 51 are refused here with the range message, while text such as "abc" keeps the message
    // from parse_unsigned.
    if (number && (number.value() == 0 || number.value() > 50)) {
        return ValueOrMessage<std::uint64_t>::failure("limit must be between 1 and 50");
    }
    return number;
}

}  // namespace vlx::shared::ids
