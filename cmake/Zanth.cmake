# Build rules shared by every folder of the engine.
#
# The libraries form a stack: each folder (or subfolder) is one library, added by the top-level
# CMakeLists.txt from the bottom of the stack up, and a library may name only libraries added before
# it. Test and benchmark programs are made at the end (zanth_add_programs), once the test tools exist;
# the layer check (cmake/CheckLayers.cmake) holds every include to the stack.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The compilers run on jemalloc where it is installed, its arenas in transparent huge pages: clang's
# code generation, most of what a sanitizer unit costs, then takes about 6 % less processor time
# than on glibc's allocator with huge pages, g++ about 2 % less. Only the compiles load it, never a
# program the build runs, which may carry a sanitizer's own allocator. The single-file check keeps
# glibc's, since clang's parser alone ran 3 % slower on jemalloc.
find_program(ZANTH_CCACHE ccache)
find_library(ZANTH_COMPILER_MALLOC NAMES libjemalloc.so.2)
set(zanth_compiler_launcher)
if(ZANTH_COMPILER_MALLOC)
  set(zanth_compiler_launcher env LD_PRELOAD=${ZANTH_COMPILER_MALLOC} MALLOC_CONF=thp:always,metadata_thp:always)
endif()
if(ZANTH_CCACHE)
  list(APPEND zanth_compiler_launcher ${ZANTH_CCACHE})
endif()
if(zanth_compiler_launcher)
  set(CMAKE_C_COMPILER_LAUNCHER ${zanth_compiler_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${zanth_compiler_launcher})
endif()

# clang's precompiled headers hold no file times, so that the compiler cache can hand one back to a
# build of the same tree. A clang header names the absolute path of the file it was made from and
# is refused once that file is gone; CMake passes that path in -Xclang arguments, which the cache
# leaves absolute, so that a header and the units that load it are never served to another clone.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp)
endif()

# Each flavour links a few hundred programs, most of them with much of the engine: lld links them
# in about a quarter of the processor time the default linker takes, and in half to two thirds of
# gold's. It links on one thread: a build runs its links beside other jobs, where lld's own threads
# cost more processor time than they save. A machine without lld links with the compiler's default
# linker (so does a tree configured with -DZANTH_LINKER_LLD=OFF).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZANTH_LINKER_LLD)
if(ZANTH_LINKER_LLD)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

# Exact single-precision results depend on the compiler neither fusing nor reordering arithmetic.
add_compile_options(-ffp-contract=off -fno-fast-math -mcx16 -Wall -Wextra -Wformat-security)
# One commit builds to the same bytes wherever it is checked out and built: every file name the code
# keeps (__FILE__, a default argument's __builtin_FILE(), the debug information's) is relative to
# the tree, or to the build folder for a file the build writes, in whichever form the compiler was
# handed it: an absolute path, or the compiler cache's path from the build folder (CCACHE_BASEDIR).
# The cache keys a unit on its preprocessed text, which holds no __builtin_FILE(), so a unit
# compiled in another clone brought that clone's names into this one's programs, and a build in
# another folder moved their code by the names' lengths. The build folder's map comes last: it
# usually lies inside the tree, and g++ takes the last map that fits a name (clang's __FILE__ the
# longest). The cache keys a unit on a map's option but not on its folders, which lets clones share
# units: a change to what a map makes of a name needs one build with CCACHE_RECACHE=1, or the cache
# hands back the old names.
file(RELATIVE_PATH zanth_source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" zanth_source_from_build "${zanth_source_from_build}")
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(zanth_source_from_build)
  add_compile_options(-ffile-prefix-map=${zanth_source_from_build}/=)
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
# The debug information also names the folder each unit was compiled in, which a sanitizer's report
# puts before every file's name: the tree's map made the build folder "build/sanitize", and the
# reports' names "build/sanitize/Runtime/...". Named "." (both compilers take this map for the folder
# itself, the one above for the files in it), the reports name each file from the tree. The release
# flavour keeps no debug information, so its units stay as the compiler cache holds them.
add_compile_options($<$<NOT:$<CONFIG:Release>>:-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.>)
# Each function of the release flavour in a section of its own: the frame-row comparison
# (Tools/Testing/compare-frame-rows.py) relinks these objects with their functions in an order drawn
# from each one's name, which a unit's functions sharing one section would not follow.
add_compile_options($<$<CONFIG:Release>:-ffunction-sections>)
if(ZANTH_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# The options of the LZMA SDK's encoder, which only makes test fixtures (the player never writes
# LZMA): its warnings stay out of -Werror, and the sanitizers, which hold the project's code, leave
# it unchecked, since under them it took most of the archive and codec tests' time.
set(ZANTH_LZMA_ENCODER_OPTIONS -w)
if(ZANTH_SANITIZE)
  list(APPEND ZANTH_LZMA_ENCODER_OPTIONS -fno-sanitize=all)
endif()
if(ZANTH_SANITIZE)
  # clang's float-cast-overflow catches a float converted to an integer that cannot hold it.
  set(zanth_sanitizers address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(APPEND zanth_sanitizers ",float-cast-overflow")
    # The third-party code that the checks stop in although it is harmless, each entry explained.
    add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/ubsan-ignorelist.txt)
    # The macro g++ defines under AddressSanitizer, which this clang lacks: code and tests ask for it.
    add_compile_definitions(__SANITIZE_ADDRESS__=1)
  endif()
  add_compile_options(-fsanitize=${zanth_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${zanth_sanitizers})
endif()
if(ZANTH_THREAD_SANITIZE)
  if(ZANTH_SANITIZE)
    message(FATAL_ERROR "ZANTH_THREAD_SANITIZE and ZANTH_SANITIZE cannot share a tree: the runtimes exclude each other")
  endif()
  # The thread sanitizer's runtime defines every form of the global new and delete itself, so the
  # programs leave the engine's forms out; every label must then come from the system allocator
  # too, or the engine's heaps would hand out blocks the sanitizer never saw freed.
  if(NOT ZANTH_SYSTEM_ALLOCATOR)
    message(FATAL_ERROR "ZANTH_THREAD_SANITIZE needs ZANTH_SYSTEM_ALLOCATOR")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZANTH_SYSTEM_ALLOCATOR)
  add_compile_definitions(ZANTH_SYSTEM_ALLOCATOR=1)
endif()

# A hung test fails on its own bound rather than CTest's default. The bound is a watchdog, not a
# judgement of speed: the slowest programs take four to five minutes beside other work on every
# core, so it leaves room for a machine several times busier than that.
set(ZANTH_TEST_TIMEOUT 900)
# What every CTest entry passes its test program. The release flavour runs each program's tests
# twice in one process: a test that passes only in a fresh process hides state that one test
# leaves for the next. The sanitizer flavours run them once, since a run there costs several times
# as much and the release flavour holds the rule already.
if(ZANTH_SANITIZE OR ZANTH_THREAD_SANITIZE)
  set(zanth_default_test_repeat 1)
else()
  set(zanth_default_test_repeat 2)
endif()
set(ZANTH_TEST_REPEAT ${zanth_default_test_repeat} CACHE STRING "How often each CTest entry runs its program's tests")
set(ZANTH_TEST_ARGUMENTS --gtest_brief=1)
if(ZANTH_TEST_REPEAT GREATER 1)
  list(APPEND ZANTH_TEST_ARGUMENTS --gtest_repeat=${ZANTH_TEST_REPEAT})
endif()
# What each CTest entry weighs in memory at its peak: a resource group of slots of 64 MiB, which
# ctest counts against the slots of the resource file the test command gives it (without one it
# ignores them), so that a run of tests never asks for more memory than its share of the machine's,
# whatever the number of jobs. An entry weighs its peak measured in its flavour
# (Tools/Testing/test-peaks.txt) and a quarter more, for what another machine's libraries and
# drivers take beside; one not measured yet weighs the flavour's figure of a test program
# (Tools/Testing/test-memory.txt), the bound the plan counts a job by. How many players of the
# suite's games play at once in each of its entries (ZANTH_GAME_PLAYERS): a leader and its follower,
# one slot, in the test flavours, whose shards of the suite CTest runs side by side; the
# thread-sanitizer command's one entry of the suite plays as many as its plan's memory holds.
set(ZANTH_GAME_PLAYERS 2 CACHE STRING "How many players of the suite's games play at once in each of its CTest entries")
if(ZANTH_THREAD_SANITIZE)
  set(zanth_memory_column 3)
elseif(ZANTH_SANITIZE)
  set(zanth_memory_column 2)
else()
  set(zanth_memory_column 1)
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/Tools/Testing/test-memory.txt zanth_memory_lines REGEX "^[a-z]")
foreach(line IN LISTS zanth_memory_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(GET words 0 figure)
  list(GET words ${zanth_memory_column} mebibytes)
  if(mebibytes STREQUAL "-")
    set(mebibytes 0)
  endif()
  math(EXPR slots "(${mebibytes} + 63) / 64")
  set(ZANTH_MEMORY_SLOTS_${figure} ${slots})
  set(ZANTH_MEMORY_MIB_${figure} ${mebibytes})
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/Tools/Testing/test-peaks.txt zanth_peak_lines REGEX "^[A-Za-z]")
foreach(line IN LISTS zanth_peak_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(GET words 0 entry)
  list(GET words ${zanth_memory_column} mebibytes)
  string(REPLACE "*" "shards" entry "${entry}")
  if(NOT mebibytes STREQUAL "-")
    set(ZANTH_ENTRY_PEAK_${entry} ${mebibytes})
  endif()
endforeach()
# zanth_entry_weight(OUT NAME): the slots CTest entry NAME weighs (a shard "Name-KofN" weighs the
# line of its program, "Name-*").
function(zanth_entry_weight out name)
  string(REGEX REPLACE "-[0-9]+of[0-9]+$" "-shards" program "${name}")
  if(DEFINED ZANTH_ENTRY_PEAK_${name})
    math(EXPR slots "(${ZANTH_ENTRY_PEAK_${name}} * 5 + 255) / 256")
  elseif(DEFINED ZANTH_ENTRY_PEAK_${program})
    math(EXPR slots "(${ZANTH_ENTRY_PEAK_${program}} * 5 + 255) / 256")
  else()
    set(slots ${ZANTH_MEMORY_SLOTS_test})
  endif()
  if(slots LESS 1)
    set(slots 1)
  endif()
  set(${out} ${slots} PARENT_SCOPE)
endfunction()
# Every CTest entry weighs its memory wherever it is added: add_test gives the entry its weight, and
# a RESOURCE_GROUPS the entry sets afterwards (the suite of games, whose players the plan sets)
# replaces it. The arguments pass through as they were given, empty ones and lists among them.
function(add_test)
  set(call "_add_test(")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    string(APPEND call " [==[${ARGV${index}}]==]")
  endforeach()
  cmake_language(EVAL CODE "${call})")
  if(ARGV0 STREQUAL "NAME")
    set(name ${ARGV1})
  else()
    set(name ${ARGV0})
  endif()
  zanth_entry_weight(slots ${name})
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "memory:${slots}")
endfunction()

# Libraries compile as units of up to 16 files. A test or benchmark program's files are dealt into
# equal units of at most 24: each unit pays for the headers, and for its own copy of every template
# and inline function it uses, once, so few units keep a two-core build's total work low (units of
# at most 12 took 8 % more processor time over the test programs), and equal ones keep any single
# unit from holding up the end of the build.
set(ZANTH_LIBRARY_BATCH_SIZE 16)
set(ZANTH_PROGRAM_BATCH_LIMIT 24)

# The check that every product file compiles on its own, which the unity batches would hide: each
# library's batched sources are parsed once more, alone and for their syntax only (no code is made),
# by ZanthCompileAlone. Ninja reruns a file's check only when the file or a header it reads changed.
# The check is not part of a plain build: the test command runs it beside the sanitizer tests.
if(ZANTH_COMPILE_ALONE_CHECK)
  add_custom_target(ZanthCompileAlone)
endif()

# Called at the end of the library's folder, once every source and property of it is set: the
# library's sources that its unity batches take after another file, in an object library compiled
# with the library's own definitions, options and include folders through cmake/CompileAlone.sh.
# The first file of a batch is compiled with nothing before it, and a file with options of its own
# outside the batches, so both are left out. CMake takes a library's C++ files into batches in the
# order of its sources, without those it must compile apart; the CompileAloneCoverage test holds
# the generated batches to that reading, from the list written here.
function(zanth_compile_alone_check name)
  get_target_property(sources ${name} SOURCES)
  set(alone)
  set(index 0)
  foreach(f IN LISTS sources)
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${f} SKIP_UNITY_BUILD_INCLUSION)
    set(own_settings)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${f} ${property})
      if(value)
        set(own_settings ON)
      endif()
    endforeach()
    if(skip OR own_settings)
      continue()
    endif()
    get_filename_component(path ${f} ABSOLUTE)
    math(EXPR place "${index} % ${ZANTH_LIBRARY_BATCH_SIZE}")
    math(EXPR index "${index} + 1")
    if(place EQUAL 0)
      set_property(GLOBAL APPEND_STRING PROPERTY ZANTH_COMPILE_ALONE_LIST "first|${path}\n")
    else()
      set_property(GLOBAL APPEND_STRING PROPERTY ZANTH_COMPILE_ALONE_LIST "alone|${path}\n")
      list(APPEND alone ${f})
    endif()
  endforeach()
  if(NOT alone)
    return()
  endif()
  add_library(${name}Alone OBJECT EXCLUDE_FROM_ALL ${alone})
  set_target_properties(${name}Alone PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/CompileAlone.sh)
  # What the library links brings the same include folders (system ones still as system folders)
  # and the order of any generated header before the first check; the library's own folders,
  # definitions and options are copied.
  get_target_property(links ${name} LINK_LIBRARIES)
  target_link_libraries(${name}Alone PRIVATE ${name} ${links})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${name} ${property})
    if(value)
      set_property(TARGET ${name}Alone APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
  add_dependencies(ZanthCompileAlone ${name}Alone)
endfunction()

# Files that must be compiled on their own say so with SKIP_UNITY_BUILD_INCLUSION in their folder's
# CMakeLists.txt.
function(zanth_unity target batch_size)
  if(ZANTH_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
endfunction()

# Test and benchmark programs are batched even where the libraries are not (a tree configured with
# ZANTH_UNITY_BUILD=OFF): they are most of the build's compile time, and only product files are
# held to compiling on their own.
function(zanth_balanced_unity target file_count)
  if(NOT ZANTH_PROGRAM_UNITY_BUILD)
    return()
  endif()
  math(EXPR units "(${file_count} + ${ZANTH_PROGRAM_BATCH_LIMIT} - 1) / ${ZANTH_PROGRAM_BATCH_LIMIT}")
  math(EXPR batch_size "(${file_count} + ${units} - 1) / ${units}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
endfunction()

# Every program of the engine routes the global new and delete through the memory manager; the
# operators are an object library so that the linker can never skip them. Under the thread
# sanitizer the runtime's own forms serve them (see above).
function(zanth_executable target)
  if(NOT ZANTH_THREAD_SANITIZE)
    target_link_libraries(${target} PRIVATE ZanthNewDelete)
  endif()
endfunction()

# The libraries in stack order, with the folder of each and what its tests and benchmarks need.
set_property(GLOBAL PROPERTY ZANTH_LIBRARIES "")

# zanth_library(NAME [DEPS lib...] [PRIVATE_DEPS lib...] [SYSTEM_DEPS lib...]
#               [TEST_DEPS lib...] [BENCH_DEPS lib...] [EXCLUDE file...] [GENERATED file...]
#               [SUBDIRS folder...] [TEST_SHARDS n [TEST_COSTS file] [TEST_SHARDS_BY_SUITE]])
# The library of the current folder: its *.cpp files except tests, benchmarks and program entries,
# and the GENERATED sources made at build time (compiled outside the unity batches).
# DEPS are the libraries its headers include (linked PUBLIC), PRIVATE_DEPS those only its sources
# include. Its tests (*Tests.cpp) become NAMETests, registered with CTest, and its benchmarks
# (*Benchmarks.cpp) NAMEBenchmarks. SUBDIRS are subfolders without a CMakeLists.txt of their own
# whose sources, tests and benchmarks belong to this library as if they lay in its folder.
# TEST_SHARDS N registers the test program as N CTest tests that each run one Nth of its tests, for
# programs whose run would otherwise outlast the rest of the test run: every Nth test, or, with
# TEST_COSTS (a table of each test's measured seconds in the folder, read by the test main), shares
# of about equal seconds; TEST_SHARDS_BY_SUITE deals whole test suites instead (for a program whose
# suites start what their tests read once a test of theirs is to run: the suite of games).
function(zanth_library name)
  cmake_parse_arguments(ARG "TEST_SHARDS_BY_SUITE" "TEST_SHARDS;TEST_COSTS" "DEPS;PRIVATE_DEPS;SYSTEM_DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE;GENERATED;SUBDIRS" ${ARGN})
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} names ${dep}, which is not below it in the stack (see CMakeLists.txt)")
    endif()
  endforeach()

  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subdir IN LISTS ARG_SUBDIRS)
    file(GLOB subdir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp)
    list(APPEND all ${subdir_sources})
  endforeach()
  set(sources)
  foreach(f IN LISTS all)
    if(NOT f MATCHES "(Tests|Benchmarks|Main)\\.cpp$")
      list(APPEND sources ${f})
    endif()
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()

  if(ARG_GENERATED)
    set_source_files_properties(${ARG_GENERATED} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON)
    list(APPEND sources ${ARG_GENERATED})
  endif()

  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} ${ARG_SYSTEM_DEPS} Threads::Threads)
    zanth_unity(${name} ${ZANTH_LIBRARY_BATCH_SIZE})
    if(ZANTH_COMPILE_ALONE_CHECK)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL zanth_compile_alone_check ${name})")
    endif()
  else()
    # A folder whose first sources have not landed yet still links as a dependency.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS} ${ARG_SYSTEM_DEPS})
  endif()

  # Programs of libraries that build on the log start it (InstallLog) before their first line.
  set(uses_log OFF)
  if(name STREQUAL "Logging")
    set(uses_log ON)
  endif()
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    get_property(dep_uses_log GLOBAL PROPERTY ZANTH_USES_LOG_${dep})
    if(dep_uses_log)
      set(uses_log ON)
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ZANTH_USES_LOG_${name} ${uses_log})

  set_property(GLOBAL APPEND PROPERTY ZANTH_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ZANTH_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY ZANTH_DEPS_${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL PROPERTY ZANTH_TEST_DEPS_${name} ${ARG_TEST_DEPS})
  set_property(GLOBAL PROPERTY ZANTH_BENCH_DEPS_${name} ${ARG_BENCH_DEPS})
  set_property(GLOBAL PROPERTY ZANTH_SUBDIRS_${name} ${ARG_SUBDIRS})
  set_property(GLOBAL PROPERTY ZANTH_TEST_SHARDS_${name} ${ARG_TEST_SHARDS})
  if(ARG_TEST_COSTS)
    set_property(GLOBAL PROPERTY ZANTH_TEST_SHARD_SWITCHES_${name} --test-costs=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_TEST_COSTS})
  endif()
  if(ARG_TEST_SHARDS_BY_SUITE)
    set_property(GLOBAL APPEND PROPERTY ZANTH_TEST_SHARD_SWITCHES_${name} --test-shard-by-suite)
  endif()
endfunction()

# Sets CTest properties on every test that runs library NAME's test program (one per shard).
function(zanth_test_properties name)
  get_property(tests GLOBAL PROPERTY ZANTH_CTESTS_${name})
  if(NOT tests)
    message(FATAL_ERROR "${name} registers no test program")
  endif()
  set_tests_properties(${tests} ${ARGN})
endfunction()

# zanth_test_definitions(NAME definition...) — compile definitions of library NAME's test program
# alone (a source file its tests read, say), so that no other program's units change.
function(zanth_test_definitions name)
  set_property(GLOBAL APPEND PROPERTY ZANTH_TEST_DEFINITIONS_${name} ${ARGN})
endfunction()

# zanth_tool_library(NAME SOURCES file... DEPS lib...) — a library of Tools/ that writes fixtures
# for the tests of the libraries it is built from; it takes its place in the stack like any library.
function(zanth_tool_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} names ${dep}, which is not below it in the stack (see CMakeLists.txt)")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZANTH_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ZANTH_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY ZANTH_DEPS_${name} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY ZANTH_TOOL_${name} ON)
endfunction()

function(zanth_program_main target library kind)
  get_property(uses_log GLOBAL PROPERTY ZANTH_USES_LOG_${library})
  if(uses_log)
    target_link_libraries(${target} PRIVATE Zanth${kind}MainWithLog)
  else()
    target_link_libraries(${target} PRIVATE Zanth${kind}Main)
  endif()
endfunction()

# The global environments of the test programs (Tools/Testing/TestEnvironments.h): the test support
# declares each one in Tools/Testing/TestEnvironments.cmake, and each test program names there the
# ones it asks for. Nothing registers by being included; the build writes each program's
# registration from its line.
#
# zanth_test_environment(NAME HEADER file CALL function [AFTER name...] [APART])
# An environment of the test support: the header that declares it, the function (without
# arguments) that registers it, and the environments that must start before it. APART: its header
# brings Xlib's macros, so its call is compiled in a unit of its own outside the unity batches. The
# classes, class hooks and binding areas a header adds for the environments are declared alike,
# the function adding them to the lists the environments read.
function(zanth_test_environment name)
  cmake_parse_arguments(ARG "APART" "HEADER;CALL" "AFTER" ${ARGN})
  if(NOT ARG_HEADER OR NOT ARG_CALL OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zanth_test_environment(${name}) needs HEADER and CALL, and takes only AFTER and APART besides")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${ARG_HEADER})
    message(FATAL_ERROR "test environment ${name} names ${ARG_HEADER}, which does not exist")
  endif()
  get_property(known GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_NAMES)
  if(name IN_LIST known)
    message(FATAL_ERROR "test environment ${name} is declared twice")
  endif()
  foreach(before IN LISTS ARG_AFTER)
    if(NOT before IN_LIST known)
      message(FATAL_ERROR "test environment ${name} starts after ${before}, which is not declared before it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZANTH_TEST_ENVIRONMENT_NAMES ${name})
  set_property(GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_HEADER_${name} ${ARG_HEADER})
  set_property(GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_CALL_${name} ${ARG_CALL})
  set_property(GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_AFTER_${name} ${ARG_AFTER})
  set_property(GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_APART_${name} ${ARG_APART})
endfunction()

# zanth_test_environments(PROGRAM name...) — the environments test program PROGRAM asks for, in the
# order they start (they stop in reverse); each after those it starts after.
function(zanth_test_environments program)
  get_property(known GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_NAMES)
  get_property(programs GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_PROGRAMS)
  if(program IN_LIST programs)
    message(FATAL_ERROR "${program} asks for its test environments twice")
  endif()
  set(started)
  foreach(name IN LISTS ARGN)
    if(NOT name IN_LIST known)
      message(FATAL_ERROR "${program} asks for test environment ${name}, which is not declared")
    endif()
    if(name IN_LIST started)
      message(FATAL_ERROR "${program} asks for test environment ${name} twice")
    endif()
    get_property(after GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_AFTER_${name})
    foreach(before IN LISTS after)
      if(NOT before IN_LIST started)
        message(FATAL_ERROR "${program} asks for test environment ${name}, which starts after ${before}: name ${before} before it")
      endif()
    endforeach()
    list(APPEND started ${name})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZANTH_TEST_ENVIRONMENT_PROGRAMS ${program})
  set_property(GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENTS_${program} ${ARGN})
endfunction()

# zanth_program_environments(TARGET) — writes TARGET's RegisterProgramTestEnvironments from its line
# (none without one) and adds it to the target's sources, as the first, so that a unity batch reads
# its headers before any test file's Xlib; the calls of APART environments go in a second unit,
# outside the batches.
function(zanth_program_environments target)
  get_property(names GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENTS_${target})
  set(folder ${PROJECT_BINARY_DIR}/TestEnvironments)
  set(includes "")
  set(apart_includes "")
  set(apart_functions "")
  set(declarations "")
  set(calls "")
  foreach(name IN LISTS names)
    get_property(header GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_HEADER_${name})
    get_property(call GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_CALL_${name})
    get_property(apart GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_APART_${name})
    if(apart)
      string(APPEND apart_includes "#include \"${header}\"\n")
      string(APPEND apart_functions "\nvoid RegisterTestEnvironment${name}()\n{\n    ${call}();\n}\n")
      string(APPEND declarations "void RegisterTestEnvironment${name}();\n")
      string(APPEND calls "    RegisterTestEnvironment${name}();\n")
    else()
      string(APPEND includes "#include \"${header}\"\n")
      string(APPEND calls "    ${call}();\n")
    endif()
  endforeach()
  set(written "// Written by the build from this program's line in Tools/Testing/TestEnvironments.cmake.\n")
  file(CONFIGURE OUTPUT ${folder}/${target}.cpp @ONLY CONTENT
    "${written}#include \"Tools/Testing/TestEnvironments.h\"\n${includes}\n${declarations}\nvoid RegisterProgramTestEnvironments()\n{\n${calls}}\n")
  set(sources ${folder}/${target}.cpp)
  if(apart_functions)
    file(CONFIGURE OUTPUT ${folder}/${target}Apart.cpp @ONLY CONTENT
      "${written}#include \"Tools/Testing/TestEnvironments.h\"\n${apart_includes}${apart_functions}")
    set_source_files_properties(${folder}/${target}Apart.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    list(APPEND sources ${folder}/${target}Apart.cpp)
  endif()
  get_target_property(existing ${target} SOURCES)
  set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${existing})
  set_property(GLOBAL APPEND PROPERTY ZANTH_TEST_ENVIRONMENT_WRITTEN ${target})
endfunction()

# The headers nearly every test file reads (the test framework and the standard library around it)
# are parsed once per tree into a precompiled header that every test program loads before its
# units: most programs are a single unit, so one shared set pays where a set per program would cost
# a compile of its own for each. Only headers from outside the tree go in: the set is the same for
# every program whatever lies below it. The target OWNER compiles the set with the programs'
# options (OPTIONS), and LINKS brings the framework's include folders. The benchmark programs,
# optimised, spend their time in code generation and gain little from one; and g++ reports
# warnings of the standard headers' inlined code through a precompiled header that it keeps quiet
# without one.
function(zanth_program_headers owner)
  cmake_parse_arguments(ARG "" "" "OPTIONS;LINKS;HEADERS" ${ARGN})
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${owner}.cpp CONTENT "")
  add_library(${owner} OBJECT ${PROJECT_BINARY_DIR}/${owner}.cpp)
  target_compile_options(${owner} PRIVATE ${ARG_OPTIONS})
  target_link_libraries(${owner} PRIVATE ${ARG_LINKS})
  target_precompile_headers(${owner} PRIVATE ${ARG_HEADERS})
endfunction()

# A program that includes every test support header (those of the Testing folders and of
# Tools/Testing) and asks for nothing: its test main refuses to start when one of them registers an
# environment or a listener, or adds to one of the test support's lists, by being included
# (TestEnvironmentsTests runs it, and once more with a header of the probe's that adds when told
# to). The headers of one folder are read in one unit, as their library's tests read them; each
# folder in a unit of its own, since headers that no test file reads together need not agree
# (Xlib's macros, two libraries' names for the same thing). It is compiled with every test
# program's definitions and links every library with what its tests and benchmarks link.
function(zanth_test_support_headers_probe)
  get_property(libraries GLOBAL PROPERTY ZANTH_LIBRARIES)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/Runtime/*.h ${PROJECT_SOURCE_DIR}/Platform/*.h)
  list(FILTER headers INCLUDE REGEX "/Testing/[^/]+\\.h$")
  file(GLOB tools_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Tools/Testing/*.h)
  set(folder ${PROJECT_BINARY_DIR}/TestSupportHeaders)
  set(sources)
  foreach(header IN LISTS headers tools_headers ITEMS Tools/Testing/TestEnvironmentsProbe/AddsWhenIncluded.h)
    # A tree without benchmarks has no benchmark library for the benchmarks' support to start.
    if(NOT TARGET benchmark::benchmark)
      file(STRINGS ${PROJECT_SOURCE_DIR}/${header} benchmark_include REGEX "^#include <benchmark/benchmark.h>")
      if(benchmark_include)
        continue()
      endif()
    endif()
    get_filename_component(group ${header} DIRECTORY)
    string(MAKE_C_IDENTIFIER ${group} group)
    string(MAKE_C_IDENTIFIER ${header} unit)
    file(CONFIGURE OUTPUT ${folder}/${unit}.cpp @ONLY CONTENT "#include <gtest/gtest.h>\n\n#include \"${header}\"\n")
    set_source_files_properties(${folder}/${unit}.cpp PROPERTIES UNITY_GROUP ${group})
    list(APPEND sources ${folder}/${unit}.cpp)
  endforeach()
  add_executable(TestSupportHeadersProbe ${sources})
  zanth_program_environments(TestSupportHeadersProbe)
  set_target_properties(TestSupportHeadersProbe PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_compile_options(TestSupportHeadersProbe PRIVATE -O0)
  target_precompile_headers(TestSupportHeadersProbe REUSE_FROM ZanthTestHeaders)
  set(program_deps)
  foreach(name IN LISTS libraries)
    if(TARGET ${name}Tests)
      target_compile_definitions(TestSupportHeadersProbe PRIVATE $<TARGET_PROPERTY:${name}Tests,COMPILE_DEFINITIONS>)
    endif()
    get_property(test_deps GLOBAL PROPERTY ZANTH_TEST_DEPS_${name})
    get_property(bench_deps GLOBAL PROPERTY ZANTH_BENCH_DEPS_${name})
    # A tree without benchmarks lacks their anchors' packages.
    foreach(dep IN LISTS test_deps bench_deps)
      if(TARGET ${dep})
        list(APPEND program_deps ${dep})
      endif()
    endforeach()
  endforeach()
  if(TARGET benchmark::benchmark)
    list(APPEND program_deps benchmark::benchmark)
  endif()
  list(REMOVE_DUPLICATES program_deps)
  # OpenMP is the job benchmarks' anchor alone, and its flag would turn the shared headers away.
  list(REMOVE_ITEM program_deps OpenMP::OpenMP_CXX)
  target_link_libraries(TestSupportHeadersProbe PRIVATE ${libraries} ${program_deps} GTest::gtest ZanthTestMainWithLog)
  zanth_executable(TestSupportHeadersProbe)
  if(TARGET TestEnvironmentsTests)
    target_compile_definitions(TestEnvironmentsTests PRIVATE
      ZANTH_TEST_SUPPORT_HEADERS_PROBE="$<TARGET_FILE:TestSupportHeadersProbe>")
    add_dependencies(TestEnvironmentsTests TestSupportHeadersProbe)
  endif()
endfunction()

# The test and benchmark programs of every library, each linking its library, what its tests name
# and the mains; and the layer check over every folder.
function(zanth_add_programs)
  get_property(libraries GLOBAL PROPERTY ZANTH_LIBRARIES)
  # The benchmark programs build apart from the tests (target ZanthBenchmarks): nothing in the
  # test run runs them, so the test command builds them beside the last tests.
  if(ZANTH_BENCHMARKS)
    add_custom_target(ZanthBenchmarks)
  endif()
  zanth_program_headers(ZanthTestHeaders OPTIONS -O0 LINKS GTest::gtest HEADERS
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <limits> <map> <memory> <random> <set> <string> <thread> <utility> <vector>)
  set(manifest "")
  foreach(name IN LISTS libraries)
    get_property(dir GLOBAL PROPERTY ZANTH_DIR_${name})
    get_property(deps GLOBAL PROPERTY ZANTH_DEPS_${name})
    get_property(test_deps GLOBAL PROPERTY ZANTH_TEST_DEPS_${name})
    get_property(bench_deps GLOBAL PROPERTY ZANTH_BENCH_DEPS_${name})
    get_property(is_tool GLOBAL PROPERTY ZANTH_TOOL_${name})
    get_property(subdirs GLOBAL PROPERTY ZANTH_SUBDIRS_${name})
    file(RELATIVE_PATH relative_dir ${PROJECT_SOURCE_DIR} ${dir})
    string(REPLACE ";" "," deps_text "${deps}")
    string(REPLACE ";" "," test_deps_text "${test_deps};${bench_deps}")
    string(REPLACE ";" "," subdirs_text "${subdirs}")
    string(APPEND manifest "${name}|${relative_dir}|${deps_text}|${test_deps_text}|${is_tool}|${subdirs_text}\n")
    if(is_tool)
      continue()
    endif()

    set(program_dirs ${dir})
    foreach(subdir IN LISTS subdirs)
      list(APPEND program_dirs ${dir}/${subdir})
    endforeach()
    list(TRANSFORM program_dirs APPEND /*Tests.cpp OUTPUT_VARIABLE test_patterns)
    list(TRANSFORM program_dirs APPEND /*Benchmarks.cpp OUTPUT_VARIABLE bench_patterns)
    file(GLOB tests CONFIGURE_DEPENDS ${test_patterns})
    if(tests)
      add_executable(${name}Tests ${tests})
      zanth_program_environments(${name}Tests)
      # Test code is not optimised in either flavour: its speed is not what the tests hold, and a
      # batch of test files compiles at -O0 in about half the time -O1 takes, and in a quarter of it
      # under the sanitizers (the libraries it tests keep their flags, and the benchmarks theirs).
      target_compile_options(${name}Tests PRIVATE -O0)
      target_precompile_headers(${name}Tests REUSE_FROM ZanthTestHeaders)
      target_link_libraries(${name}Tests PRIVATE ${name} ${test_deps} GTest::gtest)
      get_property(test_definitions GLOBAL PROPERTY ZANTH_TEST_DEFINITIONS_${name})
      if(test_definitions)
        target_compile_definitions(${name}Tests PRIVATE ${test_definitions})
      endif()
      zanth_program_main(${name}Tests ${name} Test)
      zanth_executable(${name}Tests)
      list(LENGTH tests test_count)
      math(EXPR test_count "${test_count} + 1")
      zanth_balanced_unity(${name}Tests ${test_count})
      get_property(shards GLOBAL PROPERTY ZANTH_TEST_SHARDS_${name})
      if(NOT shards OR shards LESS 2)
        add_test(NAME ${name} COMMAND ${name}Tests ${ZANTH_TEST_ARGUMENTS})
        set(ctests ${name})
      else()
        set(ctests)
        get_property(shard_switches GLOBAL PROPERTY ZANTH_TEST_SHARD_SWITCHES_${name})
        math(EXPR last "${shards} - 1")
        foreach(shard RANGE ${last})
          math(EXPR number "${shard} + 1")
          add_test(NAME ${name}-${number}of${shards} COMMAND ${name}Tests ${ZANTH_TEST_ARGUMENTS} --test-shard=${shard}/${shards} ${shard_switches})
          list(APPEND ctests ${name}-${number}of${shards})
        endforeach()
        # Without timings of an earlier run CTest starts tests in the order they were added; the
        # shards of the longest programs go first so that no shard starts last.
        set_tests_properties(${ctests} PROPERTIES COST 1000)
      endif()
      set_property(GLOBAL PROPERTY ZANTH_CTESTS_${name} ${ctests})
      set_tests_properties(${ctests} PROPERTIES TIMEOUT ${ZANTH_TEST_TIMEOUT})
    endif()

    file(GLOB benches CONFIGURE_DEPENDS ${bench_patterns})
    if(benches AND ZANTH_BENCHMARKS)
      add_executable(${name}Benchmarks EXCLUDE_FROM_ALL ${benches})
      add_dependencies(ZanthBenchmarks ${name}Benchmarks)
      target_link_libraries(${name}Benchmarks PRIVATE ${name} ${bench_deps} benchmark::benchmark)
      zanth_program_main(${name}Benchmarks ${name} Benchmark)
      zanth_executable(${name}Benchmarks)
      list(LENGTH benches bench_count)
      zanth_balanced_unity(${name}Benchmarks ${bench_count})
    endif()
  endforeach()

  zanth_test_support_headers_probe()

  # A line of TestEnvironments.cmake for a program that is not made names nothing.
  get_property(asking GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_PROGRAMS)
  get_property(written GLOBAL PROPERTY ZANTH_TEST_ENVIRONMENT_WRITTEN)
  foreach(program IN LISTS asking)
    if(NOT program IN_LIST written)
      message(FATAL_ERROR "Tools/Testing/TestEnvironments.cmake names ${program}, which is not a test program")
    endif()
  endforeach()

  file(WRITE ${PROJECT_BINARY_DIR}/zanth-layers.txt "${manifest}")
  add_test(NAME Layers COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                 -DMANIFEST=${PROJECT_BINARY_DIR}/zanth-layers.txt
                                 -DLIBRARY_TABLE=${PROJECT_SOURCE_DIR}/ARCHITECTURE.md -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(Layers PROPERTIES TIMEOUT ${ZANTH_TEST_TIMEOUT})
  # No test file waits on or reads the wall clock itself but the lines its list accepts with their
  # reasons (Tools/Testing/wall-clock-waits.txt); the entry runs the check's self-test and the check.
  find_program(ZANTH_PYTHON3 python3)
  if(ZANTH_PYTHON3)
    add_test(NAME WallClockWaits COMMAND ${ZANTH_PYTHON3} ${PROJECT_SOURCE_DIR}/Tools/Testing/WallClockWaitsTests.py)
    set_tests_properties(WallClockWaits PROPERTIES TIMEOUT ${ZANTH_TEST_TIMEOUT})
  endif()
  if(ZANTH_COMPILE_ALONE_CHECK AND ZANTH_UNITY_BUILD)
    get_property(alone_list GLOBAL PROPERTY ZANTH_COMPILE_ALONE_LIST)
    file(WRITE ${PROJECT_BINARY_DIR}/zanth-compile-alone.txt "${alone_list}")
    add_test(NAME CompileAloneCoverage COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                                               -DLIST=${PROJECT_BINARY_DIR}/zanth-compile-alone.txt
                                               -P ${PROJECT_SOURCE_DIR}/cmake/CheckCompileAlone.cmake)
    set_tests_properties(CompileAloneCoverage PROPERTIES TIMEOUT ${ZANTH_TEST_TIMEOUT})
  endif()
  add_test(NAME ClassNames COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/CheckClassNames.sh
                                      ${PROJECT_BINARY_DIR}/zanth-layers.txt ${PROJECT_BINARY_DIR})
  set_tests_properties(ClassNames PROPERTIES TIMEOUT ${ZANTH_TEST_TIMEOUT})
endfunction()

# zanth_preload_library(NAME SOURCES file...) — a test tool that a test preloads into a program
# under test (LD_PRELOAD). It carries no sanitizer: the variable is inherited by everything the
# program starts, the sanitizer's own symbolizer and the shell of a script among them, which lack
# the sanitizer's runtime, so an instrumented library would keep them from starting (a report
# without function names, which its suppressions then cannot match).
function(zanth_preload_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" POSITION_INDEPENDENT_CODE ON)
  # The tools' shared support (Tools/Testing), by the tree's paths.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE dl)
  if(ZANTH_SANITIZE OR ZANTH_THREAD_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    target_link_options(${name} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# Every test of a sanitizer tree, and every process it starts (the players, the seeded fuzzers'
# runs), runs under the leak checker's suppressions (Tools/Testing/lsan-suppressions.txt), which
# name only libraries the engine does not own. CTest reads the include of each folder's test file
# before its tests, and the variable it sets is inherited by each test it starts; so a run from any
# folder of the tree gets it. Suppressions the caller gives in LSAN_OPTIONS take the place of the
# file, and any other option there is kept. Beside them:
# - the count of what the file hid is not printed at each exit, since tests read their players'
#   output line by line;
# - __tls_get_addr is not intercepted: this compiler's checker records the dynamic TLS blocks it
#   hands out wrongly under Debian 12's C library, and then scans a range that is no memory (the
#   checker's tracer dies in about one run in four of a program that draws through Mesa). Only the
#   thread-local blocks of loaded libraries go unscanned; the engine's own are static and still are.
function(zanth_leak_suppressions)
  if(NOT ZANTH_SANITIZE)
    return()
  endif()
  set(include ${PROJECT_BINARY_DIR}/ZanthLeakSuppressions.cmake)
  set(file ${PROJECT_SOURCE_DIR}/Tools/Testing/lsan-suppressions.txt)
  file(CONFIGURE OUTPUT ${include} @ONLY CONTENT [=[
# Written by the build (zanth_leak_suppressions in cmake/Zanth.cmake).
if(NOT "$ENV{LSAN_OPTIONS}" MATCHES "(^|:)intercept_tls_get_addr=")
  set(options "print_suppressions=0:intercept_tls_get_addr=0")
  if(NOT "$ENV{LSAN_OPTIONS}" MATCHES "(^|:)suppressions=")
    string(PREPEND options "suppressions=@file@:")
  endif()
  if("$ENV{LSAN_OPTIONS}" STREQUAL "")
    set(ENV{LSAN_OPTIONS} "${options}")
  else()
    set(ENV{LSAN_OPTIONS} "${options}:$ENV{LSAN_OPTIONS}")
  endif()
endif()
]=])
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    set_property(DIRECTORY ${folder} APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
endfunction()
