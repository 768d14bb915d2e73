#include "Runtime/Graphics/Image/CubemapEdgeFixup.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cstddef>

namespace
{
enum
{
    kLeft = 0,
    kRight = 1,
    kTop = 2,
    kBottom = 3,
};

struct CubeEdge
{
    int face;
    int edge;
};

// Each of the twelve cube edges once, as one of its two (face, edge) sides.
const CubeEdge kCubemapEdgeList[12] = {
    {0, kLeft}, {0, kRight}, {0, kTop}, {0, kBottom},
    {1, kLeft}, {1, kRight}, {1, kTop}, {1, kBottom},
    {4, kTop}, {4, kBottom}, {5, kTop}, {5, kBottom},
};

void FixupSingleTexelFaces(CubemapFaceImage* faces, int channels);
void AverageCorners(CubemapFaceImage* faces, int size, int channels);
void FixupEdge(CubemapFaceImage* faces, const CubeEdge& a, int size, int channels, int kind, int bandWidth);
}

const CubemapEdgeNeighbour kCubemapEdgeNeighbours[6][4] = {
    {{4, kRight}, {5, kLeft}, {2, kRight}, {3, kRight}},
    {{5, kRight}, {4, kLeft}, {2, kLeft}, {3, kLeft}},
    {{1, kTop}, {0, kTop}, {5, kTop}, {4, kTop}},
    {{1, kBottom}, {0, kBottom}, {4, kBottom}, {5, kBottom}},
    {{1, kRight}, {0, kLeft}, {2, kBottom}, {3, kTop}},
    {{0, kRight}, {1, kLeft}, {2, kTop}, {3, kBottom}},
};

const int kCubemapCornerTable[6][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

void CubemapFaceImage::Clear()
{
    if (data != nullptr)
        FreeWithLabel(data, label);
    data = nullptr;
    width = 0;
    height = 0;
    channelCount = 0;
}

bool CubemapFaceImage::Init(int32_t newWidth, int32_t newHeight, int32_t channels, MemoryLabel memoryLabel)
{
    Clear();
    if (newWidth < 0 || newHeight < 0 || channels < 0)
        return false;
    const size_t count = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * static_cast<size_t>(channels);
    label = memoryLabel;
    data = static_cast<float*>(MallocWithLabel(std::max<size_t>(count, 1) * sizeof(float), 16, label, 0, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    width = newWidth;
    height = newHeight;
    channelCount = channels;
    return true;
}

void CubemapFixupEdges(CubemapFaceImage* faces, int kind, int width)
{
    if (width == 0 || kind == kCubemapNoFixup)
        return;
    const int size = faces[0].width;
    const int channels = faces[0].channelCount;
    // The direction kinds already place the outer texels on the seams; only a face of one texel,
    // which has no seam to place them on, is still averaged.
    if (kind >= kCubemapAngularPush && size != 1)
        return;
    if (size == 1)
    {
        FixupSingleTexelFaces(faces, channels);
        return;
    }
    AverageCorners(faces, size, channels);
    if (size <= 2)
        return;
    const int bandWidth = std::min(width, size / 2);
    for (const CubeEdge& edge : kCubemapEdgeList)
        FixupEdge(faces, edge, size, channels, kind, bandWidth);
}

namespace
{
void FixupSingleTexelFaces(CubemapFaceImage* faces, int channels)
{
    for (int c = 0; c < channels; ++c)
    {
        float sum = 0.0f;
        for (int f = 0; f < 6; ++f)
            sum += faces[f].data[c];
        const float mean = sum / 6.0f;
        for (int f = 0; f < 6; ++f)
            faces[f].data[c] = mean;
    }
}

float* CornerTexel(const CubemapFaceImage& face, int slot, int size)
{
    return face.GetTexel((slot & 1) != 0 ? size - 1 : 0, (slot & 2) != 0 ? size - 1 : 0);
}

void AverageCorners(CubemapFaceImage* faces, int size, int channels)
{
    for (int corner = 0; corner < 8; ++corner)
    {
        float* texels[3];
        int found = 0;
        for (int f = 0; f < 6 && found < 3; ++f)
            for (int slot = 0; slot < 4; ++slot)
                if (kCubemapCornerTable[f][slot] == corner)
                    texels[found++] = CornerTexel(faces[f], slot, size);
        for (int c = 0; c < channels; ++c)
        {
            const float mean = (texels[0][c] + texels[1][c] + texels[2][c]) * 0.33333334f;
            for (float* texel : texels)
                texel[c] = mean;
        }
    }
}

// The texel at position p along an edge (from its end with the smaller x or y), depth steps into
// the face.
float* EdgeTexel(const CubemapFaceImage& face, int edge, int position, int depth, int size)
{
    switch (edge)
    {
        case kLeft: return face.GetTexel(depth, position);
        case kRight: return face.GetTexel(size - 1 - depth, position);
        case kTop: return face.GetTexel(position, depth);
        default: return face.GetTexel(position, size - 1 - depth);
    }
}

float BandFalloff(int kind, int depth, int bandWidth)
{
    const float t = static_cast<float>(bandWidth - depth) / static_cast<float>(bandWidth);
    switch (kind)
    {
        case kCubemapShiftLinear:
        case kCubemapBlendLinear: return t;
        case kCubemapShiftSmooth:
        case kCubemapBlendSmooth:
        {
            const double td = t;
            return static_cast<float>(td * td * (3.0 - 2.0 * td));
        }
        default: return 0.0f;
    }
}

void FixupEdge(CubemapFaceImage* faces, const CubeEdge& a, int size, int channels, int kind, int bandWidth)
{
    const CubemapEdgeNeighbour b = kCubemapEdgeNeighbours[a.face][a.edge];
    const bool reversed = a.edge == b.edge || a.edge + b.edge == 3;
    const bool shift = kind == kCubemapShiftLinear || kind == kCubemapShiftSmooth;
    const CubemapFaceImage& faceA = faces[a.face];
    const CubemapFaceImage& faceB = faces[b.face];
    for (int c = 0; c < channels; ++c)
    {
        for (int p = 1; p <= size - 2; ++p)
        {
            const int pb = reversed ? size - 1 - p : p;
            float* edgeA = EdgeTexel(faceA, a.edge, p, 0, size);
            float* edgeB = EdgeTexel(faceB, b.edge, pb, 0, size);
            const float valueA = edgeA[c];
            const float valueB = edgeB[c];
            const float average = (valueA + valueB) * 0.5f;
            edgeA[c] = average;
            edgeB[c] = average;
            for (int depth = 1; depth < bandWidth; ++depth)
            {
                const float f = BandFalloff(kind, depth, bandWidth);
                float& innerA = EdgeTexel(faceA, a.edge, p, depth, size)[c];
                float& innerB = EdgeTexel(faceB, b.edge, pb, depth, size)[c];
                if (shift)
                {
                    innerA -= f * (valueA - average);
                    innerB -= f * (valueB - average);
                }
                else
                {
                    innerA -= f * (innerA - average);
                    innerB -= f * (innerB - average);
                }
            }
        }
    }
}
}
