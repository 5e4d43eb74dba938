# Helpers shared by the libraries, tests and benchmarks. Every library and test executable is made
# through tovrane_add_library / tovrane_add_test, which also give it what is described below.
#
# Files on their own, with precompiled headers
# --------------------------------------------
# Without batches (below: the debug preset, a plain build) each .cpp is compiled as its own
# translation unit, so a file that does not include what it uses fails the build. A target of five files or more is compiled with a precompiled header holding the
# Qt, standard and third-party headers that its files use most (never the project's own headers,
# which change too often); a smaller target uses such a header where one is made for its set and
# options anyway. The header set follows what the target links: `Core` (Qt Core and the
# standard library), `Widgets` (Core with Qt Gui and Widgets) or `Test` (Widgets with GoogleTest and
# GoogleMock). Each set is compiled once for all the targets that use it with the same options. The headers are named in angle brackets, so the generated header holds no path of the
# checkout and a clone in another folder hits the compiler cache. `-DTOVRANE_PCH=OFF` (the debug
# preset) builds without them, which also shows a file that leaves out a standard or Qt header it
# uses.
#
# Batches (TOVRANE_BATCH_TESTS, TOVRANE_BATCH_LIBRARIES: the default preset)
# --------------------------------------------------------------------------
# A file is small beside what it includes (Qt's and the standard library's templates, GoogleTest's
# in a test, the simulated desktop, the library a test tests), and every file emits its own copies
# of the templates and inline functions it uses. So the default preset, which CI builds cold,
# compiles the files of each test executable and each library in batches of TOVRANE_BATCH_SIZE: a
# generated file per batch that includes them (tovrane_batch below). That costs a third of the
# compile time of the test files on their own, and some three fifths of the libraries'. Names
# private to a file (an anonymous namespace, a `static` function) must therefore be unique within
# its target, as the clang checks below already need for the libraries the fuzz targets link. A file
# that leans on what another file of its batch includes builds there, but not in the debug preset or
# a plain build, which compile every file on its own (`cmake --preset debug` shows it). A batch is
# recompiled whole when a header of any of its files changes, so the files are batched in the order
# of the facility headers they reach (tovrane_batch_order below), not in the order they are listed.

# Clang checks of what the fuzz preset compiles
# ---------------------------------------------
# The fuzz preset builds with clang, which refuses some code that GCC accepts (and warns about other
# things). So that scripts/test sees that without building the fuzz preset, the default preset
# (TOVRANE_CLANG_CHECKS) checks with clang++, where it is installed (scripts/setup installs it), the
# code that the fuzz preset compiles (fuzz/CMakeLists.txt: the fuzz targets' files and the libraries
# they link): `<target>_clang_check` compiles a library's .cpp files as one translation unit, so a
# name private to a file (anything in an anonymous namespace, a `static` function, a macro) must be
# unique within such a library, and each fuzz target's file on its own. The compiles write no
# object (cmake/syntax-check.sh), and passes are remembered across checkouts as ccache remembers
# compiles.

set(TOVRANE_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

option(TOVRANE_PCH "Compile each target of five files or more with a precompiled header of the Qt and standard headers" ON)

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
# What each header set needs to compile: the targets that use it link at least these.
set(TOVRANE_PCH_LIBS_Core Qt6::Core nlohmann_json::nlohmann_json)
set(TOVRANE_PCH_LIBS_Widgets ${TOVRANE_PCH_LIBS_Core} Qt6::Gui Qt6::Widgets)
set(TOVRANE_PCH_LIBS_Test ${TOVRANE_PCH_LIBS_Widgets} GTest::gtest GTest::gmock)

# The test executables, the tests' helper programs and the benchmarks link with LLVM's lld where it
# is installed (scripts/setup installs it): some forty executables link the same large static
# libraries, and lld links each in a fraction of the time GNU ld takes. The program and its modules
# keep the system's linker and its options (src/CMakeLists.txt). tovrane_use_fast_linker() in a
# folder's CMakeLists.txt applies it to the executables made there and below.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TOVRANE_HAVE_LLD)
function(tovrane_use_fast_linker)
  if(TOVRANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endfunction()

option(TOVRANE_BATCH_TESTS "Compile the files of each test executable in batches (see above)" OFF)
option(TOVRANE_BATCH_LIBRARIES "Compile the files of each library in batches (see above)" OFF)
set(TOVRANE_BATCH_SIZE 8 CACHE STRING "Files in one batch with TOVRANE_BATCH_TESTS or TOVRANE_BATCH_LIBRARIES")

option(TOVRANE_CLANG_CHECKS "Check with clang++ the code that the fuzz preset compiles (see above)" OFF)
if(TOVRANE_CLANG_CHECKS AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(TOVRANE_CLANGXX clang++)
  if(NOT TOVRANE_CLANGXX)
    message(STATUS "clang++ not found: no clang checks of the code that the fuzz preset compiles (scripts/setup installs clang)")
  endif()
endif()

# tovrane_precompile(<target> <Core|Widgets|Test>): the target's precompiled header (see above).
function(tovrane_precompile target set)
  if(NOT TOVRANE_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  # One precompiled header serves every target of the same header set and compile options. It is
  # made by a target of its own that has only the definitions every such target has (GCC takes a
  # precompiled header only where each macro defined when it was made is defined alike), so a cold
  # build compiles each set once rather than once per target.
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  # Named in the order the option sets come, never after the options themselves: they hold the
  # checkout's folder, and a clone in another folder must name its targets' files alike to hit the
  # compiler cache.
  string(MD5 key "${set};${options}")
  get_property(maker GLOBAL PROPERTY TOVRANE_PCH_MAKER_${key})
  # A smaller target uses a header that is made anyway, but has none made for it alone.
  if(count LESS TOVRANE_PCH_MIN_SOURCES AND NOT maker)
    return()
  endif()
  if(NOT maker)
    get_property(made GLOBAL PROPERTY TOVRANE_PCH_MADE_${set})
    if(NOT made)
      set(made 0)
    endif()
    math(EXPR made "${made} + 1")
    set_property(GLOBAL PROPERTY TOVRANE_PCH_MADE_${set} ${made})
    string(TOLOWER "tovrane_pch_${set}_${made}" maker)
    set_property(GLOBAL PROPERTY TOVRANE_PCH_MAKER_${key} ${maker})
    set(source "${CMAKE_BINARY_DIR}/precompiled/${maker}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The translation unit that makes the precompiled header ${maker}.\n")
    add_library(${maker} OBJECT "${source}")
    # The program's own definitions, as tovrane_base gives them to everything above it, without
    # depending on it (tovrane_base itself reuses the Core header).
    target_compile_definitions(${maker} PRIVATE $<TARGET_PROPERTY:tovrane_base,INTERFACE_COMPILE_DEFINITIONS>)
    target_link_libraries(${maker} PRIVATE ${TOVRANE_PCH_LIBS_${set}})
    target_compile_options(${maker} PRIVATE ${options})
    target_precompile_headers(${maker} PRIVATE ${TOVRANE_PCH_${set}})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()

# tovrane_batch(<target>): the target's .cpp files compiled in batches of TOVRANE_BATCH_SIZE (see
# above). Each batch is a generated file that includes its files by their path in the checkout
# (found through -iquote <checkout>), so that the batch reads the same in a clone in another folder
# and hits the compiler cache, and __FILE__ names each file as it does when it is compiled on its
# own. A file with its own moc output (Q_OBJECT in the .cpp) is compiled on its own.
# tovrane_batch_later(<target>): tovrane_batch at the end of the folder's CMakeLists.txt, which may
# still add files to the target or take them out.
function(tovrane_batch_later target)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tovrane_batch [[${target}]])")
endfunction()

# tovrane_batch_order(<list variable>): the files in the order they are batched. Files that reach
# the same facility headers (src/Platform/*.h) stand together, so that a change to one of those
# headers recompiles only the batches of the files that use it, not nearly every batch of a test
# executable, as the files' own order would spread them (cmake/batch-keys.py, which scans the
# tree's includes once per configure; the order stays as it is until the next configure). Without
# Python the files keep their order.
find_package(Python3 COMPONENTS Interpreter QUIET)
function(tovrane_batch_order files_var)
  if(NOT Python3_EXECUTABLE)
    return()
  endif()
  get_property(scanned GLOBAL PROPERTY TOVRANE_BATCH_KEYS_SCANNED)
  if(NOT scanned)
    set(keys_file "${CMAKE_BINARY_DIR}/batch-keys.txt")
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" "${TOVRANE_CMAKE_DIR}/batch-keys.py" "${PROJECT_SOURCE_DIR}" "${keys_file}"
        src tests bench fuzz
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cmake/batch-keys.py failed (${status})")
    endif()
    file(STRINGS "${keys_file}" lines)
    foreach(line IN LISTS lines)
      string(FIND "${line}" " " space)
      string(SUBSTRING "${line}" 0 ${space} key)
      math(EXPR start "${space} + 1")
      string(SUBSTRING "${line}" ${start} -1 path)
      set_property(GLOBAL PROPERTY "TOVRANE_BATCH_KEY_${path}" "${key}")
    endforeach()
    set_property(GLOBAL PROPERTY TOVRANE_BATCH_KEYS_SCANNED ON)
  endif()
  set(keyed)
  foreach(file IN LISTS ${files_var})
    get_property(key GLOBAL PROPERTY "TOVRANE_BATCH_KEY_${file}")
    if(NOT key)
      # Outside the folders scanned: after every scanned file.
      set(key "c")
    endif()
    list(APPEND keyed "${key} ${file}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[abc]+ " "")
  set(${files_var} "${keyed}" PARENT_SCOPE)
endfunction()

function(tovrane_batch target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  # A file that another target of the folder also compiles stays on its own: a file's properties
  # hold for the whole folder.
  set(shared)
  get_directory_property(neighbours DIRECTORY "${source_dir}" BUILDSYSTEM_TARGETS)
  foreach(neighbour IN LISTS neighbours)
    get_target_property(type ${neighbour} TYPE)
    if(neighbour STREQUAL target OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(neighbour_sources ${neighbour} SOURCES)
    foreach(source IN LISTS neighbour_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      list(APPEND shared "${source}")
    endforeach()
  endforeach()
  set(files)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" generated)
    if(generated OR NOT EXISTS "${source}" OR source IN_LIST shared)
      continue()
    endif()
    file(STRINGS "${source}" own_moc REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(NOT own_moc)
      list(APPEND files "${source}")
    endif()
  endforeach()
  list(LENGTH files count)
  if(count LESS 2)
    return()
  endif()
  tovrane_batch_order(files)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(batches)
  math(EXPR last "${count} - 1")
  foreach(first RANGE 0 ${last} ${TOVRANE_BATCH_SIZE})
    list(SUBLIST files ${first} ${TOVRANE_BATCH_SIZE} members)
    math(EXPR number "${first} / ${TOVRANE_BATCH_SIZE} + 1")
    set(content "// Generated by cmake/Tovrane.cmake: files of ${target} compiled as one translation unit.\n")
    foreach(source IN LISTS members)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(batch "${folder}/batch_${number}.cpp")
    # Written only when it changes, so that a new configure compiles nothing again.
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}")
    list(APPEND batches "${batch}")
  endforeach()
  # Batches left from a configure with more files.
  file(GLOB stale "${folder}/batch_*.cpp")
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${batches})
  # GCC takes a test's class that derives from a fixture in an anonymous namespace for one defined
  # in a header once its file is included into a batch.
  target_compile_options(${target} PRIVATE -iquote "${PROJECT_SOURCE_DIR}" -Wno-subobject-linkage)
endfunction()

# tovrane_add_clang_check(<target> <file|unity>): with TOVRANE_CLANG_CHECKS where clang++ is
# installed, `<target>_clang_check`, left out of the `all` target (fuzz/CMakeLists.txt makes what
# needs it depend on it): the target's .cpp files compiled by clang++ each on its own (file) or all
# as one translation unit (unity). Deferred to the end of the folder's CMakeLists.txt so that it sees
# every library, definition and option added to the target after its creation.
function(tovrane_add_clang_check target kind)
  if(TOVRANE_CLANGXX)
    cmake_language(EVAL CODE "
      cmake_language(DEFER CALL tovrane_make_clang_check [[${target}]] ${kind})")
  endif()
endfunction()

function(tovrane_make_clang_check target kind)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(check "${target}_clang_check")
  set(check_sources)
  if(kind STREQUAL "unity")
    set(whole "${CMAKE_CURRENT_BINARY_DIR}/${check}.cpp")
    set(content "// Generated by cmake/Tovrane.cmake: every file of ${target} in one translation unit, compiled by\n")
    string(APPEND content "// clang++. A redefinition or an ambiguous call here means two files of ${target} use the same\n")
    string(APPEND content "// name for something private to each: rename one of them (see cmake/Tovrane.cmake).\n")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${source}")
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT "${whole}" CONTENT "${content}")
    list(APPEND check_sources "${whole}")
  else()
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      list(APPEND check_sources "${source}")
    endforeach()
  endif()

  add_library(${check} OBJECT ${check_sources})
  foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value AND property STREQUAL "COMPILE_OPTIONS")
      # The options that CMakeLists.txt gives GCC only.
      list(REMOVE_ITEM value -Wno-maybe-uninitialized -fpch-preprocess
        --param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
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
  # The compile writes no object; the launcher leaves an empty one behind once it has passed, so
  # the check runs again only when one of the files it read has changed (cmake/syntax-check.sh).
  set_target_properties(${check} PROPERTIES
    AUTOMOC OFF
    UNITY_BUILD OFF
    EXCLUDE_FROM_ALL ON
    POSITION_INDEPENDENT_CODE ON
    CXX_COMPILER_LAUNCHER "bash;${TOVRANE_CMAKE_DIR}/syntax-check.sh;--compiler;${TOVRANE_CLANGXX}")
  target_compile_options(${check} PRIVATE -fsyntax-only)
endfunction()

# tovrane_add_module(<target> LIBS <libraries>): one of the program's shared modules (lib<target>.so),
# loaded at run time through Base/LoadableModule when it is first needed, of every .cpp below the
# current folder. The large document and recognition libraries are linked only into modules, so that
# a process that never reads a document never maps them. A module links the libraries it wraps and
# Qt, never a library of the program (its process-wide state would exist twice); its interface is a
# header of the library that loads it. Modules are built into the bundle's Contents/PlugIns, which
# the program finds beside its executable ($ORIGIN) and the build's other executables through their
# build run path (CMAKE_BUILD_RPATH, CMakeLists.txt).
function(tovrane_add_module target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} MODULE ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  # Only the entry point is exported. (No --no-undefined: a sanitizer build leaves the sanitizer's
  # symbols to the executable; a missing symbol shows when the tests load the module, RTLD_NOW.)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${TOVRANE_MODULE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# tovrane_add_library(<target> [PCH <Core|Widgets>] [THIS_FOLDER_ONLY]): a static library of every
# .cpp/.h below the current folder (with THIS_FOLDER_ONLY, of those in it, not in its sub-folders,
# which are libraries of their own), with the precompiled header set PCH (Widgets unless given).
function(tovrane_add_library target)
  cmake_parse_arguments(ARG "THIS_FOLDER_ONLY" "PCH" "" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH Widgets)
  endif()
  set(glob GLOB_RECURSE)
  if(ARG_THIS_FOLDER_ONLY)
    set(glob GLOB)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  # Each function in a section of its own, so that the program's link can place the functions its
  # start runs side by side (src/CMakeLists.txt).
  target_compile_options(${target} PRIVATE -ffunction-sections)
  tovrane_precompile(${target} ${ARG_PCH})
  tovrane_add_clang_check(${target} unity)
  if(TOVRANE_BATCH_LIBRARIES)
    tovrane_batch_later(${target})
  endif()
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
# CTest also shuffles the cases with the build's seed (TOVRANE_TEST_ORDER_ENVIRONMENT, tests/
# CMakeLists.txt); a run by hand keeps the listed order unless given --gtest_shuffle.
function(tovrane_add_test target)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tovrane_test_support)
  target_compile_options(${target} PRIVATE ${TOVRANE_TEST_COMPILE_OPTIONS})
  tovrane_precompile(${target} Test)
  if(TOVRANE_BATCH_TESTS)
    tovrane_batch_later(${target})
  endif()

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
set(TOVRANE_TEST_ORDER_ENVIRONMENT [[${TOVRANE_TEST_ORDER_ENVIRONMENT}]])
if(EXISTS [[${suites}]])
  include([[${suites}]])
else()
  add_test([[${target}_NOT_BUILT]] [[${target}_NOT_BUILT]])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
