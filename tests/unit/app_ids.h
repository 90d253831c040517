// The IDs of an app and of a workspace in the tests of the app commands.
#pragma once

namespace vlx::test {

inline constexpr const char* APP = "6f1c2d3e-4b5a-4c6d-8e7f-90a1b2c3d4e5";
inline constexpr const char* WS = "11111111-2222-4333-8444-555555555555";

}  // namespace vlx::test
