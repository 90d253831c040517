# Writes the table of the Unicode Alphabetic property (DerivedCoreProperties.txt of Debian's
# unicode-data package) as a C++ source: sorted code point ranges, adjacent ones merged.
# Run at build time: cmake -DSRC=<DerivedCoreProperties.txt> -DOUT=<file> -P gen_unicode_alphabetic.cmake
if(NOT EXISTS "${SRC}")
  message(FATAL_ERROR "${SRC} is missing; install the unicode-data package")
endif()
file(STRINGS "${SRC}" version_line LIMIT_COUNT 1)
string(REGEX REPLACE "^# *" "" version_line "${version_line}")
file(STRINGS "${SRC}" lines REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? *; Alphabetic( |#|$)")
set(body "")
set(count 0)
set(first -1)
set(last -2)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
  math(EXPR lo "0x${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_3)
    math(EXPR hi "0x${CMAKE_MATCH_3}")
  else()
    set(hi ${lo})
  endif()
  math(EXPR next "${last} + 1")
  if(lo LESS last OR lo EQUAL last)
    message(FATAL_ERROR "${SRC}: the Alphabetic ranges are not in ascending order at ${line}")
  endif()
  if(lo EQUAL next)
    set(last ${hi})
  else()
    if(first GREATER_EQUAL 0)
      math(EXPR a "${first}" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR b "${last}" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND body "    {${a}, ${b}},\n")
      math(EXPR count "${count} + 1")
    endif()
    set(first ${lo})
    set(last ${hi})
  endif()
endforeach()
if(first LESS 0)
  message(FATAL_ERROR "${SRC} holds no Alphabetic code points")
endif()
math(EXPR a "${first}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b "${last}" OUTPUT_FORMAT HEXADECIMAL)
string(APPEND body "    {${a}, ${b}},\n")
math(EXPR count "${count} + 1")
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${SRC}
// (${version_line}); do not edit.
#include \"util/unicode_alphabetic.h\"

namespace vlx {

namespace {
constexpr CodePointRange kAlphabetic[${count}] = {
${body}};
}  // namespace

std::span<const CodePointRange> alphabetic_ranges() { return kAlphabetic; }

}  // namespace vlx
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
