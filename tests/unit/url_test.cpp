/*
 * Checks the URL helpers by comparing whole output strings, so a change in escaping, case or
 * separators shows up at once. Absolute URLs go through Url::parse, may gain query pairs, and come
 * back from serialize in normalised form. parse_url_parts accepts further schemes and yields just
 * path, query and fragment, though it still refuses a bad authority. The remaining helpers encode
 * or decode single pieces: path segments, form pairs and file paths.
 */
#include <gtest/gtest.h>

#include "util/url.h"

namespace vlx {
namespace {

// Folds success and failure into one string, which lets a single table hold both normalised URLs
// and error messages.
std::string parsed(std::string_view input) {
    auto result = Url::parse(input);
    if (!result) return "error: " + result.message();
    return result.value().serialize();
}

TEST(Url, ParsesAndNormalisesAbsoluteUrls) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Default ports vanish (443 for https, 80 for http) and other ports stay. Encoded dots count
    // as dot segments, so /v1/%2E%2e/x climbs out of v1 and gives /x. An existing %41 is not
    // decoded and a broken %zz is kept. In 0x7f.1 the last number fills the three remaining bytes,
    // giving 127.0.0.1.
    const Case cases[] = {
        {"https://api.example.com", "https://api.example.com/"},
        {"HTTPS://API.Example.COM:443/v1/pages", "https://api.example.com/v1/pages"},
        {"http://127.0.0.1:8080/v1/x", "http://127.0.0.1:8080/v1/x"},
        {"http://localhost:80/", "http://localhost/"},
        {"https://h/v1/a/../b/./c", "https://h/v1/b/c"},
        {"https://h/v1/a/..", "https://h/v1/"},
        {"https://h/v1/%2E%2e/x", "https://h/x"},
        {"https://h/../../x", "https://h/x"},
        {"https://h/v1/a b\"<>`{}", "https://h/v1/a%20b%22%3C%3E%60%7B%7D"},
        {"https://h/v1/caf\xc3\xa9", "https://h/v1/caf%C3%A9"},
        {"https://h/v1/%zz%41", "https://h/v1/%zz%41"},
        {"https://h\\v1\\x", "https://h/v1/x"},
        {"https://h/v1?a=1 2&b='#frag ment", "https://h/v1?a=1%202&b=%27#frag%20ment"},
        {"  https://h/\tv1\n  ", "https://h/v1"},
        {"https://user:p@ss@h/", "https://user:p%40ss@h/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://[0:0:0:0:0:0:0:1]:3000/", "http://[::1]:3000/"},
        {"http://[2001:db8::1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        {"/v1/pages", "error: relative URL without a base"},
        {"https:///v1", "https://v1/"},
        {"https://", "error: empty host"},
        {"https://u@:1/", "error: empty host"},
        {"https://h:99999/", "error: invalid port number"},
        {"https://h:8a/", "error: invalid port number"},
        {"https://h^/", "error: invalid domain character"},
        {"http://256.0.0.1/", "error: invalid IPv4 address"},
        {"http://[1::2::3]/", "error: invalid IPv6 address"},
        {"mailto:x@y", "error: unsupported URL scheme"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.input), c.expected) << c.input;
}

// Appended pairs use form encoding, where a blank becomes + and ~ becomes %7E; a blank in a parsed
// query becomes %20 instead. A repeated name adds a second pair and replaces nothing.
TEST(Url, AppendsFormEncodedQueryPairsAfterAnExistingQuery) {
    auto url = Url::parse("https://h/v1/search?x=1").value();
    url.append_query_pair("q", "a b&c=d");
    url.append_query_pair("q", "*-._~/");
    EXPECT_EQ(url.serialize(), "https://h/v1/search?x=1&q=a+b%26c%3Dd&q=*-._%7E%2F");
    auto bare = Url::parse("https://h/v1").value();
    EXPECT_EQ(bare.serialize(), "https://h/v1");
    // The first pair on a URL without a query brings the question mark, and an empty value keeps
    // its equals sign.
    bare.append_query_pair("k", "");
    EXPECT_EQ(bare.serialize(), "https://h/v1?k=");
}

TEST(Url, PathSegmentsAndDecoding) {
    // The percent sign is escaped too, so a segment must be passed in unencoded or it ends up
    // encoded twice.
    EXPECT_EQ(encode_path_segment("a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f");
    EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
    EXPECT_EQ(encode_path_segment("abc-123_~.x"), "abc-123_~.x");
    EXPECT_EQ(percent_decode("a%2Fb%zz%4"), "a/b%zz%4");
}

TEST(UrlParts, ReadsLinksOfAnySchemeAndRefusesBadAuthorities) {
    struct Case {
        const char* input;
        std::optional<UrlParts> expected;
    };
    // Wraps the parts in an optional so that rows expecting a result and rows expecting nullopt
    // share one field type.
    auto parts = [](const char* path, std::optional<std::string> query, std::optional<std::string> fragment) {
        return std::optional<UrlParts>(UrlParts{path, std::move(query), std::move(fragment)});
    };
    // Backslashes act as slashes for https and file but stay as they are for foo. The mailto
    // literal is split because a hex escape would otherwise swallow the b after it. The refused
    // numbers sit just past their limits: 0x100000000 is one more than 32 bits hold, and 65536 is
    // one above the highest port.
    const Case cases[] = {
        {" https://www.vellix.so/a/../%2e/b?x=1&y#f g\n", parts("/b", "x=1&y", "f%20g")},
        {"HTTPS:\\\\h\\a\\..\\b", parts("/b", std::nullopt, std::nullopt)},
        {"https://caf\xc3\xa9.example:/x y", parts("/x%20y", std::nullopt, std::nullopt)},
        {"http://1.2.3/", parts("/", std::nullopt, std::nullopt)},
        {"foo://host/a/./b/..", parts("/a/", std::nullopt, std::nullopt)},
        {"foo:/a\\b", parts("/a\\b", std::nullopt, std::nullopt)},
        {"file:///tmp/x\\y", parts("/tmp/x/y", std::nullopt, std::nullopt)},
        {"mailto:a\x01"
         "b c",
         parts("a%01b c", std::nullopt, std::nullopt)},
        {"https://exa mple.so/", std::nullopt},
        {"http://256.1.1.1/", std::nullopt},
        {"http://0x100000000/", std::nullopt},
        {"https://h:65536/", std::nullopt},
        {"https://u@/", std::nullopt},
        {"https://[::1x]/", std::nullopt},
        {"www.vellix.so/x", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_url_parts(c.input);
        // Must be an ASSERT: a mismatch ends the test here, before either optional is dereferenced
        // below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.input;
        if (!got) continue;
        EXPECT_EQ(got->path, c.expected->path) << c.input;
        EXPECT_EQ(got->query, c.expected->query) << c.input;
        EXPECT_EQ(got->fragment, c.expected->fragment) << c.input;
    }
}

TEST(UrlParts, FormDecodesQueryPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The empty piece between two ampersands is skipped, but a piece lacking a name or a value
    // still yields a pair.
    EXPECT_EQ(form_decode("a=1&&b=x+y%21&c&=v"), (Pairs{{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"", "v"}}));
    EXPECT_EQ(form_decode(""), Pairs{});
}

}  // namespace
}  // namespace vlx

namespace vlx {
namespace {

TEST(FileUrl, EscapesEveryByteThatCouldChangeThePath) {
    EXPECT_EQ(file_url_of_path("/home/u/proj/src/index.ts"), "file:///home/u/proj/src/index.ts");
    // A raw # or ? would start a fragment or query, a raw % could read as an escape, and a
    // backslash would turn into a slash in a file URL.
    EXPECT_EQ(file_url_of_path("/a b/#1?x/50%/\"q\"\\/\xC3\xA9"), "file:///a%20b/%231%3Fx/50%25/%22q%22%5C/%C3%A9");
}

}  // namespace
}  // namespace vlx
