// The kit's per-pixel work: node evaluators, output bytes, mip levels and DXT blocks. Each
// evaluator is the formula written in ProceduralKit.h; loops hoist what depends on one axis only,
// which changes no result.
#include "Platform/ProceduralKit/ProceduralKitInternal.h"
#include "Runtime/Math/FloatUtilities.h"

namespace ProceduralKit
{
namespace Detail
{
bool IsInputType(uint32_t type)
{
    return type <= kInputImage || (type >= kInputInteger2 && type <= kInputInteger4);
}

uint32_t InputComponentCount(uint32_t type)
{
    switch (type)
    {
        case kInputFloat1: case kInputInteger1: return 1;
        case kInputFloat2: case kInputInteger2: return 2;
        case kInputFloat3: case kInputInteger3: return 3;
        case kInputFloat4: case kInputInteger4: return 4;
        default: return 0;
    }
}

bool IsFloatInputType(uint32_t type)
{
    return type <= kInputFloat4;
}

bool IsImagePixelFormat(uint32_t format)
{
    return format == kPixelRGBA8 || format == kPixelRGB8 || format == kPixelL8 || format == kPixelRGBA16 ||
           format == kPixelRGB16 || format == kPixelL16;
}

bool IsOutputPixelFormat(uint32_t format)
{
    return format == kPixelRGBA8 || format == kPixelDXT1 || format == kPixelDXT5;
}

uint32_t NodeInputParameter(uint32_t op)
{
    switch (op)
    {
        case kNodeInputColor: case kNodeUniform: case kNodeValueNoise: case kNodeImageInput: return 0;
        default: return kNoInput;
    }
}

bool NodeAcceptsInputType(uint32_t op, uint32_t type)
{
    switch (op)
    {
        case kNodeInputColor: return type == kInputFloat3 || type == kInputFloat4;
        case kNodeUniform: return type == kInputFloat1;
        case kNodeValueNoise: return type == kInputInteger1;
        case kNodeImageInput: return type == kInputImage;
        default: return false;
    }
}

namespace
{
bool FiniteWords(const uint32_t* words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsFinite(BitsFloat(words[i])))
            return false;
    }
    return true;
}
}

bool NodeParametersValid(uint32_t op, const uint32_t* p)
{
    switch (op)
    {
        case kNodeConstantColor: return FiniteWords(p, 4);
        case kNodeInputColor: case kNodeUniform: case kNodeBlend: return true;
        case kNodeChecker: return p[0] >= 1 && p[0] <= kMaxCheckerTiles;
        case kNodeValueNoise:
            return p[1] >= 1 && p[1] <= kMaxNoiseCells && p[2] >= 1 && p[2] <= kMaxNoiseOctaves &&
                   (uint64_t(p[1]) << (p[2] - 1)) <= kMaxNoiseFinestCells;
        case kNodeGradient: return p[0] <= 1;
        case kNodeLevels: return FiniteWords(p, 4) && BitsFloat(p[0]) != BitsFloat(p[1]);
        case kNodeHeightToNormal: return FiniteWords(p, 1);
        case kNodeImageInput: return IsImagePixelFormat(p[1]);
        case kNodeChannelSplit: return p[0] <= 3;
        case kNodeChannelMerge: return p[0] <= 3 && p[1] <= 3 && p[2] <= 3 && p[3] <= 3;
        default: return false;
    }
}

bool NodesAreAcyclic(uint32_t nodeCount, const uint32_t* operandCounts, const uint32_t* operands)
{
    // Kahn's method on the reversed edges: a node is done once every operand is.
    KitVector<uint32_t> waiting(nodeCount, 0);
    KitVector<uint32_t> consumerStart(size_t(nodeCount) + 1, 0);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        waiting[n] = operandCounts[n];
        for (uint32_t i = 0; i < operandCounts[n]; ++i)
            ++consumerStart[operands[size_t(n) * 4 + i] + 1];
    }
    for (uint32_t n = 0; n < nodeCount; ++n)
        consumerStart[n + 1] += consumerStart[n];
    KitVector<uint32_t> consumers(consumerStart[nodeCount], 0);
    KitVector<uint32_t> fill(consumerStart.begin(), consumerStart.end() - 1);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        for (uint32_t i = 0; i < operandCounts[n]; ++i)
            consumers[fill[operands[size_t(n) * 4 + i]]++] = n;
    }
    KitVector<uint32_t> ready;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        if (waiting[n] == 0)
            ready.push_back(n);
    }
    uint32_t done = 0;
    while (!ready.empty())
    {
        uint32_t n = ready.back();
        ready.pop_back();
        ++done;
        for (uint32_t c = consumerStart[n]; c < consumerStart[n + 1]; ++c)
        {
            if (--waiting[consumers[c]] == 0)
                ready.push_back(consumers[c]);
        }
    }
    return done == nodeCount;
}

uint32_t NodeResultChannels(uint32_t op, const NodeImage* const* operands)
{
    switch (op)
    {
        case kNodeUniform: case kNodeValueNoise: case kNodeGradient: case kNodeChannelSplit: return 1;
        case kNodeChecker: case kNodeBlend:
            return operands[0]->channels == 1 && operands[1]->channels == 1 ? 1 : 4;
        case kNodeLevels: return operands[0]->channels;
        default: return 4;
    }
}

namespace
{
inline uint32_t NoiseHash(uint32_t seed, uint32_t p, uint32_t q, uint32_t octave)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= p * 0x85EBCA77u;
    h ^= q * 0xC2B2AE3Du;
    h ^= octave * 0x27D4EB2Fu;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline float LatticeValue(uint32_t hash)
{
    return static_cast<float>(hash >> 8) * (1.0f / 16777216.0f);
}

// The lattice cell and smoothed fraction of every column (or row) for one octave.
struct NoiseAxis
{
    uint32_t cell0;
    uint32_t cell1;
    float smooth;
};

void NoiseAxisTable(uint32_t size, uint32_t cells, NoiseAxis* table)
{
    const uint64_t d = uint64_t(size) * 2;
    for (uint32_t x = 0; x < size; ++x)
    {
        const uint64_t n = (uint64_t(x) * 2 + 1) * cells;
        const uint32_t i = static_cast<uint32_t>(n / d);
        const float t = static_cast<float>(n % d) / static_cast<float>(d);
        table[x].cell0 = i % cells;
        table[x].cell1 = (i + 1) % cells;
        table[x].smooth = t * t * (3.0f - 2.0f * t);
    }
}

void EvaluateValueNoise(const uint32_t* p, const uint32_t* seedValue, uint32_t width, uint32_t height, void* scratch,
                        float* out)
{
    const uint32_t seed = seedValue != nullptr ? seedValue[0] : 0;
    const uint32_t cells = p[1];
    const uint32_t octaves = p[2];
    const size_t pixels = size_t(width) * height;
    NoiseAxis* columns = static_cast<NoiseAxis*>(scratch);
    NoiseAxis* rows = columns + width;
    float amplitude = 1.0f;
    float norm = 0.0f;
    for (uint32_t k = 0; k < octaves; ++k)
    {
        const uint32_t c = cells << k;
        NoiseAxisTable(width, c, columns);
        NoiseAxisTable(height, c, rows);
        for (uint32_t y = 0; y < height; ++y)
        {
            const NoiseAxis row = rows[y];
            float* line = out + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x)
            {
                const NoiseAxis column = columns[x];
                const float v00 = LatticeValue(NoiseHash(seed, column.cell0, row.cell0, k));
                const float v10 = LatticeValue(NoiseHash(seed, column.cell1, row.cell0, k));
                const float v01 = LatticeValue(NoiseHash(seed, column.cell0, row.cell1, k));
                const float v11 = LatticeValue(NoiseHash(seed, column.cell1, row.cell1, k));
                const float top = v00 + (v10 - v00) * column.smooth;
                const float bottom = v01 + (v11 - v01) * column.smooth;
                const float v = top + (bottom - top) * row.smooth;
                line[x] = k == 0 ? amplitude * v : line[x] + amplitude * v;
            }
        }
        norm = norm + amplitude;
        amplitude = amplitude * 0.5f;
    }
    for (size_t i = 0; i < pixels; ++i)
        out[i] = out[i] / norm;
}

void EvaluateChecker(const NodeArguments& a, uint32_t width, uint32_t height, NodeImage& result)
{
    const uint32_t tiles = a.parameters[0];
    const NodeImage& first = *a.operands[0];
    const NodeImage& second = *a.operands[1];
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t cy = static_cast<uint32_t>(uint64_t(y) * tiles / height);
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t cx = static_cast<uint32_t>(uint64_t(x) * tiles / width);
            const NodeImage& source = ((cx + cy) & 1) == 0 ? first : second;
            const size_t pixel = size_t(y) * width + x;
            if (result.channels == 1)
                result.values[pixel] = source.values[pixel];
            else
            {
                for (uint32_t c = 0; c < 4; ++c)
                    result.values[pixel * 4 + c] = NodeChannel(source, pixel, c);
            }
        }
    }
}

void EvaluateBlend(const NodeArguments& a, size_t pixels, NodeImage& result)
{
    const NodeImage& first = *a.operands[0];
    const NodeImage& second = *a.operands[1];
    const NodeImage& mask = *a.operands[2];
    for (size_t p = 0; p < pixels; ++p)
    {
        const float m = NodeChannel(mask, p, 0);
        if (result.channels == 1)
            result.values[p] = first.values[p] + (second.values[p] - first.values[p]) * m;
        else
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                const float f = NodeChannel(first, p, c);
                result.values[p * 4 + c] = f + (NodeChannel(second, p, c) - f) * m;
            }
        }
    }
}

inline float LevelsOf(float v, const uint32_t* p)
{
    const float inLow = BitsFloat(p[0]);
    const float inHigh = BitsFloat(p[1]);
    const float outLow = BitsFloat(p[2]);
    const float outHigh = BitsFloat(p[3]);
    float t = (v - inLow) / (inHigh - inLow);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return outLow + (outHigh - outLow) * t;
}

void EvaluateLevels(const NodeArguments& a, size_t pixels, NodeImage& result)
{
    const NodeImage& source = *a.operands[0];
    if (result.channels == 1)
    {
        for (size_t p = 0; p < pixels; ++p)
            result.values[p] = LevelsOf(source.values[p], a.parameters);
        return;
    }
    for (size_t p = 0; p < pixels; ++p)
    {
        for (uint32_t c = 0; c < 3; ++c)
            result.values[p * 4 + c] = LevelsOf(source.values[p * 4 + c], a.parameters);
        result.values[p * 4 + 3] = source.values[p * 4 + 3];
    }
}

void EvaluateHeightToNormal(const NodeArguments& a, uint32_t width, uint32_t height, NodeImage& result)
{
    const NodeImage& h = *a.operands[0];
    const float strength = BitsFloat(a.parameters[0]);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t up = (y + height - 1) % height;
        const uint32_t down = (y + 1) % height;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t left = (x + width - 1) % width;
            const uint32_t right = (x + 1) % width;
            const float dx = (NodeChannel(h, size_t(y) * width + right, 0) - NodeChannel(h, size_t(y) * width + left, 0)) *
                             strength;
            const float dy = (NodeChannel(h, size_t(down) * width + x, 0) - NodeChannel(h, size_t(up) * width + x, 0)) *
                             strength;
            const float nx = -dx;
            const float ny = -dy;
            const float length = Sqrt(nx * nx + ny * ny + 1.0f);
            float* texel = result.values + (size_t(y) * width + x) * 4;
            texel[0] = nx / length * 0.5f + 0.5f;
            texel[1] = ny / length * 0.5f + 0.5f;
            texel[2] = 1.0f / length * 0.5f + 0.5f;
            texel[3] = 1.0f;
        }
    }
}

void ReadImageTexel(const SubstanceTextureInput& image, uint32_t x, uint32_t y, float* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(image.buffer);
    const size_t texel = size_t(y) * image.width + x;
    switch (image.pixelFormat)
    {
        case kPixelRGBA8:
            for (int c = 0; c < 4; ++c)
                out[c] = bytes[texel * 4 + c] / 255.0f;
            return;
        case kPixelRGB8:
            for (int c = 0; c < 3; ++c)
                out[c] = bytes[texel * 3 + c] / 255.0f;
            out[3] = 1.0f;
            return;
        case kPixelL8:
            out[0] = out[1] = out[2] = bytes[texel] / 255.0f;
            out[3] = 1.0f;
            return;
        default:
            break;
    }
    uint16_t samples[4];
    const uint32_t channels = image.pixelFormat == kPixelRGBA16 ? 4 : (image.pixelFormat == kPixelRGB16 ? 3 : 1);
    memcpy(samples, bytes + texel * channels * 2, channels * 2);
    if (channels == 1)
        out[0] = out[1] = out[2] = samples[0] / 65535.0f;
    else
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = samples[c] / 65535.0f;
    if (channels != 4)
        out[3] = 1.0f;
}

void EvaluateImageInput(const NodeArguments& a, uint32_t width, uint32_t height, NodeImage& result)
{
    const SubstanceTextureInput* image = a.image;
    const bool usable = image != nullptr && image->buffer != nullptr && image->width != 0 && image->height != 0 &&
                        IsImagePixelFormat(image->pixelFormat);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            float* texel = result.values + (size_t(y) * width + x) * 4;
            if (!usable)
            {
                texel[0] = texel[1] = texel[2] = texel[3] = 0.0f;
                continue;
            }
            const uint32_t sx = static_cast<uint32_t>(uint64_t(x) * image->width / width);
            const uint32_t sy = static_cast<uint32_t>(uint64_t(y) * image->height / height);
            ReadImageTexel(*image, sx, sy, texel);
        }
    }
}

// The value words of an input as floats: integer inputs convert, a float3 gets alpha 1.
void InputColor(const NodeArguments& a, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = BitsFloat(a.inputValue[c]);
    if (a.inputType == kInputFloat3)
        out[3] = 1.0f;
}
} // namespace

size_t NodeScratchBytes(uint32_t op, uint32_t width, uint32_t height)
{
    return op == kNodeValueNoise ? (size_t(width) + height) * sizeof(NoiseAxis) : 0;
}

void EvaluateNode(uint32_t op, const NodeArguments& a, uint32_t width, uint32_t height, NodeImage& result)
{
    const size_t pixels = size_t(width) * height;
    switch (op)
    {
        case kNodeConstantColor:
        case kNodeInputColor:
        {
            float color[4];
            if (op == kNodeConstantColor)
                for (int c = 0; c < 4; ++c)
                    color[c] = BitsFloat(a.parameters[c]);
            else
                InputColor(a, color);
            for (size_t p = 0; p < pixels; ++p)
                memcpy(result.values + p * 4, color, sizeof(color));
            return;
        }
        case kNodeUniform:
        {
            const float value = BitsFloat(a.inputValue[0]);
            for (size_t p = 0; p < pixels; ++p)
                result.values[p] = value;
            return;
        }
        case kNodeChecker: EvaluateChecker(a, width, height, result); return;
        case kNodeValueNoise: EvaluateValueNoise(a.parameters, a.inputValue, width, height, a.scratch, result.values); return;
        case kNodeGradient:
            for (uint32_t y = 0; y < height; ++y)
            {
                for (uint32_t x = 0; x < width; ++x)
                {
                    result.values[size_t(y) * width + x] =
                        a.parameters[0] == 0 ? static_cast<float>(2 * x + 1) / static_cast<float>(2 * width)
                                             : static_cast<float>(2 * y + 1) / static_cast<float>(2 * height);
                }
            }
            return;
        case kNodeBlend: EvaluateBlend(a, pixels, result); return;
        case kNodeLevels: EvaluateLevels(a, pixels, result); return;
        case kNodeHeightToNormal: EvaluateHeightToNormal(a, width, height, result); return;
        case kNodeImageInput: EvaluateImageInput(a, width, height, result); return;
        case kNodeChannelSplit:
            for (size_t p = 0; p < pixels; ++p)
                result.values[p] = NodeChannel(*a.operands[0], p, a.parameters[0]);
            return;
        case kNodeChannelMerge:
            for (size_t p = 0; p < pixels; ++p)
            {
                for (uint32_t c = 0; c < 4; ++c)
                    result.values[p * 4 + c] = NodeChannel(*a.operands[c], p, a.parameters[c]);
            }
            return;
        default: return;
    }
}

void WriteOutputTexels(const ChannelSource sources[4], bool levels, size_t pixelCount, uint8_t* rgba)
{
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        const ChannelSource& source = sources[slot];
        const float low = source.levelMinimum;
        const float range = source.levelMaximum - source.levelMinimum;
        if (source.image->channels == 1 && source.channel < 3 && !levels)
        {
            // The common grey output: one read per texel and slot.
            const float* values = source.image->values;
            for (size_t p = 0; p < pixelCount; ++p)
                rgba[p * 4 + slot] = QuantizeUnit(values[p]);
            continue;
        }
        for (size_t p = 0; p < pixelCount; ++p)
        {
            const float v = NodeChannel(*source.image, p, source.channel);
            rgba[p * 4 + slot] = QuantizeUnit(levels ? low + range * v : v);
        }
    }
}

void DownsampleLevel(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination)
{
    const uint32_t outWidth = width > 1 ? width / 2 : 1;
    const uint32_t outHeight = height > 1 ? height / 2 : 1;
    for (uint32_t y = 0; y < outHeight; ++y)
    {
        const uint32_t y0 = 2 * y < height ? 2 * y : height - 1;
        const uint32_t y1 = 2 * y + 1 < height ? 2 * y + 1 : height - 1;
        for (uint32_t x = 0; x < outWidth; ++x)
        {
            const uint32_t x0 = 2 * x < width ? 2 * x : width - 1;
            const uint32_t x1 = 2 * x + 1 < width ? 2 * x + 1 : width - 1;
            for (uint32_t c = 0; c < 4; ++c)
            {
                const uint32_t sum = source[(size_t(y0) * width + x0) * 4 + c] + source[(size_t(y0) * width + x1) * 4 + c] +
                                     source[(size_t(y1) * width + x0) * 4 + c] + source[(size_t(y1) * width + x1) * 4 + c];
                destination[(size_t(y) * outWidth + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
}

namespace
{
inline uint16_t To565(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>((((r * 31 + 127) / 255) << 11) | (((g * 63 + 127) / 255) << 5) | ((b * 31 + 127) / 255));
}

inline void From565(uint16_t c, uint32_t out[3])
{
    const uint32_t r = c >> 11;
    const uint32_t g = (c >> 5) & 63;
    const uint32_t b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

void WriteWord16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// One 4 x 4 block: texels (16 x RGBA8, row-major) into 8 colour bytes, after 8 alpha bytes for DXT5.
void CompressDXTBlock(const uint8_t texels[64], bool dxt5, uint8_t* out)
{
    if (dxt5)
    {
        uint32_t high = 0;
        uint32_t low = 255;
        for (int t = 0; t < 16; ++t)
        {
            high = texels[t * 4 + 3] > high ? texels[t * 4 + 3] : high;
            low = texels[t * 4 + 3] < low ? texels[t * 4 + 3] : low;
        }
        out[0] = static_cast<uint8_t>(high);
        out[1] = static_cast<uint8_t>(low);
        uint64_t bits = 0;
        if (high != low)
        {
            uint32_t ramp[8] = {high, low};
            for (uint32_t i = 1; i < 7; ++i)
                ramp[i + 1] = ((7 - i) * high + i * low) / 7;
            for (int t = 0; t < 16; ++t)
            {
                const int a = texels[t * 4 + 3];
                uint32_t best = 0;
                int bestDistance = 1 << 30;
                for (uint32_t i = 0; i < 8; ++i)
                {
                    const int distance = a > int(ramp[i]) ? a - int(ramp[i]) : int(ramp[i]) - a;
                    if (distance < bestDistance)
                    {
                        bestDistance = distance;
                        best = i;
                    }
                }
                bits |= uint64_t(best) << (3 * t);
            }
        }
        for (int i = 0; i < 6; ++i)
            out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
        out += 8;
    }
    uint32_t high[3] = {0, 0, 0};
    uint32_t low[3] = {255, 255, 255};
    for (int t = 0; t < 16; ++t)
    {
        for (int c = 0; c < 3; ++c)
        {
            high[c] = texels[t * 4 + c] > high[c] ? texels[t * 4 + c] : high[c];
            low[c] = texels[t * 4 + c] < low[c] ? texels[t * 4 + c] : low[c];
        }
    }
    const uint16_t c0 = To565(high[0], high[1], high[2]);
    const uint16_t c1 = To565(low[0], low[1], low[2]);
    WriteWord16(out, c0);
    WriteWord16(out + 2, c1);
    uint32_t indices = 0;
    if (c0 != c1)
    {
        uint32_t palette[4][3];
        From565(c0, palette[0]);
        From565(c1, palette[1]);
        for (int c = 0; c < 3; ++c)
        {
            palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
        }
        for (int t = 0; t < 16; ++t)
        {
            uint32_t best = 0;
            int bestDistance = 1 << 30;
            for (uint32_t i = 0; i < 4; ++i)
            {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                {
                    const int d = int(texels[t * 4 + c]) - int(palette[i][c]);
                    distance += d * d;
                }
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = i;
                }
            }
            indices |= best << (2 * t);
        }
    }
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}
} // namespace

void CompressLevelDXT(const uint8_t* rgba, uint32_t width, uint32_t height, bool dxt5, uint8_t* destination)
{
    const uint32_t blocksX = (width + 3) / 4;
    const uint32_t blocksY = (height + 3) / 4;
    const size_t blockBytes = dxt5 ? 16 : 8;
    uint8_t texels[64];
    for (uint32_t by = 0; by < blocksY; ++by)
    {
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            // A block past the level's edge repeats its last column and row.
            for (uint32_t t = 0; t < 16; ++t)
            {
                uint32_t x = bx * 4 + t % 4;
                uint32_t y = by * 4 + t / 4;
                x = x < width ? x : width - 1;
                y = y < height ? y : height - 1;
                memcpy(texels + t * 4, rgba + (size_t(y) * width + x) * 4, 4);
            }
            CompressDXTBlock(texels, dxt5, destination + (size_t(by) * blocksX + bx) * blockBytes);
        }
    }
}

size_t LevelByteSize(uint32_t format, uint32_t width, uint32_t height)
{
    if (format == kPixelRGBA8)
        return size_t(width) * height * 4;
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
    return blocks * (format == kPixelDXT5 ? 16 : 8);
}

uint32_t FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t side = width > height ? width : height;
    uint32_t count = 1;
    while (side > 1)
    {
        side >>= 1;
        ++count;
    }
    return count;
}
}
}
