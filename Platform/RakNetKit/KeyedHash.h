#pragma once
// SipHash-2-4 of whole 64-bit words, kit-internal: a keyed hash whose value nobody without the key
// can predict, cheap enough to compute for every datagram of a flood.

#include <cstdint>

namespace RakNetKit
{
uint64_t KeyedHash(const uint64_t key[2], const uint64_t* words, uint32_t count);
} // namespace RakNetKit
