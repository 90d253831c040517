# Run by ctest before the tests (a TEST_INCLUDE_FILES entry, see tests/CMakeLists.txt): registers
# one test per GoogleTest suite of SUITES_EXECUTABLE, which runs that suite's tests in one process.
# The list is read from the executable again whenever it is newer than the last list.
#
#   SUITES_EXECUTABLE  the test program
#   SUITES_FILE        where the add_test() calls are kept between runs
#   SUITES_LABELS      the labels of every registered test
if(NOT EXISTS "${SUITES_EXECUTABLE}")
  get_filename_component(program "${SUITES_EXECUTABLE}" NAME)
  add_test("${program}_NOT_BUILT" "${program}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${SUITES_FILE}" OR NOT "${SUITES_FILE}" IS_NEWER_THAN "${SUITES_EXECUTABLE}"
   OR NOT "${SUITES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  get_filename_component(directory "${SUITES_EXECUTABLE}" DIRECTORY)
  execute_process(COMMAND "${SUITES_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${directory}"
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_errors
                  RESULT_VARIABLE status
                  TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${SUITES_EXECUTABLE} (${status}):\n${listing}${listing_errors}")
  endif()
  # A suite's line is its name and a dot at the start of the line ("Table/ProxySelection."); the
  # test names below it are indented.
  string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
  set(content "")
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${suite}")
    string(APPEND content
           "add_test([==[${suite}]==] [==[${SUITES_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]"
           " LABELS [==[${SUITES_LABELS}]==])\n")
  endforeach()
  file(WRITE "${SUITES_FILE}" "${content}")
endif()
include("${SUITES_FILE}")
