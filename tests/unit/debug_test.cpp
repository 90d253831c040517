// The IDs decoded from a token.
#include <gtest/gtest.h>

#include "commands/diagnostics/debug.h"
#include "util/base64.h"

namespace vlx {
using namespace diagnostics;
namespace {

// 4 leading bytes, then the 16 bytes of the space ID 00112233-4455-6677-8899-aabbccddeeff.
std::string space_segment(std::size_t extra = 0) {
    std::string bytes = "\x01\x02\x03\x04";
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i * 0x11);
    bytes += std::string(extra, 'z');
    return base64url_encode_nopad(bytes);
}

TEST(TokenIds, DecodesTheSecondAndThirdSegments) {
    const std::string uuid = "00112233-4455-6677-8899-aabbccddeeff";
    std::string nineteen = base64url_encode_nopad(std::string(19, 'a'));
    struct Case {
        std::string token;
        std::string token_id;
        std::string space_id;
    };
    for (const Case& c : std::vector<Case>{
             {"v1.tok123." + space_segment(), "tok123", uuid},
             {"v1.tok123." + space_segment(3) + ".sig.more", "tok123", uuid},  // longer data, extra segments
             {"v1.tok123", "N/A", "N/A"},                                      // two segments
             {"v1.." + space_segment(), "", uuid},                             // empty token ID
             {"v1.t." + nineteen, "t", "N/A"},                                 // 19 bytes
             {"v1.t." + space_segment(1) + "=", "t", "N/A"},                   // padding refused
             {"v1.t.AAAA+AAAAAAAAAAAAAAAAAAAAAAAAAAA", "t", "N/A"},            // standard alphabet
             {"v1.t.AAAAAAAAAAAAAAAAAAAAAAAAAAB", "t", "N/A"},                 // stray bits
             {"", "N/A", "N/A"},
         }) {
        TokenIds ids = decode_token_ids(c.token);
        EXPECT_EQ(ids.token_id, c.token_id) << c.token;
        EXPECT_EQ(ids.space_id, c.space_id) << c.token;
    }
}

}  // namespace
}  // namespace vlx
