#include "Runtime/Mesh/Asset/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Bits [bitPos, bitPos + 57) of the stream, least significant first; bytes past the end read as 0.
inline uint64_t LoadBits(const uint8_t* data, size_t size, uint64_t bitPos)
{
    const uint64_t byte = bitPos >> 3;
    uint64_t word = 0;
    if (byte + 8 <= size)
        memcpy(&word, data + byte, sizeof(word));
    else
    {
        for (uint64_t i = 0; byte + i < size; ++i)
            word |= uint64_t(data[byte + i]) << (8 * i);
    }
    return word >> (bitPos & 7);
}

// The first bit position whose 8-byte load would pass the end: below it LoadBitsInside may be used.
inline uint64_t InsideLimit(size_t size)
{
    return size >= 8 ? (uint64_t(size) - 8) * 8 + 1 : 0;
}

inline uint64_t LoadBitsInside(const uint8_t* data, uint64_t bitPos)
{
    uint64_t word;
    memcpy(&word, data + (bitPos >> 3), sizeof(word));
    return word >> (bitPos & 7);
}

// ORs the (already masked) value in at bitPos; bits past the end are dropped.
inline void StoreBits(uint8_t* data, size_t size, uint64_t bitPos, uint64_t value)
{
    uint64_t byte = bitPos >> 3;
    for (uint64_t bits = value << (bitPos & 7); bits != 0 && byte < size; ++byte, bits >>= 8)
        data[byte] |= static_cast<uint8_t>(bits);
}

inline uint64_t LowMask(uint32_t bitSize)
{
    return bitSize >= 64 ? ~uint64_t(0) : (uint64_t(1) << bitSize) - 1;
}

inline uint64_t PackedByteCount(uint32_t items, uint32_t bitSize)
{
    return (uint64_t(items) * bitSize + 7) / 8;
}

// Sized in 64 bits; false (and empty) when the bytes cannot be had.
bool SizePackedBytes(dynamic_array<uint8_t>& data, uint64_t byteCount)
{
    data.clear();
    if (byteCount > std::numeric_limits<size_t>::max() / 2)
        return false;
    data.resize(static_cast<size_t>(byteCount));
    return data.size() == byteCount;
}

uint32_t BitLength(uint32_t value)
{
    return value == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(value));
}

template<class T>
void EncodeInts(PackedBitVectorInt& vector, const T* values, uint32_t count)
{
    vector.m_NumItems = count;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    vector.m_BitSize = static_cast<uint8_t>(BitLength(largest));
    if (!SizePackedBytes(vector.m_Data, PackedByteCount(count, vector.m_BitSize)) || vector.m_BitSize == 0)
        return;
    const uint32_t bitSize = vector.m_BitSize;
    uint8_t* data = vector.m_Data.data();
    const size_t size = vector.m_Data.size();
    for (uint32_t i = 0; i < count; ++i)
        StoreBits(data, size, uint64_t(i) * bitSize, values[i]);
}

template<class T>
void DecodeInts(const PackedBitVectorInt& vector, T* out)
{
    const uint32_t bitSize = vector.m_BitSize;
    if (bitSize == 0)
    {
        std::fill(out, out + vector.m_NumItems, T(0));
        return;
    }
    const uint64_t mask = LowMask(std::min<uint32_t>(bitSize, 32));
    const uint8_t* data = vector.m_Data.data();
    const size_t size = vector.m_Data.size();
    const uint64_t inside = InsideLimit(size);
    uint32_t i = 0;
    for (uint64_t bitPos = 0; i < vector.m_NumItems && bitPos < inside; ++i, bitPos += bitSize)
        out[i] = static_cast<T>(LoadBitsInside(data, bitPos) & mask);
    for (; i < vector.m_NumItems; ++i)
        out[i] = static_cast<T>(LoadBits(data, size, uint64_t(i) * bitSize) & mask);
}
} // namespace

void PackedBitVectorFloat::Encode(const float* values, uint32_t itemsPerChunk, uint32_t chunkStride,
                                  uint32_t chunkCount, int bitSize, bool adjustBitSizeToRange)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    const uint8_t* first = reinterpret_cast<const uint8_t*>(values);
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(first + size_t(chunkStride) * c);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            // Comparisons with a NaN are false, so one never becomes either end.
            if (chunk[i] < smallest)
                smallest = chunk[i];
            if (chunk[i] > largest)
                largest = chunk[i];
        }
    }
    m_Range = largest - smallest;
    if (adjustBitSizeToRange && m_Range > 0.0f)
    {
        bitSize += static_cast<int>(std::ceil(std::log2(m_Range)));
        // A range below 2^-bits would leave no bits at all; one bit still tells its two ends apart.
        bitSize = std::max(bitSize, 1);
    }
    bitSize = std::clamp(bitSize, 0, 32);
    m_BitSize = smallest == largest ? 0 : static_cast<uint8_t>(bitSize);
    m_Start = smallest;
    m_NumItems = itemsPerChunk * chunkCount;
    if (!SizePackedBytes(m_Data, PackedByteCount(m_NumItems, m_BitSize)) || m_BitSize == 0)
        return;

    const uint32_t bits = m_BitSize;
    const uint64_t maxCode = LowMask(bits);
    const float codeScale = static_cast<float>(maxCode);
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    uint8_t* data = m_Data.data();
    const size_t size = m_Data.size();
    uint64_t bitPos = 0;
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(first + size_t(chunkStride) * c);
        for (uint32_t i = 0; i < itemsPerChunk; ++i, bitPos += bits)
        {
            float x = (chunk[i] - m_Start) * scale;
            if (!(x >= 0.0f)) // below 0 or NaN
                x = 0.0f;
            if (x > 1.0f)
                x = 1.0f;
            // Past 24 bits the float code of the top value rounds up past the largest code.
            const uint64_t code = std::min<uint64_t>(static_cast<uint64_t>(x * codeScale + 0.5f), maxCode);
            StoreBits(data, size, bitPos, code);
        }
    }
}

void PackedBitVectorFloat::Decode(float* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t startItem,
                                  int64_t chunkCount) const
{
    if (itemsPerChunk == 0)
        return;
    const uint64_t chunks = chunkCount < 0 ? m_NumItems / itemsPerChunk : uint64_t(chunkCount);
    const uint32_t bits = m_BitSize;
    uint8_t* first = reinterpret_cast<uint8_t*>(out);
    if (bits == 0)
    {
        for (uint64_t c = 0; c < chunks; ++c)
        {
            float* chunk = reinterpret_cast<float*>(first + chunkStride * c);
            std::fill(chunk, chunk + itemsPerChunk, m_Start);
        }
        return;
    }
    const uint64_t mask = LowMask(std::min<uint32_t>(bits, 32));
    const double step = double(m_Range) / double(mask);
    const double start = m_Start;
    const uint8_t* data = m_Data.data();
    const size_t size = m_Data.size();
    const uint64_t inside = InsideLimit(size);
    uint64_t bitPos = uint64_t(startItem) * bits;
    for (uint64_t c = 0; c < chunks; ++c)
    {
        float* chunk = reinterpret_cast<float*>(first + chunkStride * c);
        // Every item of the chunk starts below the limit: no bounds test per item.
        if (bitPos + uint64_t(itemsPerChunk) * bits < inside)
        {
            for (uint32_t i = 0; i < itemsPerChunk; ++i, bitPos += bits)
                chunk[i] = static_cast<float>(start + double(LoadBitsInside(data, bitPos) & mask) * step);
            continue;
        }
        for (uint32_t i = 0; i < itemsPerChunk; ++i, bitPos += bits)
            chunk[i] = static_cast<float>(start + double(LoadBits(data, size, bitPos) & mask) * step);
    }
}

bool PackedBitVectorFloat::HoldsItems() const
{
    return m_BitSize <= 32 && PackedByteCount(m_NumItems, m_BitSize) <= m_Data.size();
}

void PackedBitVectorFloat::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_BitSize = 0;
    m_Data.free_memory();
}

void PackedBitVectorInt::Encode(const uint32_t* values, uint32_t count)
{
    EncodeInts(*this, values, count);
}

void PackedBitVectorInt::Encode(const uint16_t* values, uint32_t count)
{
    EncodeInts(*this, values, count);
}

void PackedBitVectorInt::Decode(uint32_t* out) const
{
    DecodeInts(*this, out);
}

void PackedBitVectorInt::Decode(uint16_t* out) const
{
    DecodeInts(*this, out);
}

bool PackedBitVectorInt::HoldsItems() const
{
    return m_BitSize <= 32 && PackedByteCount(m_NumItems, m_BitSize) <= m_Data.size();
}

void PackedBitVectorInt::Clear()
{
    m_NumItems = 0;
    m_BitSize = 0;
    m_Data.free_memory();
}

void PackedBitVectorQuat::Encode(const float* quaternions, uint32_t count)
{
    m_NumItems = count;
    if (!SizePackedBytes(m_Data, uint64_t(count) * 4))
        return;
    uint8_t* data = m_Data.data();
    const size_t size = m_Data.size();
    uint64_t bitPos = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const float* c = quaternions + size_t(4) * q;
        int largest = 0;
        for (int i = 1; i < 4; ++i)
        {
            if (std::fabs(c[i]) > std::fabs(c[largest]))
                largest = i;
        }
        StoreBits(data, size, bitPos, uint64_t(largest) | (c[largest] < 0.0f ? 4u : 0u));
        bitPos += 3;
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const uint32_t bits = i == (largest + 1) % 4 ? 9 : 10;
            const float x = std::clamp((c[i] + 1.0f) * 0.5f, 0.0f, 1.0f);
            StoreBits(data, size, bitPos, static_cast<uint64_t>(x * static_cast<float>(LowMask(bits))));
            bitPos += bits;
        }
    }
}

void PackedBitVectorQuat::Decode(float* out) const
{
    const uint8_t* data = m_Data.data();
    const size_t size = m_Data.size();
    uint64_t bitPos = 0;
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        float* c = out + size_t(4) * q;
        const uint32_t header = static_cast<uint32_t>(LoadBits(data, size, bitPos) & 7);
        bitPos += 3;
        const int largest = static_cast<int>(header & 3);
        float squares = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const uint32_t bits = i == (largest + 1) % 4 ? 9 : 10;
            const uint64_t mask = LowMask(bits);
            const double code = double(LoadBits(data, size, bitPos) & mask);
            c[i] = static_cast<float>(code / (double(mask) * 0.5) - 1.0);
            squares += c[i] * c[i];
            bitPos += bits;
        }
        c[largest] = std::sqrt(1.0f - squares);
        if ((header & 4) != 0)
            c[largest] = -c[largest];
    }
}

bool PackedBitVectorQuat::HoldsItems() const
{
    return uint64_t(m_NumItems) * 4 <= m_Data.size();
}

void PackedBitVectorQuat::Clear()
{
    m_NumItems = 0;
    m_Data.free_memory();
}
