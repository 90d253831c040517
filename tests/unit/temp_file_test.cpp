// Temporary files: the anonymous one is read-write and leaves no name in the temporary directory.
#include "util/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "support/temp_home.h"
#include "util/fd_io.h"

namespace vlx {
namespace {

TEST(TempFile, AnonymousFileHasNoName) {
    test::TempHome home;
    test::ScopedEnv env;
    env.set("TMPDIR", home.root().string());
    auto file = anonymous_temp_file("anon-");
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_EQ(write_fd_all(file->get(), "scratch"), 0);
    char back[7] = {};
    EXPECT_EQ(::pread(file->get(), back, sizeof back, 0), 7);
    EXPECT_EQ(std::string(back, sizeof back), "scratch");
    EXPECT_TRUE(home.files().empty());
}

}  // namespace
}  // namespace vlx
