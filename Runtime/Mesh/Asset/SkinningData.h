#pragma once
// Everything one CPU skinning of one renderer needs, in one record: where the mesh's skinned
// stream is read and where the result goes, the layout, the influences, the bone matrices (bind
// poses already applied) and the blend-shape weights. The renderer creates and fills a record, then
// completes it at once or hands RunJob to the job system or to the device's geometry jobs; the
// record, its matrices and its weights are one block (label TempJobAlloc, 64-byte aligned).
//
// One thread at a time: the renderer until the record is scheduled, then its job, then whoever
// releases it. Between creation and release the mesh's influences and blend shapes must not change.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Mesh/SkinningKernels.h"

#include <cstdint>

class GfxBuffer;
class SharedMeshData;
struct BlendShapeData;
struct Matrix4x4f;

struct SkinningData
{
    // Filled by the geometry-job facility when it maps a device vertex buffer for this record; its
    // vertices then become the output when the job starts.
    GeometryJobOutput mapped;
    // 1, 2 or 4; the influences are one int32_t, BoneInfluence2 or BoneInfluence a vertex.
    int32_t bonesPerVertex;
    const void* influences;
    // 0: the vertices are not skinned.
    int32_t boneCount;
    const void* inVertices;
    void* outVertices;
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    // In the record's block; null when it was created without matrices.
    Matrix4x4f* boneMatrices;
    // The record's own copy, in its block; null when there are none.
    float* blendShapeWeights;
    int32_t blendShapeWeightCount;
    const BlendShapeData* blendShapes;
    // The job that fills boneMatrices; waited for before they are read.
    JobToken fence;
    bool releaseAfterJob;
    // Only the matrices, counts, fence and gpuBoneWeights are used; never completed on the CPU.
    bool skinOnDevice;
    GfxBuffer* gpuBoneWeights;
    // One reference to the mesh's geometry, dropped on release; null when none was taken.
    SharedMeshData* sharedMeshData;

    // Matrix slots: boneCount, or with no bones one when matrixWithoutBones is set. The record is
    // zero-filled with releaseAfterJob set and the matrix and weight pointers set where there is
    // room; nothing else. Null when the block cannot be had.
    static SkinningData* Create(int boneCount, int blendShapeWeightCount, bool matrixWithoutBones);
    // Waits for the fence, then writes the blended and skinned vertices to outVertices.
    static void Complete(SkinningData* record);
    // The job function: the mapped output if any, Complete, then Release when releaseAfterJob.
    static void RunJob(void* record);
    // The kernel for the channels and bonesPerVertex over every vertex, from inVertices.
    static void Skin(SkinningData* record);
    // Waits for the fence, drops sharedMeshData, frees the block. Null is nothing.
    static void Release(SkinningData* record);

    // The kernels' view of the record.
    SkinningStreams Streams() const;
};

// Offsets inside the block, for those that lay out the same storage.
enum : uint32_t
{
    kSkinningBlockAlignment = 64,
    kSkinningMatrixSlotBytes = 64,
};
