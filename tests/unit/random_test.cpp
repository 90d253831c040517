// The one source of random bytes: every byte filled, across the kernel's limit for one call,
// and a failure reported instead of retried.
#include "util/random.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace vlx {
namespace {

TEST(Random, FillsEveryByteInBothModes) {
    for (RandomWait wait : {RandomWait::Block, RandomWait::NoWait}) {
        std::array<unsigned char, 32> a{};
        std::array<unsigned char, 32> b{};
        EXPECT_EQ(fill_random(a, wait), 0);
        EXPECT_EQ(fill_random(b, wait), 0);
        EXPECT_NE(a, b);
    }
    EXPECT_EQ(fill_random({}), 0);
}

TEST(Random, ReadsOnPastTheLimitOfOneCall) {
    // One call gives at most 2^25 - 1 bytes: the end of a larger buffer is only filled by
    // reading again.
    std::vector<unsigned char> big((std::size_t{1} << 25) + 4096, 0);
    ASSERT_EQ(fill_random(big), 0);
    EXPECT_TRUE(std::any_of(big.end() - 4096, big.end(), [](unsigned char c) { return c != 0; }));
}

TEST(Random, AFailureIsReportedNotRetried) {
    long page = ::sysconf(_SC_PAGESIZE);
    void* unwritable = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unwritable, MAP_FAILED);
    EXPECT_EQ(fill_random({static_cast<unsigned char*>(unwritable), 16}), EFAULT);
    ::munmap(unwritable, static_cast<std::size_t>(page));
}

}  // namespace
}  // namespace vlx
