#include "Runtime/Networking/NetworkViewID.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/NetworkMessages.h"

#include <cstdio>

namespace
{
constexpr uint32_t kShortSceneIDLimit = 1024;
constexpr uint32_t kShortLevelPrefixLimit = 16;
constexpr uint32_t kShortAllocatedIDLimit = 16384;
constexpr uint32_t kLongSceneIDLimit = 16384;
constexpr uint32_t kLongLevelPrefixLimit = 32768;
constexpr uint32_t kLongAllocatedIDLimit = 1u << 29;
constexpr uint32_t kShortFormBits = 16;
// Bits that must remain after the two bits that choose the 32-bit form.
constexpr uint32_t kLongFormRemainingBits = 30;

// The low `count` bits of the value, low byte first, as the kit writes a little-endian u32.
void WriteLowBits(RakNetKit::BitStream& stream, uint32_t value, uint32_t count)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.WriteBits(bytes, count, true);
}

uint32_t ReadLowBits(RakNetKit::BitStream& stream, uint32_t count)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    stream.ReadBits(bytes, count, true);
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
} // namespace

bool NetworkViewID::IsInCompactRange() const
{
    if (IsSceneID())
        return m_ID < kLongSceneIDLimit && m_LevelPrefix < kLongLevelPrefixLimit;
    return m_ID < kLongAllocatedIDLimit;
}

void NetworkViewID::Write(RakNetKit::BitStream& stream) const
{
    if (!IsInCompactRange())
    {
        char text[256];
        snprintf(text, sizeof(text), NetworkMessages::kViewIDOutOfRangeFormat, ToString().c_str());
        EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
        GetUnassigned().Write(stream);
        return;
    }
    if (IsSceneID())
    {
        if (m_ID < kShortSceneIDLimit && m_LevelPrefix < kShortLevelPrefixLimit)
        {
            stream.Write0();
            stream.Write0();
            WriteLowBits(stream, m_LevelPrefix, 4);
            WriteLowBits(stream, m_ID, 10);
            return;
        }
        stream.Write1();
        stream.Write0();
        stream.Write0();
        WriteLowBits(stream, m_LevelPrefix, 15);
        WriteLowBits(stream, m_ID, 14);
        return;
    }
    if (m_ID < kShortAllocatedIDLimit)
    {
        stream.Write0();
        stream.Write1();
        WriteLowBits(stream, m_ID, 14);
        return;
    }
    stream.Write1();
    stream.Write0();
    stream.Write1();
    WriteLowBits(stream, m_ID, 29);
}

bool NetworkViewID::Read(RakNetKit::BitStream& stream)
{
    *this = GetUnassigned();
    if (stream.GetNumberOfUnreadBits() < kShortFormBits)
        return false;
    bool longForm = false;
    stream.ReadBit(longForm);
    if (longForm)
    {
        bool second = false;
        stream.ReadBit(second);
        // 1, 1 is never written: no id.
        if (second || stream.GetNumberOfUnreadBits() < kLongFormRemainingBits)
            return false;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    if (allocated)
    {
        m_Type = kAllocatedID;
        m_ID = ReadLowBits(stream, longForm ? 29 : 14);
        return true;
    }
    m_Type = kSceneID;
    m_LevelPrefix = ReadLowBits(stream, longForm ? 15 : 4);
    m_ID = ReadLowBits(stream, longForm ? 14 : 10);
    return true;
}

LabelledString NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneID)
        snprintf(text, sizeof(text), NetworkMessages::kSceneIDFormat, m_ID, m_LevelPrefix);
    else
        snprintf(text, sizeof(text), NetworkMessages::kAllocatedIDFormat, m_ID);
    return LabelledString(text);
}
