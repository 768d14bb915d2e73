# The single-file check's coverage, run as a test: every product file that a library's unity batch
# takes is either the batch's first file, compiled with nothing before it, or parsed alone by
# ZanthCompileAlone. The list (written at configure time) names each batched file once:
#   first|<file>   taken as the first file of its batch, so left out of the check
#   alone|<file>   parsed alone by the check
# The batches are read from the unity files CMake generated for the libraries (test, benchmark and
# probe programs are held to nothing here).
#   cmake -DBUILD_DIR=<build> -DLIST=<build>/zanth-compile-alone.txt -P CheckCompileAlone.cmake

cmake_minimum_required(VERSION 3.25)

file(STRINGS ${LIST} lines)
set(firsts "")
set(checked "")
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 kind)
  list(GET fields 1 file)
  if(kind STREQUAL "first")
    list(APPEND firsts "${file}")
  else()
    list(APPEND checked "${file}")
  endif()
endforeach()

file(GLOB_RECURSE units ${BUILD_DIR}/*/unity_*_cxx.cxx)
set(faults "")
set(batches 0)
foreach(unit IN LISTS units)
  if(unit MATCHES "/CMakeFiles/[A-Za-z0-9_]*(Tests|Benchmarks|Probe)\\.dir/")
    continue()
  endif()
  file(STRINGS ${unit} includes REGEX "^#include \"")
  # A unit that names a file no longer there was written for an earlier set of sources (a file
  # moved to another library since): CMake writes no such unit now, and the tree builds without it.
  set(stale FALSE)
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" file "${include}")
    if(NOT EXISTS "${file}")
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    continue()
  endif()
  math(EXPR batches "${batches} + 1")
  set(place 0)
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" file "${include}")
    if(place EQUAL 0)
      if(NOT file IN_LIST firsts)
        string(APPEND faults "  ${file} opens ${unit} but is not listed as a first file\n")
      endif()
    elseif(NOT file IN_LIST checked)
      string(APPEND faults "  ${file} follows another file in ${unit} but is not parsed alone\n")
    endif()
    math(EXPR place "${place} + 1")
  endforeach()
endforeach()

if(batches EQUAL 0)
  message(FATAL_ERROR "no library unity batch under ${BUILD_DIR}: nothing to check")
endif()
if(faults)
  message(FATAL_ERROR "The single-file check misses batched files:\n${faults}")
endif()
message(STATUS "${batches} library batches: every file after a batch's first is parsed alone")
