// Tests that run a program of the system (a shell, git, python3, tmux, …) skip where it is not
// installed, naming what is missing; ctest reports them as skipped. scripts/install-deps
// installs every one of them, so a skip means that the machine was not set up with it.
//
//   TEST(Shells, Fish) {
//       VLX_SKIP_UNLESS_INSTALLED("fish");
//       ...
//   }
//
// A name is looked up in the directories the tests' PATH holds and the system ones
// (/usr/local/bin, /usr/bin, /bin, /usr/sbin, /sbin); an absolute path (a file a package
// installs) is checked as it is.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace vlx::test {

// Whether `program` (a name or an absolute path) is there to run.
bool installed(std::string_view program);

// "<a>, <b> not installed" for those of `programs` that are missing; empty when none is.
std::string not_installed(std::initializer_list<std::string_view> programs);

}  // namespace vlx::test

// Ends the current test as skipped unless every program named is installed. For a test body or
// a fixture's SetUp: in any other function it would only leave that function.
#define VLX_SKIP_UNLESS_INSTALLED(...)                                                                   \
    do {                                                                                                 \
        if (std::string vlx_missing_ = ::vlx::test::not_installed({__VA_ARGS__}); !vlx_missing_.empty()) \
            GTEST_SKIP() << vlx_missing_;                                                                \
    } while (false)
