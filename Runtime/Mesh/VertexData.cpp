#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const uint32_t kDefaultStreamMasks[4] = {0xFF, 0, 0, 0};

namespace
{
// Every text the vertex data reports.
const char kLayoutTooLargeFormat[] = "Vertex data of %u vertices with %u bytes a vertex does not fit in 4 GB";
const char kStrideTooLargeFormat[] = "Vertex stream %u would be %u bytes a vertex; a stream holds at most 255";

const size_t kBufferAlignment = 32;
const size_t kBufferSlack = 16;
const uint64_t kMaxDataSize = 0xFFFFFFFFu;
const uint32_t kMaxStride = 0xFF;

constexpr VertexChannelFormatInfo kDefaultChannelFormats[kVertexChannelCount] = {
    {kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatUNorm8, 4}, {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2}, {kVertexFormatFloat, 4},
};

void ReportVertexDataError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

uint8_t* AllocateZeroedBuffer(uint32_t dataSize)
{
    const size_t bytes = static_cast<size_t>(dataSize) + kBufferSlack;
    void* buffer = NewWithLabel(bytes, kMemVertexData, kBufferAlignment, __FILE__, __LINE__);
    if (buffer != nullptr)
        memset(buffer, 0, bytes);
    return static_cast<uint8_t*>(buffer);
}

uint32_t ChannelBytes(const ChannelInfo& channel)
{
    return channel.dimension * VertexFormatComponentSize(channel.format);
}

void ReverseBytes(uint8_t* bytes, int size)
{
    std::reverse(bytes, bytes + size);
}

// Every component at its format's full value: bytes of 0xFF would be NaN in a float colour.
void FillWhite(uint8_t* bytes, const ChannelInfo& channel)
{
    const float one = 1.0f;
    const uint16_t halfOne = 0x3C00;
    const uint8_t unormOne = 0xFF;
    const uint8_t snormOne = 0x7F;
    const void* value = &unormOne;
    switch (channel.format)
    {
    case kVertexFormatFloat: value = &one; break;
    case kVertexFormatFloat16: value = &halfOne; break;
    case kVertexFormatSNorm8: value = &snormOne; break;
    default: break;
    }
    const uint32_t size = VertexFormatComponentSize(channel.format);
    for (int k = 0; k < channel.dimension; ++k)
        memcpy(bytes + k * size, value, size);
}
} // namespace

const VertexChannelFormatInfo* GetDefaultVertexChannelFormats()
{
    return kDefaultChannelFormats;
}

uint32_t VertexFormatComponentSize(uint8_t format)
{
    if (format == kVertexFormatFloat)
        return 4;
    if (format == kVertexFormatFloat16)
        return 2;
    return 1;
}

bool IsFloatVertexLayout(const VertexChannelLayout channels[kVertexChannelCount])
{
    const int floatOnly[3] = {kVertexChannelVertex, kVertexChannelNormal, kVertexChannelTangent};
    for (int channel : floatOnly)
    {
        if (channels[channel].dimension != 0 && channels[channel].format != kVertexFormatFloat)
            return false;
    }
    uint32_t texCoordBytes = 0;
    for (int channel = kVertexChannelTexCoord0; channel <= kVertexChannelTexCoord3; ++channel)
        texCoordBytes += ChannelBytes(channels[channel]);
    return texCoordBytes % 4 == 0;
}

struct VertexData::LayoutState
{
    ChannelInfo channels[kVertexChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    uint32_t vertexSize;
    uint32_t currentChannels;
    uint32_t vertexCount;
    uint32_t dataSize;
    bool floatLayout;
};

VertexData::VertexData()
    : m_Channels(), m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_FloatLayout(true), m_IsView(false)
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
    m_IsView = false;
}

uint8_t* VertexData::AllocateStoredBuffer(uint32_t dataSize)
{
    Deallocate();
    m_DataSize = dataSize;
    // The reader writes every one of the dataSize bytes (zeros where the stored data ends early):
    // only the slack is cleared here.
    const size_t bytes = static_cast<size_t>(dataSize) + kBufferSlack;
    m_Data = static_cast<uint8_t*>(NewWithLabel(bytes, kMemVertexData, kBufferAlignment, __FILE__, __LINE__));
    if (m_Data != nullptr)
        memset(m_Data + dataSize, 0, kBufferSlack);
    return m_Data;
}

void VertexData::Reset()
{
    Deallocate();
    ClearLayout();
}

void VertexData::SaveLayout(LayoutState& state) const
{
    memcpy(state.channels, m_Channels, sizeof(m_Channels));
    memcpy(state.streams, m_Streams, sizeof(m_Streams));
    state.vertexSize = m_VertexSize;
    state.currentChannels = m_CurrentChannels;
    state.vertexCount = m_VertexCount;
    state.dataSize = m_DataSize;
    state.floatLayout = m_FloatLayout;
}

void VertexData::RestoreLayout(const LayoutState& state)
{
    memcpy(m_Channels, state.channels, sizeof(m_Channels));
    memcpy(m_Streams, state.streams, sizeof(m_Streams));
    m_VertexSize = state.vertexSize;
    m_CurrentChannels = state.currentChannels;
    m_VertexCount = state.vertexCount;
    m_DataSize = state.dataSize;
    m_FloatLayout = state.floatLayout;
}

void VertexData::ClearLayout()
{
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo();
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo();
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    m_FloatLayout = true;
}

bool VertexData::RefuseLayout(const char* format, uint32_t first, uint32_t second)
{
    char message[128];
    snprintf(message, sizeof(message), format, first, second);
    ReportVertexDataError(message);
    ClearLayout();
    return false;
}

bool VertexData::ComputeLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask,
                               const uint32_t streamMasks[4], const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    const uint32_t wanted = addMask | (m_CurrentChannels & ~removeMask);
    // Sums in 64 bits: a count and stride from stored data must fail here, not wrap the size the
    // buffer is allocated with.
    uint64_t running = 0;
    uint32_t vertexSize = 0;
    uint32_t current = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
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
            stride += ChannelBytes(channel);
            if (stride > kMaxStride)
                break;
        }
        if (stride > kMaxStride)
            return RefuseLayout(kStrideTooLargeFormat, static_cast<uint32_t>(s), stride);
        stream.stride = static_cast<uint8_t>(stride);
        running = (running + 15u) & ~static_cast<uint64_t>(15u);
        stream.offset = static_cast<uint32_t>(running);
        vertexSize += stride;
        running += static_cast<uint64_t>(vertexCount) * stride;
        current |= stream.channelMask;
        if (running > kMaxDataSize)
            break;
    }
    if (running > kMaxDataSize)
        return RefuseLayout(kLayoutTooLargeFormat, vertexCount, vertexSize);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((current & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    }
    m_CurrentChannels = current;
    m_VertexSize = vertexSize;
    m_VertexCount = vertexCount;
    m_DataSize = static_cast<uint32_t>(running);
    m_FloatLayout = IsFloatVertexLayout(m_Channels);
    return true;
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                        const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    LayoutState old;
    SaveLayout(old);
    if (!ComputeLayout(vertexCount, addMask, removeMask, streamMasks, formats))
    {
        RestoreLayout(old);
        return false;
    }
    if (vertexCount == 0)
    {
        Deallocate();
        return true;
    }

    const bool sameLayout = memcmp(old.channels, m_Channels, sizeof(m_Channels)) == 0 &&
                            memcmp(old.streams, m_Streams, sizeof(m_Streams)) == 0;
    if (m_Data != nullptr && !m_IsView && sameLayout)
    {
        // Only the vertex count changed: the bytes stay where they are.
        const size_t bytes = static_cast<size_t>(m_DataSize) + kBufferSlack;
        void* grown = ReallocWithLabel(m_Data, bytes, kBufferAlignment, kMemVertexData, 0, __FILE__, __LINE__);
        if (grown == nullptr)
        {
            RestoreLayout(old);
            return false;
        }
        m_Data = static_cast<uint8_t*>(grown);
        const size_t kept = std::min(old.dataSize, m_DataSize);
        memset(m_Data + kept, 0, bytes - kept);
        return true;
    }

    uint8_t* buffer = AllocateZeroedBuffer(m_DataSize);
    if (buffer == nullptr)
    {
        RestoreLayout(old);
        return false;
    }
    if (m_Data != nullptr)
    {
        VertexData previous;
        previous.RestoreLayout(old);
        previous.m_Data = m_Data;
        previous.m_IsView = m_IsView;
        m_Data = buffer;
        m_IsView = false;
        CopyVertexChannels(std::min(old.vertexCount, vertexCount), old.currentChannels & m_CurrentChannels, previous,
                           *this);
        // previous frees the old buffer (a view's array stays the caller's).
    }
    else
    {
        m_Data = buffer;
        m_IsView = false;
    }
    return true;
}

bool VertexData::CopyContents(const VertexData& source, uint32_t channelMask, bool sameLayout)
{
    if (m_VertexCount == 0)
        return true;
    if (sameLayout && source.m_Data != nullptr)
    {
        // Every used byte is overwritten: only the slack needs zeroing.
        const size_t bytes = static_cast<size_t>(m_DataSize) + kBufferSlack;
        m_Data = static_cast<uint8_t*>(NewWithLabel(bytes, kMemVertexData, kBufferAlignment, __FILE__, __LINE__));
        if (m_Data == nullptr)
            return false;
        memcpy(m_Data, source.m_Data, m_DataSize);
        memset(m_Data + m_DataSize, 0, kBufferSlack);
        return true;
    }
    m_Data = AllocateZeroedBuffer(m_DataSize);
    if (m_Data == nullptr)
        return false;
    if (source.m_Data != nullptr)
        CopyVertexChannels(m_VertexCount, channelMask & m_CurrentChannels, source, *this);
    return true;
}

bool VertexData::CopyFrom(const VertexData& source, uint32_t channelMask)
{
    if (&source == this)
        return true;
    uint32_t streamMasks[4];
    VertexChannelFormatInfo formats[kVertexChannelCount];
    source.GetStreamMasks(streamMasks);
    source.GetChannelFormats(formats);
    Deallocate();
    ClearLayout();
    const uint32_t channels = source.m_CurrentChannels & channelMask;
    if (!ComputeLayout(source.m_VertexCount, channels, 0, streamMasks, formats))
        return false;
    return CopyContents(source, channels, m_DataSize == source.m_DataSize);
}

bool VertexData::CopyWithLayout(const VertexData& source, uint32_t channelMask, const uint32_t streamMasks[4],
                                const VertexChannelFormatInfo formats[kVertexChannelCount])
{
    if (&source == this)
        return false;
    Deallocate();
    ClearLayout();
    if (!ComputeLayout(source.m_VertexCount, channelMask, 0, streamMasks, formats))
        return false;
    const bool sameLayout = memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0 &&
                            memcmp(m_Streams, source.m_Streams, sizeof(m_Streams)) == 0 &&
                            m_VertexCount == source.m_VertexCount && m_CurrentChannels == source.m_CurrentChannels &&
                            m_DataSize == source.m_DataSize;
    return CopyContents(source, channelMask, sameLayout);
}

void VertexData::Swap(VertexData& other)
{
    LayoutState mine;
    LayoutState theirs;
    SaveLayout(mine);
    other.SaveLayout(theirs);
    RestoreLayout(theirs);
    other.RestoreLayout(mine);
    std::swap(m_Data, other.m_Data);
    std::swap(m_IsView, other.m_IsView);
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0)
            continue;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const ChannelInfo& channel = m_Channels[c];
            if ((stream.channelMask & (1u << c)) == 0 ||
                (channel.format != kVertexFormatFloat && channel.format != kVertexFormatFloat16))
                continue;
            const int size = static_cast<int>(VertexFormatComponentSize(channel.format));
            uint8_t* bytes = m_Data + stream.offset + channel.offset;
            for (uint32_t v = 0; v < m_VertexCount; ++v, bytes += stream.stride)
            {
                for (int k = 0; k < channel.dimension; ++k)
                    ReverseBytes(bytes + k * size, size);
            }
        }
    }
}

void VertexData::FillDefaults(uint32_t first, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(first) + count, m_VertexCount));
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const size_t bytes = ChannelBytes(m_Channels[c]);
        for (uint32_t v = first; v < end; ++v)
        {
            if (c == kVertexChannelColor)
                FillWhite(GetChannelPointer(c, v), m_Channels[c]);
            else
                memset(GetChannelPointer(c, v), 0, bytes);
        }
    }
}

void VertexData::InitSingleChannelView(void* buffer, uint32_t vertexCount, int channel, VertexChannelFormatInfo format)
{
    Deallocate();
    ClearLayout();
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    const uint32_t stride = format.dimension * VertexFormatComponentSize(format.format);
    m_Streams[0] = StreamInfo{1u << channel, 0, static_cast<uint8_t>(stride)};
    m_VertexSize = stride;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * stride;
    m_FloatLayout = IsFloatVertexLayout(m_Channels);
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
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks[s] = m_Streams[s].channelMask;
}

void VertexData::GetChannelFormats(VertexChannelFormatInfo formats[kVertexChannelCount]) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        formats[c] = VertexChannelFormatInfo{m_Channels[c].format, m_Channels[c].dimension};
}

int VertexData::GetStreamCount() const
{
    int count = 0;
    for (const StreamInfo& stream : m_Streams)
        count += stream.channelMask != 0 ? 1 : 0;
    return count;
}

int VertexData::GetStreamIndex(int channel) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if ((m_Streams[s].channelMask & (1u << channel)) != 0)
            return s;
    }
    return -1;
}

// --- Layout builders ---

uint32_t BuildMergedChannelLayout(uint32_t maskA, const VertexChannelFormatInfo formatsA[kVertexChannelCount],
                                  uint32_t maskB, const VertexChannelFormatInfo formatsB[kVertexChannelCount],
                                  VertexChannelLayout outChannels[kVertexChannelCount])
{
    const uint32_t mask = maskA | maskB;
    if (mask == 0)
        return 0;
    uint32_t offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        VertexChannelFormatInfo format = {0, 0};
        if ((maskA & bit) != 0)
            format = formatsA[c];
        else if ((maskB & bit) != 0)
            format = formatsB[c];
        if (format.dimension == 0)
        {
            outChannels[c] = VertexChannelLayout{0, 0, 0, 0};
            continue;
        }
        outChannels[c] = VertexChannelLayout{0, static_cast<uint8_t>(offset), format.format, format.dimension};
        offset += format.dimension * VertexFormatComponentSize(format.format);
    }
    return offset;
}

uint32_t BuildChannelLayout(uint32_t channelMask, const VertexChannelFormatInfo formats[kVertexChannelCount],
                            VertexChannelLayout outChannels[kVertexChannelCount])
{
    return BuildMergedChannelLayout(channelMask, formats, 0, formats, outChannels);
}

uint32_t ComputeChannelOffsets(uint32_t channelMask, const VertexChannelFormatInfo formats[kVertexChannelCount],
                               uint32_t* outOffsets)
{
    uint32_t offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (outOffsets != nullptr)
            outOffsets[c] = offset;
        offset += formats[c].dimension * VertexFormatComponentSize(formats[c].format);
    }
    return offset;
}

uint32_t ConvertLegacyChannelMask(uint32_t legacyMask)
{
    const uint32_t kLegacyTangentBit = 1u << 5;
    uint32_t mask = legacyMask & 0x1Fu;
    if ((legacyMask & kLegacyTangentBit) != 0)
        mask |= 1u << kVertexChannelTangent;
    return mask;
}

void ConvertLegacyChannels(ChannelInfo outChannels[kVertexChannelCount], const ChannelInfo* legacyChannels, int count)
{
    for (int c = 0; c < kVertexChannelTangent; ++c)
        outChannels[c] = c < count ? legacyChannels[c] : ChannelInfo();
    outChannels[kVertexChannelTangent] = legacyChannels[count];
    ChannelInfo& color = outChannels[kVertexChannelColor];
    if (color.format == kVertexFormatUNorm8)
        color.dimension = 4;
}
