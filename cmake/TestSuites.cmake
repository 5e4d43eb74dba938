# Run after a test executable is linked: lists its GoogleTest cases and writes OUTPUT, a CTest file
# that runs the executable in shards (GoogleTest's GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), one
# shard per CASES_PER_SHARD cases, named <LABEL> or <LABEL>.part<i>of<n>, labelled LABEL and run with
# ENVIRONMENT and the build's test order (TOVRANE_TEST_ORDER_ENVIRONMENT, set by the file that
# includes OUTPUT, so that a new seed needs a configure but no link). A process costs about 0.1 s to
# start (Qt), more than most suites take, so one process per case or per suite would spend most of
# CTest's time starting processes; shards keep that small while CTest still runs them in parallel.
# A failing case shows its name and message in its shard's output; run one suite with
# `<executable> --gtest_filter=<suite>.*`. GoogleTest picks a shard's cases by their place in the
# listing before it shuffles them, so a shard holds the same cases whatever the seed.
#
# cmake -D EXECUTABLE=... -D OUTPUT=... -D LABEL=... -D ENVIRONMENT=... -P TestSuites.cmake

set(CASES_PER_SHARD 40)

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

# Suites stand at the start of a line ("Suite." or "TypedSuite/0.  # TypeParam = int"), their cases
# are indented below them.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(cases 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
if(cases EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} lists no test:\n${listing}")
endif()

math(EXPR shards "(${cases} + ${CASES_PER_SHARD} - 1) / ${CASES_PER_SHARD}")
set(script "# ${cases} cases in ${shards} shards\nset(tovrane_suite_environment [==[${ENVIRONMENT}]==])\n")
foreach(index RANGE 1 ${shards})
  math(EXPR shard_index "${index} - 1")
  set(name "${LABEL}")
  if(shards GREATER 1)
    set(name "${LABEL}.part${index}of${shards}")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXECUTABLE}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABEL}]==] ENVIRONMENT "
    "\"\${tovrane_suite_environment};\${TOVRANE_TEST_ORDER_ENVIRONMENT};"
    "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard_index}\")\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
