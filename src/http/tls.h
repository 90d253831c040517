// The TLS configuration of every HTTPS connection: TLS 1.2 and 1.3 only, verified against the
// program's trust store. The store is built once per process, on the first TLS handshake:
// the compiled-in public roots (generated at build time from the Mozilla set of the
// ca-certificates package) plus the system roots, or instead of the system roots the PEM
// certificates of SSL_CERT_FILE and of the `:`-separated directories of SSL_CERT_DIR; minus
// every certificate whose public key is a distrusted root's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "error.h"
#include "http/proxy.h"

namespace vlx::tls {

struct TrustAnchor {
    std::string subject_der;  // the subject name
    std::string spki_der;     // the subject public key info
    std::string cert_der;     // the whole certificate, as the verifier takes it
};

// The number of compiled-in anchors, before the distrusted ones are removed.
std::size_t compiled_anchor_count();

// The trust anchors in order: compiled-in ones, then system or SSL_CERT_FILE / SSL_CERT_DIR
// ones; certificates that do not parse are skipped, distrusted keys removed. Without a usable
// libcrypto, or when the distrusted roots cannot be read, there is no store: a CliError::Io
// "Failed to build the TLS trust store" whose headline cause says why (never a store that
// would let a distrusted key through).
Result<std::vector<TrustAnchor>> build_root_cert_store(const http::EnvLookup& env = http::process_env);

// The subject public key infos of the distrusted roots; fails as the store does.
Result<std::vector<std::string>> distrusted_spkis();

// Applies the process-wide configuration to a new OpenSSL SSL_CTX (passed untyped, as the
// HTTP client receives it). Fails, with the reason as a headline cause, when the context
// cannot be configured: the connection is then refused.
Status configure_ssl_ctx(void* ssl_ctx);

}  // namespace vlx::tls
