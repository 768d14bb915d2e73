#pragma once
// Asking for cache lines before writing them.

#include <cstddef>

// Asks for the line holding `address` in a state that may be written, without waiting for it:
// a line another processor read last needs its copies invalidated before a store can land, and
// asked for early, many such requests overlap instead of each store waiting for its own. Every
// x86-64 processor takes the instruction; those that lack it treat it as doing nothing.
inline void PrefetchForWriting(const void* address)
{
    __asm__ volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
}

// The same for every line of [address, address + bytes).
inline void PrefetchRangeForWriting(const void* address, size_t bytes)
{
    constexpr size_t kCacheLineBytes = 64;
    const char* const start = static_cast<const char*>(address);
    for (size_t offset = 0; offset < bytes; offset += kCacheLineBytes)
        PrefetchForWriting(start + offset);
}
