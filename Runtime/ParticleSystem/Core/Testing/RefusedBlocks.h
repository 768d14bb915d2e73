#pragma once
// Test support: a run of the test program in which large blocks cannot be had, so that a test
// watches a particle storage that cannot grow. Under either sanitizer, whose shadow memory no cap
// on the address space leaves room for, the run is told the largest block it may hand out
// (RefusedBlockEnvironment, for RunChecksInFreshProcess); elsewhere the run caps its own address
// space at what it maps now plus kRefusedBlockMargin. Either way a
// block of kRefusedBlockMargin or more is refused, and blocks of at most kGrantedBlockBytes are
// granted while they add up to less than kRefusedBlockMargin.

#include "Runtime/Threads/Primitives/ThreadSanitizer.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kRefusedBlockMargin = size_t(256) << 20;
constexpr size_t kGrantedBlockBytes = size_t(64) << 20;

#if defined(__SANITIZE_ADDRESS__)
#define ZANTH_REFUSED_BLOCK_OPTIONS "ASAN_OPTIONS"
#elif ZANTH_THREAD_SANITIZER
#define ZANTH_REFUSED_BLOCK_OPTIONS "TSAN_OPTIONS"
#endif

// The fresh run's environment: the sanitizer's own options with its largest block set.
inline std::vector<std::pair<std::string, std::string>> RefusedBlockEnvironment()
{
#if defined(ZANTH_REFUSED_BLOCK_OPTIONS)
    const char* options = getenv(ZANTH_REFUSED_BLOCK_OPTIONS);
    std::string value = options != nullptr && options[0] != '\0' ? std::string(options) + ":" : std::string();
    value += "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(kGrantedBlockBytes >> 20);
    return {{ZANTH_REFUSED_BLOCK_OPTIONS, value}};
#else
    return {};
#endif
}

// Run first in the fresh run; false when the cap could not be set.
inline bool RefuseLargeBlocks()
{
#if defined(ZANTH_REFUSED_BLOCK_OPTIONS)
    return true;
#else
    return LimitAddressSpaceToMappedPlus(kRefusedBlockMargin);
#endif
}
