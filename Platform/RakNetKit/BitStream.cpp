#include "Platform/RakNetKit/BitStream.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace RakNetKit
{
namespace
{
constexpr uint32_t kMinimumCapacityBytes = 32;
// Bit offsets are 32-bit: a stream never grows past this many bytes.
constexpr uint32_t kMaximumCapacityBytes = 0x1FFFFFFFu;

void* AllocateStreamBytes(uint32_t count)
{
    return MallocWithLabel(count, 16, kMemNetwork, 0, __FILE__, __LINE__);
}
} // namespace

BitStream::BitStream() : m_Data(nullptr), m_CapacityBytes(0), m_WriteOffset(0), m_ReadOffset(0), m_OwnsData(true) {}

BitStream::BitStream(const uint8_t* data, uint32_t lengthInBytes, bool copyData) : BitStream()
{
    if (lengthInBytes > kMaximumCapacityBytes)
        lengthInBytes = 0;
    if (copyData)
    {
        SetData(data, lengthInBytes);
        return;
    }
    m_Data = const_cast<uint8_t*>(data);
    m_CapacityBytes = lengthInBytes;
    m_WriteOffset = lengthInBytes * 8u;
    m_OwnsData = false;
}

BitStream::~BitStream()
{
    if (m_OwnsData && m_Data != nullptr)
        FreeWithLabel(m_Data, kMemNetwork);
}

void BitStream::Reset()
{
    m_WriteOffset = 0;
    m_ReadOffset = 0;
    if (!m_OwnsData)
    {
        m_Data = nullptr;
        m_CapacityBytes = 0;
        m_OwnsData = true;
    }
}

void BitStream::SetData(const uint8_t* data, uint32_t lengthInBytes)
{
    Reset();
    if (lengthInBytes == 0 || !Reserve(lengthInBytes * 8u))
        return;
    memcpy(m_Data, data, lengthInBytes);
    m_WriteOffset = lengthInBytes * 8u;
}

bool BitStream::Reserve(uint32_t bits)
{
    const uint64_t neededBits = static_cast<uint64_t>(m_WriteOffset) + bits;
    const uint64_t neededBytes = (neededBits + 7u) / 8u;
    if (neededBytes > kMaximumCapacityBytes)
        return false;
    if (m_OwnsData && neededBytes <= m_CapacityBytes)
        return true;

    uint64_t capacity = m_CapacityBytes < kMinimumCapacityBytes ? kMinimumCapacityBytes : m_CapacityBytes;
    while (capacity < neededBytes)
        capacity *= 2;
    if (capacity > kMaximumCapacityBytes)
        capacity = kMaximumCapacityBytes;
    uint8_t* grown = static_cast<uint8_t*>(AllocateStreamBytes(static_cast<uint32_t>(capacity)));
    if (grown == nullptr)
        return false;
    const uint32_t usedBytes = GetNumberOfBytesUsed();
    if (usedBytes > 0)
        memcpy(grown, m_Data, usedBytes);
    if (m_OwnsData && m_Data != nullptr)
        FreeWithLabel(m_Data, kMemNetwork);
    m_Data = grown;
    m_CapacityBytes = static_cast<uint32_t>(capacity);
    m_OwnsData = true;
    return true;
}

void BitStream::WriteHighBits(uint8_t value, uint32_t count)
{
    const uint32_t bitInByte = m_WriteOffset & 7u;
    const uint32_t byteIndex = m_WriteOffset >> 3;
    value = static_cast<uint8_t>(value & (0xFFu << (8 - count)));
    if (bitInByte == 0)
        m_Data[byteIndex] = value;
    else
    {
        // Bits past the write offset may be left from before a reset: they are cleared here.
        m_Data[byteIndex] =
            static_cast<uint8_t>((m_Data[byteIndex] & (0xFFu << (8 - bitInByte))) | (value >> bitInByte));
        if (bitInByte + count > 8)
            m_Data[byteIndex + 1] = static_cast<uint8_t>(value << (8 - bitInByte));
    }
    m_WriteOffset += count;
}

uint8_t BitStream::ReadHighBits(uint32_t count)
{
    const uint32_t bitInByte = m_ReadOffset & 7u;
    const uint32_t byteIndex = m_ReadOffset >> 3;
    uint32_t value = static_cast<uint32_t>(m_Data[byteIndex]) << bitInByte;
    if (bitInByte + count > 8)
        value |= static_cast<uint32_t>(m_Data[byteIndex + 1]) >> (8 - bitInByte);
    m_ReadOffset += count;
    return static_cast<uint8_t>(value & (0xFFu << (8 - count)));
}

void BitStream::WriteBitGrowing(bool bit)
{
    if (!Reserve(1))
        return;
    WriteHighBits(bit ? 0x80u : 0u, 1);
}

void BitStream::WriteBits(const uint8_t* input, uint32_t numberOfBits, bool rightAlignedBits)
{
    if (numberOfBits == 0 || !Reserve(numberOfBits))
        return;
    const uint32_t wholeBytes = numberOfBits / 8u;
    const uint32_t remainder = numberOfBits % 8u;
    if ((m_WriteOffset & 7u) == 0)
    {
        memcpy(m_Data + (m_WriteOffset >> 3), input, wholeBytes);
        m_WriteOffset += wholeBytes * 8u;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            WriteHighBits(input[i], 8);
    }
    if (remainder != 0)
    {
        uint8_t last = input[wholeBytes];
        if (rightAlignedBits)
            last = static_cast<uint8_t>(last << (8 - remainder));
        WriteHighBits(last, remainder);
    }
}

void BitStream::Write(uint8_t value)
{
    WriteBits(&value, 8);
}

void BitStream::Write(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 16);
}

void BitStream::Write(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 32);
}

void BitStream::Write(uint64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    WriteBits(bytes, 64);
}

void BitStream::Write(const SystemAddress& address)
{
    uint8_t bytes[4];
    memcpy(bytes, &address.address, 4);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(~b);
    WriteBits(bytes, 32);
    Write(address.port);
}

void BitStream::WriteBytes(const void* bytes, uint32_t count)
{
    if (count > kMaximumCapacityBytes)
        return;
    WriteBits(static_cast<const uint8_t*>(bytes), count * 8u);
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = ReadHighBits(1) != 0;
    return true;
}

bool BitStream::ReadBits(uint8_t* output, uint32_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits == 0)
        return true;
    if (GetNumberOfUnreadBits() < numberOfBits)
        return false;
    const uint32_t wholeBytes = numberOfBits / 8u;
    const uint32_t remainder = numberOfBits % 8u;
    if ((m_ReadOffset & 7u) == 0)
    {
        memcpy(output, m_Data + (m_ReadOffset >> 3), wholeBytes);
        m_ReadOffset += wholeBytes * 8u;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            output[i] = ReadHighBits(8);
    }
    if (remainder != 0)
    {
        uint8_t last = ReadHighBits(remainder);
        if (alignBitsToRight)
            last = static_cast<uint8_t>(last >> (8 - remainder));
        output[wholeBytes] = last;
    }
    return true;
}

bool BitStream::Read(uint8_t& value)
{
    return ReadBits(&value, 8);
}

bool BitStream::Read(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBits(bytes, 16))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool BitStream::Read(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBits(bytes, 32))
        return false;
    value = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
            (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
}

bool BitStream::Read(uint64_t& value)
{
    uint8_t bytes[8];
    if (!ReadBits(bytes, 64))
        return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return true;
}

bool BitStream::Read(int16_t& value)
{
    uint16_t raw;
    if (!Read(raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool BitStream::Read(int32_t& value)
{
    uint32_t raw;
    if (!Read(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool BitStream::Read(SystemAddress& address)
{
    if (GetNumberOfUnreadBits() < 48)
        return false;
    uint8_t bytes[4];
    ReadBits(bytes, 32);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(~b);
    memcpy(&address.address, bytes, 4);
    Read(address.port);
    return true;
}

bool BitStream::ReadBytes(void* bytes, uint32_t count)
{
    if (count > kMaximumCapacityBytes)
        return false;
    return ReadBits(static_cast<uint8_t*>(bytes), count * 8u);
}

bool BitStream::IgnoreBits(uint32_t numberOfBits)
{
    if (GetNumberOfUnreadBits() < numberOfBits)
        return false;
    m_ReadOffset += numberOfBits;
    return true;
}

void BitStream::SetReadOffset(uint32_t bitOffset)
{
    m_ReadOffset = bitOffset < m_WriteOffset ? bitOffset : m_WriteOffset;
}
} // namespace RakNetKit
