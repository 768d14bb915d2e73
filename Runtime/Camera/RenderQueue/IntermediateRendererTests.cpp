// One-frame mesh and canvas-batch renderers: their initialisation rules, the lists that own them,
// the render nodes they fill and draw, a mesh that goes away before its renderer, the property
// block copied only when it changed, and canvas batches without draw calls.
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Two submeshes of one triangle each.
void MakeTwoTriangles(Mesh& mesh)
{
    const Vector3f positions[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                   Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 2)};
    mesh.SetVertices(positions, 6);
    mesh.SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[3] = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kTopologyTriangles, 0));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kTopologyTriangles, 0));
    mesh.RecalculateBounds();
}

class IntermediateRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateIntermediateRendererPools(nullptr);
        ASSERT_NE(nullptr, GetRendererRegistry());
        SetGfxDevice(&m_Device);
        if (GetDefaultMaterial() == nullptr)
            CreateDefaultMaterial();
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        m_CameraList.Clear();
        GetRendererRegistry()->ClearIntermediateRenderers();
        m_Mesh.Destroy();
        DestroyObjectNow(GetDefaultMaterial());
        ClearBuiltinMaterialCaches();
        SetGfxDevice(nullptr);
    }
    int Fill(RendererBase& renderer)
    {
        const int index = m_Queue.AddNode();
        RenderNodeRequest request{&renderer, 1.0f, index, &m_Queue.GetScratch()};
        return renderer.AddAsRenderNode(m_Queue, request);
    }
    MeshIntermediateRenderer* Create(Mesh* mesh, int32_t layer, int32_t subMesh, IntermediateRendererList* list)
    {
        return CreateMeshIntermediateRenderer(TranslationMatrix(1, 2, 3), mesh, 0, layer, 1, true, subMesh, list);
    }

    DrawRecordingDevice m_Device;
    NewMesh m_Mesh;
    IntermediateRendererList m_CameraList;
    RenderNodeQueue m_Queue{kMemTest};
};

TEST_F(IntermediateRendererTest, ALayerOutsideTheThirtyTwoBecomesLayerZero)
{
    struct Case
    {
        int32_t layer;
        int expected;
        uint32_t mask;
    };
    for (const Case& c : {Case{32, 0, 1}, Case{-1, 0, 1}, Case{5, 5, 32}, Case{31, 31, 0x80000000u}, Case{1000, 0, 1}})
    {
        MeshIntermediateRenderer* renderer = Create(nullptr, c.layer, 0, &m_CameraList);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(c.expected, renderer->GetLayer()) << c.layer;
        EXPECT_EQ(c.mask, renderer->GetLayerMask()) << c.layer;
        EXPECT_EQ(c.expected, m_CameraList.GetNodes()[m_CameraList.GetCount() - 1].layer) << "the node takes the layer";
    }
}

TEST_F(IntermediateRendererTest, ASubMeshIndexOutsideTheMeshBecomesZero)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    struct Case
    {
        Mesh* mesh;
        int32_t requested;
        int32_t expected;
    };
    for (const Case& c : {Case{&*m_Mesh, 5, 0}, Case{&*m_Mesh, -1, 0}, Case{&*m_Mesh, 2, 0}, Case{&*m_Mesh, 1, 1},
                          Case{nullptr, 5, 5}})
    {
        MeshIntermediateRenderer* renderer = Create(c.mesh, 0, c.requested, &m_CameraList);
        EXPECT_EQ(c.expected, renderer->GetSubMeshIndex()) << c.requested;
        EXPECT_EQ(c.expected, renderer->GetSubsetIndex(0)) << c.requested;
    }
}

TEST_F(IntermediateRendererTest, InitialisationFixesTheBoundsFlagsAndVisibility)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    Matrix4x4f scaled = TranslationMatrix(10, 0, 0);
    scaled.Get(0, 0) = 2;
    MeshIntermediateRenderer* renderer =
        CreateMeshIntermediateRenderer(scaled, &*m_Mesh, 77, 4, 2, false, 0, &m_CameraList);
    const RendererBlock& block = renderer->GetRendererData();
    EXPECT_EQ(kRendererTypeIntermediate, renderer->GetRendererType());
    EXPECT_EQ(77, renderer->GetMaterial(0));
    EXPECT_EQ(77, renderer->GetMaterial(3)) << "one material for every slot";
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(2, block.castShadows);
    EXPECT_EQ(0, block.receiveShadows);
    EXPECT_EQ(0, block.motionVectors);
    EXPECT_TRUE(renderer->IsVisibleInScene());
    EXPECT_FALSE(renderer->HasDirtyTransformInfo());
    EXPECT_NE(0u, block.transformType) << "a non-uniform scale is classified";
    // Local box centre (0.5, 0.5, 1), extent (0.5, 0.5, 1); x doubles and moves by 10.
    EXPECT_EQ(Vector3f(11, 0.5f, 1), block.worldAABB.m_Center);
    EXPECT_EQ(Vector3f(1, 0.5f, 1), block.worldAABB.m_Extent);
    EXPECT_EQ(Vector3f(11, 0.5f, 1), m_CameraList.GetBounds()[0].m_Center) << "the list keeps the world box";

    MeshIntermediateRenderer* empty = Create(nullptr, 0, 0, &m_CameraList);
    EXPECT_EQ(Vector3f(0, 0, 0), empty->GetRendererData().localAABB.m_Extent) << "no mesh: a zero box";
}

TEST_F(IntermediateRendererTest, ACreatedRendererMatchesOneConstructedInitialisedAndAddedStepByStep)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    // Matrices that take every branch of the scale classification and of the box: none, uniform,
    // non-uniform, mirrored, tiny and huge scales, rotated and moved.
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
    const Vector3f scales[] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 3, 0.5f), Vector3f(-1, 1, 1),
                               Vector3f(1e-20f, 1e-20f, 1e-20f), Vector3f(1e20f, 1, 1), Vector3f(0, 1, 1)};
    struct Case
    {
        Mesh* mesh;
        int32_t layer;
        int32_t shadowMode;
        bool receiveShadows;
        int32_t subMesh;
    };
    const Case cases[] = {{&*m_Mesh, 5, 1, true, 1}, {&*m_Mesh, 40, 3, false, 7}, {nullptr, -1, 2, true, -3},
                          {&*m_Mesh, 31, 0, false, -1}};
    // The pool hands out the last freed element first: the two renderers of a case get elements
    // whose bytes were scribbled over, so a field that creation leaves unwritten shows.
    const auto scribbleTwoPoolElements = [&]() {
        IntermediateRendererList scratch;
        for (int i = 0; i < 2; ++i)
        {
            MeshIntermediateRenderer* used = Create(nullptr, 0, 0, &scratch);
            ASSERT_NE(nullptr, used);
            memset(static_cast<void*>(&used->GetRendererData()), 0x5A, sizeof(RendererBlock));
            used->GetRendererData().customProperties = nullptr;
        }
    };
    IntermediateRendererList stepByStep;
    for (const Vector3f& scale : scales)
        for (const Case& c : cases)
        {
            Matrix4x4f matrix;
            matrix.MakeTRS(Vector3f(4, -5, 6), rotation, scale);
            ASSERT_NO_FATAL_FAILURE(scribbleTwoPoolElements());
            MeshIntermediateRenderer* created = CreateMeshIntermediateRenderer(
                matrix, c.mesh, 77, c.layer, c.shadowMode, c.receiveShadows, c.subMesh, &m_CameraList);
            MeshIntermediateRenderer* reference = new MeshIntermediateRenderer();
            ASSERT_NE(nullptr, created);
            ASSERT_NE(nullptr, reference);
            const AABB local = c.mesh != nullptr ? c.mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            reference->Initialize(matrix, c.mesh, local, 77, c.layer, c.shadowMode, c.receiveShadows, c.subMesh);
            stepByStep.Add(reference);

            EXPECT_EQ(0, memcmp(&created->GetRendererData(), &reference->GetRendererData(), kRendererBlockCopySize))
                << "scale " << scale.x << " layer " << c.layer;
            EXPECT_EQ(reference->GetLayer(), created->GetLayer());
            EXPECT_EQ(reference->GetMaterial(0), created->GetMaterial(0));
            EXPECT_EQ(reference->GetSubMeshIndex(), created->GetSubMeshIndex());
            EXPECT_EQ(reference->GetMesh(), created->GetMesh());
            EXPECT_EQ(reference->HasDirtyTransformInfo(), created->HasDirtyTransformInfo());
            const size_t last = m_CameraList.GetCount() - 1;
            const SceneNode& node = m_CameraList.GetNodes()[last];
            const SceneNode& expected = stepByStep.GetNodes()[last];
            EXPECT_EQ(created, node.renderer);
            EXPECT_EQ(expected.layer, node.layer);
            EXPECT_EQ(expected.staticIndex, node.staticIndex);
            EXPECT_EQ(expected.lodSet | expected.lodGroup | expected.lodMask | expected.flags,
                      node.lodSet | node.lodGroup | node.lodMask | node.flags);
            EXPECT_EQ(0, memcmp(&stepByStep.GetBounds()[last], &m_CameraList.GetBounds()[last], sizeof(AABB)));
        }
    // Both joined the mesh's listeners: its end reaches every one of them.
    m_Mesh.Destroy();
    for (size_t i = 0; i < m_CameraList.GetCount(); ++i)
    {
        EXPECT_EQ(nullptr, static_cast<MeshIntermediateRenderer*>(m_CameraList.GetNodes()[i].renderer)->GetMesh());
        EXPECT_EQ(nullptr, static_cast<MeshIntermediateRenderer*>(stepByStep.GetNodes()[i].renderer)->GetMesh());
    }
}

// Scripts make thousands of these a frame, each block written in 16-byte copies: a block off a
// 16-byte boundary would have one copy in four straddle two cache lines. Enough renderers for every
// position of a pool element within a cache line.
TEST_F(IntermediateRendererTest, EveryPoolRenderersBlockStartsOnASixteenByteBoundary)
{
    for (int i = 0; i < 64; ++i)
    {
        MeshIntermediateRenderer* renderer = Create(&*m_Mesh, 0, 0, &m_CameraList);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&renderer->GetRendererData()) % 16) << "renderer " << i;
    }
}

TEST_F(IntermediateRendererTest, WithoutACameraTheRendererJoinsTheGlobalListUntilTheFrameEnds)
{
    IntermediateRendererList& global = GetRendererRegistry()->GetIntermediateRenderers();
    const size_t before = global.GetCount();
    MeshIntermediateRenderer* everyCamera = Create(nullptr, 0, 0, nullptr);
    Create(nullptr, 0, 0, &m_CameraList);
    ASSERT_EQ(before + 1, global.GetCount());
    EXPECT_EQ(everyCamera, global.GetNodes()[before].renderer);
    EXPECT_EQ(-1, global.GetNodes()[before].staticIndex);
    EXPECT_EQ(1u, m_CameraList.GetCount());

    GetRendererRegistry()->ClearIntermediateRenderers();
    EXPECT_EQ(0u, global.GetCount());
    EXPECT_EQ(1u, m_CameraList.GetCount()) << "a camera's list is its own";
}

// Before the renderer scene exists and after it is gone, a renderer without a camera has no list
// to own it: it is deleted at once, and its caller gets none to write through.
TEST_F(IntermediateRendererTest, WithoutASceneARendererWithoutACameraIsDeletedAndNoneIsReturned)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    GetRendererRegistry()->ClearIntermediateRenderers();
    DestroyRendererRegistry(nullptr);
    ASSERT_EQ(nullptr, GetRendererRegistry());
    EXPECT_EQ(nullptr, Create(&*m_Mesh, 0, 0, nullptr));
    const Matrix4x4f matrices[2] = {Matrix4x4f::kIdentity, Matrix4x4f::kIdentity};
    EXPECT_EQ(nullptr, InstancedMeshIntermediateRenderer::Create(&*m_Mesh, 0, 0, 1, true, 0, nullptr, matrices, 2, nullptr));
    EXPECT_NE(nullptr, Create(&*m_Mesh, 0, 0, &m_CameraList)) << "a camera's list still owns one";
    CreateRendererRegistry(nullptr);
    ASSERT_NE(nullptr, GetRendererRegistry());
    // Only the camera's renderer still listens to the mesh.
    m_Mesh.Destroy();
    ASSERT_EQ(1u, m_CameraList.GetCount());
    EXPECT_EQ(nullptr, static_cast<MeshIntermediateRenderer*>(m_CameraList.GetNodes()[0].renderer)->GetMesh());
}

TEST_F(IntermediateRendererTest, ClearingFromAnIndexDeletesOnlyTheRenderersFromThere)
{
    NewMesh other;
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*other));
    for (int i = 0; i < 4; ++i)
        Create(&*other, i, 0, &m_CameraList);
    m_CameraList.Clear(2);
    ASSERT_EQ(2u, m_CameraList.GetCount());
    EXPECT_EQ(1, m_CameraList.GetNodes()[1].layer);
    // The deleted renderers left the mesh's listeners: destroying it reaches only the two left.
    other.Destroy();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(nullptr, static_cast<MeshIntermediateRenderer*>(m_CameraList.GetNodes()[i].renderer)->GetMesh());
}

TEST_F(IntermediateRendererTest, AMeshDestroyedInTheSameFrameLeavesNoNodeAndIsNotTouchedAgain)
{
    NewMesh doomed;
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*doomed));
    MeshIntermediateRenderer* renderer = Create(&*doomed, 0, 1, &m_CameraList);
    doomed.Destroy();
    EXPECT_EQ(nullptr, renderer->GetMesh());
    EXPECT_EQ(-1, Fill(*renderer));
    m_CameraList.Clear();

    // The other order: a renderer deleted first is no longer told of its mesh's end.
    NewMesh kept;
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*kept));
    Create(&*kept, 0, 0, &m_CameraList);
    m_CameraList.Clear();
    kept.Destroy();
}

TEST_F(IntermediateRendererTest, AMeshNodeDrawsItsSubMeshFromRenderDataItHolds)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    MeshIntermediateRenderer* renderer = Create(&*m_Mesh, 3, 1, &m_CameraList);
    const int references = m_Mesh->GetSharedData().GetRefCount();

    const int index = Fill(*renderer);

    ASSERT_EQ(0, index);
    const RenderNode& node = m_Queue.GetNode(index);
    EXPECT_EQ(0, m_Mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) << "pending changes uploaded";
    EXPECT_EQ(m_Mesh->GetMeshId(), node.kindData);
    EXPECT_EQ(1, node.block.staticBatchFirstSubMesh);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DrawMeshRenderNode), node.kindWords[kRenderNodeDrawKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode), node.kindWords[kRenderNodeCleanupKindWord]);
    EXPECT_EQ(3u, node.kindWords[kRenderNodeBatchFlagsKindWord]);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(-1, node.materials[0].customRenderQueue) << "material 0 takes the default material";
    EXPECT_EQ(references + 1, m_Mesh->GetSharedData().GetRefCount());

    reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(m_Queue, index, nullptr,
                                                                                      renderer->GetSubsetIndex(0));
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].firstIndexByte) << "the second submesh";
    EXPECT_EQ(m_Mesh->GetBuffers().indexBuffer, m_Device.draws[0].indexBuffer);

    m_Queue.ReleaseNodes();
    EXPECT_EQ(references, m_Mesh->GetSharedData().GetRefCount());
}

TEST_F(IntermediateRendererTest, TheSamePropertyBlockTwiceIsCopiedOnce)
{
    MeshIntermediateRenderer* renderer = Create(nullptr, 0, 0, &m_CameraList);
    const int32_t name = 1234;
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemShader);
    block->SetFloat(name, 1.0f);
    block->ComputeHash();

    renderer->SetPropertyBlock(*block);
    ShaderPropertySheet* own = renderer->GetOwnProperties();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(block, own) << "a copy";
    EXPECT_EQ(own, renderer->GetRendererData().customProperties);
    EXPECT_EQ(1.0f, own->GetFloatAt(own->Find(kShaderPropertyFloat, name)));
    own->SetFloat(name, 5.0f); // setters leave the hash as it was

    renderer->SetPropertyBlock(*block);
    EXPECT_EQ(own, renderer->GetOwnProperties());
    EXPECT_EQ(5.0f, own->GetFloatAt(own->Find(kShaderPropertyFloat, name))) << "equal hashes: not copied again";

    block->SetFloat(name, 2.0f);
    block->ComputeHash();
    renderer->SetPropertyBlock(*block);
    ShaderPropertySheet* changed = renderer->GetOwnProperties();
    EXPECT_EQ(2.0f, changed->GetFloatAt(changed->Find(kShaderPropertyFloat, name))) << "a changed block is copied";
    EXPECT_EQ(changed, renderer->GetRendererData().customProperties);
    EXPECT_EQ(1, block->GetRefCount());
    block->Release();
}

TEST_F(IntermediateRendererTest, AnOwnSheetSharedWithANodeIsCopiedBeforeItChanges)
{
    MeshIntermediateRenderer* renderer = Create(nullptr, 0, 0, &m_CameraList);
    ShaderPropertySheet* own = renderer->GetOrCreateOwnProperties();
    EXPECT_EQ(own, renderer->GetOrCreateOwnProperties()) << "held only here: kept";
    own->AddRef(); // a render node's reference
    ShaderPropertySheet* copy = renderer->GetOrCreateOwnProperties();
    EXPECT_NE(own, copy);
    EXPECT_EQ(1, own->GetRefCount());
    own->Release();

    ShaderPropertySheet* shared = ShaderPropertySheet::Create(kMemShader);
    renderer->SetSharedProperties(shared);
    renderer->SetSharedProperties(shared);
    EXPECT_EQ(2, shared->GetRefCount()) << "the same sheet again takes no second reference";
    renderer->SetSharedProperties(nullptr);
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release();
}

// A canvas with two device buffers of its batch geometry.
class CanvasBatchTest : public IntermediateRendererTest
{
protected:
    void SetUp() override
    {
        IntermediateRendererTest::SetUp();
        m_Vertices = CanvasGeometryBuffer::Create(m_Device.CreateVertexBuffer());
        m_Indices = CanvasGeometryBuffer::Create(m_Device.CreateIndexBuffer());
    }
    // The buffers go back to the device while it is current.
    void TearDown() override
    {
        m_Queue.Cleanup();
        m_CameraList.Clear();
        m_Canvas.ReleaseBatchGeometry();
        m_Vertices->Release();
        m_Indices->Release();
        IntermediateRendererTest::TearDown();
    }
    CanvasBatchIntermediateRenderer* CreateBatch()
    {
        return CreateCanvasBatchIntermediateRenderer(&m_Canvas, m_Vertices, 20, nullptr, m_Indices, Matrix4x4f::kIdentity,
                                                     7, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 5, 0, false,
                                                     &m_CameraList);
    }
    CanvasBatchUserList m_Canvas;
    CanvasGeometryBuffer* m_Vertices = nullptr;
    CanvasGeometryBuffer* m_Indices = nullptr;
};

TEST_F(CanvasBatchTest, ABatchWithoutDrawCallsAddsNoNode)
{
    CanvasBatchIntermediateRenderer* batch = CreateBatch();
    EXPECT_EQ(2, m_Vertices->GetRefCount()) << "the batch holds the canvas's buffers";
    EXPECT_EQ(-1, Fill(*batch));
    batch->AddSubBatch(DrawBuffersRange{}, nullptr);
    m_Canvas.ReleaseBatchGeometry();
    EXPECT_EQ(0u, batch->GetSubBatchCount());
    EXPECT_EQ(1, m_Vertices->GetRefCount()) << "released with the batch data";
    EXPECT_EQ(-1, Fill(*batch)) << "a canvas that let its geometry go leaves an empty batch";
}

TEST_F(CanvasBatchTest, WithoutASceneABatchWithoutACameraIsDeletedWithItsReferences)
{
    GetRendererRegistry()->ClearIntermediateRenderers();
    DestroyRendererRegistry(nullptr);
    ASSERT_EQ(nullptr, GetRendererRegistry());
    EXPECT_EQ(nullptr, CreateCanvasBatchIntermediateRenderer(&m_Canvas, m_Vertices, 20, nullptr, m_Indices,
                                                             Matrix4x4f::kIdentity, 7,
                                                             AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 5, 0,
                                                             false, nullptr));
    CreateRendererRegistry(nullptr);
    EXPECT_EQ(1, m_Vertices->GetRefCount()) << "the deleted batch let the canvas's buffers go";
    EXPECT_EQ(1, m_Indices->GetRefCount());
}

TEST_F(CanvasBatchTest, ANodeDrawsEachSubBatchWithItsSheetAndItsReleaseDropsItsReferences)
{
    CanvasBatchIntermediateRenderer* batch = CreateBatch();
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    DrawBuffersRange first = {};
    first.indexCount = 6;
    DrawBuffersRange second = {};
    second.firstIndexByte = 12;
    second.indexCount = 3;
    batch->AddSubBatch(first, sheet);
    batch->AddSubBatch(second, nullptr);
    EXPECT_EQ(2, sheet->GetRefCount());

    const int index = Fill(*batch);
    ASSERT_EQ(0, index);
    const RenderNode& node = m_Queue.GetNode(index);
    EXPECT_EQ(7, node.sortValue);
    EXPECT_EQ(3, sheet->GetRefCount()) << "the node's copy holds its own reference";
    EXPECT_EQ(3, m_Vertices->GetRefCount());
    const uint32_t channels = 5;
    reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(m_Queue, index, &channels, 0);

    ASSERT_EQ(2u, m_Device.draws.size());
    for (const RecordedDraw& draw : m_Device.draws)
    {
        EXPECT_EQ(m_Indices->GetBuffer(), draw.indexBuffer);
        ASSERT_EQ(1u, draw.streams.size());
        EXPECT_EQ(m_Vertices->GetBuffer(), draw.streams[0].buffer);
        EXPECT_EQ(20u, draw.streams[0].stride);
        EXPECT_EQ(&channels, draw.channels);
        ASSERT_EQ(1u, draw.ranges.size());
    }
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(12u, m_Device.draws[1].ranges[0].firstIndexByte);
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{sheet}), m_Device.appliedSheets);

    m_Queue.ReleaseNodes();
    EXPECT_EQ(2, sheet->GetRefCount());
    EXPECT_EQ(2, m_Vertices->GetRefCount());
    m_CameraList.Clear();
    EXPECT_EQ(1, sheet->GetRefCount());
    EXPECT_EQ(1, m_Indices->GetRefCount());
    EXPECT_TRUE(m_Canvas.IsEmpty()) << "a deleted batch leaves the canvas's list";
    sheet->Release();
}

// A mesh drawn from many matrices: one renderer around all of them whose node draws only through
// a pass's instancing layout.
class InstancedMeshRendererTest : public IntermediateRendererTest
{
protected:
    InstancedMeshIntermediateRenderer* CreateInstanced(const std::vector<Matrix4x4f>& matrices,
                                                       const ShaderPropertySheet* block = nullptr)
    {
        return InstancedMeshIntermediateRenderer::Create(&*m_Mesh, 1, 0, 1, true, 3, &m_CameraList, matrices.data(),
                                                         static_cast<int>(matrices.size()), block);
    }
    static std::vector<Matrix4x4f> Row(int count)
    {
        std::vector<Matrix4x4f> matrices;
        for (int i = 0; i < count; ++i)
            matrices.push_back(TranslationMatrix(float(i), 0, 0));
        return matrices;
    }
    static int ArrayLength(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name)
    {
        const int index = sheet.Find(kind, name);
        int count = -1;
        if (index >= 0)
            sheet.GetArrayAt(index, &count);
        return count;
    }
};

TEST_F(InstancedMeshRendererTest, TheBoundsEncloseEveryInstanceAndNoMatricesMakeNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    const AABB local = m_Mesh->GetLocalAABB();
    InstancedMeshIntermediateRenderer* renderer =
        CreateInstanced({TranslationMatrix(-10, 0, 0), TranslationMatrix(10, 0, 0)});
    ASSERT_NE(nullptr, renderer);
    const RendererBlock& block = renderer->GetRendererData();
    EXPECT_EQ(local.m_Center.x, block.worldMatrix.Get(0, 3));
    EXPECT_EQ(local.m_Center.y, block.worldMatrix.Get(1, 3));
    EXPECT_EQ(10.0f + local.m_Extent.x, block.localAABB.m_Extent.x);
    EXPECT_EQ(local.m_Extent.y, block.localAABB.m_Extent.y);
    EXPECT_EQ(Vector3f(0, 0, 0), block.localAABB.m_Center);
    EXPECT_EQ(1, renderer->GetSubMeshIndex());
    EXPECT_EQ(1u, m_CameraList.GetCount());

    EXPECT_EQ(nullptr, CreateInstanced({})) << "no bounds enclose nothing";
    EXPECT_EQ(1u, m_CameraList.GetCount());
}

TEST_F(InstancedMeshRendererTest, TheSheetCarriesTheMatricesBesideTheBlockCappedAtOneArray)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemShader);
    const int32_t colors = PropertyNameToIndex("_InstanceColors");
    std::vector<float> values(4 * 3, 0.25f);
    block->SetArrayProperty(colors, kShaderPropertyVector, values.data(), 16, 3);
    InstancedMeshIntermediateRenderer* renderer = CreateInstanced(Row(3), block);
    ASSERT_NE(nullptr, renderer);
    const ShaderPropertySheet& sheet = *renderer->GetInstanceSheet();
    EXPECT_EQ(3, ArrayLength(sheet, kShaderPropertyMatrix, GetInstancingObjectToWorldName()));
    EXPECT_EQ(3, ArrayLength(sheet, kShaderPropertyVector, colors)) << "the block's colours travel with the matrices";
    EXPECT_EQ(1, sheet.GetRefCount());
    block->Release();

    InstancedMeshIntermediateRenderer* capped = CreateInstanced(Row(1100));
    ASSERT_NE(nullptr, capped);
    EXPECT_EQ(1023, ArrayLength(*capped->GetInstanceSheet(), kShaderPropertyMatrix, GetInstancingObjectToWorldName()));
}

TEST_F(InstancedMeshRendererTest, ANodeDrawsOnlyThroughALayoutAndItsCleanupDropsTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    InstancedMeshIntermediateRenderer* renderer = CreateInstanced(Row(5));
    ASSERT_NE(nullptr, renderer);
    const int index = Fill(*renderer);
    ASSERT_GE(index, 0);
    const RenderNode& node = m_Queue.GetNode(index);
    EXPECT_EQ(2u, node.kindWords[kRenderNodeBatchFlagsKindWord]) << "never joined by the plain batch path";
    EXPECT_EQ(2, renderer->GetInstanceSheet()->GetRefCount()) << "the node's render data holds one";
    const RenderNodeBatchEntry entry = {index, renderer->GetSubsetIndex(0)};
    const uint32_t channels = 1;
    const auto draw = reinterpret_cast<RenderNodeBatchDrawFunction>(node.kindWords[kRenderNodeBatchDrawKindWord]);
    draw(m_Queue, RenderNodeBatch{&entry, 1}, &channels);
    reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(m_Queue, index, &channels, 1);
    EXPECT_TRUE(m_Device.draws.empty()) << "no layout, no draw";

    InstancingLayout layout;
    layout.maxInstanceCount = 4;
    layout.usesObjectToWorldArray = true;
    layout.perInstancePropertyCount = 1;
    layout.bytesPerInstance = 64;
    RenderNodeBatch batch{&entry, 1};
    batch.instancing = &layout;
    draw(m_Queue, batch, &channels);
    ASSERT_EQ(2u, m_Device.draws.size()) << "five instances in batches of four";
    EXPECT_EQ(4u, m_Device.draws[0].ranges[0].instanceCount);
    EXPECT_EQ(1u, m_Device.draws[1].ranges[0].instanceCount);
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].firstIndexByte) << "the renderer's submesh";

    m_Queue.ReleaseNodes();
    EXPECT_EQ(1, renderer->GetInstanceSheet()->GetRefCount());
}

TEST_F(InstancedMeshRendererTest, AMeshDestroyedBeforeTheFrameAddsNoNode)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoTriangles(*m_Mesh));
    InstancedMeshIntermediateRenderer* renderer = CreateInstanced(Row(2));
    ASSERT_NE(nullptr, renderer);
    m_Mesh.Destroy();
    EXPECT_EQ(nullptr, renderer->GetMesh());
    EXPECT_EQ(-1, Fill(*renderer));
}
} // namespace
