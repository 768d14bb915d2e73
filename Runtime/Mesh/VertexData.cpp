#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const uint32_t kDefaultStreamMasks[4] = {0xFF, 0, 0, 0};

namespace
{
const size_t kBufferAlignment = 32;
// Vector code may read a whole 16 bytes past any vertex.
const size_t kBufferSlack = 16;
const char kUnsupportedConversion[] = "Unsupported conversion of vertex formats";

uint8_t* AllocateZeroedBuffer(uint32_t dataSize)
{
    void* buffer = NewWithLabel(dataSize + kBufferSlack, kMemVertexData, kBufferAlignment, __FILE__, __LINE__);
    if (buffer != nullptr)
        memset(buffer, 0, dataSize + kBufferSlack);
    return static_cast<uint8_t*>(buffer);
}

// One component as a float, from any of the four formats.
float ReadComponent(const uint8_t* source, int format)
{
    switch (format)
    {
    case kVertexFormatFloat:
    {
        float value;
        memcpy(&value, source, sizeof(value));
        return value;
    }
    case kVertexFormatFloat16:
    {
        uint16_t half;
        memcpy(&half, source, sizeof(half));
        return HalfToFloat(half);
    }
    case kVertexFormatUNorm8: return static_cast<float>(*source) / 255.0f;
    default: return static_cast<float>(static_cast<int8_t>(*source)) * (1.0f / 127.0f);
    }
}

void WriteComponent(uint8_t* destination, int format, float value)
{
    switch (format)
    {
    case kVertexFormatFloat: memcpy(destination, &value, sizeof(value)); break;
    case kVertexFormatFloat16:
    {
        const uint16_t half = FloatToHalf(value);
        memcpy(destination, &half, sizeof(half));
        break;
    }
    case kVertexFormatUNorm8:
    {
        const float clamped = std::min(std::max(value, 0.0f), 1.0f);
        *destination = static_cast<uint8_t>(clamped * 255.0f + 0.5f);
        break;
    }
    default:
    {
        int8_t stored;
        if (value < -1.0f)
            stored = -127;
        else if (value > 1.0f)
            stored = 127;
        else
            // Rounded to nearest by flooring: subtracting just under 1 before truncating would round
            // whole negative values such as -63 down to -64 in single precision.
            stored = static_cast<int8_t>(floorf(value * 127.0f + 0.5f));
        memcpy(destination, &stored, sizeof(stored));
        break;
    }
    }
}

// Float sources convert to every format; every format converts to floats. Other pairs do not.
bool CanConvert(int from, int to)
{
    return from == kVertexFormatFloat || to == kVertexFormatFloat;
}
} // namespace

VertexData::VertexData()
    : m_Channels(), m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_IsView(false)
{
}

VertexData::~VertexData()
{
    Deallocate();
}

void VertexData::Deallocate()
{
    if (m_Data != nullptr && !m_IsView)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
}

void VertexData::ComputeLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                               const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    const uint32_t old = m_CurrentChannels;
    const uint32_t wanted = addMask | (old & ~removeMask);
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    m_VertexCount = vertexCount;
    uint32_t running = 0;
    for (int s = 0; s < 4; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        stream.channelMask = wanted & streamMasks[s];
        if (stream.channelMask == 0)
            continue;
        uint32_t stride = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            if ((addMask & (1u << c)) != 0)
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            channel.stream = static_cast<uint8_t>(s);
            channel.offset = static_cast<uint8_t>(stride);
            stride += channel.dimension * VertexFormatComponentSize(channel.format);
        }
        stream.stride = static_cast<uint8_t>(stride);
        running = (running + 15u) & ~15u;
        stream.offset = running;
        m_VertexSize += stride;
        running += vertexCount * stride;
        m_CurrentChannels |= stream.channelMask;
    }
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    }
    m_DataSize = running;
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                        const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    VertexData old;
    memcpy(old.m_Channels, m_Channels, sizeof(m_Channels));
    memcpy(old.m_Streams, m_Streams, sizeof(m_Streams));
    old.m_VertexSize = m_VertexSize;
    old.m_CurrentChannels = m_CurrentChannels;
    old.m_VertexCount = m_VertexCount;
    old.m_DataSize = m_DataSize;
    old.m_Data = m_IsView ? nullptr : m_Data;
    m_Data = nullptr;
    m_IsView = false;

    ComputeLayout(vertexCount, addMask, removeMask, streamMasks, formats);
    if (vertexCount == 0)
        return;
    m_Data = AllocateZeroedBuffer(m_DataSize);
    if (m_Data != nullptr && old.m_Data != nullptr)
    {
        const bool sameLayout = memcmp(old.m_Channels, m_Channels, sizeof(m_Channels)) == 0 &&
                                memcmp(old.m_Streams, m_Streams, sizeof(m_Streams)) == 0;
        if (sameLayout)
            memcpy(m_Data, old.m_Data, std::min(old.m_DataSize, m_DataSize));
        else
            CopyVertexChannels(std::min(old.m_VertexCount, vertexCount), old.m_CurrentChannels & m_CurrentChannels, old,
                               *this);
    }
}

void VertexData::FillDefaults(uint32_t first, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    const uint32_t end = std::min(first + count, m_VertexCount);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& channel = m_Channels[c];
        const size_t bytes = static_cast<size_t>(channel.dimension) * VertexFormatComponentSize(channel.format);
        for (uint32_t v = first; v < end; ++v)
            memset(GetChannelPointer(c, v), c == kVertexChannelColor ? 0xFF : 0, bytes);
    }
}

void VertexData::InitSingleChannelView(void* buffer, uint32_t vertexCount, int channel, VertexChannelFormatInfo format)
{
    Deallocate();
    for (ChannelInfo& info : m_Channels)
        info = ChannelInfo();
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    const uint32_t stride = format.dimension * VertexFormatComponentSize(format.format);
    m_Streams[0] = StreamInfo{1u << channel, 0, static_cast<uint8_t>(stride)};
    m_VertexSize = stride;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * stride;
    m_Data = static_cast<uint8_t*>(buffer);
    m_IsView = true;
}

uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertex)
{
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelPointer(channel, vertex));
}

const uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertex) const
{
    if (m_Data == nullptr || !HasChannel(channel))
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    const StreamInfo& stream = m_Streams[info.stream];
    return m_Data + stream.offset + info.offset + static_cast<size_t>(vertex) * stream.stride;
}

void VertexData::GetStreamMasks(uint32_t masks[4]) const
{
    for (int s = 0; s < 4; ++s)
        masks[s] = m_Streams[s].channelMask;
}

void VertexData::GetChannelFormats(VertexChannelFormatInfo formats[kVertexChannelCount]) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        formats[c] = VertexChannelFormatInfo{m_Channels[c].format, m_Channels[c].dimension};
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    for (int c = 0; c < kVertexChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !source.HasChannel(c) || !destination.HasChannel(c))
            continue;
        const ChannelInfo& from = source.GetChannel(c);
        const ChannelInfo& to = destination.GetChannel(c);
        if (from.format == to.format)
        {
            const size_t sourceBytes = static_cast<size_t>(from.dimension) * VertexFormatComponentSize(from.format);
            const size_t destinationBytes = static_cast<size_t>(to.dimension) * VertexFormatComponentSize(to.format);
            const size_t copied = std::min(sourceBytes, destinationBytes);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* out = destination.GetChannelPointer(c, v);
                memcpy(out, source.GetChannelPointer(c, v), copied);
                memset(out + copied, 0, destinationBytes - copied);
            }
            continue;
        }
        if (!CanConvert(from.format, to.format))
        {
            EmitLogMessage(kUnsupportedConversion, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            continue;
        }
        const int converted = std::min(from.dimension, to.dimension);
        const int fromSize = static_cast<int>(VertexFormatComponentSize(from.format));
        const int toSize = static_cast<int>(VertexFormatComponentSize(to.format));
        // Positions widened to four components are points: w = 1.
        const float padding = c == kVertexChannelVertex ? 1.0f : 0.0f;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* in = source.GetChannelPointer(c, v);
            uint8_t* out = destination.GetChannelPointer(c, v);
            for (int k = 0; k < converted; ++k)
                WriteComponent(out + k * toSize, to.format, ReadComponent(in + k * fromSize, from.format));
            for (int k = converted; k < to.dimension; ++k)
                WriteComponent(out + k * toSize, to.format, k == 3 ? padding : 0.0f);
        }
    }
}
