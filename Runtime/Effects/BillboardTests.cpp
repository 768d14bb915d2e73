// Billboard assets, renderers and the batcher: the shared block copied before a write while a node
// holds it, the users told of changes, the older stored layout, bounds, the geometry, batching by
// asset, undrawable and mirrored billboards, and the camera's
// billboard directions.
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool g_EffectsClassesForBillboardTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

BillboardAsset* NewAsset()
{
    return static_cast<BillboardAsset*>(
        Object::CreateByFactory(&g_BillboardAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(BillboardAsset, AWriteCopiesAHeldBlockAndTheNodesReleaseFreesTheOldOne)
{
    BillboardAsset* asset = NewAsset();
    ASSERT_NE(nullptr, asset);
    const Vector2f vertices[] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)};
    asset->SetVertices(vertices, 2);
    asset->SetWidth(2.0f);
    SharedBillboardData* held = asset->AcquireData();
    EXPECT_EQ(2, held->GetRefCount());
    EXPECT_EQ(held, &asset->GetData());
    asset->SetWidth(5.0f);
    EXPECT_NE(held, &asset->GetData());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(2.0f, held->width);
    EXPECT_EQ(5.0f, asset->GetWidth());
    ASSERT_EQ(2u, asset->GetData().vertices.size());
    EXPECT_EQ(1.0f, asset->GetData().vertices[1].y);
    held->Release();
    // Unshared now: a second write keeps the block.
    const SharedBillboardData* own = &asset->GetData();
    const uint16_t indices[] = {0, 1, 9};
    asset->SetIndices(indices, 3);
    EXPECT_EQ(own, &asset->GetData());
    EXPECT_EQ(3, asset->GetIndexCount());
    EXPECT_EQ(9, asset->GetData().indices[2]);
    asset->SetIndices(nullptr, -4);
    EXPECT_EQ(0, asset->GetIndexCount());
    DestroyObjectNow(asset);
}

TEST(BillboardAsset, AnUnturnedViewGivesAnXTangentAndAStraightDownViewItsOwnXAxis)
{
    Matrix4x4f view;
    view.MakeIdentity();
    // The view looks down -z in its own space, so its world z row is (0, 0, -1) for an unturned camera.
    view.Get(2, 2) = -1.0f;
    Vector3f tangent;
    Vector3f normal;
    float angle = -1.0f;
    CalculateBillboardCameraProperties(view, tangent, normal, angle);
    EXPECT_FLOAT_EQ(1.0f, tangent.x);
    EXPECT_FLOAT_EQ(-1.0f, normal.z);
    EXPECT_FLOAT_EQ(1.5f * 3.14159265f, angle);

    // Straight down: the z row is vertical, so the tangent is the x row as it is.
    Matrix4x4f down;
    down.MakeIdentity();
    down.Get(0, 0) = 0.0f;
    down.Get(0, 2) = 2.0f;
    down.Get(1, 1) = 0.0f;
    down.Get(2, 2) = 0.0f;
    down.Get(2, 1) = -1.0f;
    CalculateBillboardCameraProperties(down, tangent, normal, angle);
    EXPECT_EQ(0.0f, tangent.x);
    EXPECT_EQ(2.0f, tangent.z);
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 2.0f * 3.14159265f);
}
} // namespace

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Effects/Testing/StripTestDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <limits>
#include <vector>

namespace
{
struct CountingListener : BillboardAssetListener
{
    void OnBillboardAssetDestroyed() override { ++destroyed; }
    void OnBillboardAssetChanged() override { ++changed; }
    int destroyed = 0;
    int changed = 0;
};

TEST(BillboardAsset, AnEqualSizeNeitherCopiesNorNotifiesWhileNaNAlwaysDoes)
{
    BillboardAsset* asset = NewAsset();
    CountingListener listener;
    BillboardAssetListenerNode node;
    node.listener = &listener;
    asset->AddListener(node);
    asset->SetWidth(2.0f);
    EXPECT_EQ(1, listener.changed);
    SharedBillboardData* held = asset->AcquireData();
    asset->SetWidth(2.0f);
    EXPECT_EQ(held, &asset->GetData()) << "nothing copied";
    EXPECT_EQ(1, listener.changed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    asset->SetHeight(nan);
    asset->SetHeight(nan);
    EXPECT_EQ(3, listener.changed) << "a NaN never equals the stored value";
    EXPECT_NE(held, &asset->GetData());
    EXPECT_EQ(0.0f, held->height) << "the node's block is untouched";
    held->Release();
    const Vector2f none[1] = {};
    asset->SetVertices(none, 0);
    EXPECT_EQ(3, listener.changed) << "array setters tell nobody";

    // Reset keeps the material; destruction tells the users and empties the list.
    asset->SetMaterialID(77);
    asset->ResetToDefaults();
    EXPECT_EQ(77, asset->GetMaterialID());
    EXPECT_EQ(0.0f, asset->GetWidth());
    DestroyObjectNow(asset);
    EXPECT_EQ(1, listener.destroyed);
    EXPECT_FALSE(node.IsLinked());
}

TEST(BillboardAsset, BoundsAreAsDeepAsTheyAreWide)
{
    BillboardAsset* asset = NewAsset();
    AABB bounds = asset->GetBounds();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bounds.m_Center);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bounds.m_Extent);
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(1.0f);
    bounds = asset->GetBounds();
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 0.0f), bounds.m_Center);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 1.0f), bounds.m_Extent);
    DestroyObjectNow(asset);
}

// A version-1 asset: three images, the "rotated" flags given, a two-vertex outline.
StoredObject StoreVersionOneAsset(const std::vector<uint8_t>& rotated)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "BillboardAsset");
    stored.tree.GetNode(0).m_Version = 1;
    tree.AddString(0, "m_Name");
    tree.Add(0, "width", "float", 4);
    tree.Add(0, "bottom", "float", 4);
    tree.Add(0, "height", "float", 4);
    const int images = tree.Add(0, "imageTexCoords", "vector", -1);
    const int imageArray = tree.Add(images, "Array", "Array", -1, 0, true);
    tree.Add(imageArray, "size", "int", 4);
    const int image = tree.Add(imageArray, "data", "Vector4f", 16, kMetaFlagVectorValue);
    for (const char* component : {"x", "y", "z", "w"})
        tree.Add(image, component, "float", 4);
    tree.AddArray(0, "rotated", "vector", "UInt8", 1, kMetaFlagAlignAfter);
    ByteWriter writer;
    writer.PutString("Old").Put(2.0f).Put(0.5f).Put(3.0f);
    writer.Put<int32_t>(3);
    for (int i = 0; i < 3; ++i)
        writer.Put(0.1f * i).Put(0.2f).Put(0.3f + i).Put(0.4f);
    writer.Put<int32_t>(static_cast<int32_t>(rotated.size()));
    for (uint8_t flag : rotated)
        writer.Put(flag);
    writer.Align();
    writer.Into(stored);
    return stored;
}

TEST(BillboardAsset, VersionOneRotatedImagesTurnNegativeWhateverTheFlagCount)
{
    struct Case
    {
        std::vector<uint8_t> rotated;
        bool negated[3];
    };
    const Case cases[] = {
        {{1, 0, 1, 1, 1}, {true, false, true}}, // longer than the images: the extra flags are ignored
        {{0, 1}, {false, true, false}},         // shorter: the last image stays
        {{}, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        const StoredObject stored = StoreVersionOneAsset(c.rotated);
        BillboardAsset* asset = NewAsset();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*asset, stored.tree.Root(), cache, stored.start, stored.size, 0));
        ASSERT_EQ(3, asset->GetImageCount());
        EXPECT_EQ(2.0f, asset->GetWidth());
        EXPECT_EQ(0.5f, asset->GetBottom());
        EXPECT_EQ(3.0f, asset->GetHeight());
        for (int i = 0; i < 3; ++i)
        {
            const Vector4f& rect = asset->GetData().imageTexCoords[i];
            const float sign = c.negated[i] ? -1.0f : 1.0f;
            EXPECT_FLOAT_EQ(sign * (0.3f + i), rect.z) << i;
            EXPECT_FLOAT_EQ(sign * 0.4f, rect.w) << i;
            EXPECT_FLOAT_EQ(0.2f, rect.y) << i;
        }
        DestroyObjectNow(asset);
    }
}

TEST(BillboardAsset, TheStoredFormRoundTripsInBothByteOrders)
{
    BillboardAsset* asset = NewAsset();
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(-1.0f);
    const Vector4f images[] = {Vector4f(0.0f, 0.5f, -0.5f, -0.25f)};
    const Vector2f outline[] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.5f, 1.0f)};
    const uint16_t triangle[] = {0, 1, 2};
    asset->SetImageTexCoords(images, 1);
    asset->SetVertices(outline, 3);
    asset->SetIndices(triangle, 3);
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteInByteOrder(*asset, swapped, bytes));
        BillboardAsset* copy = NewAsset();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, swapped, bytes, kMemTest));
        EXPECT_EQ(0u, bytes.size() % 4) << "the indices are padded";
        EXPECT_EQ(2.0f, copy->GetWidth());
        EXPECT_EQ(-1.0f, copy->GetBottom());
        EXPECT_EQ(3.0f, copy->GetHeight());
        ASSERT_EQ(3, copy->GetIndexCount());
        EXPECT_EQ(2, copy->GetData().indices[2]);
        EXPECT_EQ(-0.25f, copy->GetData().imageTexCoords[0].w);
        EXPECT_EQ(0.5f, copy->GetData().vertices[2].x);
        DestroyObjectNow(copy);
    }
    DestroyObjectNow(asset);
}

TEST(BillboardGeometry, EveryIndexIsOffsetPerInstanceAndTheVerticesCarryTheInstance)
{
    SharedBillboardData data(kMemTest);
    for (int i = 0; i < 4; ++i)
        data.vertices.push_back(Vector2f(static_cast<float>(i), 0.5f));
    const uint16_t nine[] = {0, 1, 2, 0, 2, 3, 1, 3, 2};
    data.indices.assign(nine, nine + 9);
    const BillboardInstance instances[] = {
        {&data, Vector3f(1.0f, 2.0f, 3.0f), 2.0f, 3.0f, 0.5f, 7u},
        {&data, Vector3f(4.0f, 5.0f, 6.0f), 1.0f, 1.0f, 1.5f, 8u},
    };
    std::vector<BillboardVertex> vertices(8);
    std::vector<uint16_t> indices(18);
    FillBillboardGeometry(vertices.data(), indices.data(), data, instances, 0, 2, 10);
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(nine[k] + 10 + 4 * m, indices[9 * m + k]) << m << "/" << k;
    EXPECT_EQ(Vector3f(4.0f, 5.0f, 6.0f), vertices[5].position);
    EXPECT_EQ(1.0f, vertices[5].outline.x);
    EXPECT_EQ(3.0f, vertices[2].heightScale);
    EXPECT_EQ(1.5f, vertices[7].rotation);
    EXPECT_EQ(8u, vertices[7].fourthValue);
}

TEST(BillboardGeometry, AssetsThatCannotBeDrawnAreCaughtOncePerChange)
{
    SharedBillboardData data(kMemTest);
    EXPECT_FALSE(data.IsDrawable()) << "no vertices";
    data.ForgetChecks();
    data.vertices.resize(3, Vector2f(0.0f, 0.0f));
    const uint16_t beyond[] = {0, 1, 3};
    data.indices.assign(beyond, beyond + 3);
    EXPECT_FALSE(data.IsDrawable()) << "index 3 names no vertex";
    data.indices[2] = 2;
    data.ForgetChecks();
    EXPECT_TRUE(data.IsDrawable());
    data.vertices.resize(65536, Vector2f(0.0f, 0.0f));
    data.ForgetChecks();
    EXPECT_FALSE(data.IsDrawable()) << "past 16-bit indices";
}

// A device that also keeps the records of every geometry job batch it is given.
class BillboardTestDevice : public StripTestDevice
{
public:
    void ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup, void* jobData,
                              GeometryJobRecord* records, int count, int topology, DynamicGeometryChunk& outChunk) override
    {
        jobBatches.emplace_back();
        for (int i = 0; i < count; ++i)
            jobBatches.back().push_back(records[i].vertexCount);
        StripTestDevice::ScheduleGeometryJobs(jobHandle, function, cleanup, jobData, records, count, topology, outChunk);
    }
    std::vector<std::vector<uint32_t>> jobBatches;
};

class BillboardBatchTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
        InitializeBillboardBatchManager();
        for (SharedBillboardData*& asset : m_Assets)
        {
            asset = new (ZANTH_MALLOC_ALIGNED(kMemTest, sizeof(SharedBillboardData), 16)) SharedBillboardData(kMemTest);
            for (int i = 0; i < 4; ++i)
                asset->vertices.push_back(Vector2f(static_cast<float>(i & 1), static_cast<float>(i >> 1)));
            const uint16_t quad[] = {0, 1, 3, 0, 3, 2};
            asset->indices.assign(quad, quad + 6);
        }
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        for (SharedBillboardData* asset : m_Assets)
            asset->Release();
        CleanupBillboardBatchManager();
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
        SetGfxDevice(nullptr);
    }

    // A billboard node of the asset at x, with its own data reference.
    void AddNode(SharedBillboardData* asset, float x, float widthScale = 1.0f)
    {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldMatrix.Get(0, 3) = x;
        BillboardRenderData* data =
            static_cast<BillboardRenderData*>(AllocateFromPageBlock(m_Queue.GetScratch(), sizeof(BillboardRenderData)));
        asset->AddRef();
        *data = BillboardRenderData{asset, widthScale, 1.0f, 0.25f, 0u, 0};
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseBillboardNode);
        m_Entries.push_back(RenderNodeBatchEntry{index, 0});
    }
    void DrawAll()
    {
        RenderBillboardNodes(m_Queue, RenderNodeBatch{m_Entries.data(), static_cast<int32_t>(m_Entries.size())}, nullptr);
    }
    // The draw's indices as its jobs wrote them: each billboard's quad, moved to its own vertices.
    void ExpectQuadIndices(const RecordedChunkDraw& draw, int billboards)
    {
        ASSERT_EQ(billboards * 6, draw.ranges[0].indexCount);
        const uint16_t* indices = static_cast<const uint16_t*>(draw.handle.indices);
        ASSERT_NE(nullptr, indices);
        const uint16_t quad[] = {0, 1, 3, 0, 3, 2};
        int wrong = 0;
        for (int b = 0; b < billboards; ++b)
            for (int k = 0; k < 6; ++k)
                if (indices[b * 6 + k] != quad[k] + 4 * b && wrong++ < 4)
                    ADD_FAILURE() << "billboard " << b << " index " << k << ": " << indices[b * 6 + k];
        EXPECT_EQ(0, wrong);
    }

    BillboardTestDevice m_Device;
    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    std::vector<RenderNodeBatchEntry> m_Entries;
    SharedBillboardData* m_Assets[3] = {};
};

TEST_P(BillboardBatchTest, BillboardsOfOneAssetShareADrawAndMirroredOnesTakeNoPlace)
{
    AddNode(m_Assets[0], 1.0f);
    AddNode(m_Assets[1], 2.0f);
    AddNode(m_Assets[0], 3.0f);
    AddNode(m_Assets[0], 4.0f, -1.0f);
    DrawAll();
    ASSERT_EQ(2u, m_Device.chunkDraws.size()) << "A, A in one draw, then B";
    EXPECT_EQ(8, m_Device.chunkDraws[0].ranges[0].vertexCount);
    EXPECT_EQ(12, m_Device.chunkDraws[0].ranges[0].indexCount);
    EXPECT_EQ(4, m_Device.chunkDraws[1].ranges[0].vertexCount);

    // The two A billboards alone: their positions travel in the vertices, x 1 then 3.
    m_Device.chunkDraws.clear();
    m_Entries.erase(m_Entries.begin() + 1);
    m_Entries.pop_back();
    DrawAll();
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    const BillboardVertex* first = static_cast<const BillboardVertex*>(m_Device.chunkDraws[0].handle.vertices);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1.0f, first[0].position.x);
    EXPECT_EQ(3.0f, first[4].position.x);
    ExpectQuadIndices(m_Device.chunkDraws[0], 2);
}

// A batch takes the later records of its asset by swapping each into its next place, so the ones
// passed over move back: A B C A draws A at x 0 and 3, then C (now third), then B.
TEST_P(BillboardBatchTest, RecordsPassedOverDrawLaterInTheOrderTheSwapsLeave)
{
    AddNode(m_Assets[0], 0.0f);
    AddNode(m_Assets[1], 1.0f);
    AddNode(m_Assets[2], 2.0f);
    AddNode(m_Assets[0], 3.0f);
    DrawAll();
    const std::vector<std::vector<float>> expected = {{0.0f, 3.0f}, {2.0f}, {1.0f}};
    ASSERT_EQ(expected.size(), m_Device.chunkDraws.size());
    for (size_t d = 0; d < expected.size(); ++d)
    {
        const RecordedChunkDraw& draw = m_Device.chunkDraws[d];
        ASSERT_EQ(static_cast<int>(expected[d].size()) * 4, draw.ranges[0].vertexCount) << "draw " << d;
        const BillboardVertex* vertices = static_cast<const BillboardVertex*>(draw.handle.vertices);
        ASSERT_NE(nullptr, vertices);
        for (size_t b = 0; b < expected[d].size(); ++b)
            for (int v = 0; v < 4; ++v)
                EXPECT_EQ(expected[d][b], vertices[b * 4 + v].position.x) << "draw " << d << ", billboard " << b;
    }
}

TEST_P(BillboardBatchTest, TwentyThousandBillboardsDrawInTwoBatchesOfJobs)
{
    for (int i = 0; i < 20000; ++i)
        AddNode(m_Assets[0], static_cast<float>(i));
    DrawAll();
    ASSERT_EQ(2u, m_Device.chunkDraws.size());
    EXPECT_EQ(16383 * 4, m_Device.chunkDraws[0].ranges[0].vertexCount);
    EXPECT_EQ(3617 * 4, m_Device.chunkDraws[1].ranges[0].vertexCount);
    ASSERT_EQ(2u, m_Device.jobBatches.size());
    ASSERT_EQ(31u, m_Device.jobBatches[0].size());
    for (size_t job = 0; job < 30; ++job)
        EXPECT_EQ(528u * 4, m_Device.jobBatches[0][job]) << job;
    EXPECT_EQ(543u * 4, m_Device.jobBatches[0][30]);
    EXPECT_EQ(7u, m_Device.jobBatches[1].size()) << "3617 records, 512 a job";
    // Each batch's indices start again at its own first vertex, across every job's share.
    ExpectQuadIndices(m_Device.chunkDraws[0], 16383);
    ExpectQuadIndices(m_Device.chunkDraws[1], 3617);
}

TEST_P(BillboardBatchTest, AnAssetThatCannotBeDrawnDrawsNothingAloneOrBatched)
{
    m_Assets[1]->indices[0] = 9;
    AddNode(m_Assets[1], 0.0f);
    DrawAll();
    AddNode(m_Assets[1], 1.0f);
    DrawAll();
    EXPECT_TRUE(m_Device.chunkDraws.empty());
    AddNode(m_Assets[0], 2.0f);
    DrawAll();
    EXPECT_EQ(1u, m_Device.chunkDraws.size()) << "the good asset still draws";
}

INSTANTIATE_TEST_SUITE_P(Workers, BillboardBatchTest, testing::Values(0, 4));
} // namespace

#include "Runtime/Transform/Testing/TransformTestFixtures.h"

namespace
{
class BillboardRendererTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }

    BillboardRenderer* NewRenderer(const Quaternionf& rotation, const Vector3f& scale, BillboardAsset* asset)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), rotation, scale);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Billboard");
        BillboardRenderer* renderer = static_cast<BillboardRenderer*>(
            Object::CreateByFactory(&g_BillboardRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*renderer);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        renderer->SetBillboard(asset != nullptr ? asset->GetInstanceID() : 0);
        renderer->AfterLoad(0);
        renderer->UpdateTransformInfo();
        m_Objects.insert(m_Objects.begin(), {renderer, transform, gameObject});
        return renderer;
    }
    BillboardAsset* NewSizedAsset()
    {
        BillboardAsset* asset = NewAsset();
        asset->SetWidth(2.0f);
        asset->SetHeight(4.0f);
        asset->SetMaterialID(12345);
        m_Objects.push_back(asset);
        return asset;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(BillboardRendererTest, TheMatrixKeepsPositionAndScaleAndTheVerticalTurnBecomesTheAngle)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        Quaternionf rotation;
        Vector3f scale;
        float angle;
        const char* what;
    };
    const Case cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 3.0f, 5.0f), 0.0f, "scaled"},
        {Quaternionf(0.0f, -h, 0.0f, h), Vector3f(1.0f, 1.0f, 1.0f), 1.5f * 3.14159265f, "-90 degrees about y"},
        {Quaternionf(std::sin(0.3926991f), 0.0f, 0.0f, std::cos(0.3926991f)), Vector3f(1.0f, 1.0f, 1.0f), 0.0f,
         "45 degrees about x"},
    };
    BillboardAsset* asset = NewSizedAsset();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BillboardRenderer* renderer = NewRenderer(c.rotation, c.scale, asset);
        const Matrix4x4f& matrix = renderer->GetRendererData().worldMatrix;
        Matrix4x4f expected;
        expected.MakeTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                         Vector3f(c.scale.x, c.scale.y, c.scale.x));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], matrix.m_Data[i], 1e-5f) << i;
        EXPECT_NEAR(c.scale.x, renderer->GetWidthScale(), 1e-6f);
        EXPECT_NEAR(c.scale.y, renderer->GetHeightScale(), 1e-6f);
        EXPECT_NEAR(c.angle, renderer->GetRotation(), 1e-5f);
        // The bounds are the asset's, placed and scaled by the matrix alone.
        EXPECT_NEAR(2.0f + 2.0f * c.scale.y, renderer->GetRendererData().worldAABB.m_Center.y, 1e-5f);
    }
}

TEST_F(BillboardRendererTest, TheRendererFollowsItsAssetThroughChangesRelinksAndDestruction)
{
    BillboardRenderer* renderer = NewRenderer(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(0, renderer->GetMaterialCount());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), renderer->GetRendererData().localAABB.m_Extent);
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, RenderNodeRequest{renderer, 1.0f, 0, nullptr}));
    EXPECT_EQ(0u, renderer->GetRendererData().castShadows);
    EXPECT_EQ(0u, renderer->GetRendererData().receiveShadows);
    EXPECT_EQ(0u, renderer->GetRendererData().lightProbeUsage);
    EXPECT_EQ(0u, renderer->GetRendererData().reflectionProbeUsage);

    BillboardAsset* first = NewSizedAsset();
    BillboardAsset* second = NewSizedAsset();
    renderer->SetBillboard(first->GetInstanceID());
    EXPECT_EQ(first, renderer->GetBillboard());
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(12345, renderer->GetMaterial(3));
    EXPECT_EQ(1, first->CountListeners());
    renderer->RefreshTransformInfoIfDirty();
    EXPECT_FALSE(renderer->HasDirtyTransformInfo());
    renderer->SetBillboard(first->GetInstanceID());
    EXPECT_FALSE(renderer->HasDirtyTransformInfo()) << "the same id changes nothing";
    first->SetHeight(6.0f);
    EXPECT_TRUE(renderer->HasDirtyTransformInfo()) << "the asset's change reaches the renderer";
    renderer->RefreshTransformInfoIfDirty();
    EXPECT_EQ(3.0f, renderer->GetRendererData().localAABB.m_Extent.y);

    renderer->SetBillboard(second->GetInstanceID());
    EXPECT_EQ(0, first->CountListeners());
    EXPECT_EQ(1, second->CountListeners());
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), second));
    DestroyObjectNow(second);
    EXPECT_EQ(nullptr, renderer->GetBillboard());
    EXPECT_FALSE(renderer->IsListening());
    EXPECT_EQ(0, renderer->GetMaterialCount());
}
} // namespace

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Start-up makes the billboard batches; the keyword registry then holds the 28 built-in keywords
// alone, so a game's first keyword takes index 28. The billboard keyword comes when a camera first
// sets billboards up (a caster scope begun before that registers nothing), after the game's.
TEST(BillboardKeyword, StartUpLeavesTheIndicesAfterTheBuiltInKeywordsToTheGame)
{
    CleanupBillboardBatchManager();
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    InitializeBillboardBatchManager();
    EXPECT_EQ(28, GetShaderKeywordCount());

    NullGfxDevice device;
    ShaderKeywordSet keywords = {};
    BillboardCameraStateScope scope;
    scope.Begin(keywords, device);
    scope.End();
    EXPECT_EQ(28, GetShaderKeywordCount());
    EXPECT_EQ(28, ShaderKeyword::Create("GAME_FIRST_KEYWORD"));

    SetupBillboardCamera(keywords, device, true, Matrix4x4f::kIdentity, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_STREQ("BILLBOARD_FACE_CAMERA_POS", GetShaderKeywordName(29));
    EXPECT_TRUE(keywords.IsEnabled(29));
    CleanupShaderKeywords();
    InitializeShaderKeywords();
}

// A camera keeps the keyword's index from render to render; a fresh registry may have given the
// index to another keyword, or to none yet, and the camera's next set-up finds its own again.
TEST(BillboardKeyword, AFreshRegistryMovesTheKeywordWhereverTheKeptIndexNowPoints)
{
    for (const bool indexTaken : {true, false})
    {
        SCOPED_TRACE(indexTaken);
        CleanupShaderKeywords();
        InitializeShaderKeywords();
        NullGfxDevice device;
        ShaderKeywordSet keywords = {};
        SetupBillboardCamera(keywords, device, true, Matrix4x4f::kIdentity, Vector3f(0.0f, 0.0f, 0.0f));
        const int kept = GetBillboardFaceCameraPositionKeyword();
        ASSERT_EQ(28, kept);

        CleanupShaderKeywords();
        InitializeShaderKeywords();
        // Taken: a game keyword at the kept index, so the billboard's goes next; else the kept
        // index is free and the billboard's takes it again.
        const int expected = indexTaken ? 29 : 28;
        if (indexTaken)
        {
            EXPECT_EQ(28, ShaderKeyword::Create("GAME_FIRST_KEYWORD"));
        }
        keywords = {};
        SetupBillboardCamera(keywords, device, true, Matrix4x4f::kIdentity, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(expected, GetBillboardFaceCameraPositionKeyword());
        EXPECT_STREQ("BILLBOARD_FACE_CAMERA_POS", GetShaderKeywordName(expected));
        EXPECT_TRUE(keywords.IsEnabled(expected));
        EXPECT_EQ(indexTaken, !keywords.IsEnabled(28));
        // The next render of the same registry keeps it.
        SetupBillboardCamera(keywords, device, false, Matrix4x4f::kIdentity, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(keywords.IsEnabled(expected));
        EXPECT_EQ(expected + 1, GetShaderKeywordCount());
    }
    CleanupShaderKeywords();
    InitializeShaderKeywords();
}
} // namespace
