#pragma once
// The MurmurHash family: hash-table keys and state hashes. Each function gives the published
// algorithm's result for the same bytes, length and seed, reading the input as little-endian words;
// MurmurHash64A and MurmurHash3_x64_128 give the same results on every word size. Nothing allocates.
// Any thread.
//
// A negative length hashes like an empty input: the published forms would read before the data or
// run past it.

#include <cstdint>

uint32_t MurmurHash1(const void* data, int length, uint32_t seed);
// MurmurHash1's result while loading only 4-byte aligned words.
uint32_t MurmurHash1Aligned(const void* data, int length, uint32_t seed);

uint32_t MurmurHash2(const void* data, int length, uint32_t seed);
// MurmurHash2's result with each word assembled byte by byte.
uint32_t MurmurHashNeutral2(const void* data, int length, uint32_t seed);
// MurmurHash2's result while loading only 4-byte aligned words.
uint32_t MurmurHashAligned2(const void* data, int length, uint32_t seed);
// The variant that mixes the tail word and then the length with the per-word step.
uint32_t MurmurHash2A(const void* data, int length, uint32_t seed);

// The 64-bit-platform variant (64-bit multiplier, shift 47).
uint64_t MurmurHash64A(const void* data, int length, uint64_t seed);
// Two interleaved 32-bit lanes; the result's high word is lane 1.
uint64_t MurmurHash64B(const void* data, int length, uint64_t seed);

// Stores the hash to out and returns it.
uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed, void* out);
// Four 32-bit words to out.
void MurmurHash3_x86_128(const void* data, int length, uint32_t seed, void* out);
// Two 64-bit words to out.
void MurmurHash3_x64_128(const void* data, int length, uint32_t seed, void* out);
