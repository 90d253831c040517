# The speed of a cold build: unity batches for the program's library. Included once every target
# is defined.
#
# VLX_UNITY_BUILD compiles vlx_core in batches of VLX_UNITY_BATCH_SIZE sources, each batch one
# translation unit: the headers every source includes (the JSON library, <filesystem>, the
# formatting library) are read once for a batch instead of once for each source, which makes a
# cold build of the library three to four times cheaper. An edit recompiles the whole batch of
# the edited file. It is on by default in the checked build (VLX_SANITIZE), the one `make test`
# and so CI build from a fresh clone, and off in the others, whose incremental builds are the
# developer's edit loop.
option(VLX_UNITY_BUILD "Compile vlx_core in unity batches (faster cold builds)" ${VLX_SANITIZE})
set(VLX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch of vlx_core")

if(VLX_UNITY_BUILD)
  set_target_properties(vlx_core PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VLX_UNITY_BATCH_SIZE})
endif()
