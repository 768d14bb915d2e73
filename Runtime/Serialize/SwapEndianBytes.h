#pragma once
// Byte reversal of stored values whose byte order differs from the host's. Only the swapped
// transfer kinds, the type-tree reader and the blob writer call these; everything else stays in the
// host's order.

#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapEndianBytes(uint16_t value) { return __builtin_bswap16(value); }
inline uint32_t SwapEndianBytes(uint32_t value) { return __builtin_bswap32(value); }
inline uint64_t SwapEndianBytes(uint64_t value) { return __builtin_bswap64(value); }

// Reverses the bytes of any plain value of 1, 2, 4 or 8 bytes in place; single bytes stay as they are.
template<class T>
inline void SwapEndianBytesInPlace(T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "only plain values are byte-swapped");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a value of 1, 2, 4 or 8 bytes");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        memcpy(&bits, &value, 2);
        bits = SwapEndianBytes(bits);
        memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        bits = SwapEndianBytes(bits);
        memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        bits = SwapEndianBytes(bits);
        memcpy(&value, &bits, 8);
    }
}
