#include "Runtime/Graphics/Image/ImageRowSamplers.h"

#include "Runtime/Graphics/Image/HalfFloatTables.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <cstring>

namespace
{
// The right neighbour of a row's last pixel is that pixel itself.
inline uint32_t RightNeighbour(uint32_t sx, uint32_t sourceWidth)
{
    return sx + 1 < sourceWidth ? sx + 1 : sx;
}

template<int Size>
void PointRow(const RowSpan& span)
{
    const uint8_t* source = static_cast<const uint8_t*>(span.source);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        memcpy(output + i * Size, source + static_cast<size_t>(x >> 16) * Size, Size);
        x += span.xStep;
    }
}

// One channel on k weight bits, every step truncating.
template<int K>
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy)
{
    constexpr uint32_t one = 1u << K;
    const uint32_t upper = (a * (one - wx) + b * wx) >> K;
    const uint32_t lower = (c * (one - wx) + d * wx) >> K;
    return (upper * (one - wy) + lower * wy) >> K;
}

// Byte channels stored one after another: the one-byte layouts and the two three-byte ones.
template<int Channels>
void BilinearByteRow(const RowSpan& span)
{
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.secondSource);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    const uint32_t wy = span.vertical.fraction >> 8;
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint32_t sx = x >> 16;
        const size_t left = static_cast<size_t>(sx) * Channels;
        const size_t right = static_cast<size_t>(RightNeighbour(sx, span.sourceWidth)) * Channels;
        const uint32_t wx = (x & 0xFFFFu) >> 8;
        for (int c = 0; c < Channels; ++c)
            output[i * Channels + c] = static_cast<uint8_t>(
                Blend<8>(upper[left + c], upper[right + c], lower[left + c], lower[right + c], wx, wy));
        x += span.xStep;
    }
}

// Four byte channels in one word: bytes 0 and 2 blend in one word and bytes 1 and 3 in another,
// each lane 16 bits wide, so every step truncates per channel exactly as the scalar form.
inline uint32_t BlendPairs(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB)
{
    return ((a * weightA + b * weightB) >> 8) & 0x00FF00FFu;
}

void Bilinear4ByteRow(const RowSpan& span)
{
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.secondSource);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    const uint32_t wy = span.vertical.fraction >> 8;
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint32_t sx = x >> 16;
        const uint32_t sx1 = RightNeighbour(sx, span.sourceWidth);
        const uint32_t wx = (x & 0xFFFFu) >> 8;
        uint32_t a, b, c, d;
        memcpy(&a, upper + static_cast<size_t>(sx) * 4, 4);
        memcpy(&b, upper + static_cast<size_t>(sx1) * 4, 4);
        memcpy(&c, lower + static_cast<size_t>(sx) * 4, 4);
        memcpy(&d, lower + static_cast<size_t>(sx1) * 4, 4);
        const uint32_t mask = 0x00FF00FFu;
        const uint32_t even = BlendPairs(BlendPairs(a & mask, b & mask, 256 - wx, wx), BlendPairs(c & mask, d & mask, 256 - wx, wx),
                                         256 - wy, wy);
        const uint32_t odd = BlendPairs(BlendPairs((a >> 8) & mask, (b >> 8) & mask, 256 - wx, wx),
                                        BlendPairs((c >> 8) & mask, (d >> 8) & mask, 256 - wx, wx), 256 - wy, wy);
        const uint32_t result = even | (odd << 8);
        memcpy(output + static_cast<size_t>(i) * 4, &result, 4);
        x += span.xStep;
    }
}

struct Field
{
    uint32_t shift;
    uint32_t bits;
};

// 16-bit packed pixels: each field blends on K weight bits (the 5:6:5 layout uses 5-bit weights
// for all three fields).
template<int K, int FieldCount>
void BilinearPackedRow(const RowSpan& span, const Field (&fields)[FieldCount])
{
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.secondSource);
    uint8_t* output = static_cast<uint8_t*>(span.output);
    const uint32_t wy = span.vertical.fraction >> (16 - K);
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint32_t sx = x >> 16;
        const uint32_t sx1 = RightNeighbour(sx, span.sourceWidth);
        const uint32_t wx = (x & 0xFFFFu) >> (16 - K);
        uint16_t a, b, c, d;
        memcpy(&a, upper + static_cast<size_t>(sx) * 2, 2);
        memcpy(&b, upper + static_cast<size_t>(sx1) * 2, 2);
        memcpy(&c, lower + static_cast<size_t>(sx) * 2, 2);
        memcpy(&d, lower + static_cast<size_t>(sx1) * 2, 2);
        uint32_t result = 0;
        for (const Field& field : fields)
        {
            const uint32_t mask = (1u << field.bits) - 1u;
            const uint32_t value = Blend<K>((a >> field.shift) & mask, (b >> field.shift) & mask, (c >> field.shift) & mask,
                                            (d >> field.shift) & mask, wx, wy);
            result |= value << field.shift;
        }
        const uint16_t packed = static_cast<uint16_t>(result);
        memcpy(output + static_cast<size_t>(i) * 2, &packed, 2);
        x += span.xStep;
    }
}

constexpr Field kFields565[3] = {{11, 5}, {5, 6}, {0, 5}};
constexpr Field kFields4444[4] = {{12, 4}, {8, 4}, {4, 4}, {0, 4}};

void Bilinear565Row(const RowSpan& span)
{
    BilinearPackedRow<5>(span, kFields565);
}

void Bilinear4444Row(const RowSpan& span)
{
    BilinearPackedRow<4>(span, kFields4444);
}

inline float HorizontalFraction(uint32_t x)
{
    return static_cast<float>(x & 0xFFFFu) * (1.0f / 65536.0f);
}

template<int Elements>
void BilinearFloatRow(const RowSpan& span)
{
    const float* upper = static_cast<const float*>(span.source);
    const float* lower = static_cast<const float*>(span.secondSource);
    float* output = static_cast<float*>(span.output);
    const float fy = span.vertical.weight;
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint32_t sx = x >> 16;
        const size_t left = static_cast<size_t>(sx) * Elements;
        const size_t right = static_cast<size_t>(RightNeighbour(sx, span.sourceWidth)) * Elements;
        const float fx = HorizontalFraction(x);
        for (int e = 0; e < Elements; ++e)
        {
            const float top = upper[left + e] * (1.0f - fx) + upper[right + e] * fx;
            const float bottom = lower[left + e] * (1.0f - fx) + lower[right + e] * fx;
            output[i * Elements + e] = top * (1.0f - fy) + bottom * fy;
        }
        x += span.xStep;
    }
}

template<int Elements>
void BilinearHalfRow(const RowSpan& span)
{
    const uint16_t* upper = static_cast<const uint16_t*>(span.source);
    const uint16_t* lower = static_cast<const uint16_t*>(span.secondSource);
    uint16_t* output = static_cast<uint16_t*>(span.output);
    const float fy = span.vertical.weight;
    uint32_t x = span.x;
    for (uint32_t i = 0; i < span.count; ++i)
    {
        const uint32_t sx = x >> 16;
        const size_t left = static_cast<size_t>(sx) * Elements;
        const size_t right = static_cast<size_t>(RightNeighbour(sx, span.sourceWidth)) * Elements;
        const float fx = HorizontalFraction(x);
        for (int e = 0; e < Elements; ++e)
        {
            const float top = HalfToFloatByTable(upper[left + e]) * (1.0f - fx) + HalfToFloatByTable(upper[right + e]) * fx;
            const float bottom = HalfToFloatByTable(lower[left + e]) * (1.0f - fx) + HalfToFloatByTable(lower[right + e]) * fx;
            output[i * Elements + e] = FloatToHalf(top * (1.0f - fy) + bottom * fy);
        }
        x += span.xStep;
    }
}

// By layout index: -1, 1001, 1, 7, 3, (none), 2, 5, 8, 1000, 13, 14, 4.
constexpr RowFunction kBilinearRowTable[kPixelLayoutCount] = {
    nullptr, &BilinearByteRow<1>, &BilinearByteRow<1>, &Bilinear565Row, &BilinearByteRow<3>, nullptr, &Bilinear4444Row,
    &Bilinear4ByteRow, &BilinearByteRow<3>, &Bilinear4ByteRow, &Bilinear4444Row, &Bilinear4ByteRow, &Bilinear4ByteRow,
};

constexpr RowFunction kPointRowTable[4] = {&PointRow<1>, &PointRow<2>, &PointRow<3>, &PointRow<4>};
}

RowFunction GetPointRow(int bytesPerPixel)
{
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return nullptr;
    return kPointRowTable[bytesPerPixel - 1];
}

RowFunction GetBilinearRow(int layoutIndex)
{
    if (layoutIndex < 0 || layoutIndex >= kPixelLayoutCount)
        return nullptr;
    return kBilinearRowTable[layoutIndex];
}

RowFunction GetFloatBilinearRow(int format)
{
    switch (format)
    {
        case 18: return &BilinearFloatRow<1>;
        case 19: return &BilinearFloatRow<2>;
        case 23: return &BilinearFloatRow<3>;
        case 6:
        case 20: return &BilinearFloatRow<4>;
        case 15: return &BilinearHalfRow<1>;
        case 16: return &BilinearHalfRow<2>;
        case 17: return &BilinearHalfRow<4>;
        default: return nullptr;
    }
}
