// Libraries opened on use: a library image carried in memory.
#include <gtest/gtest.h>

#include <array>

#include "util/shared_library.h"

namespace vlx {
namespace {

TEST(SharedLibrary, AnImageThatIsNoLibraryIsRefusedWithTheLoadersReason) {
    constexpr std::array<unsigned char, 8> kNotElf = {'n', 'o', 't', ' ', 'e', 'l', 'f', '\n'};
    SharedLibrary library("not-a-library", kNotElf);
    EXPECT_FALSE(library.loaded());
    EXPECT_NE(library.error().find("/proc/self/fd/"), std::string::npos) << library.error();
    void (*function)() = nullptr;
    EXPECT_FALSE(library.bind("anything", function));
    EXPECT_EQ(function, nullptr);
}

}  // namespace
}  // namespace vlx
