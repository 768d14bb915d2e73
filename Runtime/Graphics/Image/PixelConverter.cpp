#include "Runtime/Graphics/Image/PixelConverter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageRowSamplers.h"
#include "Runtime/Graphics/Image/PixelBits.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"

#include <cstring>

namespace
{
// Entry v: trunc(v x 0.299), trunc(v x 0.587), trunc(v x 0.114) and a zero byte. The compiler
// computes the products in single precision, as the run-time filling would; the table is constant
// data, so no thread ever sees it half filled.
struct LuminanceWeightTable
{
    uint8_t weights[256][4];
};

constexpr LuminanceWeightTable MakeLuminanceWeights()
{
    LuminanceWeightTable table = {};
    for (int v = 0; v < 256; ++v)
    {
        const float value = static_cast<float>(v);
        table.weights[v][0] = static_cast<uint8_t>(static_cast<int>(value * 0.299f));
        table.weights[v][1] = static_cast<uint8_t>(static_cast<int>(value * 0.587f));
        table.weights[v][2] = static_cast<uint8_t>(static_cast<int>(value * 0.114f));
        table.weights[v][3] = 0;
    }
    return table;
}

constexpr LuminanceWeightTable kLuminanceWeights = MakeLuminanceWeights();
static_assert(kLuminanceWeights.weights[255][0] + kLuminanceWeights.weights[255][1] + kLuminanceWeights.weights[255][2] == 254,
              "white has luminance 254");

// The hub word: the four bytes A, R, G, B of format 5 read as one little-endian word.
constexpr uint32_t HubWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a | (r << 8) | (g << 16) | (b << 24);
}
constexpr uint32_t HubA(uint32_t hub) { return hub & 0xFFu; }
constexpr uint32_t HubR(uint32_t hub) { return (hub >> 8) & 0xFFu; }
constexpr uint32_t HubG(uint32_t hub) { return (hub >> 16) & 0xFFu; }
constexpr uint32_t HubB(uint32_t hub) { return hub >> 24; }


// One layout: its pixel size, how a pixel becomes a hub word and how a hub word becomes a pixel.
template<int Format>
struct Layout;

template<>
struct Layout<1>
{
    static constexpr int kSize = 1;
    static uint32_t Read(const uint8_t* p) { return HubWord(p[0], 0, 0, 0); }
    static void Write(uint8_t* p, uint32_t hub) { p[0] = static_cast<uint8_t>(HubA(hub)); }
};

template<>
struct Layout<kPixelLayoutLuminance8>
{
    static constexpr int kSize = 1;
    static uint32_t Read(const uint8_t* p) { return HubWord(255, p[0], p[0], p[0]); }
    static void Write(uint8_t* p, uint32_t hub) { p[0] = LuminanceOf(HubR(hub), HubG(hub), HubB(hub)); }
};

template<>
struct Layout<2>
{
    static constexpr int kSize = 2;
    static uint32_t Read(const uint8_t* p)
    {
        const uint32_t w = LoadPixelWord16(p);
        return HubWord(WidenChannel4(w >> 12), WidenChannel4((w >> 8) & 15), WidenChannel4((w >> 4) & 15), WidenChannel4(w & 15));
    }
    static void Write(uint8_t* p, uint32_t hub)
    {
        StorePixelWord16(p, ((HubA(hub) >> 4) << 12) | ((HubR(hub) >> 4) << 8) | ((HubG(hub) >> 4) << 4) | (HubB(hub) >> 4));
    }
};

template<>
struct Layout<13>
{
    static constexpr int kSize = 2;
    static uint32_t Read(const uint8_t* p)
    {
        const uint32_t w = LoadPixelWord16(p);
        return HubWord(WidenChannel4(w & 15), WidenChannel4(w >> 12), WidenChannel4((w >> 8) & 15), WidenChannel4((w >> 4) & 15));
    }
    static void Write(uint8_t* p, uint32_t hub)
    {
        StorePixelWord16(p, ((HubR(hub) >> 4) << 12) | ((HubG(hub) >> 4) << 8) | ((HubB(hub) >> 4) << 4) | (HubA(hub) >> 4));
    }
};

template<>
struct Layout<7>
{
    static constexpr int kSize = 2;
    static uint32_t Read(const uint8_t* p)
    {
        const uint32_t w = LoadPixelWord16(p);
        return HubWord(255, WidenChannel5(w >> 11), WidenChannel6((w >> 5) & 63), WidenChannel5(w & 31));
    }
    static void Write(uint8_t* p, uint32_t hub)
    {
        StorePixelWord16(p, ((HubR(hub) >> 3) << 11) | ((HubG(hub) >> 2) << 5) | (HubB(hub) >> 3));
    }
};

template<>
struct Layout<3>
{
    static constexpr int kSize = 3;
    static uint32_t Read(const uint8_t* p) { return HubWord(255, p[0], p[1], p[2]); }
    static void Write(uint8_t* p, uint32_t hub)
    {
        p[0] = static_cast<uint8_t>(HubR(hub));
        p[1] = static_cast<uint8_t>(HubG(hub));
        p[2] = static_cast<uint8_t>(HubB(hub));
    }
};

template<>
struct Layout<8>
{
    static constexpr int kSize = 3;
    static uint32_t Read(const uint8_t* p) { return HubWord(255, p[2], p[1], p[0]); }
    static void Write(uint8_t* p, uint32_t hub)
    {
        p[0] = static_cast<uint8_t>(HubB(hub));
        p[1] = static_cast<uint8_t>(HubG(hub));
        p[2] = static_cast<uint8_t>(HubR(hub));
    }
};

template<>
struct Layout<5>
{
    static constexpr int kSize = 4;
    static uint32_t Read(const uint8_t* p) { return LoadPixelWord32(p); }
    static void Write(uint8_t* p, uint32_t hub) { StorePixelWord32(p, hub); }
};

// Bytes R, G, B, A: the hub word rotated by one byte.
template<>
struct Layout<4>
{
    static constexpr int kSize = 4;
    static uint32_t Read(const uint8_t* p)
    {
        const uint32_t w = LoadPixelWord32(p);
        return (w << 8) | (w >> 24);
    }
    static void Write(uint8_t* p, uint32_t hub) { StorePixelWord32(p, (hub >> 8) | (hub << 24)); }
};

// Bytes B, G, R, A: the hub word byte-reversed.
template<>
struct Layout<14>
{
    static constexpr int kSize = 4;
    static uint32_t Read(const uint8_t* p) { return __builtin_bswap32(LoadPixelWord32(p)); }
    static void Write(uint8_t* p, uint32_t hub) { StorePixelWord32(p, __builtin_bswap32(hub)); }
};

// Bytes A, B, G, R: the hub word with bytes 1 and 3 exchanged.
template<>
struct Layout<1000>
{
    static constexpr int kSize = 4;
    static uint32_t Swap13(uint32_t w) { return (w & 0x00FF00FFu) | ((w >> 16) & 0xFF00u) | ((w & 0xFF00u) << 16); }
    static uint32_t Read(const uint8_t* p) { return Swap13(LoadPixelWord32(p)); }
    static void Write(uint8_t* p, uint32_t hub) { StorePixelWord32(p, Swap13(hub)); }
};

// A direct converter: each pixel passes through the hub word in registers, so a direct routine
// and the two passes through format 5 agree by construction.
// Rows of one conversion never overlap, which lets the compiler work on several pixels at once.
template<int From, int To>
void ConvertRow(const RowSpan& span)
{
    const uint8_t* __restrict source = static_cast<const uint8_t*>(span.source);
    uint8_t* __restrict output = static_cast<uint8_t*>(span.output);
    for (uint32_t i = 0; i < span.count; ++i)
        Layout<To>::Write(output + i * Layout<To>::kSize, Layout<From>::Read(source + i * Layout<From>::kSize));
}

// RGB24 into the hub, the first half of the common RGB24-to-RGBA32 conversion: a pixel's three
// bytes are read as the low bytes of one word, so A lands where the word's fourth byte was. The
// last pixel is read bytewise, since its word would reach past the row.
template<>
void ConvertRow<3, 5>(const RowSpan& span)
{
    const uint8_t* __restrict source = static_cast<const uint8_t*>(span.source);
    uint8_t* __restrict output = static_cast<uint8_t*>(span.output);
    if (span.count == 0)
        return;
    const uint32_t wordPixels = span.count - 1;
    for (uint32_t i = 0; i < wordPixels; ++i)
        StorePixelWord32(output + i * 4, (LoadPixelWord32(source + i * 3) << 8) | 0xFFu);
    Layout<5>::Write(output + wordPixels * 4, Layout<3>::Read(source + wordPixels * 3));
}

// Formats of the layout indices 0-12; 0 stands for "no layout".
constexpr int kLayoutFormats[kPixelLayoutCount] = {-1, kPixelLayoutLuminance8, 1, 7, 3, 0, 2, 5, 8, 1000, 13, 14, 4};

constexpr int IndexOf(int format)
{
    for (int i = 1; i < kPixelLayoutCount; ++i)
        if (i != 5 && kLayoutFormats[i] == format)
            return i;
    return -1;
}

struct ConverterTable
{
    RowFunction entries[kPixelLayoutCount][kPixelLayoutCount];
};

template<int From, int To>
constexpr void SetEntry(ConverterTable& table)
{
    table.entries[IndexOf(From)][IndexOf(To)] = &ConvertRow<From, To>;
}

template<int Format>
constexpr void SetHubPair(ConverterTable& table)
{
    SetEntry<Format, 5>(table);
    SetEntry<5, Format>(table);
}

constexpr ConverterTable MakeConverterTable()
{
    ConverterTable table = {};
    SetHubPair<1>(table);
    SetHubPair<kPixelLayoutLuminance8>(table);
    SetHubPair<2>(table);
    SetHubPair<13>(table);
    SetHubPair<7>(table);
    SetHubPair<3>(table);
    SetHubPair<8>(table);
    SetHubPair<4>(table);
    SetHubPair<14>(table);
    SetHubPair<1000>(table);
    // The shortcuts between two layouts other than the hub.
    SetEntry<kPixelLayoutLuminance8, 7>(table);
    SetEntry<kPixelLayoutLuminance8, 3>(table);
    SetEntry<kPixelLayoutLuminance8, 2>(table);
    SetEntry<7, kPixelLayoutLuminance8>(table);
    SetEntry<7, 3>(table);
    SetEntry<7, 8>(table);
    SetEntry<7, 2>(table);
    SetEntry<3, kPixelLayoutLuminance8>(table);
    SetEntry<3, 7>(table);
    SetEntry<3, 2>(table);
    SetEntry<2, kPixelLayoutLuminance8>(table);
    SetEntry<2, 7>(table);
    SetEntry<2, 3>(table);
    SetEntry<2, 1000>(table);
    SetEntry<13, 1000>(table);
    SetEntry<14, 1000>(table);
    SetEntry<4, 1000>(table);
    return table;
}

constexpr ConverterTable kPixelConverterTable = MakeConverterTable();

RowFunction DirectConverter(int fromFormat, int toFormat)
{
    const int from = PixelLayoutIndex(fromFormat);
    const int to = PixelLayoutIndex(toFormat);
    if (from <= 0 || to <= 0)
        return nullptr;
    return kPixelConverterTable.entries[from][to];
}
}

int PixelLayoutIndex(int format)
{
    if (format == -1)
        return 0;
    return IndexOf(format);
}

PixelConverter MakePixelConverter(int fromFormat, int toFormat)
{
    PixelConverter converter = {};
    if (RowFunction direct = DirectConverter(fromFormat, toFormat))
    {
        converter.first = direct;
        return converter;
    }
    converter.twoStep = 1;
    converter.first = DirectConverter(fromFormat, 5);
    converter.second = DirectConverter(5, toFormat);
    converter.hubPixelSize = GetPixelFormatDesc(5).bytesPerPixel;
    return converter;
}

bool PixelConverterIsUsable(const PixelConverter& converter)
{
    return converter.first != nullptr && (!converter.twoStep || converter.second != nullptr);
}

bool ConvertPixelRow(PixelConverter& converter, void* output, const void* source, uint32_t count)
{
    if (!PixelConverterIsUsable(converter))
        return false;
    if (count == 0)
        return true;
    RowSpan span = {};
    span.count = count;
    if (!converter.twoStep)
    {
        span.output = output;
        span.source = source;
        converter.first(span);
        return true;
    }
    if (converter.capacity < count)
    {
        ReleasePixelConverter(converter);
        const size_t bytes = (static_cast<size_t>(count) + 1) * static_cast<size_t>(converter.hubPixelSize);
        converter.scratch = static_cast<uint8_t*>(MallocWithLabel(bytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        if (converter.scratch == nullptr)
            return false;
        // The spare pixel past the last one reads as zero bytes.
        memset(converter.scratch + static_cast<size_t>(count) * converter.hubPixelSize, 0, converter.hubPixelSize);
        converter.capacity = count;
    }
    span.output = converter.scratch;
    span.source = source;
    converter.first(span);
    span.output = output;
    span.source = converter.scratch;
    converter.second(span);
    return true;
}

void ReleasePixelConverter(PixelConverter& converter)
{
    if (converter.scratch != nullptr)
        FreeWithLabel(converter.scratch, kMemTempAlloc);
    converter.scratch = nullptr;
    converter.capacity = 0;
}

RowFunction GetRowFunction(int format, int secondFormat, int kind)
{
    switch (kind)
    {
        case 0: return DirectConverter(format, secondFormat);
        case 1: return GetPointRow(GetPixelFormatDesc(format).bytesPerPixel);
        case 2: return GetBilinearRow(PixelLayoutIndex(format));
        default: return nullptr;
    }
}

uint8_t LuminanceOf(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint8_t>(kLuminanceWeights.weights[r][0] + kLuminanceWeights.weights[g][1] + kLuminanceWeights.weights[b][2]);
}
