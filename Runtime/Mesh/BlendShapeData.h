#pragma once
// A mesh's blend shapes: named channels, each a run of frames (the channel's frames are contiguous
// and the channels lie in creation order), one full weight per frame (the channel weight at which
// the frame applies in full, ascending within a channel), and the frames' sparse vertex records
// (only the vertices a frame moves, in ascending vertex order). The mesh owns one; scripts read
// and add frames through the mesh bindings, which check indices and names first. Main thread, and
// never while skinning jobs read the shapes.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// One offset of one frame.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;
};

// One frame: its records in `vertices`, and whether some record moves a normal or a tangent.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

// One named channel: its frames in `shapes` and `fullWeights`; nameHash is the CRC-32 of the name.
struct MeshBlendShapeChannel
{
    InlineString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemGeometry};
    dynamic_array<MeshBlendShape> shapes{kMemGeometry};
    dynamic_array<MeshBlendShapeChannel> channels{kMemGeometry};
    dynamic_array<float> fullWeights{kMemGeometry};

    // The name, its hash (CRC-32 of its bytes), the first frame and the frame count.
    static void InitChannel(const char* name, int32_t firstFrame, int32_t frameCount, MeshBlendShapeChannel& channel);
    // Appends a record for every vertex whose position, normal or tangent offset is longer than 1e-5
    // and fills the frame's record range; its flags say whether some normal or tangent offset is.
    // Normals and tangents may be null (their offsets are then zero).
    void AddFrame(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents, size_t vertexCount,
                  MeshBlendShape& frame);
    // Zero-fills the given arrays (vertexCount each; normals and tangents may be null), then writes
    // the frame's records at their vertex indices: normals and tangents only when the frame has
    // them. Records whose index is not below vertexCount are skipped. The frame's record count.
    size_t GetFrameVertices(Vector3f* positions, Vector3f* normals, Vector3f* tangents, const MeshBlendShape& frame,
                            size_t vertexCount) const;
    // Recomputes the frame's flags from its records (false for a frame without records).
    void UpdateShapeFlags(MeshBlendShape& frame) const;

    // The channel's name; empty for an index outside the channels.
    const char* GetChannelName(int index) const;
    // The first channel whose name is byte-equal, -1 when none.
    int FindChannelByName(const char* name) const;
    // The first channel with that name hash, -1 when none.
    int FindChannelByHash(uint32_t nameHash) const;
    // Frees and empties all four lists.
    void Clear();
};
