/*
 * Runs the built binary with --version through a shell pipe and expects one exact output line and
 * exit status 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(Version, PrintsVersionLine) {
    FILE* p = popen(VLX_BINARY_PATH " --version", "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    int status = pclose(p);
    EXPECT_EQ(std::string(buf, n), "vlx 0.23.38\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
