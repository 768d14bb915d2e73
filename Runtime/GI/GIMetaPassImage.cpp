#include "Runtime/GI/GIMetaPassImage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GI/EcmGrid.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Below this the two scratch images live on the stack.
const size_t kMetaImageStackBytes = 2000;

// The alpha-weighted mean of the filled texels of the block [x0, x1] x [y0, y1] around (cx, cy)
// that share the centre's chart; false when none is filled.
inline bool BlendFilledNeighbours(const uint8_t* source, int stride, int width, int cx, int cy, int x0, int x1, int y0,
                                  int y1, const uint32_t* chartMap, uint8_t* out)
{
    const uint32_t chart = chartMap != nullptr ? chartMap[cy * width + cx] : 0;
    int k = 0;
    float sumA = 0.0f, s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
    for (int y = y0; y <= y1; ++y)
    {
        const uint8_t* row = source + size_t(y) * size_t(stride) * 4;
        for (int x = x0; x <= x1; ++x)
        {
            const uint8_t* t = row + size_t(x) * 4;
            if (t[3] == 0)
                continue;
            if (chartMap != nullptr && chartMap[y * width + x] != chart)
                continue;
            const float a = static_cast<float>(t[3]) / 255.0f;
            ++k;
            sumA += a;
            s0 += (static_cast<float>(t[0]) / 255.0f) * a;
            s1 += (static_cast<float>(t[1]) / 255.0f) * a;
            s2 += (static_cast<float>(t[2]) / 255.0f) * a;
        }
    }
    if (k == 0)
        return false;
    out[0] = static_cast<uint8_t>(s0 / sumA * 255.0f);
    out[1] = static_cast<uint8_t>(s1 / sumA * 255.0f);
    out[2] = static_cast<uint8_t>(s2 / sumA * 255.0f);
    out[3] = static_cast<uint8_t>(sumA / static_cast<float>(k) * 255.0f);
    return true;
}
} // namespace

void ConvertARGBToRGBA(uint8_t* texels, int width, int height)
{
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* t = texels + i * 4;
        const uint8_t a = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = a;
    }
}

void ApplyImageGamma(uint8_t* texels, int width, int height, int stride, float gamma)
{
    const float exponent = 1.0f / gamma;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = texels + size_t(y) * size_t(stride) * 4;
        for (int x = 0; x < width; ++x)
        {
            uint8_t* t = row + size_t(x) * 4;
            if (t[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                t[c] = static_cast<uint8_t>(std::pow(static_cast<float>(t[c]) / 255.0f, exponent) * 255.0f);
        }
    }
}

void DilateGIImage(uint8_t*& source, uint8_t*& destination, int width, int height, int stride, const uint32_t* chartMap)
{
    for (int y = 0; y < height; ++y)
    {
        const int y0 = y > 0 ? y - 1 : 0;
        const int y1 = y + 1 < height ? y + 1 : height - 1;
        const uint8_t* sourceRow = source + size_t(y) * size_t(stride) * 4;
        uint8_t* destinationRow = destination + size_t(y) * size_t(stride) * 4;
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* s = sourceRow + size_t(x) * 4;
            uint8_t* d = destinationRow + size_t(x) * 4;
            if (s[3] != 0)
            {
                std::memcpy(d, s, 4);
                continue;
            }
            const int x0 = x > 0 ? x - 1 : 0;
            const int x1 = x + 1 < width ? x + 1 : width - 1;
            BlendFilledNeighbours(source, stride, width, x, y, x0, x1, y0, y1, chartMap, d);
        }
    }
    std::swap(source, destination);
}

void DownsampleImage2x2(uint8_t* texels, int width, int height, int stride)
{
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    const size_t halfStride = size_t(stride / 2);
    for (int y = 0; y < halfHeight; ++y)
    {
        const uint8_t* top = texels + size_t(2 * y) * size_t(stride) * 4;
        const uint8_t* bottom = top + size_t(stride) * 4;
        uint8_t* out = texels + size_t(y) * halfStride * 4;
        for (int x = 0; x < halfWidth; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const unsigned sum = unsigned(top[8 * x + c]) + top[8 * x + 4 + c] + bottom[8 * x + c] + bottom[8 * x + 4 + c];
                out[4 * x + c] = static_cast<uint8_t>(sum >> 2);
            }
    }
}

const uint32_t* ChartMapFor(const EcmGrid* grid, int width, int height)
{
    if (grid == nullptr || grid->data == nullptr || grid->width != width || grid->height != height)
        return nullptr;
    return grid->data;
}

bool PostProcessGIImage(const uint8_t* texels, int width, int height, int downsampleSteps, int dilationPasses,
                        uint8_t* destination, const EcmGrid* chartMap)
{
    if (width < 2 || height < 2 || downsampleSteps < 0 || dilationPasses < 0 || downsampleSteps > 30)
        return false;
    for (int step = 0, w = width, h = height; step < downsampleSteps; ++step, w /= 2, h /= 2)
        if (w < 2 || h < 2 || (w & 1) != 0 || (h & 1) != 0)
            return false;

    const size_t bytes = size_t(width) * size_t(height) * 4;
    alignas(16) uint8_t stackScratch[2 * kMetaImageStackBytes];
    uint8_t* scratch = stackScratch;
    if (bytes >= kMetaImageStackBytes)
    {
        scratch = static_cast<uint8_t*>(NewWithLabel(2 * bytes, kMemTempAlloc, 16, __FILE__, __LINE__));
        if (scratch == nullptr)
            return false;
    }
    uint8_t* a = scratch;
    uint8_t* b = scratch + bytes;
    std::memcpy(a, texels, bytes);
    std::memset(b, 0, bytes);

    const uint32_t* map = ChartMapFor(chartMap, width, height);
    for (int pass = 0; pass < dilationPasses; ++pass)
        DilateGIImage(a, b, width, height, width, map);
    int w = width, h = height;
    for (int step = 0; step < downsampleSteps; ++step)
    {
        DownsampleImage2x2(a, w, h, w);
        w /= 2;
        h /= 2;
    }
    std::memcpy(destination, a, size_t(w) * size_t(h) * 4);
    if (scratch != stackScratch)
        FreeWithLabel(scratch, kMemTempAlloc);
    return true;
}
