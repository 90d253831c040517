// The command context's HTTP clients come from its factory, so a test can put its own client under
// a command. The replacement here sends through a proxy that is the fake service, and the service
// names a host that does not exist: a request arrives only if it went through the replacement.
#include "commands/context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/parser.h"
#include "commands/pages/args.h"
#include "commands/pages/pages.h"
#include "http/http_client.h"
#include "scoped_env.h"
#include "support/fake_service.h"

namespace {

using vlx::CommandContext;
using vlx::test::FakeService;
using vlx::test::Reply;

constexpr const char* kNowhere = "http://service.seam.invalid";

// A context whose every HTTP client sends through `proxy`; `made` counts the clients it made.
CommandContext through_proxy(const FakeService& proxy, int& made) {
    CommandContext ctx;
    ctx.make_http = [&proxy, &made](std::optional<std::chrono::milliseconds> limit) {
        ++made;
        std::string url = proxy.base_url();
        return vlx::http::build_http_client(limit, [url](std::string_view name) -> std::optional<std::string> {
            if (name == "HTTP_PROXY" || name == "http_proxy") return url;
            return std::nullopt;
        });
    };
    return ctx;
}

struct Proxied {
    FakeService proxy;
    vlx::test::ScopedEnv env;
    int made = 0;
    CommandContext ctx = through_proxy(proxy, made);
    Proxied() {
        env.without_proxies();
        proxy.on_regex("GET", ".*", Reply::json(200, "{}"));
        proxy.on_regex("POST", ".*", Reply::json(200, "{}"));
        proxy.on_regex("PATCH", ".*", Reply::json(200, "{}"));
    }
    // The targets the proxy was asked for, each as "METHOD target".
    std::vector<std::string> seen() const {
        std::vector<std::string> out;
        for (const auto& request : proxy.requests()) out.push_back(request.method + " " + request.target);
        return out;
    }
};

// `pages trash page-1 --yes --vellix-version 2026-01-01`, read as the command line reads it.
vlx::pages::Args trash_page_args() {
    vlx::cli::Command pages = vlx::cli::build<vlx::pages::Args>("pages");
    std::vector<std::string> words = {"trash", "page-1", "--yes", "--vellix-version", "2026-01-01"};
    vlx::cli::Outcome outcome = vlx::cli::parse(pages, words);
    EXPECT_EQ(outcome.kind, vlx::cli::Outcome::Kind::Parsed) << outcome.rendered(false);
    auto args = vlx::cli::read<vlx::pages::Args>(outcome.matches);
    EXPECT_TRUE(args) << args.error().message();
    return args ? std::move(args).value() : vlx::pages::Args{};
}

TEST(CommandContext, EveryClientOfTheContextComesFromItsFactory) {
    struct Case {
        const char* name;
        std::function<vlx::Result<vlx::http::Response>(const CommandContext&)> send;
    };
    const Case cases[] = {
        {"http()",
         [](const CommandContext& ctx) -> vlx::Result<vlx::http::Response> {
             VLX_TRY_ASSIGN(vlx::http::HttpClient http, ctx.http());
             return http.send(vlx::http::Request::get(kNowhere + std::string("/a")));
         }},
        {"http(limit)",
         [](const CommandContext& ctx) -> vlx::Result<vlx::http::Response> {
             VLX_TRY_ASSIGN(vlx::http::HttpClient http, ctx.http(std::chrono::seconds(30)));
             return http.send(vlx::http::Request::get(kNowhere + std::string("/a")));
         }},
        {"rpc(base, token)",
         [](const CommandContext& ctx) -> vlx::Result<vlx::http::Response> {
             VLX_TRY_ASSIGN(vlx::InternalApiClient rpc, ctx.rpc(kNowhere, "tok"));
             return rpc.http().send(rpc.post("/a"));
         }},
        {"public_api_with_token",
         [](const CommandContext& ctx) -> vlx::Result<vlx::http::Response> {
             VLX_TRY_ASSIGN(vlx::PublicApiSession api, ctx.public_api_with_token("tok", std::string("2026-01-01")));
             return api.http->send(vlx::http::Request::get(kNowhere + std::string("/a")));
         }},
    };
    for (const Case& c : cases) {
        Proxied p;
        auto sent = c.send(p.ctx);
        ASSERT_TRUE(sent) << c.name << ": " << sent.error().message();
        EXPECT_EQ(sent->status, 200) << c.name;
        EXPECT_EQ(p.made, 1) << c.name;
        ASSERT_EQ(p.proxy.request_count(), 1u) << c.name;
        EXPECT_EQ(p.proxy.requests().front().target, kNowhere + std::string("/a")) << c.name;
    }
}

// A factory that cannot build a client (no usable libcurl) fails every client of the context and
// the command that wanted one, with its own error, and nothing is sent.
TEST(CommandContext, AClientThatCannotBeBuiltFailsTheCommandWithItsError) {
    Proxied p;
    p.ctx.make_http = [&p](std::optional<std::chrono::milliseconds>) -> vlx::Result<vlx::http::HttpClient> {
        ++p.made;
        return vlx::CliError::io("Failed to build the HTTP client",
                                 vlx::make_headline_cause("libcurl could not be loaded: gone"));
    };
    auto expect_refused = [&p](const vlx::CliError& error, const char* what) {
        EXPECT_EQ(error.kind(), vlx::CliError::Kind::Io) << what;
        EXPECT_EQ(error.headline(), "Failed to build the HTTP client: libcurl could not be loaded: gone") << what;
        EXPECT_EQ(error.exit_code(), 1) << what;
    };
    auto http = p.ctx.http();
    ASSERT_FALSE(http);
    expect_refused(http.error(), "http()");
    auto rpc = p.ctx.rpc(kNowhere, "tok");
    ASSERT_FALSE(rpc);
    expect_refused(rpc.error(), "rpc(base, token)");
    auto api = p.ctx.public_api_with_token("tok", std::string("2026-01-01"));
    ASSERT_FALSE(api);
    expect_refused(api.error(), "public_api_with_token");

    p.env.set("VELLIX_API_TOKEN", "tok").set("VELLIX_API_BASE_URL", kNowhere);
    vlx::pages::Args args = trash_page_args();
    vlx::Status trashed = vlx::pages::run(args, p.ctx);
    ASSERT_FALSE(trashed);
    expect_refused(trashed.error(), "pages trash");
    EXPECT_EQ(p.proxy.request_count(), 0u);
}

TEST(CommandContext, ACommandsRequestGoesThroughTheReplacedClient) {
    Proxied p;
    p.env.set("VELLIX_API_TOKEN", "tok").set("VELLIX_API_BASE_URL", kNowhere);
    vlx::pages::Args args = trash_page_args();
    vlx::Status trashed = vlx::pages::run(args, p.ctx);
    ASSERT_TRUE(trashed) << trashed.error().message();
    EXPECT_EQ(p.seen(), std::vector<std::string>{"PATCH " + std::string(kNowhere) + "/v1/pages/page-1"});
    EXPECT_GE(p.made, 1);
    EXPECT_EQ(p.proxy.requests().front().header("authorization"), "Bearer tok");
}

}  // namespace
