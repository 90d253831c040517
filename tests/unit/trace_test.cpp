#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/trace.h"
#include "json/json.h"
#include "output.h"
#include "support/fake_service.h"

namespace {

using vlx::http::Headers;

// Collects the trace as written, and as shown with colours off.
struct Capture {
    std::string raw;
    vlx::TraceWriter writer() {
        return [this](const vlx::HumanText& line) { raw += line.bytes(); };
    }
    std::string plain() const { return vlx::strip_ansi_escapes(raw); }
};

TEST(Trace, RequestWithBodyAndErrorAnswer) {
    const Headers request_headers = {
        {"Authorization", "Bearer secret-token"},
        {"Vellix-Version", "2025-09-03"},
        {"content-type", "application/json"},
    };
    const nlohmann::json body = {{"b", 1}, {"a", nlohmann::json::array()}};
    const Headers response_headers = {{"x-request-id", "r1"}, {"content-type", "application/json"}};
    const std::string error_body = R"({"message":"Title is required","code":"validation_error"})";

    auto exchange = [&](bool unsafe_verbose) {
        Capture c;
        vlx::write_request_trace(c.writer(), "POST", "https://api.example.test/v1/pages?x=1", request_headers,
                                 unsafe_verbose);
        vlx::write_json_body_trace(c.writer(), body, '>');
        vlx::write_response_trace(c.writer(), 400, response_headers, unsafe_verbose);
        vlx::write_body_trace(c.writer(), error_body, vlx::trace_content_type(response_headers));
        return c;
    };
    auto expected = [](std::string authorization) {
        return "> POST https://api.example.test/v1/pages?x=1\n"
               "> authorization: " +
               authorization +
               "\n"
               "> content-type: application/json\n"
               "> vellix-version: 2025-09-03\n"
               "> {\n"
               ">   \"a\": [],\n"
               ">   \"b\": 1\n"
               "> }\n"
               "< 400 Bad Request\n"
               "< content-type: application/json\n"
               "< x-request-id: r1\n"
               "< {\n"
               "<   \"code\": \"validation_error\",\n"
               "<   \"message\": \"Title is required\"\n"
               "< }\n";
    };
    Capture redacted = exchange(false);
    EXPECT_EQ(redacted.plain(), expected("<redacted>"));
    EXPECT_EQ(redacted.raw.find("secret-token"), std::string::npos);
    EXPECT_TRUE(
        redacted.raw.starts_with("\x1b[2m> POST https://api.example.test/v1/pages?x=1\x1b[0m\n\x1b[2m> authorization"));
    EXPECT_EQ(exchange(true).plain(), expected("Bearer secret-token"));
}

TEST(Trace, HeaderValuesAndOrder) {
    struct Case {
        std::string name, value;
        bool unsafe;
        std::string shown;
    };
    const Case cases[] = {
        {"authorization", "Bearer t", false, "<redacted>"},
        {"AUTHORIZATION", "Bearer t", false, "<redacted>"},
        {"authorization", "Bearer t", true, "Bearer t"},
        {"proxy-authorization", "Basic x", false, "Basic x"},
        {"cookie", "session=1", false, "session=1"},
        {"x-name", "caf\xC3\xA9", false, "<non-utf8>"},
        {"x-tab", "a\tb", false, "a\tb"},
        {"x-empty", "", false, ""},
        {"x-del", "a\x7F", false, "<non-utf8>"},
    };
    for (const Case& c : cases) EXPECT_EQ(vlx::trace_header_value(c.name, c.value, c.unsafe), c.shown) << c.name;

    Capture c;
    vlx::write_response_trace(c.writer(), 404, {{"b", "1"}, {"a", "z"}, {"A", "y"}, {"Set-Cookie", "k=v"}}, false);
    EXPECT_EQ(c.plain(), "< 404 Not Found\n< a: y\n< a: z\n< b: 1\n< set-cookie: k=v\n");
    Capture unknown;
    vlx::write_response_trace(unknown.writer(), 599, {}, false);
    EXPECT_EQ(unknown.plain(), "< 599\n");
}

TEST(Trace, ResponseBodies) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> type;
        std::string shown;
    };
    const Case cases[] = {
        {"empty json", "", "application/json", "< <empty body>\n"},
        {"no type", "abc", std::nullopt, "< <binary body, 3 bytes>\n"},
        {"json", R"({"b":true,"a":{"c":null}})", "application/problem+json",
         "< {\n<   \"a\": {\n<     \"c\": null\n<   },\n<   \"b\": true\n< }\n"},
        {"json not parsing", "not json\nat all", "application/json", "< not json\n< at all\n"},
        // The last repeated key wins, a C1 control is shown escaped, and a line longer than one
        // piece of the layout comes whole.
        {"json repeated key, control, long line", "{\"k\":1,\"k\":[\"\xC2\x85\",\"" + std::string(70000, 'x') + "\"]}",
         "application/json",
         "< {\n<   \"k\": [\n<     \"\\u0085\",\n<     \"" + std::string(70000, 'x') + "\"\n<   ]\n< }\n"},
        {"json not parsing nor utf8", "\xFF\xFE", "application/json", "< <binary body, 2 bytes>\n"},
        {"png", png, "image/png", "< <binary body, 16 bytes>\n"},
        {"png untyped", png, std::nullopt, "< <binary body, 16 bytes>\n"},
        {"capital text type", "hello", "Text/Plain", "< <binary body, 5 bytes>\n"},
        {"crlf lines", "a\r\nb\n", "text/plain; charset=utf-8", "< a\n< b\n"},
        {"blank line kept", "a\n\nb", "text/plain", "< a\n< \n< b\n"},
        {"xml", "<e>1</e>", "application/xml", "< <e>1</e>\n"},
        {"controls replaced", "red \x1b[31mtext\x07", "text/plain", "< red \xEF\xBF\xBD[31mtext\xEF\xBF\xBD\n"},
        {"c1 and del replaced", "c1 \xC2\x9B del \x7F\tend", "text/plain", "< c1 \xEF\xBF\xBD del \xEF\xBF\xBD\tend\n"},
        {"json not parsing, controls", "no \xC2\x9B\x7F\x1b", "application/json", "< no \\u009b\\u007f\xEF\xBF\xBD\n"},
        {"latin-1 text", "caf\xE9", "text/plain", "< <binary body, 4 bytes>\n"},
        {"character cut short at the end", "caf\xC3", "text/plain", "< <binary body, 4 bytes>\n"},
        {"not utf-8 on a later line", "ok\ncaf\xE9\n", "text/plain", "< <binary body, 8 bytes>\n"},
        {"utf-8 text", "caf\xC3\xA9 \xF0\x9F\x98\x80", "text/plain", "< caf\xC3\xA9 \xF0\x9F\x98\x80\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        vlx::write_body_trace(capture.writer(), c.body, c.type);
        EXPECT_EQ(capture.plain(), c.shown) << c.name;
        // A body streamed past the trace a byte at a time shows the same (JSON, read whole to
        // print anew, is never streamed).
        if (c.type && c.type->find("json") != std::string::npos) continue;
        Capture streamed;
        vlx::StreamedBodyTrace trace(streamed.writer(), c.type);
        for (char byte : c.body) trace.pass(std::string_view(&byte, 1));
        trace.finish();
        EXPECT_EQ(streamed.plain(), c.shown) << c.name;
    }
    // A body longer than the trace holds goes line by line: a line without its end in pieces cut
    // between characters, and bytes that are not UTF-8 end the lines with the count of the whole
    // body. Bytes that are not UTF-8 among those held show nothing but the count.
    const std::size_t piece = 64 * 1024;
    const std::string e_acute = "\xC3\xA9";
    struct Stream {
        const char* name;
        std::vector<std::string> chunks;
        std::string shown;
    };
    const Stream streams[] = {
        {"character across a piece's end",
         {std::string(piece - 1, 'x') + e_acute.substr(0, 1), e_acute.substr(1) + "yz"},
         "< " + std::string(piece - 1, 'x') + "\n< " + e_acute + "yz\n"},
        {"not utf-8 after the held part",
         {"one\n" + std::string(piece - 1, 'x'), "\ntwo\n", "caf\xE9\n", "three\n"},
         "< one\n< " + std::string(piece - 1, 'x') + "\n< two\n< <binary body, " + std::to_string(piece + 19) +
             " bytes>\n"},
        {"not utf-8 in the held part",
         {"caf\xE9\n", std::string(piece, 'x')},
         "< <binary body, " + std::to_string(piece + 5) + " bytes>\n"},
    };
    for (const Stream& s : streams) {
        Capture capture;
        vlx::StreamedBodyTrace trace(capture.writer(), "text/plain");
        for (const std::string& chunk : s.chunks) trace.pass(chunk);
        trace.finish();
        EXPECT_EQ(capture.plain(), s.shown) << s.name;
    }
    // A line without its end is shown in pieces, never held whole.
    Capture endless;
    vlx::StreamedBodyTrace trace(endless.writer(), "text/plain");
    for (int i = 0; i < 3; ++i) trace.pass(std::string(48 * 1024, 'x'));
    EXPECT_EQ(endless.plain(), "< " + std::string(64 * 1024, 'x') + "\n" + "< " + std::string(64 * 1024, 'x') + "\n");
    trace.finish();
    EXPECT_EQ(endless.plain().size(), 3 * 48 * 1024 + 3 * 3);
    EXPECT_EQ(vlx::trace_content_type({{"Content-Type", "text/plain"}}), "text/plain");
    EXPECT_EQ(vlx::trace_content_type({{"content-type", "text/pl\xC3\xA4in"}}), std::nullopt);
    EXPECT_EQ(vlx::trace_content_type({}), std::nullopt);
}

// JSON in the trace shows C1 controls and DEL escaped as it does C0 controls, however it is
// traced: a request body, an answer read whole, an answer streamed line by line. Standard
// output's JSON keeps them as they are.
TEST(Trace, JsonBodiesShowEveryControlEscaped) {
    struct Case {
        const char* name;
        std::string value;
        std::string shown;  // inside the quotes
    };
    const Case cases[] = {
        {"C1",
         "\xC2\x9B"
         "2J",
         "\\u009b2J"},
        {"C1 bounds", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        {"DEL", "a\x7F", "a\\u007f"},
        {"C0", "\x1b[31m\x07\n", "\\u001b[31m\\u0007\\n"},
        {"non-ASCII stays", "caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC", "caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC"},
        {"invalid UTF-8", "bad\xFF\xC2", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const nlohmann::json value = {{"k", c.value}};
        Capture request;
        vlx::write_json_body_trace(request.writer(), value, '>');
        EXPECT_EQ(request.plain(), "> {\n>   \"k\": \"" + c.shown + "\"\n> }\n") << c.name;

        const std::string wire = vlx::json::write_value(value, vlx::json::Layout::Compact);
        Capture answer;
        vlx::write_body_trace(answer.writer(), wire, "application/json");
        Capture streamed;
        vlx::StreamedBodyTrace trace(streamed.writer(), "application/x-ndjson");
        for (char byte : wire + "\n" + wire) trace.pass(std::string_view(&byte, 1));
        trace.finish();
        if (c.shown.find("\xEF\xBF\xBD") != std::string::npos) {
            // Not JSON on the wire, nor text: never shown raw, nor lossy.
            EXPECT_EQ(answer.plain(), "< <binary body, " + std::to_string(wire.size()) + " bytes>\n") << c.name;
            EXPECT_EQ(streamed.plain(), "< <binary body, " + std::to_string(2 * wire.size() + 1) + " bytes>\n")
                << c.name;
            continue;
        }
        const std::string line = "< {\"k\":\"" + c.shown + "\"}\n";
        EXPECT_EQ(streamed.plain(), line + line) << c.name;
        EXPECT_EQ(answer.plain(), "< {\n<   \"k\": \"" + c.shown + "\"\n< }\n") << c.name;
        // Standard output's JSON is written as before: C1 and DEL stay as they are.
        if (c.value.find('\x7F') != std::string::npos || c.value.starts_with("\xC2\x9B")) {
            EXPECT_NE(wire.find(c.value), std::string::npos) << c.name;
        }
    }
}

// The token stays out of the trace of a whole exchange: the redirect to another host drops it,
// so the error body that echoes the request's headers there does not hold it either.
TEST(Trace, TokenNeverShownAcrossRedirectAndErrorBody) {
    vlx::test::FakeService other;
    other.on("POST", "/echo", [](const vlx::test::RecordedRequest& r) {
        std::string echoed;
        for (const auto& [name, value] : r.headers) echoed += name + ": " + value + "\n";
        return vlx::test::Reply::text(400, echoed);
    });
    vlx::test::FakeService origin;
    origin.on("POST", "/v1/x", vlx::test::Reply::empty(307).header("Location", other.localhost_url() + "/echo"));
    auto client = vlx::http::build_http_client(std::nullopt, [](std::string_view) {
                      return std::optional<std::string>();
                  }).value();

    for (bool unsafe : {false, true}) {
        Capture c;
        auto request = vlx::http::Request::post(origin.base_url() + "/v1/x").header("Authorization", "Bearer tok-123");
        request.set_json_body(R"({"a":1})");
        vlx::write_request_trace(c.writer(), request.method, request.url, request.headers, unsafe);
        auto response = client.send(std::move(request));
        ASSERT_TRUE(response);
        vlx::write_response_trace(c.writer(), response->status, response->headers, unsafe);
        vlx::write_body_trace(c.writer(), response->body, vlx::trace_content_type(response->headers));
        std::string plain = c.plain();
        EXPECT_NE(plain.find("< 400 Bad Request\n"), std::string::npos);
        EXPECT_NE(plain.find("< content-type: application/json\n"), std::string::npos) << plain;  // echoed body
        size_t first = plain.find("tok-123");
        if (unsafe) {
            EXPECT_EQ(plain.find("> authorization: Bearer tok-123\n") + 24, first);
            EXPECT_EQ(plain.find("tok-123", first + 1), std::string::npos);
        } else {
            EXPECT_EQ(first, std::string::npos) << plain;
        }
    }
}

}  // namespace
