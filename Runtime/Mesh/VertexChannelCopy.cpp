// Channel copies between vertex layouts: the strided copy of same-format channels (word copies for
// 4, 8 and 12 bytes), the conversions between float and the other formats, and the remap into a
// new vertex order.
#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <cmath>
#include <cstring>

namespace
{
// Every text the channel copies report.
const char kUnsupportedConversion[] = "Unsupported conversion of vertex formats";
const char kRemapIndexOutOfRange[] = "Index out of range in RemapVertexDataChannels()";

void ReportChannelCopyError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

// One channel's bytes on both sides: the first vertex and the step to the next.
struct StridedChannel
{
    const uint8_t* in;
    uint32_t inStride;
    uint8_t* out;
    uint32_t outStride;
};

// Strides are held in locals: the byte stores may alias anything in memory, so a stride read
// through the record would be read again for every vertex.
template<size_t kBytes>
void CopyFixed(const StridedChannel& channel, uint32_t vertexCount)
{
    const uint8_t* in = channel.in;
    uint8_t* out = channel.out;
    const size_t inStride = channel.inStride;
    const size_t outStride = channel.outStride;
    uint32_t v = 0;
    for (; v + 4 <= vertexCount; v += 4, in += 4 * inStride, out += 4 * outStride)
    {
        memcpy(out, in, kBytes);
        memcpy(out + outStride, in + inStride, kBytes);
        memcpy(out + 2 * outStride, in + 2 * inStride, kBytes);
        memcpy(out + 3 * outStride, in + 3 * inStride, kBytes);
    }
    for (; v < vertexCount; ++v, in += inStride, out += outStride)
        memcpy(out, in, kBytes);
}

void CopySameFormat(const StridedChannel& channel, uint32_t vertexCount, size_t sourceBytes, size_t destinationBytes)
{
    const size_t copied = sourceBytes < destinationBytes ? sourceBytes : destinationBytes;
    switch (copied)
    {
    case 4: CopyFixed<4>(channel, vertexCount); break;
    case 8: CopyFixed<8>(channel, vertexCount); break;
    case 12: CopyFixed<12>(channel, vertexCount); break;
    default:
    {
        const uint8_t* in = channel.in;
        uint8_t* out = channel.out;
        const size_t inStride = channel.inStride;
        const size_t outStride = channel.outStride;
        for (uint32_t v = 0; v < vertexCount; ++v, in += inStride, out += outStride)
            memcpy(out, in, copied);
        break;
    }
    }
    // The same-format path pads with zero bytes, whatever the channel.
    if (destinationBytes > copied)
    {
        uint8_t* out = channel.out + copied;
        const size_t outStride = channel.outStride;
        for (uint32_t v = 0; v < vertexCount; ++v, out += outStride)
            memset(out, 0, destinationBytes - copied);
    }
}

template<int kFormat>
float ReadComponent(const uint8_t* source);

template<>
float ReadComponent<kVertexFormatFloat>(const uint8_t* source)
{
    float value;
    memcpy(&value, source, sizeof(value));
    return value;
}

template<>
float ReadComponent<kVertexFormatFloat16>(const uint8_t* source)
{
    uint16_t half;
    memcpy(&half, source, sizeof(half));
    return HalfToFloat(half);
}

template<>
float ReadComponent<kVertexFormatUNorm8>(const uint8_t* source)
{
    return static_cast<float>(*source) / 255.0f;
}

template<>
float ReadComponent<kVertexFormatSNorm8>(const uint8_t* source)
{
    return static_cast<float>(static_cast<int8_t>(*source)) * (1.0f / 127.0f);
}

template<int kFormat>
void WriteComponent(uint8_t* destination, float value);

template<>
void WriteComponent<kVertexFormatFloat>(uint8_t* destination, float value)
{
    memcpy(destination, &value, sizeof(value));
}

template<>
void WriteComponent<kVertexFormatFloat16>(uint8_t* destination, float value)
{
    const uint16_t half = FloatToHalf(value);
    memcpy(destination, &half, sizeof(half));
}

// A NaN takes 0: the comparisons below are false for it.
template<>
void WriteComponent<kVertexFormatUNorm8>(uint8_t* destination, float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    *destination = static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Rounded to nearest by flooring: subtracting just under 1 before truncating would round whole
// negative values such as -63 down to -64 in single precision.
template<>
void WriteComponent<kVertexFormatSNorm8>(uint8_t* destination, float value)
{
    int8_t stored = 0;
    if (value < -1.0f)
        stored = -127;
    else if (value > 1.0f)
        stored = 127;
    else if (value == value)
        stored = static_cast<int8_t>(floorf(value * 127.0f + 0.5f));
    memcpy(destination, &stored, sizeof(stored));
}

template<int kFrom, int kTo>
void ConvertChannel(const StridedChannel& channel, uint32_t vertexCount, int sourceDimension, int destinationDimension,
                    float padding)
{
    const int fromSize = static_cast<int>(VertexFormatComponentSize(kFrom));
    const int toSize = static_cast<int>(VertexFormatComponentSize(kTo));
    const int converted = sourceDimension < destinationDimension ? sourceDimension : destinationDimension;
    const uint8_t* in = channel.in;
    uint8_t* out = channel.out;
    const size_t inStride = channel.inStride;
    const size_t outStride = channel.outStride;
    for (uint32_t v = 0; v < vertexCount; ++v, in += inStride, out += outStride)
    {
        for (int k = 0; k < converted; ++k)
            WriteComponent<kTo>(out + k * toSize, ReadComponent<kFrom>(in + k * fromSize));
        for (int k = converted; k < destinationDimension; ++k)
            WriteComponent<kTo>(out + k * toSize, k == 3 ? padding : 0.0f);
    }
}

// Float sources convert to every format and every format converts to floats; the other pairs
// have no converter.
typedef void (*ChannelConverter)(const StridedChannel&, uint32_t, int, int, float);

ChannelConverter FindConverter(int from, int to)
{
    if (to == kVertexFormatFloat)
    {
        switch (from)
        {
        case kVertexFormatFloat16: return ConvertChannel<kVertexFormatFloat16, kVertexFormatFloat>;
        case kVertexFormatUNorm8: return ConvertChannel<kVertexFormatUNorm8, kVertexFormatFloat>;
        case kVertexFormatSNorm8: return ConvertChannel<kVertexFormatSNorm8, kVertexFormatFloat>;
        default: return nullptr;
        }
    }
    if (from != kVertexFormatFloat)
        return nullptr;
    switch (to)
    {
    case kVertexFormatFloat16: return ConvertChannel<kVertexFormatFloat, kVertexFormatFloat16>;
    case kVertexFormatUNorm8: return ConvertChannel<kVertexFormatFloat, kVertexFormatUNorm8>;
    case kVertexFormatSNorm8: return ConvertChannel<kVertexFormatFloat, kVertexFormatSNorm8>;
    default: return nullptr;
    }
}

// One channel's part of a copy: a same-format copy of its bytes, or a conversion.
struct ChannelCopyTask
{
    StridedChannel channel;
    ChannelConverter converter;
    size_t sourceBytes;
    size_t destinationBytes;
    int sourceDimension;
    int destinationDimension;
    float padding;

    void Run(uint32_t first, uint32_t count) const
    {
        const StridedChannel part = {channel.in + static_cast<size_t>(first) * channel.inStride, channel.inStride,
                                     channel.out + static_cast<size_t>(first) * channel.outStride, channel.outStride};
        if (converter != nullptr)
            converter(part, count, sourceDimension, destinationDimension, padding);
        else
            CopySameFormat(part, count, sourceBytes, destinationBytes);
    }
};

// Vertices are copied in runs short enough that a run of the source stays in the first-level cache
// while every channel takes its part: interleaved sources are read from memory once, not once per
// channel.
const uint32_t kVerticesPerRun = 256;
} // namespace

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    ChannelCopyTask tasks[kVertexChannelCount];
    int taskCount = 0;
    for (int c = 0; c < kVertexChannelCount && (1u << c) <= channelMask; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const uint8_t* in = source.GetChannelPointer(c, 0);
        uint8_t* out = destination.GetChannelPointer(c, 0);
        if (in == nullptr || out == nullptr)
            continue;
        const ChannelInfo& from = source.GetChannel(c);
        const ChannelInfo& to = destination.GetChannel(c);
        ChannelCopyTask& task = tasks[taskCount];
        task.channel = {in, source.GetChannelStride(c), out, destination.GetChannelStride(c)};
        task.converter = nullptr;
        task.sourceBytes = from.dimension * VertexFormatComponentSize(from.format);
        task.destinationBytes = to.dimension * VertexFormatComponentSize(to.format);
        task.sourceDimension = from.dimension;
        task.destinationDimension = to.dimension;
        // Positions widened to four components are points: w = 1.
        task.padding = c == kVertexChannelVertex ? 1.0f : 0.0f;
        if (from.format != to.format)
        {
            task.converter = FindConverter(from.format, to.format);
            if (task.converter == nullptr)
            {
                ReportChannelCopyError(kUnsupportedConversion);
                continue;
            }
        }
        ++taskCount;
    }
    for (uint32_t first = 0; first < vertexCount; first += kVerticesPerRun)
    {
        const uint32_t count = vertexCount - first < kVerticesPerRun ? vertexCount - first : kVerticesPerRun;
        for (int t = 0; t < taskCount; ++t)
            tasks[t].Run(first, count);
    }
}

void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& vertexData)
{
    uint32_t streamMasks[4];
    VertexChannelFormatInfo formats[kVertexChannelCount];
    vertexData.GetStreamMasks(streamMasks);
    vertexData.GetChannelFormats(formats);
    VertexData remapped;
    // An empty layout (count 0) has no buffer; Resize allocates the zeroed one otherwise.
    if (!remapped.Resize(count, vertexData.GetChannelMask(), 0, streamMasks, formats))
        return;
    const uint32_t oldCount = vertexData.GetVertexCount();
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // Without a CPU copy there are no bytes to move: the new vertices stay zero.
        if (!vertexData.HasChannel(c) || count == 0 || vertexData.GetData() == nullptr)
            continue;
        const ChannelInfo& info = vertexData.GetChannel(c);
        const size_t bytes = info.dimension * VertexFormatComponentSize(info.format);
        for (uint32_t j = 0; j < count; ++j)
        {
            const uint32_t i = indices[j];
            if (i >= oldCount)
            {
                ReportChannelCopyError(kRemapIndexOutOfRange);
                continue;
            }
            memcpy(remapped.GetChannelPointer(c, j), vertexData.GetChannelPointer(c, i), bytes);
        }
    }
    vertexData.Swap(remapped);
}
