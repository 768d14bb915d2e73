// LineRenderer: the reset line, what position changes do to visibility and bounds, the stored form
// with its old field name, and the batch step that builds each line once per camera inputs through
// geometry jobs (which keep the records they started with while the line changes).
#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Effects/Testing/StripTestDevice.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const bool g_EffectsClassesForLineRendererTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);
const bool g_CameraClassForLineRendererTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

class LineRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_Device.EndAllGeometryJobs();
        SetGfxDevice(nullptr);
        RendererTest::TearDown();
    }

    // A reset line on an active game object at the position, added the way a new component is.
    LineRenderer* NewLine(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        LineRenderer* line = TransformTestFixtures::NewObject<LineRenderer>();
        line->ResetToDefaults();
        gameObject->AppendComponentPair(*line);
        line->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return line;
    }
    LineRenderer* NewLooseLine()
    {
        LineRenderer* line = static_cast<LineRenderer*>(
            Object::CreateByFactory(&g_LineRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(line);
        return line;
    }
    Camera* NewCamera()
    {
        Camera* camera =
            static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        camera->SetCullingMask(~0u);
        m_Objects.push_back(camera);
        return camera;
    }
    // The line's vertices as the geometry jobs wrote them.
    std::vector<LineVertex> WrittenVertices(const LineRenderer& line, uint32_t count)
    {
        std::vector<LineVertex> vertices(count);
        const uint8_t* base = static_cast<const uint8_t*>(line.GetGeometryHandle().vertices);
        if (base != nullptr)
            memcpy(vertices.data(), base + line.GetVertexByteOffset(), count * sizeof(LineVertex));
        return vertices;
    }

    StripTestDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(LineRendererTest, AResetLineRunsAlongZInWorldSpaceAndIsVisible)
{
    LineRenderer* line = NewLooseLine();
    EXPECT_FALSE(line->GetVisibleFlag()) << "a constructed line has no positions to show";
    EXPECT_EQ(0, line->GetRendererData().motionVectors + line->GetRendererData().lightProbeUsage +
                     line->GetRendererData().reflectionProbeUsage);
    line->ResetToDefaults();
    EXPECT_TRUE(line->GetVisibleFlag());
    EXPECT_TRUE(line->GetUseWorldSpace());
    ASSERT_EQ(2, line->GetVertexCount());
    EXPECT_EQ(1.0f, line->GetPosition(1).z);
    EXPECT_EQ(1.0f, line->GetParameters().widthMultiplier);
    EXPECT_EQ(0xFFFFFFFFu, line->GetParameters().colorGradient.m_Keys[1].GetUInt32());

    LogCapture log;
    line->SetVertexCount(-1);
    EXPECT_EQ(1, log.Count("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
    EXPECT_EQ(0, line->GetVertexCount());
    EXPECT_FALSE(line->GetVisibleFlag());
    line->SetVertexCount(1);
    EXPECT_FALSE(line->GetVisibleFlag()) << "one point makes no line";
    line->SetVertexCount(2);
    EXPECT_TRUE(line->GetVisibleFlag());
}

// The positions' box, without the width, in either space.
TEST_F(LineRendererTest, BoundsHoldThePositionsAndNotTheWidth)
{
    LineRenderer* line = NewLine("bounded", Vector3f(0, 3, 0));
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    line->SetPositions(points, 2);
    LineParameters::Unshare(line->GetParametersHolder());
    line->GetParametersHolder()->widthMultiplier = 5.0f;
    const AABB& world = line->GetWorldAABB();
    EXPECT_EQ(Vector3f(5, 0, 0), world.m_Center);
    EXPECT_EQ(Vector3f(5, 0, 0), world.m_Extent);
    EXPECT_EQ(Vector3f(5, -3, 0), line->GetLocalAABB().m_Center);

    line->SetUseWorldSpace(false);
    EXPECT_EQ(Vector3f(5, 3, 0), line->GetWorldAABB().m_Center) << "local positions move with the transform";
    EXPECT_EQ(Vector3f(5, 0, 0), line->GetLocalAABB().m_Center);

    // Away from the origin on every axis, where the box's centre and half size differ.
    const Vector3f apart[2] = {Vector3f(2, 1, -4), Vector3f(10, -3, 6)};
    line->SetPositions(apart, 2);
    EXPECT_EQ(Vector3f(6, -1, 1), line->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 2, 5), line->GetLocalAABB().m_Extent);
    EXPECT_EQ(Vector3f(6, 2, 1), line->GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 2, 5), line->GetWorldAABB().m_Extent);
    line->SetUseWorldSpace(true);
    EXPECT_EQ(Vector3f(6, -1, 1), line->GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 2, 5), line->GetWorldAABB().m_Extent);
    EXPECT_EQ(Vector3f(6, -4, 1), line->GetLocalAABB().m_Center);
}

// Data copied over a line whose bounds were already read (an in-place load) brings the bounds
// with it; a line loaded from a file is new, so its bounds follow what was read either way.
TEST_F(LineRendererTest, BoundsFollowTheLoadedPositions)
{
    LineRenderer* source = NewLooseLine();
    source->ResetToDefaults();
    const Vector3f apart[2] = {Vector3f(2, 1, -4), Vector3f(10, -3, 6)};
    source->SetPositions(apart, 2);

    LineRenderer* line = NewLine("copied over", Vector3f(0, 3, 0));
    const Vector3f along[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    line->SetPositions(along, 2);
    ASSERT_EQ(Vector3f(5, 0, 0), line->GetWorldAABB().m_Center) << "the bounds are read, so nothing is pending";
    ASSERT_TRUE(CopySerialized(*source, *line));
    ASSERT_EQ(Vector3f(10, -3, 6), line->GetPosition(1));
    EXPECT_EQ(Vector3f(6, -1, 1), line->GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 2, 5), line->GetWorldAABB().m_Extent);
    EXPECT_EQ(Vector3f(6, -4, 1), line->GetLocalAABB().m_Center);

    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*source, bytes));
    LineRenderer* loaded = NewLooseLine();
    ASSERT_TRUE(ReadObjectFromVector(*loaded, bytes));
    loaded->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(Vector3f(6, -1, 1), loaded->GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(4, 2, 5), loaded->GetWorldAABB().m_Extent);
}

TEST_F(LineRendererTest, StoredFormRoundTripsAndTheConsistencyCheckClamps)
{
    LineRenderer* source = NewLooseLine();
    source->ResetToDefaults();
    source->SetVertexCount(3);
    source->SetPosition(2, Vector3f(4, 5, 6));
    source->SetUseWorldSpace(false);
    LineParameters::Unshare(source->GetParametersHolder());
    source->GetParametersHolder()->numCapVertices = 500;
    source->GetParametersHolder()->numCornerVertices = -3;
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*source, bytes));

    LineRenderer* copy = NewLooseLine();
    copy->ResetToDefaults();
    ASSERT_TRUE(ReadObjectFromVector(*copy, bytes));
    ASSERT_EQ(3, copy->GetVertexCount());
    EXPECT_EQ(Vector3f(4, 5, 6), copy->GetPosition(2));
    EXPECT_FALSE(copy->GetUseWorldSpace());
    EXPECT_EQ(500, copy->GetParameters().numCapVertices) << "the reader keeps what was stored";
    copy->CheckConsistency();
    EXPECT_EQ(90, copy->GetParameters().numCapVertices);
    EXPECT_EQ(0, copy->GetParameters().numCornerVertices);
}

// The type tree marks the positions' elements as vectors and the width curve's fields hidden.
TEST_F(LineRendererTest, TheTypeTreeMarksThePositionsAsVectorsAndTheWidthCurvesFieldsHidden)
{
    LineRenderer* line = NewLooseLine();
    line->ResetToDefaults();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*line, tree, 0);
    const TypeTreeIterator positions = tree.Root().FindChildByPath("m_Positions.Array.data");
    ASSERT_FALSE(positions.IsNull());
    EXPECT_NE(0u, positions.GetNode().m_MetaFlag & kMetaFlagVectorValue);
    for (const char* field : {"m_Parameters.widthCurve.m_Curve", "m_Parameters.widthCurve.m_PreInfinity",
                              "m_Parameters.widthCurve.m_PostInfinity", "m_Parameters.widthCurve.m_RotationOrder"})
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(field);
        ASSERT_FALSE(node.IsNull()) << field;
        EXPECT_NE(0u, node.GetNode().m_MetaFlag & kMetaFlagHidden) << field;
    }
}

// Data of an older layout kept the flag as "m_WorldSpace".
struct OldStoredLine
{
    static const char* GetTypeName() { return "LineRenderer"; }
    dynamic_array<Vector3f> positions{kMemTest};
    bool worldSpace = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(positions, "m_Positions");
        transfer.Transfer(worldSpace, "m_WorldSpace");
    }
};

TEST_F(LineRendererTest, TheOldWorldSpaceFieldLoadsIntoUseWorldSpace)
{
    EXPECT_TRUE(FindRenamedFields("LineRenderer", "m_UseWorldSpace").Contains("m_WorldSpace"));
    OldStoredLine old;
    old.positions.push_back(Vector3f(1, 2, 3));
    old.positions.push_back(Vector3f(4, 5, 6));
    StoredObject stored = StoreLikeAFile(old);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    LineRenderer* line = NewLooseLine();
    line->ResetToDefaults();
    ASSERT_TRUE(SafeReadObject(*line, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_FALSE(line->GetUseWorldSpace());
    ASSERT_EQ(2, line->GetVertexCount());
    EXPECT_EQ(Vector3f(4, 5, 6), line->GetPosition(1));
    EXPECT_EQ(1.0f, line->GetParameters().widthMultiplier) << "fields not stored keep their values";
}

// Each case runs with the jobs in the scheduling call and on four workers.
class LineRendererBatchTest : public LineRendererTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        LineRendererTest::SetUp();
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
    }
    void TearDown() override
    {
        m_Device.EndAllGeometryJobs();
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
        LineRendererTest::TearDown();
    }
    void Prepare(std::vector<LineRenderer*> lines, Camera& camera)
    {
        std::vector<RendererBase*> renderers(lines.begin(), lines.end());
        const Matrix4x4f view = camera.GetWorldToCameraMatrix();
        LineRenderer::PrepareRenderBatch(renderers.data(), static_cast<int>(renderers.size()), &camera, &view);
    }
};

// Equal camera inputs within a frame reuse the vertices; a different culling mask or view builds
// again. Every queued line gets its own range of one shared chunk.
TEST_P(LineRendererBatchTest, EqualCameraInputsBuildEachLineOnce)
{
    LineRenderer* a = NewLine("a");
    LineRenderer* b = NewLine("b");
    b->SetVertexCount(1);
    LineRenderer* c = NewLine("c");
    Camera* first = NewCamera();
    Camera* second = NewCamera();
    Prepare({a, b, c}, *first);
    ASSERT_EQ(1, m_Device.bufferWrites) << "one transient area for the whole batch";
    const DynamicGeometryChunk built = a->GetGeometryHandle();
    ASSERT_NE(nullptr, built.vertices);
    EXPECT_EQ(built.id, c->GetGeometryHandle().id);
    EXPECT_EQ(0u, a->GetVertexByteOffset());
    EXPECT_EQ(4u * sizeof(LineVertex), c->GetVertexByteOffset()) << "the one-point line was skipped";
    EXPECT_EQ(-1, b->GetGeometryHandle().id);

    // Overwrite the written vertices: a rebuild would write them again.
    memset(static_cast<uint8_t*>(a->GetGeometryHandle().vertices), 0, 8 * sizeof(LineVertex));
    Prepare({a, c}, *second);
    EXPECT_EQ(built.id, a->GetGeometryHandle().id);
    EXPECT_EQ(0.0f, WrittenVertices(*a, 4)[1].v + WrittenVertices(*c, 4)[0].v) << "nothing was built again";

    second->SetCullingMask(1u);
    Prepare({a, c}, *second);
    EXPECT_NE(built.id, a->GetGeometryHandle().id);
    EXPECT_EQ(1.0f, WrittenVertices(*a, 4)[0].v);
}

// The jobs hold their own references while they build and drop them when done; a setter while a
// frame still holds the records copies them, so the held ones keep the values they were queued
// with.
TEST_P(LineRendererBatchTest, JobsReleaseTheirReferencesAndHeldRecordsKeepTheirValues)
{
    LineRenderer* line = NewLine("held");
    Camera* camera = NewCamera();
    Prepare({line}, *camera);
    EXPECT_EQ(1, line->GetParametersHolder()->GetRefCount());
    EXPECT_EQ(1, line->GetPositionList()->GetRefCount());

    LineParameters* heldParameters = line->GetParametersHolder();
    SharedLinePositions* heldPositions = line->GetPositionList();
    heldParameters->AddRef();
    heldPositions->AddRef();
    LineParameters::Unshare(line->GetParametersHolder());
    line->GetParametersHolder()->widthMultiplier = 9.0f;
    line->SetPosition(1, Vector3f(0, 0, 50));
    EXPECT_EQ(1.0f, heldParameters->widthMultiplier);
    EXPECT_EQ(1.0f, heldPositions->points[1].z);
    LineParameters::Release(heldParameters);
    SharedLinePositions::Release(heldPositions);

    // The next camera input builds the new values.
    camera->SetCullingMask(2u);
    Prepare({line}, *camera);
    const std::vector<LineVertex> vertices = WrittenVertices(*line, 4);
    EXPECT_NEAR(50.0f, vertices[2].position.z, 1e-3f);
    const float dx = vertices[3].position.x - vertices[2].position.x, dy = vertices[3].position.y - vertices[2].position.y;
    EXPECT_NEAR(9.0f, std::sqrt(dx * dx + dy * dy), 1e-3f);
}

// The node points the draw at the line's range of the shared chunk with the line callbacks.
TEST_P(LineRendererBatchTest, TheRenderNodeDrawsItsRangeOfTheChunk)
{
    LineRenderer* line = NewLine("drawn");
    Camera* camera = NewCamera();
    Prepare({line}, *camera);
    RenderNodeQueue queue(kMemTest);
    const int index = queue.AddNode();
    RenderNodeRequest request = {line, 0.0f, index, &queue.GetScratch()};
    ASSERT_EQ(index, line->AddAsRenderNode(queue, request));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(uintptr_t(0x60001), node.kindWords[kRenderNodeBatchFlagsKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DrawTransientGeometryNodes), node.kindWords[kRenderNodeBatchDrawKindWord]);
    const LineRenderNodeData* data = reinterpret_cast<const LineRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(line->GetGeometryHandle().id, data->handle.id);
    EXPECT_EQ(4u, data->vertexCount);

    line->SetVertexCount(1);
    const int another = queue.AddNode();
    EXPECT_EQ(-1, line->AddAsRenderNode(queue, RenderNodeRequest{line, 0.0f, another, &queue.GetScratch()}));
}

// From the second frame on each frame's batch writes into the chunk the frame before it wrote (the
// geometry keeps its first frame's chunk apart), as the player's frames do, and a deleted buffer
// gives its block back: the device holds no memory for each frame played.
TEST_P(LineRendererBatchTest, FramesWriteIntoTheirChunkAgainAndADeletedBufferGivesItsBlockBack)
{
    LineRenderer* line = NewLine("framed");
    Camera* camera = NewCamera();
    auto nextFrame = [&] {
        m_Device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
        Prepare({line}, *camera);
    };
    Prepare({line}, *camera);
    ASSERT_EQ(1u, m_Device.HeldBlockCount()) << "the batch's vertices, and no indices";
    nextFrame();
    const size_t held = m_Device.HeldBlockCount();
    for (int frame = 0; frame < 3; ++frame)
        nextFrame();
    EXPECT_EQ(5, m_Device.bufferWrites) << "every frame built the line again";
    EXPECT_EQ(held, m_Device.HeldBlockCount());

    GfxBuffer* buffer = m_Device.CreateVertexBuffer();
    ASSERT_NE(nullptr, m_Device.BeginBufferWrite(buffer, 0, 64));
    EXPECT_EQ(held + 1, m_Device.HeldBlockCount());
    m_Device.DeleteBuffer(buffer);
    EXPECT_EQ(held, m_Device.HeldBlockCount());
}

INSTANTIATE_TEST_SUITE_P(Workers, LineRendererBatchTest, testing::Values(0, 4));
} // namespace
