#pragma once
// Places a benchmark's hot loop at one spot in the processor's 64-byte fetch windows, whatever the
// program's layout: the function starts a window and its loops start at a 32-byte boundary. A plain
// loop of a few dozen bytes ran a third faster or slower by where a link put it, so an anchor so
// moved carried its pair's ratio with it from one build to the next. Put it before the function
// that holds the anchor's loop. Only g++ takes a loop alignment of a function's own; clang keeps
// the function's start alone (the project builds its benchmarks with g++).
#if defined(__clang__)
#define ZANTH_BENCHMARK_LOOP_PLACE __attribute__((noinline, aligned(64)))
#else
#define ZANTH_BENCHMARK_LOOP_PLACE __attribute__((noinline, aligned(64), optimize("align-loops=32")))
#endif
