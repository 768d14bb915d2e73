#pragma once
// CRC-32 of zlib and PNG: reflected polynomial 0xEDB88320, start value 0xFFFFFFFF, final
// complement. Used for integrity checks of bundle data, property and attribute name hashes, and
// endpoint identifiers. Discontiguous pieces are hashed by chaining Crc32Update between one
// Crc32Init and one Crc32Finish. Any thread; nothing here has state of its own.

#include <cstddef>
#include <cstdint>

inline uint32_t Crc32Init()
{
    return 0xFFFFFFFFu;
}

// The running value after the bytes; a null pointer is allowed with length 0.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

inline uint32_t Crc32Finish(uint32_t crc)
{
    return ~crc;
}

// The shared 256-entry byte table that Crc32Update reads. It is constant data, complete before any
// code runs, so the modules that ask for it to be built at start-up find it ready; the call is
// harmless at any time and returns the table.
const uint32_t* BuildCrcTable();
