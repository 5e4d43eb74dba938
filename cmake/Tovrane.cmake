# Helpers shared by the libraries, tests and benchmarks.

# tovrane_add_library(NAME <target> DIR <folder>): a static library of every .cpp/.h below DIR.
function(tovrane_add_library target)
  cmake_parse_arguments(ARG "" "" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()

# tovrane_add_test(<target> LABEL <area> LIBS <libraries>): one test executable per library,
# every .cpp below the current folder, registered with CTest under the offscreen Qt platform.
function(tovrane_add_test target)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tovrane_test_support)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
