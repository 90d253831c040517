#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "http/tls.h"
#include "support/temp_home.h"
#include "support/test_ca.h"

namespace {

vlx::http::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

const char* kDistrustedPem = "/usr/share/ca-certificates/mozilla/emSign_Root_CA_-_G1.crt";

bool has_spki(const std::vector<vlx::tls::TrustAnchor>& anchors, const std::string& spki) {
    return std::any_of(anchors.begin(), anchors.end(), [&](const auto& a) { return a.spki_der == spki; });
}

// The SPKI of the last anchor that SSL_CERT_FILE adds on top of the compiled-in ones.
std::string spki_of_pem_file(const std::string& path) {
    auto anchors = vlx::tls::build_root_cert_store(env_of({{"SSL_CERT_FILE", path}})).value();
    return anchors.size() == vlx::tls::compiled_anchor_count() ? anchors.back().spki_der : std::string();
}

TEST(TrustStore, CompiledAnchorsLessTheDistrustedRoot) {
    std::size_t compiled = vlx::tls::compiled_anchor_count();
    EXPECT_GT(compiled, 100u);
    auto distrusted = vlx::tls::distrusted_spkis().value();
    ASSERT_EQ(distrusted.size(), 1u);

    // A missing SSL_CERT_FILE: the compiled-in anchors alone, the system store is not read.
    auto anchors = vlx::tls::build_root_cert_store(env_of({{"SSL_CERT_FILE", "/nonexistent/ca.pem"}})).value();
    EXPECT_EQ(anchors.size(), compiled - 1);
    EXPECT_FALSE(has_spki(anchors, distrusted[0]));
    for (const auto& a : anchors) {
        ASSERT_FALSE(a.subject_der.empty());
        ASSERT_FALSE(a.cert_der.empty());
    }

    // Without either variable the system bundle adds its roots.
    auto with_system = vlx::tls::build_root_cert_store(env_of({})).value();
    EXPECT_GT(with_system.size(), compiled);
    EXPECT_FALSE(has_spki(with_system, distrusted[0]));
}

TEST(TrustStore, ReadsSslCertFileAndDirectoriesAndRemovesDistrustedKeys) {
    const auto& ca = vlx::test::TestCa::get();
    vlx::test::TempDir dir;
    std::size_t compiled = vlx::tls::compiled_anchor_count();

    // The test CA next to the distrusted root in one file: the CA is added, the root is not.
    auto bundle = dir.path() / "bundle.pem";
    {
        std::ifstream distrusted(kDistrustedPem);
        std::ofstream out(bundle);
        out << distrusted.rdbuf() << "\n" << ca.ca_pem() << "\nnot a certificate\n";
    }
    auto from_file = vlx::tls::build_root_cert_store(env_of({{"SSL_CERT_FILE", bundle.string()}})).value();
    EXPECT_EQ(from_file.size(), compiled);  // less the distrusted one, plus the test CA
    std::string ca_spki = from_file.back().spki_der;
    EXPECT_FALSE(has_spki(from_file, vlx::tls::distrusted_spkis().value()[0]));
    EXPECT_EQ(spki_of_pem_file(ca.ca_file()), ca_spki);

    // SSL_CERT_DIR: a list of directories, every regular file of each read; missing ones skipped.
    auto empty_dir = dir.path() / "empty";
    std::filesystem::create_directory(empty_dir);
    auto from_dirs =
        vlx::tls::build_root_cert_store(env_of({{"SSL_CERT_DIR", empty_dir.string() + ":/nonexistent:" + ca.ca_dir()}}))
            .value();
    EXPECT_EQ(from_dirs.size(), compiled);
    EXPECT_EQ(from_dirs.back().spki_der, ca_spki);

    // Both together.
    auto both =
        vlx::tls::build_root_cert_store(env_of({{"SSL_CERT_FILE", bundle.string()}, {"SSL_CERT_DIR", ca.ca_dir()}}))
            .value();
    EXPECT_EQ(both.size(), compiled + 1);
}

}  // namespace
