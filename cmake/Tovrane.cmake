# Helpers shared by the libraries, tests and benchmarks. Every library and test executable is made
# through tovrane_add_library / tovrane_add_test, which also give it what is described below.
#
# Two ways to build, each compiling every file on its own somewhere
# -----------------------------------------------------------------
# A plain build (no preset) compiles each file on its own, with a precompiled header per target
# holding the Qt, standard and third-party headers that its files use most (never the project's own
# headers, which change too often). The header set follows what the target links: `Core` (Qt Core
# and the standard library), `Widgets` (Core with Qt Gui and Widgets) or `Test` (Widgets with
# GoogleTest and GoogleMock). The headers are named in angle brackets, so the generated header holds
# no path of the checkout and a clone in another folder hits the compiler cache. Targets of a few
# files get none. `-DTOVRANE_PCH=OFF` (the debug preset) builds without them, which also shows a
# file that leaves out a standard or Qt header it uses.
#
# The default preset (scripts/test, CI) compiles each target in unity batches of eight files: on two
# cores that is about half the time of compiling file by file, with or without precompiled headers,
# because the optimiser and the debug information then see each inline function once per batch.
# Two checks keep the unity build honest; both compile without writing objects (syntax only),
# through cmake/syntax-check.sh, which remembers passed checks across checkouts as ccache remembers
# compiles, so that only changed files are checked again:
# - `<target>_file_check` compiles every .cpp of the target on its own, so a file that does not
#   include what it uses fails the build even when its batch would have hidden it.
# - `<target>_unity_check` compiles all its .cpp files as ONE translation unit. A name private to a
#   file (anything in an anonymous namespace, a `static` function or variable, a macro, a `using
#   namespace`) is seen by the files after it in the same batch, so two files that both define, say,
#   `ax()` no longer compile together; which files share a batch changes whenever a file is added.
#   Mend a clash by naming the private helper after what it does in that file, or by moving a
#   helper that two files need into a header of the library.
# The fuzz preset builds with clang, which refuses some code that GCC accepts (and warns about other
# things). So that scripts/test sees that without building the fuzz preset, there is a third check
# where clang++ is installed (scripts/setup installs it), built only for the code that the fuzz
# preset compiles (fuzz/CMakeLists.txt: the fuzz targets' files and the libraries they link):
# - `<target>_clang_check` compiles the .cpp files of a library with clang++ as one translation unit,
#   as its unity check does, and each fuzz target's file on its own.

set(TOVRANE_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

option(TOVRANE_PCH "Without unity batches, compile each target with a precompiled header of the Qt and standard headers" ON)

set(TOVRANE_PCH_Core
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <deque>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread>
  <unordered_map> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap>
  <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>)
set(TOVRANE_PCH_Widgets ${TOVRANE_PCH_Core}
  <QColor> <QFont> <QFontMetricsF> <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent> <QPainter>
  <QPainterPath> <QPixmap> <QScreen> <QWindow>
  <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QPushButton> <QScrollArea>
  <QVBoxLayout> <QWidget>)
set(TOVRANE_PCH_Test ${TOVRANE_PCH_Widgets} <gtest/gtest.h> <gmock/gmock.h>)
set(TOVRANE_PCH_MIN_SOURCES 5)

if(CMAKE_UNITY_BUILD AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(TOVRANE_CLANGXX clang++)
  if(NOT TOVRANE_CLANGXX)
    message(STATUS "clang++ not found: no clang checks of the code that the fuzz preset compiles (scripts/setup installs clang)")
  endif()
endif()

# tovrane_precompile(<target> <Core|Widgets|Test>): the target's precompiled header in a build
# without unity batches (see above).
function(tovrane_precompile target set)
  if(NOT TOVRANE_PCH OR CMAKE_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS TOVRANE_PCH_MIN_SOURCES)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TOVRANE_PCH_${set}})
endfunction()

# tovrane_add_checks(<target>): in a unity build, the target's file and unity checks (see above).
# Deferred to the end of the folder's CMakeLists.txt so that they see every library, definition and
# option added to the target after its creation.
function(tovrane_add_checks target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  cmake_language(EVAL CODE "
    cmake_language(DEFER CALL tovrane_make_check [[${target}]] file)
    cmake_language(DEFER CALL tovrane_make_check [[${target}]] unity)")
endfunction()

# tovrane_add_clang_check(<target> <file|unity>): in a unity build by another compiler, when clang++
# is installed, `<target>_clang_check`: the target's file or unity check compiled by clang++, left
# out of the `all` target (what needs it depends on it). Deferred like tovrane_add_checks.
function(tovrane_add_clang_check target kind)
  if(CMAKE_UNITY_BUILD AND TOVRANE_CLANGXX)
    cmake_language(EVAL CODE "
      cmake_language(DEFER CALL tovrane_make_check [[${target}]] ${kind} COMPILER [[${TOVRANE_CLANGXX}]])")
  endif()
endfunction()

# tovrane_make_check(<target> <file|unity> [COMPILER <compiler>]): `<target>_<kind>_check`, or with
# COMPILER (clang++) `<target>_clang_check`, which checks every file however few the target has.
function(tovrane_make_check target kind)
  cmake_parse_arguments(ARG "" "COMPILER" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(ARG_COMPILER)
    set(check "${target}_clang_check")
  else()
    set(check "${target}_${kind}_check")
  endif()
  if(kind STREQUAL "unity")
    # A target that fits in one batch is compiled as one translation unit by its own build already.
    get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
    list(LENGTH sources count)
    if(NOT ARG_COMPILER AND batch AND count LESS_EQUAL batch)
      return()
    endif()
    set(whole "${CMAKE_CURRENT_BINARY_DIR}/${check}.cpp")
    set(content "// Generated by cmake/Tovrane.cmake: every file of ${target} in one translation unit.\n")
    if(ARG_COMPILER)
      string(APPEND content "// Compiled by clang++, the compiler of the fuzz preset (see cmake/Tovrane.cmake).\n")
    else()
      string(APPEND content "// An error here (a redefinition, an ambiguous call) means two files of ${target} use the same\n")
      string(APPEND content "// name for something private to each: rename one of them (see cmake/Tovrane.cmake).\n")
    endif()
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${source}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT "${whole}" CONTENT "${content}")
    set(check_sources "${whole}")
  else()
    set(check_sources)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      list(APPEND check_sources "${source}")
    endforeach()
  endif()

  add_library(${check} OBJECT ${check_sources})
  foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value AND ARG_COMPILER AND property STREQUAL "COMPILE_OPTIONS")
      # The options that CMakeLists.txt gives GCC only.
      list(REMOVE_ITEM value -Wno-maybe-uninitialized -fpch-preprocess)
    endif()
    if(value)
      set_property(TARGET ${check} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    # Files that include their own moc output find it where the target's build put it.
    target_include_directories(${check} PRIVATE "${binary_dir}/${target}_autogen/include")
    add_dependencies(${check} ${target}_autogen)
  endif()
  set(launcher "bash;${TOVRANE_CMAKE_DIR}/syntax-check.sh")
  if(ARG_COMPILER)
    list(APPEND launcher --compiler "${ARG_COMPILER}")
    set_target_properties(${check} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # The compile writes no object; the launcher leaves an empty one behind once it has passed, so
  # the check runs again only when one of the files it read has changed, and it remembers passed
  # checks across checkouts as ccache does for compiles (cmake/syntax-check.sh).
  set_target_properties(${check} PROPERTIES
    AUTOMOC OFF
    UNITY_BUILD OFF
    POSITION_INDEPENDENT_CODE ON
    CXX_COMPILER_LAUNCHER "${launcher}")
  target_compile_options(${check} PRIVATE -fsyntax-only)
endfunction()

# tovrane_add_library(<target> [PCH <Core|Widgets>]): a static library of every .cpp/.h below the
# current folder, with the precompiled header set PCH (Widgets unless given).
function(tovrane_add_library target)
  cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH Widgets)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  tovrane_precompile(${target} ${ARG_PCH})
  tovrane_add_checks(${target})
  tovrane_add_clang_check(${target} unity)
endfunction()

# Test code is compiled for a quick build (-Og costs about what -O0 does to compile, and runs the
# tests' own loops several times faster; -g1 keeps line tables for backtraces). The libraries it
# tests keep the program's flags; the debug configuration keeps its full debug information.
set(TOVRANE_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og -g1>)

# tovrane_add_test(<target> LABEL <area> LIBS <libraries> [ENVIRONMENT <NAME=value>...]): one test
# executable per library, every .cpp below the current folder. CTest runs it in a few shards
# (see cmake/TestSuites.cmake), labelled <area>, with TOVRANE_TEST_ENVIRONMENT and ENVIRONMENT set;
# the same variables are written to <executable>.env, which the test main reads when the
# executable is started by hand. Folders reach the tests this way, never as compiled-in paths.
function(tovrane_add_test target)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tovrane_test_support)
  target_compile_options(${target} PRIVATE ${TOVRANE_TEST_COMPILE_OPTIONS})
  tovrane_precompile(${target} Test)
  tovrane_add_checks(${target})

  set(environment QT_QPA_PLATFORM=offscreen ${TOVRANE_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  list(JOIN environment "\n" env_lines)
  file(GENERATE OUTPUT "$<TARGET_FILE:${target}>.env" CONTENT "${env_lines}\n")

  # After each link the executable lists its cases and writes its CTest entries (one per shard) into
  # <target>_suites.cmake; until the first build a placeholder entry says that it is not built.
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "OUTPUT=${suites}"
      -D "LABEL=${ARG_LABEL}"
      -D "ENVIRONMENT=${environment}"
      -P "${TOVRANE_CMAKE_DIR}/TestSuites.cmake"
    BYPRODUCTS "${suites}"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${TOVRANE_CMAKE_DIR}/TestSuites.cmake")
  file(CONFIGURE OUTPUT "${include_file}" CONTENT "
if(EXISTS [[${suites}]])
  include([[${suites}]])
else()
  add_test([[${target}_NOT_BUILT]] [[${target}_NOT_BUILT]])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
