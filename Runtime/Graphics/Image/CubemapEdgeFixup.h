#pragma once
// The seam fix-up of CPU cube maps: six float face images, one per face in face order (+X, -X, +Y,
// -Y, +Z, -Z), made to agree along their shared edges and corners so that a cube filtered or edited
// face by face shows no seams. Pure computation on caller-owned images; any thread.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

// One face as floats: texel (x, y) starts at (x + y * width) * channelCount. The data is owned.
// The fix-up reads the size and channel count of face 0 and expects all six alike.
struct CubemapFaceImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t channelCount = 0;
    float* data = nullptr;
    MemoryLabel label = kMemDefault;

    CubemapFaceImage() = default;
    CubemapFaceImage(const CubemapFaceImage&) = delete;
    CubemapFaceImage& operator=(const CubemapFaceImage&) = delete;
    ~CubemapFaceImage() { Clear(); }

    // Zero counts, data freed.
    void Clear();
    // Frees the old data and allocates width * height * channels floats, uninitialised (16-byte
    // aligned). False, with the image cleared, when the memory is not there.
    bool Init(int32_t newWidth, int32_t newHeight, int32_t channels, MemoryLabel memoryLabel = kMemDefault);
    float* GetTexel(int x, int y) const { return data + (static_cast<intptr_t>(x) + static_cast<intptr_t>(y) * width) * channelCount; }
};

enum CubemapEdgeFixupKind
{
    kCubemapNoFixup = 0,
    // Texels near an edge move by the edge's correction, the weight falling off linearly or smoothly.
    kCubemapShiftLinear = 1,
    kCubemapShiftSmooth = 2,
    // Texels near an edge blend towards the edge average, the weight falling off linearly or smoothly.
    kCubemapBlendLinear = 3,
    kCubemapBlendSmooth = 4,
    // These act on texel directions; the fix-up leaves them alone except on 1 x 1 faces.
    kCubemapAngularPush = 5,
    kCubemapCubicRemap = 6,
    kCubemapEdgeAligned = 7,
};

// Face edges: 0 left (x = 0), 1 right (x = size - 1), 2 top (y = 0), 3 bottom (y = size - 1).
struct CubemapEdgeNeighbour
{
    int face;
    int edge;
};
// For each face and edge, the face and edge on the other side.
extern const CubemapEdgeNeighbour kCubemapEdgeNeighbours[6][4];
// The cube corner (4 [x > 0] + 2 [y > 0] + [z > 0]) at each face's texels (0, 0), (size - 1, 0),
// (0, size - 1) and (size - 1, size - 1).
extern const int kCubemapCornerTable[6][4];

// Edits the six faces in place: corner texels become the mean of their three, edge texels the mean
// of their two, and for the shift and blend kinds a band of width - 1 texels (at most half the face)
// behind each edge follows. Width 0 or kind 0 does nothing; 1 x 1 faces all take the mean of six.
void CubemapFixupEdges(CubemapFaceImage* faces, int kind, int width);
