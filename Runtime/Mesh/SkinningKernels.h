#pragma once
// Linear-blend skinning of a mesh's skinned stream (position, normal, tangent as 32-bit floats,
// the position at byte 0 of a vertex) and the weighted blend-shape offsets that go in before the
// bones. The kernels work on a plain view of one skinning job, so that the job record above the
// device layer and tests below it drive the same code.
//
// Every kernel reads and writes whole 16-byte groups (three floats and the next four bytes, which
// are carried over from the source), so the drivers run the last vertex through two 48-byte
// scratch areas: both strides must be at most 48 and tangentOffset + 16 at most 48.
//
// Any thread; no allocation; no locks. The sources (vertices, influences, matrices, shapes) are
// only read.

#include <cstdint>

struct BlendShapeData;
struct MeshBlendShape;
struct Matrix4x4f;

struct SkinningStreams
{
    // One record a vertex: int32_t (1 bone), BoneInfluence2 (2) or BoneInfluence (4).
    const void* influences = nullptr;
    int32_t bonesPerVertex = 0;
    // Already multiplied by the bind poses; 16-byte aligned.
    const Matrix4x4f* boneMatrices = nullptr;
    const void* inVertices = nullptr;
    void* outVertices = nullptr;
    int32_t inStride = 0;
    int32_t outStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    int32_t vertexCount = 0;
    // One weight a channel, read while blendShapeWeightCount is above 0.
    const float* blendShapeWeights = nullptr;
    int32_t blendShapeWeightCount = 0;
    const BlendShapeData* blendShapes = nullptr;
};

// Skins vertexCount vertices from inVertices to outVertices with the kernel chosen by the channel
// flags (tangents are only transformed together with normals) and bonesPerVertex; any bone count
// other than 1, 2 or 4 writes nothing. Bone indices are not range-checked.
void SkinVertices(const SkinningStreams& streams);
// The same results, bit for bit, in plain scalar arithmetic.
void SkinVerticesScalar(const SkinningStreams& streams);

// Copies inStride * vertexCount bytes from inVertices to out, then adds the weighted frames of the
// channels below blendShapeWeightCount in channel order.
void ApplyBlendShapes(const SkinningStreams& streams, void* out);
// Adds one frame with the given weight (skipped at or below 1e-4, at most 1) to out, which is laid
// out like inVertices.
void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& shapes, float weight,
                          const SkinningStreams& streams, void* out);
// The channel loop for four sampled vertices: positions and normals as x[4], y[4], z[4].
void ApplyBlendShapesToFourVertices(const SkinningStreams& streams, const int32_t indices[4], float positions[12],
                                    float normals[12]);
void ApplyBlendShapeFrameToFourVertices(const MeshBlendShape& frame, const BlendShapeData& shapes, float weight,
                                        const SkinningStreams& streams, const int32_t indices[4], float positions[12],
                                        float normals[12]);
