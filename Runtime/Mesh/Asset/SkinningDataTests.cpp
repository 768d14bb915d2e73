#include "Runtime/Mesh/Asset/SkinningData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/BlendShapeData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(SkinningData, OneAlignedBlockHoldsTheRecordItsMatricesAndItsWeights)
{
    struct Case
    {
        int bones;
        int weights;
        bool matrixWithoutBones;
        int slots;
    };
    const Case cases[] = {{0, 0, false, 0}, {0, 0, true, 1}, {0, 3, false, 0}, {3, 0, false, 3},
                          {3, 0, true, 3},  {5, 2, false, 5}, {0, 2, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, " << c.weights << " weights, flag "
                                        << c.matrixWithoutBones);
        SkinningData* record = SkinningData::Create(c.bones, c.weights, c.matrixWithoutBones);
        ASSERT_NE(nullptr, record);
        const uintptr_t base = reinterpret_cast<uintptr_t>(record);
        EXPECT_EQ(0u, base % 64);
        EXPECT_TRUE(record->releaseAfterJob);
        EXPECT_EQ(nullptr, record->mapped.vertices);
        EXPECT_EQ(0, record->boneCount) << "the renderer fills the counts";
        EXPECT_EQ(0, record->blendShapeWeightCount);
        EXPECT_FALSE(record->fence.HasGroup());
        EXPECT_EQ(nullptr, record->sharedMeshData);
        const uintptr_t matrices = (sizeof(SkinningData) + 63) / 64 * 64;
        if (c.slots > 0)
        {
            ASSERT_NE(nullptr, record->boneMatrices);
            EXPECT_EQ(matrices, reinterpret_cast<uintptr_t>(record->boneMatrices) - base);
            // Every slot is writable.
            for (int i = 0; i < c.slots; ++i)
                record->boneMatrices[i].MakeIdentity();
        }
        else
            EXPECT_EQ(nullptr, record->boneMatrices);
        if (c.weights > 0)
        {
            ASSERT_NE(nullptr, record->blendShapeWeights);
            EXPECT_EQ(matrices + 64u * c.slots, reinterpret_cast<uintptr_t>(record->blendShapeWeights) - base);
            for (int i = 0; i < c.weights; ++i)
                record->blendShapeWeights[i] = 1.0f;
        }
        else
            EXPECT_EQ(nullptr, record->blendShapeWeights);
        SkinningData::Release(record);
    }
    SkinningData::Release(nullptr);
}

// Two vertices of position, normal, tangent (40 bytes), with garbage after the tangent's w.
struct RecordFixture
{
    std::vector<float> in = {1, 2, 3, 0, 1, 0, 1, 0, 0, -1, 4, 5, 6, 0, 0, 1, 0, 1, 0, 1};
    std::vector<float> out = std::vector<float>(20, -7.0f);
    int32_t oneBone[2] = {0, 0};

    SkinningData* Make(int bones, int weights, bool matrixWithoutBones)
    {
        SkinningData* record = SkinningData::Create(bones, weights, matrixWithoutBones);
        record->boneCount = bones;
        record->blendShapeWeightCount = weights;
        record->bonesPerVertex = 1;
        record->influences = oneBone;
        record->inVertices = in.data();
        record->outVertices = out.data();
        record->inStride = record->outStride = 40;
        record->normalOffset = 12;
        record->tangentOffset = 24;
        record->hasNormals = record->hasTangents = true;
        record->vertexCount = 2;
        return record;
    }
};

Matrix4x4f RotateZScaleTranslate()
{
    // 90 degrees about z, scale 2, moved by (10, 20, 30).
    const float e[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    return Matrix4x4f(e);
}

TEST(SkinningData, CompletionWithoutBones)
{
    RecordFixture f;
    // No matrix: a byte copy.
    SkinningData* copy = f.Make(0, 0, false);
    SkinningData::Complete(copy);
    EXPECT_EQ(f.in, f.out);
    SkinningData::Release(copy);

    // A matrix: positions rotated and scaled, not moved; normals and tangents copied.
    f.out.assign(20, -7.0f);
    SkinningData* rotated = f.Make(0, 0, true);
    rotated->boneMatrices[0] = RotateZScaleTranslate();
    SkinningData::Complete(rotated);
    EXPECT_EQ((std::vector<float>{-4, 2, 6}), std::vector<float>(f.out.begin(), f.out.begin() + 3));
    EXPECT_EQ((std::vector<float>{-10, 8, 12}), std::vector<float>(f.out.begin() + 10, f.out.begin() + 13));
    EXPECT_EQ(0, std::memcmp(f.in.data() + 3, f.out.data() + 3, 28));
    SkinningData::Release(rotated);

    // No output: nothing is written.
    f.out.assign(20, -7.0f);
    SkinningData* none = f.Make(0, 0, false);
    none->outVertices = nullptr;
    SkinningData::Complete(none);
    EXPECT_EQ(std::vector<float>(20, -7.0f), f.out);
    SkinningData::Release(none);
}

TEST(SkinningData, BlendShapesGoInBeforeTheBones)
{
    BlendShapeData shapes;
    std::vector<Vector3f> offsets = {{1, 0, 0}, {0, 0, 0}};
    MeshBlendShape frame;
    shapes.AddFrame(offsets.data(), nullptr, nullptr, 2, frame);
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100);
    MeshBlendShapeChannel channel;
    BlendShapeData::InitChannel("bulge", 0, 1, channel);
    shapes.channels.push_back(channel);

    struct Case
    {
        int bones;
        std::vector<float> firstPosition;
    };
    // Vertex 0 at (1, 2, 3) moves to (1.5, 2, 3) at weight 50; the bone then turns and scales it.
    const Case cases[] = {{0, {1.5f, 2, 3}}, {1, {6, 23, 36}}};
    for (const Case& c : cases)
    {
        RecordFixture f;
        const std::vector<float> source = f.in;
        SkinningData* record = f.Make(c.bones, 1, false);
        record->blendShapes = &shapes;
        record->blendShapeWeights[0] = 50;
        if (c.bones > 0)
            record->boneMatrices[0] = RotateZScaleTranslate();
        SkinningData::Complete(record);
        EXPECT_EQ(c.firstPosition, std::vector<float>(f.out.begin(), f.out.begin() + 3)) << c.bones;
        EXPECT_EQ(source, f.in) << "the source is not touched";
        SkinningData::Release(record);
    }
}

class SkinningJobTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam()); }
    void TearDown() override { DestroyMainJobWorkerPool(); }
};

struct MatrixJob
{
    Matrix4x4f* target;
};

void FillMatrix(void* data)
{
    *static_cast<MatrixJob*>(data)->target = RotateZScaleTranslate();
}

TEST_P(SkinningJobTest, TheJobWaitsForItsMatricesWritesTheMappedOutputAndReleasesItself)
{
    RecordFixture f;
    std::vector<float> mapped(20, -1.0f);
    SharedMeshData* shared = ZANTH_NEW(SharedMeshData, kMemVertexData)();
    shared->AddRef();
    SkinningData* record = f.Make(1, 0, false);
    record->sharedMeshData = shared;
    record->mapped.vertices = mapped.data();
    MatrixJob matrices = {record->boneMatrices};
    EnqueueJob(record->fence, FillMatrix, &matrices);
    JobToken skinning;
    EnqueueJobAfter(skinning, SkinningData::RunJob, record, record->fence);
    WaitJobToken(skinning);
    EXPECT_EQ((std::vector<float>{6, 22, 36}), std::vector<float>(mapped.begin(), mapped.begin() + 3));
    EXPECT_EQ(std::vector<float>(20, -7.0f), f.out) << "the mapped memory replaced the output";
    EXPECT_EQ(1, shared->GetRefCount()) << "the job dropped its reference";
    shared->Release();
}

TEST_P(SkinningJobTest, ARecordKeptAfterItsJobIsReleasedByItsOwner)
{
    RecordFixture f;
    SkinningData* record = f.Make(1, 0, false);
    record->releaseAfterJob = false;
    MatrixJob matrices = {record->boneMatrices};
    EnqueueJob(record->fence, FillMatrix, &matrices);
    // The skinning job may start before the matrices are filled: it waits for the fence itself.
    JobToken skinning;
    EnqueueJob(skinning, SkinningData::RunJob, record);
    WaitJobToken(skinning);
    EXPECT_EQ(-4.0f + 10.0f, f.out[0]);
    EXPECT_EQ(2.0f + 20.0f, f.out[1]);
    SkinningData::Release(record);
}

INSTANTIATE_TEST_SUITE_P(Workers, SkinningJobTest, testing::Values(1, 4));
} // namespace
