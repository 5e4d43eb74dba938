# Run after a test executable is linked: lists its GoogleTest suites and writes OUTPUT, a CTest
# file with one test per suite (named <LABEL>.<suite>, run with --gtest_filter=<suite>.*),
# labelled LABEL and run with ENVIRONMENT. One process per suite keeps CTest's overhead small and
# its parallelism useful; a failing case still shows its name and message in the suite's output.
#
# cmake -D EXECUTABLE=... -D OUTPUT=... -D LABEL=... -D ENVIRONMENT=... -P TestSuites.cmake

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

# Suites stand at the start of a line and end with a dot, possibly followed by a comment
# ("TypedSuite/0.  # TypeParam = int"); their tests are indented below them.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${LABEL}.${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==] ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
