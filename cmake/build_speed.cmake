# The speed of a cold build: unity batches for the program's library, a precompiled header for
# the tests. Included once every target is defined.
#
# VLX_UNITY_BUILD compiles vlx_core in batches of VLX_UNITY_BATCH_SIZE sources, each batch one
# translation unit: the headers every source includes (the JSON library, <filesystem>, the
# formatting library) are read once for a batch instead of once for each source, which makes a
# cold build of the library about 2.5 times cheaper. An edit of a source recompiles its whole
# batch; an edit of a header, every batch that includes it. It is on by default in the checked
# build (VLX_SANITIZE), the one `make test` and so CI build from a fresh clone, and in the fuzz
# build (VLX_FUZZ), which `make fuzz` makes from a fresh clone, and off in the others, whose
# incremental builds are the developer's edit loop.
if(VLX_SANITIZE OR VLX_FUZZ)
  set(vlx_unity_default ON)
else()
  set(vlx_unity_default OFF)
endif()
option(VLX_UNITY_BUILD "Compile vlx_core in unity batches (faster cold builds)" ${vlx_unity_default})
set(VLX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch of vlx_core")

if(VLX_UNITY_BUILD)
  set_target_properties(vlx_core PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VLX_UNITY_BATCH_SIZE})
endif()

# The test code includes GoogleTest, the JSON library and the HTTP library of the fake service in
# most of its sources: they are compiled once into a precompiled header that every test source
# reuses (the three test targets are built with the same flags). Only headers from outside the
# project: a header of the project in it would rebuild every test on each edit.
# Through this header g++ 12 reports, in the checked build (-O1), -Warray-bounds in the standard
# library's memcpy for a string made by `operator+` on a temporary that is longer than its inline
# buffer (`std::string(8191, 'a') + "x"`): a false positive, which the same source compiled without
# the precompiled header does not show (the warning lies in a system header). The tests build such
# strings with `append`, which leaves the build quiet.
if(VLX_BUILD_TESTS)
  target_precompile_headers(vlx_test_support PRIVATE
    <gtest/gtest.h> <nlohmann/json.hpp> <httplib.h>
    <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
    <regex> <string> <thread> <vector>)
  target_precompile_headers(vlx_unit_tests REUSE_FROM vlx_test_support)
  target_precompile_headers(vlx_e2e_tests REUSE_FROM vlx_test_support)
  # ccache reuses what was compiled with a precompiled header only when allowed to overlook the
  # header's defines and time macros, and the times of included files (a fresh clone's are new).
  if(CCACHE_PROGRAM)
    set_property(TARGET vlx_test_support vlx_unit_tests vlx_e2e_tests PROPERTY CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime "${CCACHE_PROGRAM}")
  endif()
endif()
