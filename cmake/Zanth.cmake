# Build rules shared by every folder of the engine.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(ZANTH_CCACHE ccache)
if(ZANTH_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZANTH_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZANTH_CCACHE})
endif()

# Exact single-precision results depend on the compiler neither fusing nor reordering arithmetic.
add_compile_options(-ffp-contract=off -fno-fast-math -mcx16 -Wall -Wextra -Wformat-security)
if(ZANTH_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
if(ZANTH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZANTH_SYSTEM_ALLOCATOR)
  add_compile_definitions(ZANTH_SYSTEM_ALLOCATOR=1)
endif()

# Sources of a folder: every .cpp except tests, benchmarks and program entry points.
function(zanth_folder_sources out_var)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  set(lib_sources)
  foreach(f IN LISTS all)
    if(NOT f MATCHES "(Tests|Benchmarks|Main)\\.cpp$")
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  set(${out_var} ${lib_sources} PARENT_SCOPE)
endfunction()

function(zanth_unity target)
  if(ZANTH_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# zanth_library(NAME DEPS dep...) — one library per Runtime folder, named after the folder.
# Its tests (*Tests.cpp) become NAMETests, registered with CTest; its benchmarks (*Benchmarks.cpp)
# become NAMEBenchmarks.
function(zanth_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE" ${ARGN})
  zanth_folder_sources(sources)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A folder whose first sources have not landed yet still links as a dependency.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # The foundation's libraries call each other both ways (the allocators log, the log allocates).
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS} Threads::Threads)
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
  zanth_unity(${name})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*Tests.cpp)
  if(tests)
    add_executable(${name}Tests ${tests})
    target_link_libraries(${name}Tests PRIVATE ${name} ${ARG_TEST_DEPS} ZanthTestMain GTest::gtest)
    zanth_executable(${name}Tests)
    zanth_unity(${name}Tests)
    add_test(NAME ${name} COMMAND ${name}Tests --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Benchmarks.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*Benchmarks.cpp)
  if(benches AND ZANTH_BENCHMARKS)
    add_executable(${name}Benchmarks ${benches})
    target_link_libraries(${name}Benchmarks PRIVATE ${name} ${ARG_BENCH_DEPS} ZanthBenchmarkMain benchmark::benchmark)
    zanth_executable(${name}Benchmarks)
  endif()
endfunction()

# Every program of the engine routes the global new and delete through the memory manager; the
# operators are an object library so that the linker can never skip them.
function(zanth_executable target)
  target_link_libraries(${target} PRIVATE ZanthNewDelete)
endfunction()
