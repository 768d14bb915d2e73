#pragma once
// VertexData: the per-vertex attributes of a mesh, up to eight shader channels packed into up to
// four interleaved streams of one 32-byte aligned buffer (label VertexData, 16 spare bytes after
// the used ones, so vector code may read a whole 16 bytes past any vertex). The layout rules fix
// every channel offset, stride, stream offset and the buffer size: channels lie in a stream in
// channel order without gaps, the first used stream starts at 0 and each further one at the next
// multiple of 16. Stored vertex data holds the raw buffer, so readers recompute the layout by these
// same rules before they read the bytes. The same type serves as a non-owning view of a caller's
// array holding one channel, so that one copy routine (CopyVertexChannels) moves channels between
// any two layouts, converting formats.
//
// No locking: the owner keeps other threads away while it writes.

#include "Runtime/Mesh/VertexChannels.h"

#include <cstddef>
#include <cstdint>

// Every channel in stream 0.
extern const uint32_t kDefaultStreamMasks[4];

enum { kMaxVertexStreams = 4 };

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
};

class VertexData
{
public:
    // Empty: no channels, no vertices, no buffer; a float layout.
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Channels, streams and sizes for the vertex count: the channels of addMask (with the formats
    // given for them) and those present now outside removeMask, each in the stream whose mask holds
    // it. The buffer is not touched. False, with the layout left empty, when the buffer would need
    // more than 32 bits of bytes or a stride passes 255 bytes (logged).
    bool ComputeLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                       const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // Changes the vertex count and the channel set, keeping (and converting) the contents of every
    // channel that survives for the vertices both counts have; added bytes are zero. When only the
    // vertex count changes the buffer is reallocated in place. False, with everything as it was,
    // when the new layout cannot be computed or its buffer cannot be had.
    bool Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const uint32_t streamMasks[4],
                const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // Makes this (empty) vertex data a copy of the source's channels in channelMask, with the
    // source's stream masks, formats and vertex count: one block copy when the data size comes out
    // the same, channel by channel otherwise.
    bool CopyFrom(const VertexData& source, uint32_t channelMask);
    // The same with the layout given: the block copy only when channels, streams, vertex count,
    // channel mask and data size all equal the source's; otherwise the channels are converted.
    bool CopyWithLayout(const VertexData& source, uint32_t channelMask, const uint32_t streamMasks[4],
                        const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // Frees the buffer (never a view's array); the layout and counts stay.
    void Deallocate();
    // Replaces the buffer with one of dataSize bytes (plus the zeroed slack) for stored bytes, which
    // the caller writes in full; the caller has checked that the size holds the layout. Null when it
    // cannot be had.
    uint8_t* AllocateStoredBuffer(uint32_t dataSize);
    // Empty again: no channels, no vertices, no buffer.
    void Reset();
    // Exchanges everything, buffer ownership included.
    void Swap(VertexData& other);
    // Reverses the bytes of every float and half component of every vertex; byte formats stay.
    // Data read from a byte-swapped file goes through it once.
    void SwapEndianness();
    // White colours (every component 1 in the channel's own format), every other channel 0, for
    // vertices [first, first + count).
    void FillDefaults(uint32_t first, uint32_t count, uint32_t channelMask);
    // Turns empty vertex data into a view of the caller's array holding one channel, tightly
    // packed; the view never frees the array.
    void InitSingleChannelView(void* buffer, uint32_t vertexCount, int channel, VertexChannelFormatInfo format);

    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    // Whether the layout is one float-only vertex code can walk (IsFloatVertexLayout), recomputed
    // with every layout.
    bool IsFloatLayout() const { return m_FloatLayout; }
    // The channel's bytes of the vertex; null without a buffer or for an absent channel.
    uint8_t* GetChannelPointer(int channel, uint32_t vertex);
    const uint8_t* GetChannelPointer(int channel, uint32_t vertex) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    void GetStreamMasks(uint32_t masks[4]) const;
    // The (format, dimension) pair of each channel.
    void GetChannelFormats(VertexChannelFormatInfo formats[kVertexChannelCount]) const;
    // Streams with a non-zero mask.
    int GetStreamCount() const;
    // The stream whose mask holds the channel, or -1.
    int GetStreamIndex(int channel) const;

private:
    // Layout fields only (not the buffer), for the resize that must put them back.
    struct LayoutState;
    void SaveLayout(LayoutState& state) const;
    void RestoreLayout(const LayoutState& state);
    void ClearLayout();
    // Reports the message (a format of two numbers), leaves the layout empty; false.
    bool RefuseLayout(const char* format, uint32_t first, uint32_t second);
    bool AllocateBuffer();
    bool CopyContents(const VertexData& source, uint32_t channelMask, bool sameLayout);

    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    bool m_FloatLayout;
    // A view of a caller's array: the buffer is not ours to free.
    bool m_IsView;
};

// --- Layout builders ---

// A single-stream layout: every channel of the mask with a dimension in `formats` goes to stream 0
// at the running offset, in channel order; the others are zero. The stride. An empty mask returns
// 0 and writes nothing.
uint32_t BuildChannelLayout(uint32_t channelMask, const VertexChannelFormatInfo formats[kVertexChannelCount],
                            VertexChannelLayout outChannels[kVertexChannelCount]);
// The same over maskA | maskB, each channel's format from formatsA when it is in maskA, else from
// formatsB.
uint32_t BuildMergedChannelLayout(uint32_t maskA, const VertexChannelFormatInfo formatsA[kVertexChannelCount],
                                  uint32_t maskB, const VertexChannelFormatInfo formatsB[kVertexChannelCount],
                                  VertexChannelLayout outChannels[kVertexChannelCount]);
// The offset of each channel of the mask packed in channel order (outOffsets may be null); the
// stride.
uint32_t ComputeChannelOffsets(uint32_t channelMask, const VertexChannelFormatInfo formats[kVertexChannelCount],
                               uint32_t* outOffsets);

// --- The earlier six-channel numbering (position, normal, colour, texcoord0, texcoord1, tangent) ---

// Bits 0-4 stay, bit 5 (the tangent) moves to bit 7.
uint32_t ConvertLegacyChannelMask(uint32_t legacyMask);
// Copies `count` legacy channels (at most 7), clears the rest of the first seven, takes the tangent
// from legacy entry `count`, and gives a UNorm8 colour dimension 4.
void ConvertLegacyChannels(ChannelInfo outChannels[kVertexChannelCount], const ChannelInfo* legacyChannels,
                           int count);

// --- Copies between layouts ---

// Copies vertexCount vertices of every channel of the mask from source to destination, both laid
// out already, converting formats: components the destination lacks are dropped, extra ones are 0
// (the fourth is 1 for positions when converting). A pair of formats that cannot be converted
// reports "Unsupported conversion of vertex formats" and leaves that channel alone. Channels
// missing on either side are skipped.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);

// Rebuilds the vertex data as `count` vertices where vertex j is old vertex indices[j], in the same
// layout. An index past the old vertices reports "Index out of range in
// RemapVertexDataChannels()" for every such index and channel and leaves those bytes zero.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& vertexData);
