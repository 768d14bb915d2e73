#include "Runtime/Mesh/Asset/SkinningData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"

#include <cstring>
#include <new>

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Positions rotated and scaled by the matrix's 3x3 part, not moved.
void TransformPoints3x3(const Matrix4x4f& matrix, const uint8_t* in, int inStride, uint8_t* out, int outStride,
                        int count)
{
    for (int v = 0; v < count; ++v)
    {
        Vector3f p;
        std::memcpy(&p, in + static_cast<size_t>(v) * inStride, sizeof(p));
        const Vector3f r = matrix.MultiplyVector3(p);
        std::memcpy(out + static_cast<size_t>(v) * outStride, &r, sizeof(r));
    }
}
} // namespace

static_assert(offsetof(SkinningData, mapped) == 0, "the geometry-job output opens the record");

SkinningStreams SkinningData::Streams() const
{
    SkinningStreams s;
    s.influences = influences;
    s.bonesPerVertex = bonesPerVertex;
    s.boneMatrices = boneMatrices;
    s.inVertices = inVertices;
    s.outVertices = outVertices;
    s.inStride = inStride;
    s.outStride = outStride;
    s.normalOffset = normalOffset;
    s.tangentOffset = tangentOffset;
    s.hasNormals = hasNormals;
    s.hasTangents = hasTangents;
    s.vertexCount = vertexCount;
    s.blendShapeWeights = blendShapeWeights;
    s.blendShapeWeightCount = blendShapeWeightCount;
    s.blendShapes = blendShapes;
    return s;
}

SkinningData* SkinningData::Create(int boneCount, int blendShapeWeightCount, bool matrixWithoutBones)
{
    const size_t slots = boneCount > 0 ? static_cast<size_t>(boneCount) : (matrixWithoutBones ? 1 : 0);
    const size_t weights = blendShapeWeightCount > 0 ? static_cast<size_t>(blendShapeWeightCount) : 0;
    const size_t recordBytes = RoundUp(sizeof(SkinningData), kSkinningBlockAlignment);
    const size_t total = recordBytes + slots * kSkinningMatrixSlotBytes + weights * sizeof(float);
    void* block = MallocWithLabel(total, kSkinningBlockAlignment, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(SkinningData));
    SkinningData* record = new (block) SkinningData();
    record->releaseAfterJob = true;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    if (slots > 0)
        record->boneMatrices = reinterpret_cast<Matrix4x4f*>(bytes + recordBytes);
    if (weights > 0)
        record->blendShapeWeights = reinterpret_cast<float*>(bytes + recordBytes + slots * kSkinningMatrixSlotBytes);
    return record;
}

void SkinningData::Skin(SkinningData* record)
{
    SkinVertices(record->Streams());
}

void SkinningData::Complete(SkinningData* record)
{
    if (record->fence.HasGroup())
        WaitJobToken(record->fence);
    if (record->outVertices == nullptr || record->vertexCount <= 0 || record->inStride <= 0)
        return;
    const size_t bytes = static_cast<size_t>(record->inStride) * static_cast<size_t>(record->vertexCount);
    if (record->blendShapeWeightCount != 0)
    {
        void* scratch = MallocWithLabel(bytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        if (scratch == nullptr)
            return;
        SkinningStreams streams = record->Streams();
        ApplyBlendShapes(streams, scratch);
        if (record->boneCount != 0)
        {
            streams.inVertices = scratch;
            SkinVertices(streams);
        }
        else
            std::memcpy(record->outVertices, scratch, bytes);
        FreeWithLabel(scratch, kMemTempAlloc);
    }
    else if (record->boneCount != 0)
        Skin(record);
    else
    {
        std::memcpy(record->outVertices, record->inVertices, bytes);
        // A mesh without bones that carries cloth: the one matrix is the root bone's rotation and
        // scale.
        if (record->boneMatrices != nullptr)
            TransformPoints3x3(record->boneMatrices[0], static_cast<const uint8_t*>(record->inVertices),
                               record->inStride, static_cast<uint8_t*>(record->outVertices), record->outStride,
                               record->vertexCount);
    }
}

void SkinningData::RunJob(void* data)
{
    SkinningData* record = static_cast<SkinningData*>(data);
    if (record->mapped.vertices != nullptr)
        record->outVertices = record->mapped.vertices;
    Complete(record);
    if (record->releaseAfterJob)
        Release(record);
}

void SkinningData::Release(SkinningData* record)
{
    if (record == nullptr)
        return;
    if (record->fence.HasGroup())
        WaitJobToken(record->fence);
    if (record->sharedMeshData != nullptr)
        record->sharedMeshData->Release();
    record->~SkinningData();
    FreeWithLabel(record, kMemTempJobAlloc);
}
