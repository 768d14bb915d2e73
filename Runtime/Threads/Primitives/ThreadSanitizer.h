#pragma once
// Whether the thread sanitizer instruments this build, and, when it does, its interface for the
// engine's own synchronisation (which it cannot see through the atomics alone: its lock-order
// detector and the held-lock lines of its reports know only the mutexes they are told of).
// g++ defines __SANITIZE_THREAD__, clang answers only through __has_feature.

#if defined(__SANITIZE_THREAD__)
#define ZANTH_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZANTH_THREAD_SANITIZER 1
#endif
#endif
#if !defined(ZANTH_THREAD_SANITIZER)
#define ZANTH_THREAD_SANITIZER 0
#endif

#if ZANTH_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif
