#include "Runtime/Networking/ValuePacker.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kStringLimit = RakNetKit::StringCompressor::kDefaultLimit;
static_assert(sizeof(NetworkViewID) == 12, "a view id's stored form is 12 bytes");

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Whether a float differs from its previous value by more than the maximum delta, in single
// precision; a NaN difference counts as a change.
bool FloatChanged(float value, float previous, float maximumDelta)
{
    const float difference = fabsf(value - previous);
    return !(difference <= maximumDelta);
}

// The text the reader will reconstruct: the compressor sends at most 4095 bytes.
LabelledString SentText(const LabelledString& value)
{
    return value.size() < kStringLimit ? value : LabelledString(value, 0, kStringLimit - 1);
}

void WriteString(RakNetKit::BitStream& stream, const LabelledString& value)
{
    RakNetKit::StringCompressor::EncodeString(SentText(value).c_str(), kStringLimit, stream);
}

// The decoded text, or false (and the empty text) when decoding fails.
bool ReadString(RakNetKit::BitStream& stream, LabelledString& value)
{
    char buffer[kStringLimit];
    const bool ok = RakNetKit::StringCompressor::DecodeString(buffer, kStringLimit, stream);
    value.assign(ok ? buffer : "");
    return ok;
}

template<class T>
void WriteInteger(RakNetKit::BitStream& stream, T value)
{
    stream.Write(value);
}

template<>
void WriteInteger<char>(RakNetKit::BitStream& stream, char value)
{
    stream.Write(static_cast<uint8_t>(value));
}

template<class T>
bool ReadInteger(RakNetKit::BitStream& stream, T& value)
{
    T read;
    if (!stream.Read(read))
        return false;
    value = read;
    return true;
}

template<>
bool ReadInteger<char>(RakNetKit::BitStream& stream, char& value)
{
    uint8_t read;
    if (!stream.Read(read))
        return false;
    value = static_cast<char>(read);
    return true;
}
} // namespace

ValuePacker::ValuePacker()
    : m_Stream(nullptr), m_PreviousReadPosition(0), m_PreviousState(nullptr), m_PreviousSize(0), m_NewState(nullptr),
      m_NewWritePosition(0), m_Changed(false), m_Reading(false), m_OK(true)
{
}

void ValuePacker::Init(RakNetKit::BitStream* stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
                       uint32_t previousSize, bool reading)
{
    m_Stream = stream;
    m_NewState = newState;
    m_PreviousState = previousState;
    m_PreviousSize = previousState != nullptr ? previousSize : 0;
    m_PreviousReadPosition = 0;
    m_NewWritePosition = 0;
    m_Changed = false;
    m_Reading = reading;
    m_OK = true;
}

void ValuePacker::InitPlain(RakNetKit::BitStream* stream, bool reading)
{
    Init(stream, nullptr, nullptr, 0, reading);
}

void ValuePacker::TakePrevious(void* value, uint32_t size)
{
    if (static_cast<uint64_t>(m_PreviousReadPosition) + size <= m_PreviousSize)
        memcpy(value, m_PreviousState + m_PreviousReadPosition, size);
    else
        memset(value, 0, size);
    m_PreviousReadPosition += size;
}

void ValuePacker::TakePreviousString(LabelledString& value)
{
    value.clear();
    if (static_cast<uint64_t>(m_PreviousReadPosition) + sizeof(uint32_t) > m_PreviousSize)
        return;
    uint32_t length;
    memcpy(&length, m_PreviousState + m_PreviousReadPosition, sizeof(length));
    const uint64_t end = static_cast<uint64_t>(m_PreviousReadPosition) + sizeof(uint32_t) + length;
    if (end <= m_PreviousSize)
        value.assign(reinterpret_cast<const char*>(m_PreviousState + m_PreviousReadPosition + sizeof(uint32_t)),
                     length);
    m_PreviousReadPosition = static_cast<uint32_t>(end);
}

void ValuePacker::AppendToNewState(const void* value, uint32_t size)
{
    const size_t end = static_cast<size_t>(m_NewWritePosition) + size;
    if (end > m_NewState->size())
        m_NewState->resize_uninitialized(end);
    if (end > m_NewState->size())
        return;
    memcpy(m_NewState->data() + m_NewWritePosition, value, size);
    m_NewWritePosition += size;
}

void ValuePacker::AppendStringToNewState(const LabelledString& value)
{
    const uint32_t length = static_cast<uint32_t>(value.size());
    AppendToNewState(&length, sizeof(length));
    if (length > 0)
        AppendToNewState(value.data(), length);
}

bool ValuePacker::ReadChangeBit(bool& changed)
{
    if (m_Stream->GetNumberOfUnreadBits() == 0)
    {
        m_OK = false;
        return false;
    }
    m_Stream->ReadBit(changed);
    return true;
}

template<class T>
void ValuePacker::SerializeInteger(T& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
            m_OK = ReadInteger(*m_Stream, value) && m_OK;
        else
        {
            WriteInteger(*m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    T previous;
    TakePrevious(&previous, sizeof(previous));
    if (m_Reading)
    {
        bool changed = false;
        if (!ReadChangeBit(changed) || !changed)
            value = previous;
        else if (!ReadInteger(*m_Stream, value))
            m_OK = false;
    }
    else if (value != previous)
    {
        m_Stream->Write1();
        WriteInteger(*m_Stream, value);
        m_Changed = true;
    }
    else
        m_Stream->Write0();
    AppendToNewState(&value, sizeof(value));
}

void ValuePacker::SerializeBool(bool& value)
{
    if (m_NewState != nullptr)
    {
        uint8_t previous;
        TakePrevious(&previous, sizeof(previous));
        if (!m_Reading && value != (previous != 0))
            m_Changed = true;
    }
    if (m_Reading)
    {
        bool read = false;
        if (m_Stream->ReadBit(read))
            value = read;
        else
            m_OK = false;
    }
    else
    {
        m_Stream->WriteBit(value);
        if (m_NewState == nullptr)
            m_Changed = true;
    }
    if (m_NewState != nullptr)
    {
        const uint8_t stored = value ? 1 : 0;
        AppendToNewState(&stored, sizeof(stored));
    }
}

void ValuePacker::SerializeChar(char& value)
{
    SerializeInteger(value);
}

void ValuePacker::SerializeShort(int16_t& value)
{
    SerializeInteger(value);
}

void ValuePacker::SerializeInt(int32_t& value)
{
    SerializeInteger(value);
}

void ValuePacker::SerializeFloat(float& value, float maximumDelta)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            uint32_t bits;
            if (m_Stream->Read(bits))
                value = FloatFromBits(bits);
            else
                m_OK = false;
        }
        else
        {
            m_Stream->Write(FloatBits(value));
            m_Changed = true;
        }
        return;
    }
    float previous;
    TakePrevious(&previous, sizeof(previous));
    if (m_Reading)
    {
        bool changed = false;
        uint32_t bits;
        if (!ReadChangeBit(changed) || !changed)
            value = previous;
        else if (m_Stream->Read(bits))
            value = FloatFromBits(bits);
        else
            m_OK = false;
        AppendToNewState(&value, sizeof(value));
        return;
    }
    if (FloatChanged(value, previous, maximumDelta))
    {
        m_Stream->Write1();
        m_Stream->Write(FloatBits(value));
        m_Changed = true;
        AppendToNewState(&value, sizeof(value));
        return;
    }
    m_Stream->Write0();
    AppendToNewState(&previous, sizeof(previous));
}

bool ValuePacker::WritePlainFloats(const float* values, uint32_t count)
{
    if (m_NewState != nullptr || m_Reading)
        return false;
    uint8_t bytes[4 * 4];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = FloatBits(values[i]);
        bytes[4 * i] = static_cast<uint8_t>(bits >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(bits >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(bits >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(bits);
    }
    m_Stream->WriteBits(bytes, count * 32u);
    m_Changed = true;
    return true;
}

void ValuePacker::SerializeVector3(Vector3f& value, float maximumDelta)
{
    const float values[3] = {value.x, value.y, value.z};
    if (WritePlainFloats(values, 3))
        return;
    SerializeFloat(value.x, maximumDelta);
    SerializeFloat(value.y, maximumDelta);
    SerializeFloat(value.z, maximumDelta);
}

void ValuePacker::SerializeQuaternion(Quaternionf& value, float maximumDelta)
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    if (WritePlainFloats(values, 4))
        return;
    SerializeFloat(value.x, maximumDelta);
    SerializeFloat(value.y, maximumDelta);
    SerializeFloat(value.z, maximumDelta);
    SerializeFloat(value.w, maximumDelta);
}

void ValuePacker::SerializeViewID(NetworkViewID& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
            m_OK = value.Read(*m_Stream) && m_OK;
        else
        {
            value.Write(*m_Stream);
            m_Changed = true;
        }
        return;
    }
    NetworkViewID previous;
    TakePrevious(&previous, sizeof(previous));
    if (m_Reading)
    {
        bool changed = false;
        if (!ReadChangeBit(changed) || !changed)
            value = previous;
        else if (!value.Read(*m_Stream))
            m_OK = false;
    }
    else if (value != previous)
    {
        m_Stream->Write1();
        value.Write(*m_Stream);
        m_Changed = true;
    }
    else
        m_Stream->Write0();
    AppendToNewState(&value, sizeof(value));
}

void ValuePacker::SerializeString(LabelledString& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
            ReadString(*m_Stream, value);
        else
        {
            WriteString(*m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    LabelledString previous;
    TakePreviousString(previous);
    if (m_Reading)
    {
        // A string never clears ok: what cannot be read or decoded keeps the previous text.
        bool changed = false;
        if (m_Stream->GetNumberOfUnreadBits() == 0 || !m_Stream->ReadBit(changed) || !changed ||
            !ReadString(*m_Stream, value))
            value = previous;
        AppendStringToNewState(value);
        return;
    }
    const LabelledString sent = SentText(value);
    if (sent != previous)
    {
        m_Stream->Write1();
        WriteString(*m_Stream, sent);
        m_Changed = true;
    }
    else
        m_Stream->Write0();
    AppendStringToNewState(sent);
}

void ValuePacker::SerializeBytes(uint8_t* bytes, uint32_t count)
{
    if (m_Reading)
    {
        if (!m_Stream->ReadBytes(bytes, count))
            m_OK = false;
        return;
    }
    m_Stream->WriteBytes(bytes, count);
    m_Changed = true;
}
