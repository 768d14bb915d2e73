// The YUV converters of BaseVideoTexture and their fixed-point tables: lookups and additions only,
// the chroma looked up once per 2 x 2 block (4:2:0) or per pixel pair (packed rows).
#include "Runtime/Audio/Video/BaseVideoTexture.h"

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
// (factor x - bias) >> 8 of four 32-bit lanes, from 16-bit samples paired with zeros: the products
// are exact in 32 bits and the shift is arithmetic, so each lane equals its table entry.
inline __m128i ScaledLanes(__m128i pairs, __m128i factors, __m128i bias)
{
    return _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(pairs, factors), bias), 8);
}

// Four packed groups (eight pixels) from 16 source bytes into 32 frame bytes. The sums stay within
// -384..639, so saturating to 16 and then to unsigned 8 bits is the clamp table.
inline void ConvertEightPackedPixels(const uint8_t* in, uint8_t* out)
{
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i luma16 = _mm_and_si128(source, lowBytes);
    // U0 V0 U1 V1 U2 V2 U3 V3 as 16-bit lanes: one (U, V) pair per 32-bit lane.
    const __m128i chroma16 = _mm_srli_epi16(source, 8);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaFactor = _mm_set1_epi32(298);
    const __m128i lumaBias = _mm_set1_epi32(4768);
    const __m128i lumaLow = ScaledLanes(_mm_unpacklo_epi16(luma16, zero), lumaFactor, lumaBias);
    const __m128i lumaHigh = ScaledLanes(_mm_unpackhi_epi16(luma16, zero), lumaFactor, lumaBias);
    const __m128i red = ScaledLanes(chroma16, _mm_set1_epi32(409 << 16), _mm_set1_epi32(52224));
    const __m128i green = _mm_add_epi32(ScaledLanes(chroma16, _mm_set1_epi32(208 << 16), _mm_set1_epi32(26496)),
                                        ScaledLanes(chroma16, _mm_set1_epi32(100), _mm_set1_epi32(12672)));
    const __m128i blue = ScaledLanes(chroma16, _mm_set1_epi32(516), _mm_set1_epi32(65920));
    // Pixels 2k and 2k + 1 share group k.
    const auto low = [](__m128i groups) { return _mm_shuffle_epi32(groups, _MM_SHUFFLE(1, 1, 0, 0)); };
    const auto high = [](__m128i groups) { return _mm_shuffle_epi32(groups, _MM_SHUFFLE(3, 3, 2, 2)); };
    const __m128i r16 = _mm_packs_epi32(_mm_add_epi32(lumaLow, low(red)), _mm_add_epi32(lumaHigh, high(red)));
    const __m128i g16 = _mm_packs_epi32(_mm_sub_epi32(lumaLow, low(green)), _mm_sub_epi32(lumaHigh, high(green)));
    const __m128i b16 = _mm_packs_epi32(_mm_add_epi32(lumaLow, low(blue)), _mm_add_epi32(lumaHigh, high(blue)));
    const __m128i r8 = _mm_packus_epi16(r16, r16);
    const __m128i g8 = _mm_packus_epi16(g16, g16);
    const __m128i b8 = _mm_packus_epi16(b16, b16);
    const __m128i alphaRed = _mm_unpacklo_epi8(_mm_set1_epi8(static_cast<char>(0xFF)), r8);
    const __m128i greenBlue = _mm_unpacklo_epi8(g8, b8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(alphaRed, greenBlue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(alphaRed, greenBlue));
}
#endif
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
        int32_t group = 0;
#if defined(__SSE2__)
        for (; group + 4 <= groups; group += 4, in += 16, out += 32)
            ConvertEightPackedPixels(in, out);
#endif
        // Whole words: one store per pixel instead of four.
        for (; group < groups; ++group, in += 4, out += 8)
        {
            const Chroma chroma = LookUpChroma(in[1], in[3]);
            const uint32_t pair[2] = {OpaquePixel(in[0], chroma), OpaquePixel(in[2], chroma)};
            memcpy(out, pair, sizeof(pair));
        }
    }
}
