// Libraries opened on use: by their file name, and a library image carried in memory.
#include <gtest/gtest.h>

#include <array>

#include "util/shared_library.h"

namespace vlx {
namespace {

TEST(SharedLibrary, AMissingLibraryOrFunctionLeavesTheLoadersReason) {
    SharedLibrary missing("libvlx-nowhere.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("libvlx-nowhere.so.9"), std::string::npos) << missing.error();
    void (*function)() = nullptr;
    EXPECT_FALSE(missing.bind("anything", function));
    EXPECT_EQ(function, nullptr);

    // A library that is there but lacks a function: the first missing one is the reason, and a
    // function found later does not clear it.
    SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.loaded()) << libc.error();
    EXPECT_FALSE(libc.bind("vlx_no_such_function", function));
    EXPECT_EQ(function, nullptr);
    int (*found)(const char*) = nullptr;
    EXPECT_TRUE(libc.bind("puts", found));
    EXPECT_NE(libc.error().find("vlx_no_such_function"), std::string::npos) << libc.error();

    CausePtr cause = load_failure_cause("libc", libc.error());
    EXPECT_TRUE(cause->headline);
    EXPECT_EQ(cause->text, "libc could not be loaded: " + libc.error());
}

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
