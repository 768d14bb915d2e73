#pragma once
// A mesh's blend shapes: named channels, each a run of frames (the channel's frames are contiguous
// and the channels lie in creation order), one full weight per frame, and the frames' sparse vertex
// records (only the vertices a frame moves). The mesh owns one; scripts read and add frames
// through the mesh bindings. Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct BlendShapeChannel
{
    InlineString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    // The name, its hash (CRC-32 of its bytes), the first frame and the frame count.
    void Set(const char* channelName, int32_t firstFrame, int32_t count);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemGeometry};
    dynamic_array<BlendShape> shapes{kMemGeometry};
    dynamic_array<BlendShapeChannel> channels{kMemGeometry};
    dynamic_array<float> fullWeights{kMemGeometry};

    // The channel whose name is byte-equal, -1 when none.
    int FindChannel(const char* name) const;
    // Appends a record for every vertex whose position, normal or tangent delta is longer than
    // 1e-5 and sets the frame's record range and flags. Normals and tangents may be null.
    void AddFrameVertices(BlendShape& frame, size_t vertexCount, const Vector3f* deltaVertices,
                          const Vector3f* deltaNormals, const Vector3f* deltaTangents);
    // Zero-fills the given arrays (vertexCount each; normals and tangents may be null), then writes
    // the frame's records at their vertex indices: normals and tangents only when the frame has
    // them. Records whose index is not below vertexCount are skipped.
    void GetFrameDeltas(const BlendShape& frame, size_t vertexCount, Vector3f* deltaVertices, Vector3f* deltaNormals,
                        Vector3f* deltaTangents) const;
};
