/*
 * Exercises the parsers that turn command-line text into worker, run, page and database IDs,
 * counts, sort orders and durations. Inputs run through tables or direct calls and are compared
 * with exact values or complete error texts, so a change of wording fails here as surely as a
 * change of logic. Successes and failures are mostly folded into one string first, which lets a
 * row hold a single expected column. The strict parsers want a hyphenated UUID and mostly return
 * it as typed, while the link-accepting ones dig an ID out of a path, query or fragment and return
 * it in lower case with hyphens.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "commands/apps/workflows/trigger.h"
#include "commands/shared/ids/ids.h"

namespace vlx {
namespace {

// These three constants spell the same ID: upper case with hyphens, lower case with hyphens, and
// upper case without hyphens. A result equal to kCanonical for the compact input therefore shows
// that the parser both lowered the letters and put the hyphens back.
constexpr const char* kUpper = "0123ABCD-4567-89EF-0123-456789ABCDEF";
constexpr const char* kCanonical = "0123abcd-4567-89ef-0123-456789abcdef";
constexpr const char* kCompact = "0123ABCD456789EF0123456789ABCDEF";
// A second ID, needed where a link carries two, so that a result tells which of them was picked.
// It has no letters, so it cannot show whether case was changed.
constexpr const char* kOther = "11111111-2222-3333-4444-555555555555";
constexpr const char* kOtherCompact = "11111111222233334444555555555555";

// Turns an outcome into one comparable string: a failure becomes "ERR " plus its message, a
// success the value itself. A count of 7 gives "7", and a refused one gives a text such as "ERR
// limit must be at least 1".
template <class T>
std::string outcome_text(const ValueOrMessage<T>& outcome) {
    if (!outcome) return "ERR " + outcome.message();
    // The branch has to be chosen at compile time, because std::to_string has no overload for
    // std::string and the other branch would not compile for it.
    if constexpr (std::is_same_v<T, std::string>) {
        return outcome.value();
    } else {
        return std::to_string(outcome.value());
    }
}

// The strict check validates without rewriting, so kUpper comes back in upper case. Compact
// digits, a leading space and a final `g` are refused, which shows that it neither trims nor adds
// hyphens, and that the right length with the right hyphens is not enough.
TEST(Ids, HyphenatedCheckKeepsTheValueAsTyped) {
    struct Case {
        std::string input;
        // Holds either the accepted text or the whole error line, in which the hint follows the
        // message after " Hint: ". The quoted input keeps its leading space.
        std::string expected;
    };
    std::vector<Case> cases = {
        {kUpper, kUpper},
        {kCanonical, kCanonical},
        {kCompact, std::string("ERR Invalid worker ID `") + kCompact +
                       "`. Expected a UUID. Hint: Pass the worker ID, not the worker name. Run `vlx workers list` "
                       "to look up the correct ID."},
        {std::string(" ") + kCanonical, std::string("ERR Invalid worker ID ` ") + kCanonical +
                                            "`. Expected a UUID. Hint: Pass the worker ID, not the worker name. Run "
                                            "`vlx workers list` to look up the correct ID."},
        {"my-worker", "ERR Invalid worker ID `my-worker`. Expected a UUID. Hint: Pass the worker ID, not the worker "
                      "name. Run `vlx workers list` to look up the correct ID."},
        {"0123abcd-4567-89ef-0123-456789abcdeg", "ERR Invalid worker ID `0123abcd-4567-89ef-0123-456789abcdeg`. "
                                                 "Expected a UUID. Hint: Pass the worker ID, not the worker name. "
                                                 "Run `vlx workers list` to look up the correct ID."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_text(shared::ids::parse_worker_id_arg(c.input)), c.expected) << c.input;
    }
}

// Runs the same bad and good input through five parsers, so that a row can differ from its
// neighbours just in the noun and the hint of its message.
TEST(Ids, KindParsersUseTheirOwnWordsAndHints) {
    struct Case {
        // A plain function pointer, so a parser added to the table must take a string_view and
        // return a ValueOrMessage of a string.
        ValueOrMessage<std::string> (*parser)(std::string_view);
        std::string expected;
    };
    std::vector<Case> cases = {
        {shared::ids::parse_run_id_arg,
         "ERR Invalid run ID `x`. Expected a UUID. Hint: Run `vlx workers runs list <worker-id>` to look up the "
         "correct run ID."},
        {shared::ids::parse_workflow_run_id_arg,
         "ERR Invalid workflow run ID `x`. Expected a UUID. Hint: Run `vlx apps workflows runs list` to look up the "
         "correct run ID."},
        {shared::ids::parse_attempt_run_id_arg,
         "ERR Invalid attempt run ID `x`. Expected a UUID. Hint: Copy the attempt run ID from `vlx apps workflows "
         "runs get` or `runs logs` output."},
        {shared::ids::parse_app_id_arg,
         "ERR Invalid app ID `x`. Expected a UUID. Hint: Copy the app ID from the app's `app.json`, or from its "
         "install link."},
        {shared::ids::parse_workspace_id_arg,
         "ERR Invalid workspace ID `x`. Expected a UUID. Hint: Copy the workspace ID from your Vellix workspace "
         "settings."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_text(c.parser("x")), c.expected);
        // Attempt run IDs come back in lower case; the other IDs as typed.
        std::string accepted = kUpper;
        if (c.parser == shared::ids::parse_attempt_run_id_arg) {
            // The cast to unsigned char keeps the argument inside the range that std::tolower
            // accepts; digits and hyphens pass through unchanged.
            for (char& ch : accepted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(outcome_text(c.parser(kUpper)), accepted);
    }
}

// The ensure functions report a CliError that carries message and hint in separate members, where
// the argument parsers join the two into one text. Here the message must end at "Expected a UUID."
// and the hint must equal the shared constant.
TEST(Ids, EnsureKeepsMessageAndHintApart) {
    auto status = shared::ids::ensure_worker_id("my-worker");
    // Stops the test on an unexpected success, since the lines below read the error.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), CliError::Kind::Other);
    EXPECT_EQ(status.error().message(), "Invalid worker ID `my-worker`. Expected a UUID.");
    EXPECT_EQ(status.error().hint(), std::string(shared::ids::WORKER_ID_HINT));
    EXPECT_EQ(status.error().exit_code(), 1);

    auto run = shared::ids::ensure_run_id("42");
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message(), "Invalid run ID `42`. Expected a UUID.");
    EXPECT_EQ(run.error().hint(), std::string(shared::ids::RUN_ID_HINT));

    // With this variant the caller supplies both the noun and the hint, and the hint must arrive
    // unchanged.
    auto custom = shared::ids::ensure_uuid_with_hint("abc", "worker ID", "Fix workers.json.");
    ASSERT_FALSE(custom);
    EXPECT_EQ(custom.error().hint(), "Fix workers.json.");
    EXPECT_TRUE(shared::ids::ensure_worker_id(kUpper));
}

// Compares two functions on the same inputs. Both turn compact or upper-case IDs into the
// lower-case hyphenated form, but only normalize_id strips surrounding white space first,
// including the Unicode spaces U+3000 and U+00A0. Neither looks inside a link, and 31 digits are
// too few for both.
TEST(Ids, CanonicalAndNormalizedForms) {
    struct Case {
        std::string input;
        // An empty optional stands for a refusal, in this column and the next.
        std::optional<std::string> canonical;
        std::optional<std::string> normalized;
    };
    std::vector<Case> cases = {
        {kCompact, kCanonical, kCanonical},
        {kUpper, kCanonical, kCanonical},
        {std::string(" \n") + kCompact + "  ", std::nullopt, kCanonical},
        {std::string("\u3000") + kUpper + "\u00a0", std::nullopt, kCanonical},
        {std::string("https://www.vellix.so/Page-") + kCompact, std::nullopt, std::nullopt},
        {std::string(kCompact).substr(1), std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shared::ids::canonical_uuid(c.input), c.canonical) << c.input;
        EXPECT_EQ(shared::ids::normalize_id(c.input), c.normalized) << c.input;
    }
}

// The ID is looked for in the last path segment, after the query, the fragment and a closing slash
// are set aside. It must be the whole segment or follow a hyphen: `My-Page-` plus 32 digits is
// accepted, `My-Pagex` plus the same digits is not.
TEST(Ids, IdOrUrlFromTheLastSegment) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // The row `abc-` plus the compact ID has 4 + 32 = 36 characters, the same length as a
    // hyphenated UUID, so length alone cannot decide which form is present. White space by itself
    // and a lone slash leave no segment to search and give no result.
    std::vector<Case> cases = {
        {std::string("https://www.vellix.so/ws/My-Page-") + kCompact + "?pvs=4", kCanonical},
        {std::string("https://www.vellix.so/ws/My-Page/") + kCompact + "/", kCanonical},
        {std::string("https://www.vellix.so/ws/My-Pagex") + kCompact, std::nullopt},
        {std::string("https://www.vellix.so/") + kUpper + "#frag", kCanonical},
        {std::string("abc-") + kCompact, kCanonical},        // 36 characters, not hyphenated
        {std::string("Title-") + kCanonical, std::nullopt},  // hyphens among the last 32
        {std::string("  ") + kCompact + "\t", kCanonical},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"/", std::nullopt},
        {std::string(kCompact).substr(1), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shared::ids::parse_id_or_url(c.input), c.expected) << c.input;
    }
}

// Covers the separate parts that a link can carry. The path must yield an ID or the whole result
// is empty, while the IDs in `p`, `v` and the fragment are optional extras.
TEST(Ids, ParseLink) {
    struct Case {
        std::string input;
        // The rows fill this struct by position: path ID, ID from `p`, ID from `v`, ID from the
        // fragment, whether the input is bare, and whether it marks a data source. Reordering its
        // members would silently change what the rows mean where the types agree.
        std::optional<shared::ids::ParsedLink> expected;
    };
    using L = shared::ids::ParsedLink;
    std::vector<Case> cases = {
        {kCompact, L{kCanonical, std::nullopt, std::nullopt, std::nullopt, true, false}},
        {std::string("https://www.vellix.so/ws/") + kCompact + "?v=" + kOtherCompact + "&p=" + kOther,
         L{kCanonical, kOther, kOther, std::nullopt, false, true}},
        {std::string("https://www.vellix.so/Page-") + kCompact + "#" + kOtherCompact,
         L{kCanonical, std::nullopt, std::nullopt, kOther, false, false}},
        {std::string("https://www.vellix.so/ds/") + kCompact,
         L{kCanonical, std::nullopt, std::nullopt, std::nullopt, false, true}},
        // A first `p` without an ID leaves room for a later one; `v` marks a data-source link even when empty.
        {std::string("https://x.so/") + kCompact + "?p=nope&p=" + kOtherCompact + "&v=",
         L{kCanonical, kOther, std::nullopt, std::nullopt, false, true}},
        // Form decoding: `+` is a space and percent escapes are decoded before the ID check.
        {std::string("https://x.so/") + kCompact + "?p=+" + kOtherCompact + "%20",
         L{kCanonical, kOther, std::nullopt, std::nullopt, false, false}},
        // Not an absolute URL: the host is invalid, so the link counts as bare.
        {std::string("https://exa mple.so/") + kCompact,
         L{kCanonical, std::nullopt, std::nullopt, std::nullopt, true, false}},
        {std::string("www.vellix.so/") + kCompact,
         L{kCanonical, std::nullopt, std::nullopt, std::nullopt, true, false}},
        {"https://www.vellix.so/nothing-here", std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares whole structs, so a wrong flag fails a row even when the IDs are right.
        EXPECT_EQ(shared::ids::parse_link(c.input), c.expected) << c.input;
    }
}

// These parsers accept links but differ in the part they trust when a link holds two IDs, and in
// how they treat a link at all.
TEST(Ids, LinkAcceptingParsers) {
    const std::string path_link = std::string("https://www.vellix.so/") + kCompact;
    EXPECT_EQ(outcome_text(shared::ids::parse_database_id_arg(kCompact)), kCanonical);
    EXPECT_EQ(outcome_text(shared::ids::parse_database_id_arg("nope")),
              "ERR Invalid database `nope`. Expected a Vellix data source ID or a link to a Vellix database. Hint: "
              "Copy the database link from Vellix, or run `vlx datasources resolve <database-id>` to look up its data "
              "source ID.");
    // The ID in `v` is passed over in favour of the one in the path.
    EXPECT_EQ(outcome_text(shared::ids::parse_database_or_data_source_id_arg(path_link + "?v=" + kOtherCompact)),
              kCanonical);
    EXPECT_EQ(outcome_text(shared::ids::parse_database_or_data_source_id_arg(" x ")),
              "ERR Invalid database or data source ` x `. Expected a UUID or a link to a Vellix database.");
    // For pages, an ID in `p` wins over the path, whereas the fragment in the next check is
    // ignored and the path ID stands.
    EXPECT_EQ(outcome_text(shared::ids::parse_page_id_arg(path_link + "?p=" + kOtherCompact)), kOther);
    EXPECT_EQ(outcome_text(shared::ids::parse_page_id_arg(path_link + "#" + kOtherCompact)), kCanonical);
    EXPECT_EQ(outcome_text(shared::ids::parse_page_id_arg("x")),
              "ERR Invalid page `x`. Expected a Vellix page ID or a link to a Vellix page.");
    EXPECT_EQ(outcome_text(shared::ids::parse_skill_page_arg("x")),
              "ERR Invalid page `x`. Expected a Vellix page ID or a link to a Vellix page. Hint: Copy the page link "
              "from Vellix with \"Copy link\".");
    // Collection IDs are trimmed and put in canonical form, but they must be plain IDs: the last
    // check refuses a link although it contains a valid one. The nil UUID is refused too, with the
    // same message.
    EXPECT_EQ(outcome_text(shared::ids::parse_collection_id_arg(std::string(" ") + kUpper + " ")), kCanonical);
    EXPECT_EQ(outcome_text(shared::ids::parse_collection_id_arg(std::string(32, '0'))),
              "ERR Invalid collection ID `00000000000000000000000000000000`. Expected a non-nil UUID.");
    EXPECT_EQ(outcome_text(shared::ids::parse_collection_id_arg(path_link)),
              "ERR Invalid collection ID `" + path_link + "`. Expected a non-nil UUID.");
}

// Reports where the ID came from besides the ID itself. A fragment or a `p` value replaces the
// path ID and gives Anchor, while `v` keeps the path ID and changes just the kind to View.
TEST(Ids, IdOrUrlKinds) {
    const std::string link = std::string("https://www.vellix.so/") + kCompact;
    struct Case {
        std::string input;
        // Filled by position with the ID, the bare flag and the kind.
        shared::ids::IdOrUrl expected;
    };
    std::vector<Case> cases = {
        {link + "#" + kOtherCompact, {kOther, false, shared::ids::IdOrUrlKind::Anchor}},
        {link + "?p=" + kOtherCompact, {kOther, false, shared::ids::IdOrUrlKind::Anchor}},
        {kCompact, {kCanonical, true, shared::ids::IdOrUrlKind::Bare}},
        {link + "?v=" + kOtherCompact, {kCanonical, false, shared::ids::IdOrUrlKind::View}},
        {link, {kCanonical, false, shared::ids::IdOrUrlKind::Path}},
    };
    for (const auto& c : cases) {
        auto outcome = shared::ids::parse_id_or_url_arg(c.input);
        // Ends the test at a refused row, because the next line reads the value.
        ASSERT_TRUE(outcome) << c.input;
        EXPECT_EQ(outcome.value(), c.expected) << c.input;
    }
    EXPECT_EQ(shared::ids::parse_id_or_url_arg("nope").message(),
              "Invalid ID or URL `nope`. Expected a UUID or a Vellix URL.");
}

// Three parsers over unsigned 64-bit counts with different limits and different wording. Page size
// allows 1 to 100, the sample limit 1 to 50, and the plain limit has a floor of 1 with the type's
// maximum still accepted.
TEST(Ids, CountParsers) {
    struct Case {
        ValueOrMessage<std::uint64_t> (*parser)(std::string_view);
        std::string input;
        std::string expected;
    };
    // Page size folds its parse failures into this text, whatever went wrong: a minus sign, a
    // word, an empty string or an overflow. A number that parses but lies outside the limits gets
    // the range text instead, so "0" and "-5" fail differently.
    const std::string positive = "ERR page size must be a positive integer";
    const std::string range = "ERR page size must be between 1 and 100";
    // The value 18446744073709551616 is 2^64, one more than a 64-bit count can hold, so it fails
    // as unparsable and not as out of range. The two limit parsers pass on the specific parse
    // failure, which separates a bad digit, an empty string and an overflow.
    std::vector<Case> cases = {
        {shared::ids::parse_page_size_arg, "100", "100"},
        {shared::ids::parse_page_size_arg, "+7", "7"},
        {shared::ids::parse_page_size_arg, "101", range},
        {shared::ids::parse_page_size_arg, "0", range},
        {shared::ids::parse_page_size_arg, "-5", positive},
        {shared::ids::parse_page_size_arg, "ten", positive},
        {shared::ids::parse_page_size_arg, "+", positive},
        {shared::ids::parse_page_size_arg, "", positive},
        {shared::ids::parse_page_size_arg, "18446744073709551616", positive},
        {shared::ids::parse_limit_arg, "0", "ERR limit must be at least 1"},
        {shared::ids::parse_limit_arg, "1000000", "1000000"},
        {shared::ids::parse_limit_arg, "a", "ERR invalid digit found in string"},
        {shared::ids::parse_limit_arg, "-", "ERR invalid digit found in string"},
        {shared::ids::parse_limit_arg, "", "ERR cannot parse integer from empty string"},
        {shared::ids::parse_limit_arg, "100000000000000000000", "ERR number too large to fit in target type"},
        {shared::ids::parse_limit_arg, "18446744073709551615", "18446744073709551615"},
        {shared::ids::parse_sample_limit_arg, "51", "ERR limit must be between 1 and 50"},
        {shared::ids::parse_sample_limit_arg, "0", "ERR limit must be between 1 and 50"},
        {shared::ids::parse_sample_limit_arg, "50", "50"},
        {shared::ids::parse_sample_limit_arg, "x", "ERR invalid digit found in string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_text(c.parser(c.input)), c.expected) << c.input;
    }
}

// With two or more words, the last one is read as the direction, without regard to case, and the
// rest is the property name. "Due Date DESC" gives "Due Date" descending, while "Due Date" fails
// because "Date" is no direction. A single word is a name in ascending order.
TEST(Ids, SortSpecs) {
    struct Case {
        std::string input;
        // When this is empty, the row expects a failure and its message is compared instead. The
        // second member of SortSpec is true for descending.
        std::optional<shared::ids::SortSpec> expected;
        std::string message;
    };
    // The outer spaces and those before the direction are dropped, the one inside the name is
    // kept, and U+3000 separates words like an ordinary space.
    std::vector<Case> cases = {
        {"Name", shared::ids::SortSpec{"Name", false}, ""},
        {"Due Date DESC", shared::ids::SortSpec{"Due Date", true}, ""},
        {"  Due Date   ascending ", shared::ids::SortSpec{"Due Date", false}, ""},
        {"Name\u3000desc", shared::ids::SortSpec{"Name", true}, ""},
        {"Due Date", std::nullopt,
         "invalid sort `Due Date`: expected `<property>` or `<property> asc|desc`, got direction `Date`. Quote "
         "property names with spaces, for example: `\"Due Date desc\"`."},
        {"   ", std::nullopt, "sort cannot be empty. Use `<property>` or `<property> asc|desc`."},
    };
    for (const auto& c : cases) {
        auto outcome = shared::ids::parse_sort_arg(c.input);
        if (c.expected) {
            ASSERT_TRUE(outcome) << c.input;
            EXPECT_EQ(outcome.value(), *c.expected) << c.input;
        } else {
            ASSERT_FALSE(outcome) << c.input;
            EXPECT_EQ(outcome.message(), c.message);
        }
    }
}

// Durations come back in seconds, and a number without a suffix already counts as seconds. The
// maximum is 720 * 3600 = 2592000, so 2592000 passes and 2592001 is too long.
TEST(Ids, Durations) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Covers malformed text as well as zero and numbers that do not fit in 64 bits.
    auto invalid = [](const std::string& v) {
        return "ERR invalid duration '" + v + "'; use a positive number with an optional s, m, or h suffix";
    };
    auto too_long = [](const std::string& v) { return "ERR duration '" + v + "' is too long; the maximum is 720h"; };
    // The last two kinds of overflow must stay apart. 18446744073709551615h has a number that
    // still fits in 64 bits, so it is reported as too long, and the multiplication by 3600 must
    // not wrap to a small value. 99999999999999999999s does not fit at all and is invalid.
    // Suffixes are lower case, and neither fractions nor a leading space are accepted.
    std::vector<Case> cases = {
        {"90", "90"},
        {"90s", "90"},
        {"10m", "600"},
        {"1h", "3600"},
        {"720h", "2592000"},
        {"721h", too_long("721h")},
        {"2592001", too_long("2592001")},
        {"18446744073709551615h", too_long("18446744073709551615h")},
        {"0s", invalid("0s")},
        {"h", invalid("h")},
        {"5H", invalid("5H")},
        {"1.5h", invalid("1.5h")},
        {" 5m", invalid(" 5m")},
        {"", invalid("")},
        {"99999999999999999999s", invalid("99999999999999999999s")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_text(apps::workflows::parse_duration(c.input)), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace vlx
