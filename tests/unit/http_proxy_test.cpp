/*
 * Table-driven tests for how a proxy is chosen from environment variables. Each row supplies a
 * fake environment, a URL scheme, a host and the expected proxy; one parameterized test body feeds
 * the environment to ProxySettings through a lookup callback and compares the answer. The real
 * process environment is never read, so the rows don't depend on the machine or on each other.
 * Adding a behaviour means adding a row, not a new test body.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "http/proxy.h"

namespace {

using vlx::http::ProxySettings;

struct ProxyCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Keys are case-sensitive, so HTTPS_PROXY and https_proxy can both be present with different
    // values. A key mapped to an empty string means set but empty, which differs from a missing
    // key.
    std::map<std::string, std::string> env;
    const char* url_scheme;
    // IPv6 hosts are written in brackets, as in a URL: the row with host [::1] must match a
    // NO_PROXY entry of plain ::1.
    const char* host;
    // nullopt means that no proxy is to be used, either because none is configured or because a
    // rule excludes the host.
    std::optional<std::string> expected;
};

class ProxySelection : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxySelection, PicksTheProxyOfTheEnvironment) {
    const ProxyCase& c = GetParam();
    // Keeps unset (nullopt) apart from set but empty. The rows need both: an empty HTTPS_PROXY
    // falls through to https_proxy, while an empty REQUEST_METHOD still disables the proxy.
    auto env = [&](std::string_view name) -> std::optional<std::string> {
        // The map's default comparator has no string_view lookup, hence the temporary string.
        auto it = c.env.find(std::string(name));
        if (it == c.env.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(ProxySettings::from_env(env).proxy_for(c.url_scheme, c.host), c.expected);
}

// Two distinct addresses let a row show which variable won: with HTTPS_PROXY at P1 and ALL_PROXY
// at P2, a result of P1 proves that the scheme's own variable came first.
const std::string P1 = "http://p1:3128";
const std::string P2 = "http://p2:3128";

INSTANTIATE_TEST_SUITE_P(
    Table, ProxySelection,
    testing::Values(
        ProxyCase{"none", {}, "https", "api.example.com", std::nullopt},
        ProxyCase{"https_upper", {{"HTTPS_PROXY", P1}}, "https", "api.example.com", P1},
        ProxyCase{"https_lower", {{"https_proxy", P1}}, "https", "api.example.com", P1},
        ProxyCase{"upper_before_lower", {{"HTTPS_PROXY", P1}, {"https_proxy", P2}}, "https", "a.example", P1},
        ProxyCase{"empty_upper_falls_to_lower", {{"HTTPS_PROXY", ""}, {"https_proxy", P2}}, "https", "a.example", P2},
        ProxyCase{"https_proxy_not_for_http", {{"HTTPS_PROXY", P1}}, "http", "a.example", std::nullopt},
        ProxyCase{"http_upper", {{"HTTP_PROXY", P1}}, "http", "a.example", P1},
        ProxyCase{"http_lower", {{"http_proxy", P1}}, "http", "a.example", P1},
        ProxyCase{"all_proxy_fallback_https", {{"ALL_PROXY", P2}}, "https", "a.example", P2},
        ProxyCase{"all_proxy_lower_fallback_http", {{"all_proxy", P2}}, "http", "a.example", P2},
        ProxyCase{"scheme_proxy_wins_over_all", {{"ALL_PROXY", P2}, {"HTTPS_PROXY", P1}}, "https", "a.example", P1},
        ProxyCase{"scheme_added", {{"HTTPS_PROXY", "p1:3128"}}, "https", "a.example", "http://p1:3128"},
        ProxyCase{"socks_kept", {{"ALL_PROXY", "socks5://s:1080"}}, "https", "a.example", "socks5://s:1080"},
        ProxyCase{"request_method_disables_all",
                  {{"HTTPS_PROXY", P1}, {"ALL_PROXY", P2}, {"REQUEST_METHOD", "GET"}},
                  "https",
                  "a.example",
                  std::nullopt},
        ProxyCase{"request_method_empty_still_disables",
                  {{"HTTP_PROXY", P1}, {"REQUEST_METHOD", ""}},
                  "http",
                  "a.example",
                  std::nullopt},
        ProxyCase{
            "no_proxy_exact", {{"HTTPS_PROXY", P1}, {"NO_PROXY", "a.example"}}, "https", "a.example", std::nullopt},
        ProxyCase{
            "no_proxy_lower", {{"HTTPS_PROXY", P1}, {"no_proxy", "a.example"}}, "https", "a.example", std::nullopt},
        ProxyCase{"no_proxy_subdomain",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "example.com"}},
                  "https",
                  "api.example.com",
                  std::nullopt},
        ProxyCase{"no_proxy_not_a_suffix_of_label",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "example.com"}},
                  "https",
                  "badexample.com",
                  P1},
        ProxyCase{"no_proxy_leading_dot",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", ".example.com"}},
                  "https",
                  "example.com",
                  std::nullopt},
        ProxyCase{"no_proxy_wildcard_domain",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "*.example.com"}},
                  "https",
                  "deep.api.example.com",
                  std::nullopt},
        ProxyCase{"no_proxy_star", {{"HTTPS_PROXY", P1}, {"NO_PROXY", "*"}}, "https", "anything", std::nullopt},
        ProxyCase{"no_proxy_list_with_blanks",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "foo.test, bar.test ,,baz.test"}},
                  "https",
                  "bar.test",
                  std::nullopt},
        ProxyCase{
            "no_proxy_list_miss", {{"HTTPS_PROXY", P1}, {"NO_PROXY", "foo.test,bar.test"}}, "https", "qux.test", P1},
        ProxyCase{"no_proxy_case_insensitive",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "Example.COM"}},
                  "https",
                  "API.example.com",
                  std::nullopt},
        ProxyCase{"no_proxy_with_port",
                  {{"HTTPS_PROXY", P1}, {"NO_PROXY", "example.com:8443"}},
                  "https",
                  "example.com",
                  std::nullopt},
        ProxyCase{"no_proxy_ipv4", {{"HTTP_PROXY", P1}, {"NO_PROXY", "127.0.0.1"}}, "http", "127.0.0.1", std::nullopt},
        ProxyCase{
            "no_proxy_cidr_hit", {{"HTTP_PROXY", P1}, {"NO_PROXY", "10.0.0.0/8"}}, "http", "10.1.2.3", std::nullopt},
        ProxyCase{"no_proxy_cidr_miss", {{"HTTP_PROXY", P1}, {"NO_PROXY", "10.0.0.0/8"}}, "http", "11.1.2.3", P1},
        ProxyCase{"no_proxy_cidr_odd_prefix",
                  {{"HTTP_PROXY", P1}, {"NO_PROXY", "192.168.0.0/23"}},
                  "http",
                  "192.168.1.200",
                  std::nullopt},
        ProxyCase{"no_proxy_ipv6", {{"HTTP_PROXY", P1}, {"NO_PROXY", "::1"}}, "http", "[::1]", std::nullopt},
        ProxyCase{
            "no_proxy_ipv6_bracketed", {{"HTTP_PROXY", P1}, {"NO_PROXY", "[::1]:80"}}, "http", "[::1]", std::nullopt},
        ProxyCase{"no_proxy_domain_does_not_match_ip",
                  {{"HTTP_PROXY", P1}, {"NO_PROXY", "localhost"}},
                  "http",
                  "127.0.0.1",
                  P1},
        ProxyCase{"no_proxy_applies_to_all_proxy",
                  {{"ALL_PROXY", P2}, {"NO_PROXY", "a.example"}},
                  "http",
                  "a.example",
                  std::nullopt}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

}  // namespace
