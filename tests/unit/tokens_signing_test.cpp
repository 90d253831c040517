// Token rotation: the PEM reader, the SEC 1 walk and the signed client assertion.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "commands/tokens/signing.h"

namespace vlx {
using namespace tokens;
namespace {

std::string reader_error(std::string_view text) {
    auto result = read_pem_sections(text);
    return result ? "<sections>" : result.message();
}

TEST(PemReader, TakesTheFirstKeySectionAndRefusesMalformedOnes) {
    auto sections =
        read_pem_sections("junk before\r\n-----BEGIN CERTIFICATE-----\r\nAAEC\r\n-----END CERTIFICATE-----\r\n"
                          "-----BEGIN PRIVATE KEY-----\nAw Q=\n-----END PRIVATE KEY-----\n"
                          "-----BEGIN EC PRIVATE KEY-----\n!!!\n");
    ASSERT_TRUE(sections.ok());
    const auto& list = sections.value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].label, "PRIVATE KEY");
    EXPECT_EQ(list[1].der, std::string("\x03\x04", 2));

    EXPECT_EQ(reader_error(""), "no private key found");
    EXPECT_EQ(reader_error("-----BEGIN PRIVATE KEY-----\nAAAA\n"), "the PEM section \"PRIVATE KEY\" has no end line");
    EXPECT_EQ(reader_error("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"),
              "the PEM section \"PRIVATE KEY\" ends with \"RSA PRIVATE KEY\"");
    EXPECT_EQ(reader_error("-----BEGIN PRIVATE KEY-----\nAA!A\n-----END PRIVATE KEY-----\n"),
              "the PEM section \"PRIVATE KEY\" is not valid Base64");
    // Encrypted keys, in either form, are no keys.
    EXPECT_EQ(reader_error("-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n"),
              "no unencrypted private key found; decrypt the key first");
    EXPECT_EQ(reader_error("-----BEGIN EC PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\n"
                           "AAAA\n-----END EC PRIVATE KEY-----\n"),
              "no unencrypted private key found; decrypt the key first");
}

// SEQUENCE { INTEGER 1, OCTET STRING (32 bytes), [1] { BIT STRING } } with the
// public key of the private scalar 1: the generator of P-256.
std::vector<std::uint8_t> sec1_of_scalar_one(std::uint8_t unused_bits, bool with_public_key) {
    static const std::uint8_t gx[] = {0x6B, 0x17, 0xD1, 0xF2, 0xE1, 0x2C, 0x42, 0x47, 0xF8, 0xBC, 0xE6,
                                      0xE5, 0x63, 0xA4, 0x40, 0xF2, 0x77, 0x03, 0x7D, 0x81, 0x2D, 0xEB,
                                      0x33, 0xA0, 0xF4, 0xA1, 0x39, 0x45, 0xD8, 0x98, 0xC2, 0x96};
    static const std::uint8_t gy[] = {0x4F, 0xE3, 0x42, 0xE2, 0xFE, 0x1A, 0x7F, 0x9B, 0x8E, 0xE7, 0xEB,
                                      0x4A, 0x7C, 0x0F, 0x9E, 0x16, 0x2B, 0xCE, 0x33, 0x57, 0x6B, 0x31,
                                      0x5E, 0xCE, 0xCB, 0xB6, 0x40, 0x68, 0x37, 0xBF, 0x51, 0xF5};
    std::vector<std::uint8_t> body = {0x02, 0x01, 0x01, 0x04, 0x20};
    for (int i = 0; i < 31; ++i) body.push_back(0);
    body.push_back(1);
    // [0] parameters (the P-256 OID) are skipped by the walk.
    const std::uint8_t params[] = {0xA0, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    body.insert(body.end(), std::begin(params), std::end(params));
    if (with_public_key) {
        const std::uint8_t head[] = {0xA1, 0x44, 0x03, 0x42, unused_bits, 0x04};
        body.insert(body.end(), std::begin(head), std::end(head));
        body.insert(body.end(), std::begin(gx), std::end(gx));
        body.insert(body.end(), std::begin(gy), std::end(gy));
    }
    std::vector<std::uint8_t> der = {0x30, 0x81, static_cast<std::uint8_t>(body.size())};
    der.insert(der.end(), body.begin(), body.end());
    return der;
}

TEST(Sec1Key, NeedsAMatchingPublicKey) {
    auto good = parse_sec1_ec_key(sec1_of_scalar_one(0, true));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->algorithm(), "ES256");
    auto signature = good->sign("input");
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->size(), 64u);

    EXPECT_FALSE(parse_sec1_ec_key(sec1_of_scalar_one(0, false)).has_value());
    EXPECT_FALSE(parse_sec1_ec_key(sec1_of_scalar_one(1, true)).has_value());

    auto mismatched = sec1_of_scalar_one(0, true);
    mismatched[8 + 31] = 2;  // private scalar 2 with the public key of 1
    EXPECT_FALSE(parse_sec1_ec_key(mismatched).has_value());

    auto truncated = sec1_of_scalar_one(0, true);
    truncated.pop_back();
    EXPECT_FALSE(parse_sec1_ec_key(truncated).has_value());

    auto three_length_bytes = sec1_of_scalar_one(0, true);
    three_length_bytes[1] = 0x83;
    EXPECT_FALSE(parse_sec1_ec_key(three_length_bytes).has_value());
}

TEST(ClientAssertion, LeavesOutAnEmptyKeyId) {
    auto key = parse_sec1_ec_key(sec1_of_scalar_one(0, true));
    ASSERT_TRUE(key.has_value());
    for (const std::optional<std::string>& kid : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto jwt = sign_client_assertion(*key, "c", kid, "https://x/v1/oauth/token");
        ASSERT_TRUE(jwt.ok());
        // base64url of {"alg":"ES256","typ":"JWT"}
        EXPECT_TRUE(jwt->starts_with("eyJhbGciOiJFUzI1NiIsInR5cCI6IkpXVCJ9.")) << *jwt;
    }
}

}  // namespace
}  // namespace vlx
