#pragma once
// The kit's bit stream: what every message of the kit and of the engine is written into and read
// from. Bits follow one another most significant first within each byte, with no alignment between
// fields; 16-, 32- and 64-bit integers go big-endian; a system address goes as the complement of
// its four IPv4 bytes followed by the big-endian port.
//
// Every read checks the bits that remain: too few, and it answers false without moving.
//
// A stream either owns its bytes (it grows as it is written, label "Network") or reads the bytes
// of someone else without copying them; writing into such a view copies the bytes first.
//
// Threads: one user at a time.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream
{
public:
    BitStream();
    // Reads the bytes in place (`copyData` false; they must outlive the stream) or a copy of them.
    BitStream(const uint8_t* data, uint32_t lengthInBytes, bool copyData);
    ~BitStream();
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // Empties the stream (read and write positions 0); the storage stays.
    void Reset();
    // Replaces the contents with a copy of the bytes, read position 0.
    void SetData(const uint8_t* data, uint32_t lengthInBytes);

    // Writing at the write position.
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    // Inline while the storage has room: delta-compressed state writes a bit per value.
    void WriteBit(bool bit)
    {
        if (!m_OwnsData || m_WriteOffset >= m_CapacityBytes * 8u)
        {
            WriteBitGrowing(bit);
            return;
        }
        uint8_t& byte = m_Data[m_WriteOffset >> 3];
        const uint32_t shift = 7u - (m_WriteOffset & 7u);
        byte = static_cast<uint8_t>((byte & (0xFF00u >> (7u - shift))) | (bit ? 1u << shift : 0u));
        ++m_WriteOffset;
    }
    // The first numberOfBits of the input: whole bytes as 8 bits each, and of a last partial byte
    // its low bits (rightAlignedBits) or its high bits.
    void WriteBits(const uint8_t* input, uint32_t numberOfBits, bool rightAlignedBits = true);
    void Write(uint8_t value);
    void Write(uint16_t value);
    void Write(uint32_t value);
    void Write(uint64_t value);
    void Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
    void Write(int16_t value) { Write(static_cast<uint16_t>(value)); }
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    void Write(const SystemAddress& address);
    // The bytes as they lie in memory, at the current bit position, without a count.
    void WriteBytes(const void* bytes, uint32_t count);

    // Reading at the read position; false, without moving, when too few bits remain.
    bool ReadBit(bool& bit);
    // Inverse of WriteBits: a last partial byte's bits land in the low bits (alignBitsToRight) or
    // the high bits of its output byte.
    bool ReadBits(uint8_t* output, uint32_t numberOfBits, bool alignBitsToRight = true);
    bool Read(uint8_t& value);
    bool Read(uint16_t& value);
    bool Read(uint32_t& value);
    bool Read(uint64_t& value);
    bool Read(int16_t& value);
    bool Read(int32_t& value);
    bool Read(SystemAddress& address);
    bool ReadBytes(void* bytes, uint32_t count);
    bool IgnoreBits(uint32_t numberOfBits);
    bool IgnoreBytes(uint32_t count) { return IgnoreBits(count * 8u); }

    void ResetReadPointer() { m_ReadOffset = 0; }
    // Clamped to the bits written.
    void SetReadOffset(uint32_t bitOffset);
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    void ResetWritePointer() { m_WriteOffset = 0; }

    uint32_t GetNumberOfBitsUsed() const { return m_WriteOffset; }
    uint32_t GetNumberOfBytesUsed() const { return (m_WriteOffset + 7u) / 8u; }
    uint32_t GetNumberOfUnreadBits() const { return m_WriteOffset > m_ReadOffset ? m_WriteOffset - m_ReadOffset : 0; }
    const uint8_t* GetData() const { return m_Data; }

private:
    // Room for `bits` more bits; false when the storage cannot be had (the write is dropped).
    bool Reserve(uint32_t bits);
    void WriteBitGrowing(bool bit);
    // Writes the high `count` (1-8) bits of `value`.
    void WriteHighBits(uint8_t value, uint32_t count);
    // Reads `count` (1-8) bits into the high bits of the result; the caller checked the room.
    uint8_t ReadHighBits(uint32_t count);

    uint8_t* m_Data;
    uint32_t m_CapacityBytes;
    uint32_t m_WriteOffset; // bits written
    uint32_t m_ReadOffset;  // bits read
    bool m_OwnsData;
};
} // namespace RakNetKit
