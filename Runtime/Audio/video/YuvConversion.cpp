// The YUV converters of BaseVideoTexture and their fixed-point tables: lookups and additions only,
// the chroma looked up once per 2 x 2 block (4:2:0) or per pixel pair (packed rows).
#include "Runtime/Audio/video/BaseVideoTexture.h"

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstddef>
#include <cstring>

namespace yuv_conversion
{
// Sums of a luma and a chroma entry span -384 to 639.
constexpr int kClampOffset = 384;
constexpr int kClampSize = 1024;

struct YuvTables
{
    int32_t redFromV[256];
    int32_t greenFromV[256];
    int32_t greenFromU[256];
    int32_t blueFromU[256];
    int32_t luma[256];
    uint8_t clamp[kClampSize];
    bool built;
};
constinit YuvTables g_Tables = {};

// The shifts are arithmetic: negative entries round toward minus infinity.
constexpr int32_t Scaled(int32_t factor, int32_t bias, int32_t index)
{
    return (factor * index - bias) >> 8;
}

inline uint8_t Clamp(int32_t value)
{
    return g_Tables.clamp[value + kClampOffset];
}

struct Chroma
{
    int32_t red;
    int32_t green;
    int32_t blue;
};

inline Chroma LookUpChroma(uint8_t u, uint8_t v)
{
    return {g_Tables.redFromV[v], g_Tables.greenFromV[v] + g_Tables.greenFromU[u], g_Tables.blueFromU[u]};
}

// A whole opaque pixel as the little-endian word of the bytes alpha, red, green, blue.
inline uint32_t OpaquePixel(uint8_t y, const Chroma& chroma)
{
    const int32_t luma = g_Tables.luma[y];
    return 0xFFu | static_cast<uint32_t>(Clamp(luma + chroma.red)) << 8 |
           static_cast<uint32_t>(Clamp(luma - chroma.green)) << 16 | static_cast<uint32_t>(Clamp(luma + chroma.blue)) << 24;
}

// Bytes 1-3 of a pixel (red, green, blue); byte 0, alpha, is the caller's.
inline void WriteColor(uint8_t* pixel, uint8_t y, const Chroma& chroma)
{
    const int32_t luma = g_Tables.luma[y];
    pixel[1] = Clamp(luma + chroma.red);
    pixel[2] = Clamp(luma - chroma.green);
    pixel[3] = Clamp(luma + chroma.blue);
}
} // namespace yuv_conversion

using namespace yuv_conversion;

void BuildYuvTables()
{
    if (g_Tables.built)
        return;
    for (int32_t i = 0; i < 256; ++i)
    {
        g_Tables.redFromV[i] = Scaled(409, 52224, i);
        g_Tables.greenFromV[i] = Scaled(208, 26496, i);
        g_Tables.greenFromU[i] = Scaled(100, 12672, i);
        g_Tables.blueFromU[i] = Scaled(516, 65920, i);
        g_Tables.luma[i] = Scaled(298, 4768, i);
    }
    for (int i = 0; i < kClampSize; ++i)
    {
        const int value = i - kClampOffset;
        g_Tables.clamp[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    g_Tables.built = true;
}

void YuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3])
{
    BuildYuvTables();
    uint8_t pixel[4];
    WriteColor(pixel, y, LookUpChroma(u, v));
    rgb[0] = pixel[1];
    rgb[1] = pixel[2];
    rgb[2] = pixel[3];
}

void BaseVideoTexture::ConvertYuv420Frame(const YuvFrameDesc& frame)
{
    uint8_t* buffer = reinterpret_cast<uint8_t*>(GetFrameBuffer());
    if (frame.uPlane == nullptr || buffer == nullptr)
        return;
    // A texture converted before it was woken still sees built tables.
    BuildYuvTables();
    const ptrdiff_t rowBytes = GetRowBytesForFormat(GetDataWidth(), GetBufferTextureFormat());
    // The frame may be smaller than the picture (a size change not yet applied): never write
    // outside it.
    const int32_t width = frame.width < GetDataWidth() ? frame.width : GetDataWidth();
    const int32_t height = frame.height < GetDataHeight() ? frame.height : GetDataHeight();
    const ptrdiff_t lumaOffset = static_cast<ptrdiff_t>(frame.offsetY) * frame.yStride + frame.offsetX;
    const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(frame.offsetY / 2) * frame.uvStride + frame.offsetX / 2;
    for (int32_t row = 0; row < height; row += 2)
    {
        const uint8_t* luma0 = frame.yPlane + lumaOffset + static_cast<ptrdiff_t>(row) * frame.yStride;
        const uint8_t* luma1 = luma0 + frame.yStride;
        const ptrdiff_t chromaRow = chromaOffset + (static_cast<ptrdiff_t>(row) * frame.uvStride) / 2;
        const uint8_t* uRow = frame.uPlane + chromaRow;
        const uint8_t* vRow = frame.vPlane + chromaRow;
        // With an odd height the last pair's second row lands in the spare row in front of the
        // frame, which belongs to the allocation and shows nothing.
        uint8_t* out0 = buffer + (height - 1 - row) * rowBytes;
        uint8_t* out1 = buffer + (height - 2 - row) * rowBytes;
        int32_t column = 0;
        for (; column + 1 < width; column += 2)
        {
            const Chroma chroma = LookUpChroma(*uRow, *vRow);
            WriteColor(out0, luma0[0], chroma);
            WriteColor(out0 + 4, luma0[1], chroma);
            WriteColor(out1, luma1[0], chroma);
            WriteColor(out1 + 4, luma1[1], chroma);
            luma0 += 2, luma1 += 2;
            uRow += frame.chromaStep, vRow += frame.chromaStep;
            out0 += 8, out1 += 8;
        }
        // The last column of an odd width comes from its own samples; the pair walk would write one
        // pixel past the row, and past the frame on its last row.
        if (column < width)
        {
            const Chroma chroma = LookUpChroma(*uRow, *vRow);
            WriteColor(out0, luma0[0], chroma);
            WriteColor(out1, luma1[0], chroma);
        }
    }
}

void BaseVideoTexture::ConvertYuyvFrame(const uint8_t* source, int32_t pitch)
{
    uint8_t* buffer = reinterpret_cast<uint8_t*>(GetFrameBuffer());
    const int32_t width = GetDataWidth();
    const int32_t height = GetDataHeight();
    if (buffer == nullptr || source == nullptr || height <= 0 || width <= 1)
        return;
    BuildYuvTables();
    const ptrdiff_t rowBytes = GetRowBytesForFormat(width, GetBufferTextureFormat());
    const int32_t groups = width / 2;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* in = source + static_cast<ptrdiff_t>(row) * pitch * 2;
        uint8_t* out = buffer + (height - 1 - row) * rowBytes;
        // Whole words: one store per pixel instead of four.
        for (int32_t group = 0; group < groups; ++group, in += 4, out += 8)
        {
            const Chroma chroma = LookUpChroma(in[1], in[3]);
            const uint32_t pair[2] = {OpaquePixel(in[0], chroma), OpaquePixel(in[2], chroma)};
            memcpy(out, pair, sizeof(pair));
        }
    }
}
