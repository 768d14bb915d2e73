#pragma once
// The vocabulary every vertex layout is written in: the eight shader channels, the four component
// formats, a channel's place in a stream (the 4-byte descriptor; eight of them, 32 bytes, are the
// key of a layout) and the process-wide default format of each channel. Constant data: any thread.

#include <cstdint>

// Shader channels in their order; their mask bits are 1 << channel (VERTEX 1 ... TANGENT 128).
enum VertexChannel
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTexCoord2 = 5,
    kVertexChannelTexCoord3 = 6,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

// Component formats: 32-bit float, 16-bit float, and the one-byte formats from 2 on (unsigned bytes
// for 0.0-1.0, signed bytes for -1.0-1.0).
enum VertexChannelFormat
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatSNorm8 = 3,
    kVertexFormatCount = 4,
};

struct VertexChannelFormatInfo
{
    uint8_t format;
    uint8_t dimension; // 0: the channel is absent
};

// Where a channel lies in a vertex stream: its stream, its offset in one vertex of that stream,
// format and dimension (all four 0 for an absent channel).
struct VertexChannelLayout
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};
typedef VertexChannelLayout ChannelInfo;

// VERTEX and NORMAL three floats, COLOR four bytes, TEXCOORD0 to 3 two floats each, TANGENT four
// floats: sixteen bytes, one (format, dimension) pair per channel.
const VertexChannelFormatInfo* GetDefaultVertexChannelFormats();

// Bytes of one component of a format: float 4, half 2, the byte formats 1.
uint32_t VertexFormatComponentSize(uint8_t format);

// Position, normal and tangent each absent or 32-bit floats, and the texture coordinates together
// a whole number of 4-byte words: the layouts float-only vertex code can walk word by word.
bool IsFloatVertexLayout(const VertexChannelLayout channels[kVertexChannelCount]);
