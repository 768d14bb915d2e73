#include "Runtime/Graphics/Image/FloatImageBlit.h"

#include "Runtime/Graphics/Image/HalfFloatTables.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/ImageRowSamplers.h"
#include "Runtime/Graphics/Image/PixelBits.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"

#include <algorithm>
#include <cstring>

namespace
{
enum Channel
{
    kChannelR,
    kChannelG,
    kChannelB,
    kChannelA,
};

// A float or half layout: element kind and count, and the element index of R, G, B, A (-1 absent).
template<int Format>
struct FloatLayout;

#define ZANTH_FLOAT_LAYOUT(format, isHalf, count, r, g, b, a)                                   \
    template<>                                                                                  \
    struct FloatLayout<format>                                                                  \
    {                                                                                           \
        static constexpr bool kHalf = isHalf;                                                   \
        static constexpr int kElements = count;                                                 \
        static constexpr int kElementSize = isHalf ? 2 : 4;                                     \
        static constexpr int kSize = kElements * kElementSize;                                  \
        static constexpr int kIndex[4] = {r, g, b, a};                                          \
    };

ZANTH_FLOAT_LAYOUT(18, false, 1, 0, -1, -1, -1)
ZANTH_FLOAT_LAYOUT(19, false, 2, 0, 1, -1, -1)
ZANTH_FLOAT_LAYOUT(23, false, 3, 0, 1, 2, -1)
ZANTH_FLOAT_LAYOUT(20, false, 4, 0, 1, 2, 3)
ZANTH_FLOAT_LAYOUT(6, false, 4, 1, 2, 3, 0)
ZANTH_FLOAT_LAYOUT(15, true, 1, 0, -1, -1, -1)
ZANTH_FLOAT_LAYOUT(16, true, 2, 0, 1, -1, -1)
ZANTH_FLOAT_LAYOUT(17, true, 4, 0, 1, 2, 3)
#undef ZANTH_FLOAT_LAYOUT

constexpr uint32_t kFloatOneBits = 0x3F800000u;
constexpr uint16_t kHalfOneBits = 0x3C00u;

inline uint32_t LoadElement(const uint8_t* pixel, int index, int size)
{
    if (size == 2)
    {
        uint16_t half;
        memcpy(&half, pixel + index * 2, 2);
        return half;
    }
    uint32_t bits;
    memcpy(&bits, pixel + index * 4, 4);
    return bits;
}

inline void StoreElement(uint8_t* pixel, int index, int size, uint32_t bits)
{
    if (size == 2)
    {
        const uint16_t half = static_cast<uint16_t>(bits);
        memcpy(pixel + index * 2, &half, 2);
    }
    else
        memcpy(pixel + index * 4, &bits, 4);
}

inline float FloatFromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

inline uint32_t BitsFromFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Values stay bit patterns where the kind does not change, so NaN payloads and signed zeros pass.
template<int From, int To>
void ConvertFloatRow(const RowSpan& span)
{
    typedef FloatLayout<From> S;
    typedef FloatLayout<To> D;
    const uint8_t* source = static_cast<const uint8_t*>(span.source);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint8_t* in = source + static_cast<size_t>(i) * S::kSize;
        uint8_t* out = output + static_cast<size_t>(i) * D::kSize;
        for (int channel = 0; channel < 4; ++channel)
        {
            const int target = D::kIndex[channel];
            if (target < 0)
                continue;
            const int from = S::kIndex[channel];
            uint32_t bits;
            if (from < 0)
                bits = D::kHalf ? kHalfOneBits : kFloatOneBits;
            else
            {
                const uint32_t stored = LoadElement(in, from, S::kElementSize);
                if (S::kHalf == D::kHalf)
                    bits = stored;
                else if (S::kHalf)
                    bits = HalfToFloatTable[stored];
                else
                    bits = FloatToHalfRounded(FloatFromBits(stored));
            }
            StoreElement(out, target, D::kElementSize, bits);
        }
    }
}

// Format 5 bytes A, R, G, B: the byte offset of R, G, B, A.
constexpr int kHubByteOfChannel[4] = {1, 2, 3, 0};

template<int To>
void ConvertHubToFloatRow(const RowSpan& span)
{
    typedef FloatLayout<To> D;
    const uint8_t* source = static_cast<const uint8_t*>(span.source);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint8_t* in = source + static_cast<size_t>(i) * 4;
        uint8_t* out = output + static_cast<size_t>(i) * D::kSize;
        for (int channel = 0; channel < 4; ++channel)
        {
            const int target = D::kIndex[channel];
            if (target < 0)
                continue;
            const float value = static_cast<float>(in[kHubByteOfChannel[channel]]) * 0.003921569f;
            StoreElement(out, target, D::kElementSize, D::kHalf ? FloatToHalfRounded(value) : BitsFromFloat(value));
        }
    }
}

inline uint8_t FloatToByte(float value)
{
    // NaN fails both comparisons and becomes 0.
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}

template<int From>
void ConvertFloatToHubRow(const RowSpan& span)
{
    typedef FloatLayout<From> S;
    const uint8_t* source = static_cast<const uint8_t*>(span.source);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint8_t* in = source + static_cast<size_t>(i) * S::kSize;
        uint8_t* out = output + static_cast<size_t>(i) * 4;
        for (int channel = 0; channel < 4; ++channel)
        {
            const int from = S::kIndex[channel];
            uint8_t byte = 255;
            if (from >= 0)
            {
                const uint32_t stored = LoadElement(in, from, S::kElementSize);
                byte = FloatToByte(S::kHalf ? HalfToFloatByTable(static_cast<uint16_t>(stored)) : FloatFromBits(stored));
            }
            out[kHubByteOfChannel[channel]] = byte;
        }
    }
}

// FloatLayoutIndex: 18, 19, 23, 20, 6, 15, 16, 17.
constexpr int kFloatLayoutFormats[8] = {18, 19, 23, 20, 6, 15, 16, 17};

int FloatLayoutIndex(int format)
{
    for (int i = 0; i < 8; ++i)
        if (kFloatLayoutFormats[i] == format)
            return i;
    return -1;
}

template<int From, int... To>
constexpr void FillFloatRow(RowFunction (&row)[8], int fromIndex)
{
    int toIndex = 0;
    ((row[toIndex] = (toIndex == fromIndex ? nullptr : &ConvertFloatRow<From, To>), ++toIndex), ...);
}

struct FloatConverterTable
{
    RowFunction entries[8][8];
    RowFunction fromHub[8];
    RowFunction toHub[8];
};

template<int... Formats>
constexpr FloatConverterTable MakeFloatConverterTable()
{
    FloatConverterTable table = {};
    int index = 0;
    ((FillFloatRow<Formats, Formats...>(table.entries[index], index), table.fromHub[index] = &ConvertHubToFloatRow<Formats>,
      table.toHub[index] = &ConvertFloatToHubRow<Formats>, ++index),
     ...);
    return table;
}

constexpr FloatConverterTable kFloatConverterTable = MakeFloatConverterTable<18, 19, 23, 20, 6, 15, 16, 17>();

void CopyImageRows(const ImageView& destination, const ImageView& source)
{
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes = static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) * GetImagePixelSize(source.GetFormat());
    for (int y = 0; y < rows; ++y)
        memcpy(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

// Start and step of the bilinear positions along one axis: pixel centres when shrinking, first and
// last pixels aligned when enlarging.
void BilinearSteps(int sourceSize, int destinationSize, int32_t& start, int32_t& step)
{
    if (destinationSize < sourceSize)
    {
        step = static_cast<int32_t>((sourceSize << 16) / destinationSize);
        start = step / 2 - 32768;
    }
    else
    {
        start = 0;
        step = static_cast<int32_t>(static_cast<uint32_t>((sourceSize - 1) << 16) / static_cast<uint32_t>(std::max(destinationSize - 1, 1)));
    }
}
}

RowFunction GetFloatConverter(int fromFormat, int toFormat)
{
    const int from = FloatLayoutIndex(fromFormat);
    const int to = FloatLayoutIndex(toFormat);
    if (from < 0 || to < 0)
        return nullptr;
    return kFloatConverterTable.entries[from][to];
}

PixelConverter MakeToFloatConverter(int integerFormat, int floatFormat)
{
    PixelConverter converter = {};
    const int to = FloatLayoutIndex(floatFormat);
    RowFunction fromHub = to >= 0 ? kFloatConverterTable.fromHub[to] : nullptr;
    if (integerFormat == 5)
    {
        converter.first = fromHub;
        return converter;
    }
    converter.twoStep = 1;
    converter.first = GetRowFunction(integerFormat, 5, 0);
    converter.second = fromHub;
    converter.hubPixelSize = 4;
    return converter;
}

PixelConverter MakeFromFloatConverter(int floatFormat, int integerFormat)
{
    PixelConverter converter = {};
    const int from = FloatLayoutIndex(floatFormat);
    RowFunction toHub = from >= 0 ? kFloatConverterTable.toHub[from] : nullptr;
    if (integerFormat == 5)
    {
        converter.first = toHub;
        return converter;
    }
    converter.twoStep = 1;
    converter.first = toHub;
    converter.second = GetRowFunction(5, integerFormat, 0);
    converter.hubPixelSize = 4;
    return converter;
}

bool ConvertImageRows(const ImageView& destination, const ImageView& source, PixelConverter& converter)
{
    if (!destination.HasPixels() || !source.HasPixels())
        return false;
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const uint32_t count = static_cast<uint32_t>(std::min(source.GetWidth(), destination.GetWidth()));
    for (int y = 0; y < rows; ++y)
        if (!ConvertPixelRow(converter, destination.GetRowPtr(y), source.GetRowPtr(y), count))
            return false;
    return true;
}

void ScaleFloatImageBilinear(const ImageView& source, const ImageView& destination)
{
    if (!source.HasPixels() || !destination.HasPixels() || source.GetFormat() != destination.GetFormat())
        return;
    if (source.GetWidth() >= 32768 || source.GetHeight() >= 32768)
        return;
    RowFunction row = GetFloatBilinearRow(source.GetFormat());
    if (row == nullptr)
        return;

    int32_t startX, stepX, startY, stepY;
    BilinearSteps(source.GetWidth(), destination.GetWidth(), startX, stepX);
    BilinearSteps(source.GetHeight(), destination.GetHeight(), startY, stepY);

    RowSpan span = {};
    span.count = static_cast<uint32_t>(destination.GetWidth());
    span.x = static_cast<uint32_t>(startX);
    span.xStep = static_cast<uint32_t>(stepX);
    span.sourceWidth = static_cast<uint32_t>(source.GetWidth());
    int32_t py = startY;
    for (int y = 0; y < destination.GetHeight(); ++y, py += stepY)
    {
        const int upper = py >> 16;
        const int lower = upper + 1 < source.GetHeight() ? upper + 1 : upper;
        span.output = destination.GetRowPtr(y);
        span.source = source.GetRowPtr(upper);
        span.secondSource = source.GetRowPtr(lower);
        span.vertical.weight = static_cast<float>(py & 0xFFFF) * (1.0f / 65536.0f);
        row(span);
    }
}

void BlitFloatImage(const ImageView& source, const ImageView& destination, int mode)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    const bool rescale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                         (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    const int sourceFormat = source.GetFormat();
    const int destinationFormat = destination.GetFormat();

    if (!TextureFormatIsFloatOrHalf(sourceFormat))
    {
        PixelConverter converter = MakeToFloatConverter(sourceFormat, destinationFormat);
        // A layout without converters (format 21) takes no part in float blits.
        if (!PixelConverterIsUsable(converter))
            return;
        if (!rescale)
            ConvertImageRows(destination, source, converter);
        else
        {
            PixelImage temporary(source.GetWidth(), source.GetHeight(), destinationFormat);
            if (ConvertImageRows(temporary, source, converter))
                ScaleFloatImageBilinear(temporary, destination);
        }
        ReleasePixelConverter(converter);
        return;
    }
    if (!TextureFormatIsFloatOrHalf(destinationFormat))
    {
        PixelConverter converter = MakeFromFloatConverter(sourceFormat, destinationFormat);
        if (!PixelConverterIsUsable(converter))
            return;
        if (!rescale)
            ConvertImageRows(destination, source, converter);
        else
        {
            PixelImage temporary(destination.GetWidth(), destination.GetHeight(), sourceFormat);
            ScaleFloatImageBilinear(source, temporary);
            ConvertImageRows(destination, temporary, converter);
        }
        ReleasePixelConverter(converter);
        return;
    }
    if (rescale)
    {
        if (sourceFormat == destinationFormat)
            ScaleFloatImageBilinear(source, destination);
        else
            LogImageError(ImageMessages::kBilinearFloatDifferentFormats);
        return;
    }
    if (sourceFormat == destinationFormat)
    {
        CopyImageRows(destination, source);
        return;
    }
    PixelConverter converter = {};
    converter.first = GetFloatConverter(sourceFormat, destinationFormat);
    ConvertImageRows(destination, source, converter);
}
