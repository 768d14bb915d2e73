#pragma once
// Small memory fills.

#include <cstdint>

// Writes the 32-bit pattern at every 4-byte step while 4 bytes remain; the last 1 to 3 bytes take
// the pattern's bytes in memory order, starting with its first.
void FillPattern32(void* destination, uint32_t pattern, uint64_t byteCount);
