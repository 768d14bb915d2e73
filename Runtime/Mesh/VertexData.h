#pragma once
// VertexData: the per-vertex attributes of a mesh, up to eight shader channels packed into up to
// four interleaved streams of one 32-byte aligned buffer (label VertexData, 16 spare bytes after
// the used ones). The layout rules fix every channel offset, stride, stream offset and the buffer
// size: channels lie in a stream in channel order without gaps, the first used stream starts at 0
// and each further one at the next multiple of 16. The same type serves as a non-owning view of a
// caller's array holding one channel, so that one copy routine (CopyVertexChannels) moves channels
// between any two layouts, converting formats.
//
// No locking: the owner keeps other threads away while it writes.

#include "Runtime/Mesh/BatchVertices.h"

#include <cstddef>
#include <cstdint>

// Every channel in stream 0.
extern const uint32_t kDefaultStreamMasks[4];

// Where a channel lies: its stream, its offset in that stream's vertex, format and dimension (all
// four 0 for an absent channel).
typedef VertexChannelLayout ChannelInfo;

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
};

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Channels, streams and sizes for the vertex count: the channels of addMask (with the formats
    // given for them) and those present now outside removeMask, each in the stream whose mask holds
    // it. The buffer is not touched.
    void ComputeLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                       const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // Changes the vertex count and the channel set, keeping (and converting) the contents of every
    // channel that survives for the vertices both counts have; added bytes are zero.
    void Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // Colour bytes 0xFF (white), every other channel 0, for vertices [first, first + count).
    void FillDefaults(uint32_t first, uint32_t count, uint32_t channelMask);
    // Turns empty vertex data into a view of the caller's array holding one channel, tightly
    // packed; the view never frees the array.
    void InitSingleChannelView(void* buffer, uint32_t vertexCount, int channel, VertexChannelFormatInfo format);

    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    // The channel's bytes of the vertex; null without a buffer or for an absent channel.
    uint8_t* GetChannelPointer(int channel, uint32_t vertex);
    const uint8_t* GetChannelPointer(int channel, uint32_t vertex) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    void GetStreamMasks(uint32_t masks[4]) const;
    // The (format, dimension) pair of each channel.
    void GetChannelFormats(VertexChannelFormatInfo formats[kVertexChannelCount]) const;

private:
    void Deallocate();

    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[4];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    // A view of a caller's array: the buffer is not ours to free.
    bool m_IsView;
};

// Copies vertexCount vertices of every channel of the mask from source to destination, both laid
// out already, converting formats: components the destination lacks are dropped, extra ones are 0
// (the fourth is 1 for positions when converting). A pair of formats that cannot be converted
// reports "Unsupported conversion of vertex formats" and leaves that channel alone.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
