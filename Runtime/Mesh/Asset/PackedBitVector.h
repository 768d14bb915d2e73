#pragma once
// Numbers packed back to back at a fixed bit width into a byte array, least significant bit first:
// floats quantised into their range, unsigned integers at the bit length of the largest, and unit
// quaternions in 32 bits. The three forms share the stored type name "PackedBitVector".
//
// Stored vectors are never trusted: HoldsItems tells whether the bytes hold every item at a width
// of at most 32 bits, and the decoders read nothing past the bytes whatever the counts say.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A byte vector followed by alignment to 4, the alignment recorded on its "Array" as on every
// aligned byte vector (the packed vectors' data, the mesh's byte arrays), so that trees of writers
// that follow that rule compare equal to the engine's own.
struct StoredByteArray
{
    dynamic_array<uint8_t>& bytes;

    static const char* GetTypeName() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(bytes);
        transfer.Align();
    }
};

struct PackedBitVectorFloat
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    // chunkCount chunks of itemsPerChunk floats, chunk c at chunkStride * c bytes after the first
    // value, quantised into bitSize bits; with adjustBitSizeToRange the size grows by the range's
    // binary magnitude (and shrinks for ranges below 1, never below 1 bit).
    void Encode(const float* values, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount, int bitSize,
                bool adjustBitSizeToRange);
    // chunkCount chunks of itemsPerChunk floats out at the same stride, from item startItem on;
    // -1 chunks means every whole chunk of the vector.
    void Decode(float* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t startItem,
                int64_t chunkCount = -1) const;
    bool HoldsItems() const;
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        StoredByteArray data{m_Data};
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedBitVectorInt
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    void Encode(const uint32_t* values, uint32_t count);
    void Encode(const uint16_t* values, uint32_t count);
    // m_NumItems values; the 16-bit form keeps the low 16 bits.
    void Decode(uint32_t* out) const;
    void Decode(uint16_t* out) const;
    bool HoldsItems() const;
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        StoredByteArray data{m_Data};
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedBitVectorQuat
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    // Quaternions as four floats x, y, z, w: a 3-bit header naming the largest component and its
    // sign, then the other three in 9, 10 and 10 bits.
    void Encode(const float* quaternions, uint32_t count);
    void Decode(float* out) const;
    bool HoldsItems() const;
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        // The only packed vector whose data node itself is aligned too.
        StoredByteArray data{m_Data};
        transfer.Transfer(data, "m_Data");
        transfer.Align();
    }
};
