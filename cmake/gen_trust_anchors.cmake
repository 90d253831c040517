# Writes the compiled-in trust anchors as a C++ source: every PEM certificate of the
# Mozilla set of Debian's ca-certificates package (the roots trusted for TLS servers).
# Run at build time: cmake -DSRC_DIR=<dir> -DOUT=<file> -P gen_trust_anchors.cmake
file(GLOB crts "${SRC_DIR}/*.crt")
list(SORT crts)
list(LENGTH crts count)
if(count EQUAL 0)
  message(FATAL_ERROR "no certificates in ${SRC_DIR}; install the ca-certificates package")
endif()
set(body "")
foreach(crt IN LISTS crts)
  file(READ "${crt}" pem)
  string(STRIP "${pem}" pem)
  get_filename_component(name "${crt}" NAME)
  string(APPEND body "    // ${name}\n    R\"PEM(${pem})PEM\",\n")
endforeach()
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${SRC_DIR}; do not edit.
#include <cstddef>

namespace vlx::tls {

namespace {
const char* const kAnchors[] = {
${body}};
}  // namespace

const char* const* compiled_anchor_pems(std::size_t* count) {
    *count = sizeof kAnchors / sizeof kAnchors[0];
    return kAnchors;
}

}  // namespace vlx::tls
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
