// Proxy selection from the environment: HTTPS_PROXY, HTTP_PROXY, ALL_PROXY and NO_PROXY
// (each also in lower case), none at all when REQUEST_METHOD is set (a CGI environment,
// where HTTP_PROXY may come from a request header).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::http {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup of the process environment.
std::optional<std::string> process_env(std::string_view name);

// The exclusion list of NO_PROXY: comma-separated entries, each "*" (every host), a domain
// ("example.com", ".example.com" and "*.example.com" all match the domain and its subdomains),
// an IP address or an IP network in CIDR form. A port after an entry is ignored.
class NoProxy {
public:
    static NoProxy parse(std::string_view list);
    // Whether a request to `host` (a name, an IPv4 address or a bracketed IPv6 address) goes direct.
    bool matches(std::string_view host) const;
    bool empty() const { return !all_ && domains_.empty() && networks_.empty(); }

private:
    struct Network {
        int family = 0;  // AF_INET or AF_INET6
        unsigned char addr[16] = {};
        int prefix = 0;
    };
    bool all_ = false;
    std::vector<std::string> domains_;  // lower case, without leading dot
    std::vector<Network> networks_;
};

class ProxySettings {
public:
    // Reads the variables once; a set but empty variable counts as unset.
    static ProxySettings from_env(const EnvLookup& env);

    // The proxy URL for a request with this scheme ("http" or "https") to this host,
    // or nothing for a direct connection.
    std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host) const;

private:
    std::optional<std::string> http_;
    std::optional<std::string> https_;
    std::optional<std::string> all_;
    NoProxy no_proxy_;
};

}  // namespace vlx::http
