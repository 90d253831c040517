/*
 * Reads the proxy variables through a lookup function and decides for a scheme and host whether a
 * request goes through a proxy. ProxySettings::from_env takes the values once and has
 * NoProxy::parse split the exclusion list into networks and domain names. proxy_for then picks a
 * proxy by scheme and drops it when NoProxy::matches accepts the host. Address hosts are compared
 * with the networks and names with the domains, never across.
 */
#include "http/proxy.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "util/ascii.h"

namespace vlx::http {

namespace {

// Parses an IPv4 or IPv6 address (brackets around IPv6 allowed); returns the family or 0.
int parse_ip(std::string_view text, unsigned char* out) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 64) return 0;
    // inet_pton needs a terminated string, which a view does not promise.
    std::string copy(text);
    if (inet_pton(AF_INET, copy.c_str(), out) == 1) return AF_INET;
    if (inet_pton(AF_INET6, copy.c_str(), out) == 1) return AF_INET6;
    return 0;
}

std::optional<std::string> non_empty(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Upper case first, then lower case.
std::optional<std::string> either_case(const EnvLookup& env, std::string_view upper_name) {
    // An empty upper-case variable does not hide a lower-case one: with an empty HTTPS_PROXY and a
    // filled https_proxy, the second is used.
    if (auto value = non_empty(env, upper_name)) return value;
    return non_empty(env, ascii_lowercase(upper_name));
}

std::string with_scheme(std::string url) {
    if (url.find("://") == std::string::npos) url.insert(0, "http://");
    return url;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
    // getenv gets a terminated copy of the name, and its result is copied too, since a later
    // change of the environment may invalidate the pointer.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

NoProxy NoProxy::parse(std::string_view list) {
    NoProxy result;
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view entry = trim_ascii(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (entry.empty()) continue;
        if (entry == "*") {
            result.all_ = true;
            continue;
        }
        // An IP network "addr/prefix" or a single address.
        Network net;
        size_t slash = entry.find('/');
        if (slash != std::string_view::npos) {
            std::string_view bits = entry.substr(slash + 1);
            net.family = parse_ip(entry.substr(0, slash), net.addr);
            int prefix = 0;
            auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
            int max_bits = net.family == AF_INET ? 32 : 128;
            if (net.family != 0 && ec == std::errc() && end == bits.data() + bits.size() && prefix >= 0 &&
                prefix <= max_bits) {
                net.prefix = prefix;
                result.networks_.push_back(net);
            }
            continue;
        }
        if ((net.family = parse_ip(entry, net.addr)) != 0) {
            net.prefix = net.family == AF_INET ? 32 : 128;
            result.networks_.push_back(net);
            continue;
        }
        // "[v6]:port" or "name:port": the port is ignored.
        if (entry.front() == '[') {
            size_t close = entry.find(']');
            if (close != std::string_view::npos && (net.family = parse_ip(entry.substr(0, close + 1), net.addr)) != 0) {
                net.prefix = net.family == AF_INET ? 32 : 128;
                result.networks_.push_back(net);
            }
            continue;
        }
        size_t colon = entry.rfind(':');
        if (colon != std::string_view::npos && is_ascii_digits(entry.substr(colon + 1))) {
            entry = entry.substr(0, colon);
            if ((net.family = parse_ip(entry, net.addr)) != 0) {
                net.prefix = 32;
                result.networks_.push_back(net);
                continue;
            }
        }
        // "*.example.com." and ".example.com" both end as "example.com", the form that matches()
        // relies on. An entry of dots alone becomes empty and is dropped.
        if (entry.starts_with("*")) entry.remove_prefix(1);
        while (entry.starts_with(".")) entry.remove_prefix(1);
        while (entry.ends_with(".")) entry.remove_suffix(1);
        if (!entry.empty()) result.domains_.push_back(ascii_lowercase(entry));
    }
    return result;
}

bool NoProxy::matches(std::string_view host) const {
    if (all_) return true;
    unsigned char addr[16] = {};
    if (int family = parse_ip(host, addr); family != 0) {
        for (const Network& net : networks_) {
            if (net.family != family) continue;
            int full = net.prefix / 8;
            int rest = net.prefix % 8;
            if (std::memcmp(addr, net.addr, static_cast<size_t>(full)) != 0) continue;
            if (rest != 0) {
                unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
                if ((addr[full] & mask) != (net.addr[full] & mask)) continue;
            }
            return true;
        }
        return false;
    }
    std::string name = ascii_lowercase(host);
    while (name.ends_with(".")) name.pop_back();
    for (const std::string& domain : domains_) {
        if (name == domain) return true;
        // The character before the suffix must be a dot: "api.example.com" matches "example.com",
        // "badexample.com" does not.
        if (name.size() > domain.size() && name.ends_with(domain) && name[name.size() - domain.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

ProxySettings ProxySettings::from_env(const EnvLookup& env) {
    ProxySettings settings;
    // This asks the raw lookup instead of non_empty, so even an empty REQUEST_METHOD turns proxies
    // off.
    if (env("REQUEST_METHOD").has_value()) return settings;
    if (auto value = either_case(env, "HTTPS_PROXY")) settings.https_ = with_scheme(std::move(*value));
    if (auto value = either_case(env, "HTTP_PROXY")) settings.http_ = with_scheme(std::move(*value));
    if (auto value = either_case(env, "ALL_PROXY")) settings.all_ = with_scheme(std::move(*value));
    if (auto value = either_case(env, "NO_PROXY")) settings.no_proxy_ = NoProxy::parse(*value);
    return settings;
}

std::optional<std::string> ProxySettings::proxy_for(std::string_view scheme, std::string_view host) const {
    // The scheme's own proxy wins over all_, and the exclusion list applies to whichever was
    // chosen. `chosen` is set only to a member that holds a value, so the double dereference below
    // is valid.
    const std::optional<std::string>* chosen = nullptr;
    std::string s = ascii_lowercase(scheme);
    if (s == "https" && https_) chosen = &https_;
    else if (s == "http" && http_) chosen = &http_;
    else if (all_) chosen = &all_;
    if (chosen == nullptr) return std::nullopt;
    if (no_proxy_.matches(host)) return std::nullopt;
    return **chosen;
}

}  // namespace vlx::http
