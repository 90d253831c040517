// A certificate authority made for this test process, for HTTPS tests.
//
//   const auto& ca = vlx::test::TestCa::get();
//   env["SSL_CERT_FILE"] = ca.ca_file();   // or env["SSL_CERT_DIR"] = ca.ca_dir();
//   vlx::test::FakeService svc(vlx::test::Tls::trusted);
//
// Generated once per process with EC P-256 keys (cheap even under the sanitizers) and written as
// PEM files into a temporary directory that is removed when the process ends. Besides the CA it
// holds the server certificates FakeService presents: for 127.0.0.1 and localhost; for
// "wrong-name.invalid" only; and one for 127.0.0.1 and localhost signed by a second CA whose
// certificate is written nowhere (untrusted). Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/fake_service.h"

namespace vlx::test {

struct CertFiles {
    std::filesystem::path cert;  // PEM certificate
    std::filesystem::path key;   // PEM private key (PKCS#8, unencrypted)
};

class TestCa {
public:
    static const TestCa& get();

    // PEM file holding the CA certificate, for SSL_CERT_FILE.
    std::string ca_file() const { return ca_file_.string(); }
    // Directory holding only "<subject hash>.0", a link to ca_file(), for SSL_CERT_DIR.
    std::string ca_dir() const { return ca_dir_.string(); }
    // The CA certificate in PEM.
    const std::string& ca_pem() const { return ca_pem_; }
    // Certificate and key a server presents in the given mode (not Tls::none).
    const CertFiles& server(Tls which) const;

    ~TestCa();

private:
    TestCa();
    struct Dir;
    std::unique_ptr<Dir> dir_;
    std::filesystem::path ca_file_, ca_dir_;
    std::string ca_pem_;
    CertFiles trusted_, wrong_name_, untrusted_;
};

}  // namespace vlx::test
