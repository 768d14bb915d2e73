#include "Runtime/Mesh/Renderers/MeshRenderer.h"

#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace
{
void ExpectBox(const AABB& expected, const AABB& actual, const char* what)
{
    EXPECT_EQ(expected.m_Center, actual.m_Center) << what;
    EXPECT_EQ(expected.m_Extent, actual.m_Extent) << what;
}

// One fill job over the given mesh renderers, as the render loops would hand it out.
struct FillJob
{
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    std::vector<RenderNode> nodes;
    RenderNodeFillJobData data;

    FillJob(const std::vector<RendererBase*>& renderers, uint32_t queueFlags, RenderNodeQueue& queue)
    {
        for (RendererBase* renderer : renderers)
        {
            SceneNode node = {};
            node.renderer = renderer;
            sceneNodes.push_back(node);
            visible.push_back(static_cast<int32_t>(visible.size()));
        }
        nodes.resize(renderers.size() + 1);
        data.nodes = nodes.data();
        data.nodeWriteIndex = 0;
        data.currentListIndex = 1;
        data.currentItemIndex = 0;
        data.endItemIndex = static_cast<int32_t>(visible.size());
        data.visibleIndices = visible.data();
        data.visibleCount = static_cast<int32_t>(visible.size());
        data.sceneNodes = sceneNodes.data();
        data.scratch = queue.GetScratch();
        data.deferred = dynamic_array<RenderNodeDeferredItem>(kMemTempJobAlloc);
        data.queueFlags = queueFlags;
    }
};

// What the written nodes of a job hold.
void ReleaseJobNodes(FillJob& job)
{
    for (int n = 0; n < job.data.nodeWriteIndex; ++n)
    {
        ASSERT_NE(0u, job.nodes[n].kindWords[kRenderNodeDataKindWord]);
        MeshRenderData::Release(*reinterpret_cast<MeshRenderData*>(job.nodes[n].kindWords[kRenderNodeDataKindWord]));
    }
}

// A renderer whose device buffers and bounds are current: what a job fills by itself.
void MakeCurrent(MeshRenderer& renderer)
{
    renderer.GetMesh()->UpdateGPUBuffers();
    renderer.RefreshTransformInfoIfDirty();
}

TEST_F(MeshRendererTest, WithoutAMeshThereIsNoNodeAndTheBoundsAreEmpty)
{
    GameObject* object = NewMeshObject("empty", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    EXPECT_EQ(nullptr, renderer.GetMesh());
    renderer.UpdateLocalAABB();
    ExpectBox(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), renderer.GetRendererData().localAABB, "no mesh");

    RenderNodeQueue queue(kMemTest);
    const int index = queue.AddNode();
    RenderNodeRequest request = {&renderer, 0.0f, index, &queue.GetScratch()};
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, request));
    FillJob job({&renderer}, 0, queue);
    MeshRenderer::FillRenderNodesJob(job.data);
    EXPECT_EQ(0, job.data.nodeWriteIndex);
    EXPECT_TRUE(job.data.deferred.empty());
    EXPECT_EQ(1, job.data.currentItemIndex);
}

TEST_F(MeshRendererTest, TheFilterPushesItsMeshAndTheNodeDrawsIt)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("quad", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    FilterOf(*object)->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *RendererOf(*object);
    ASSERT_EQ(mesh, renderer.GetMesh());
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetCachedMeshReference());
    renderer.UpdateLocalAABB();
    ExpectBox(mesh->GetLocalAABB(), renderer.GetRendererData().localAABB, "whole mesh");

    RenderNodeQueue queue(kMemTest);
    const int index = queue.AddNode();
    RenderNodeRequest request = {&renderer, 0.0f, index, &queue.GetScratch()};
    ASSERT_EQ(index, renderer.AddAsRenderNode(queue, request));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(mesh->GetMeshId(), node.kindData);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DrawMeshRenderNode), node.kindWords[kRenderNodeDrawKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode), node.kindWords[kRenderNodeCleanupKindWord]);
    EXPECT_EQ(0u, node.kindWords[kRenderNodeBatchFlagsKindWord]) << "the single node keeps no batch flags";
    EXPECT_EQ(0, mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) << "buffers brought up to date";
    const MeshRenderData* data = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(&mesh->GetSharedData(), data->meshData);
    EXPECT_EQ(renderer.GetInstanceID(), data->rendererId);
    queue.Cleanup();
}

TEST_F(MeshRendererTest, JobAndSingleNodesDrawRunsThroughTheMeshBatchCallback)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("batched", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    MakeCurrent(renderer);
    const uintptr_t batchDraw = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);

    RenderNodeQueue queue(kMemTest);
    {
        FillJob job({&renderer}, 0, queue);
        MeshRenderer::FillRenderNodesJob(job.data);
        ASSERT_EQ(1, job.data.nodeWriteIndex);
        EXPECT_EQ(batchDraw, job.nodes[0].kindWords[kRenderNodeBatchDrawKindWord]);
        EXPECT_EQ(0u, job.nodes[0].kindWords[2]) << "no draw-with-pass callback";
        ReleaseJobNodes(job);
        for (int m = 0; m < job.nodes[0].materialCount; ++m)
            if (job.nodes[0].materials[m].sharedMaterialData != nullptr)
                job.nodes[0].materials[m].sharedMaterialData->Release();
    }
    const int index = queue.AddNode();
    RenderNodeRequest request = {&renderer, 0.0f, index, &queue.GetScratch()};
    ASSERT_EQ(index, renderer.AddAsRenderNode(queue, request));
    EXPECT_EQ(batchDraw, queue.GetNode(index).kindWords[kRenderNodeBatchDrawKindWord]);
    queue.Cleanup();
}

TEST_F(MeshRendererTest, StaticBatchRangeSurvivesAStreamsChangeAndTheSameMeshButNotAnotherMesh)
{
    Mesh* mesh = NewMesh(2);
    Mesh* other = NewMesh();
    Mesh* streams = NewMesh();
    GameObject* object = NewMeshObject("batched", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    renderer.SetMaterialCount(2);
    renderer.SetStaticBatchInfo(0, 2);
    renderer.RefreshTransformInfoIfDirty();
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetStaticBatchMeshID());

    renderer.SetAdditionalVertexStreams(streams);
    EXPECT_EQ(streams, renderer.GetResolvedStreamsMesh());
    EXPECT_EQ(2, renderer.GetRendererData().staticBatchSubMeshCount);
    EXPECT_FALSE(renderer.HasDirtyTransformInfo()) << "a streams change leaves the bounds alone";

    renderer.SetCachedMesh(mesh->GetInstanceID());
    EXPECT_EQ(2, renderer.GetRendererData().staticBatchSubMeshCount) << "the same mesh again";
    EXPECT_FALSE(renderer.HasDirtyTransformInfo());

    renderer.SetCachedMesh(other->GetInstanceID());
    EXPECT_EQ(0, renderer.GetRendererData().staticBatchSubMeshCount);
    EXPECT_TRUE(renderer.HasDirtyTransformInfo());
    EXPECT_EQ(0, renderer.GetStaticBatchMeshID()) << "outside a static batch even with a mesh";
}

TEST_F(MeshRendererTest, LocalBoundsCoverTheStaticBatchPart)
{
    // Submesh boxes: x [0, 1] y [0, 1]; x [3, 4] y [0, 2] z [-1, 0]; x [6, 7] y [0, 3] z [-2, 0].
    Mesh* mesh = NewMesh(3);
    GameObject* object = NewMeshObject("parts", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    renderer.SetMaterialCount(3);
    struct Case
    {
        uint16_t first;
        uint16_t count;
        AABB expected;
    };
    const Case cases[] = {
        {0, 0, mesh->GetLocalAABB()},
        {1, 1, mesh->GetSubMesh(1).localAABB},
        {1, 2, AABB(Vector3f(5, 1.5f, -1), Vector3f(2, 1.5f, 1))},
        {0, 2, AABB(Vector3f(2, 1, -0.5f), Vector3f(2, 1, 0.5f))},
    };
    for (const Case& c : cases)
    {
        renderer.SetStaticBatchInfo(c.first, c.count);
        renderer.UpdateLocalAABB();
        ExpectBox(c.expected, renderer.GetRendererData().localAABB, "static batch part");
    }
    EXPECT_EQ(Vector3f(3.5f, 1.5f, -1), mesh->GetLocalAABB().m_Center);
}

TEST_F(MeshRendererTest, DirtyMeshesAndBoundsGoToTheMainThreadPass)
{
    Mesh* mesh = NewMesh();
    GameObject* first = NewMeshObject("current", {g_MeshRendererClassRecord.classID});
    GameObject* second = NewMeshObject("edited", {g_MeshRendererClassRecord.classID});
    MeshRenderer& current = *RendererOf(*first);
    MeshRenderer& edited = *RendererOf(*second);
    current.SetCachedMesh(mesh->GetInstanceID());
    edited.SetCachedMesh(mesh->GetInstanceID());
    MakeCurrent(current);
    edited.RefreshTransformInfoIfDirty();

    // Both current: the job writes both nodes.
    {
        RenderNodeQueue queue(kMemTest);
        FillJob job({&current, &edited}, 0, queue);
        MeshRenderer::FillRenderNodesJob(job.data);
        EXPECT_EQ(2, job.data.nodeWriteIndex);
        EXPECT_TRUE(job.data.deferred.empty());
        EXPECT_EQ(3u, job.nodes[0].kindWords[kRenderNodeBatchFlagsKindWord]) << "no tree wind, not batched";
        ReleaseJobNodes(job);
    }

    // A script edits the mesh while culling jobs run: both renderers wait for the main thread,
    // which uploads before it writes the nodes.
    const Vector3f moved[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    mesh->SetVertices(moved, 4);
    mesh->RecalculateBounds();
    ASSERT_NE(0, mesh->GetFlags() & kMeshVertexDataChanged);
    EXPECT_TRUE(edited.HasDirtyTransformInfo()) << "the users heard of the new bounds";
    RenderNodeQueue queue(kMemTest);
    FillJob job({&current, &edited}, 0, queue);
    MeshRenderer::FillRenderNodesJob(job.data);
    EXPECT_EQ(0, job.data.nodeWriteIndex);
    ASSERT_EQ(2u, job.data.deferred.size());
    EXPECT_EQ(1, job.data.deferred[1].itemIndex);
    // The completion hands each deferred item to the main-thread fill as a run of one.
    dynamic_array<RenderNodeDeferredItem> deferred(kMemTempJobAlloc);
    deferred.swap(job.data.deferred);
    for (const RenderNodeDeferredItem& item : deferred)
    {
        job.data.currentItemIndex = item.itemIndex;
        job.data.endItemIndex = item.itemIndex + 1;
        MeshRenderer::FillRenderNodesMainThread(queue, job.data);
        EXPECT_EQ(item.itemIndex + 1, job.data.currentItemIndex);
    }
    EXPECT_EQ(0, mesh->GetFlags() & kMeshVertexDataChanged);
    ASSERT_EQ(2, job.data.nodeWriteIndex);
    EXPECT_FALSE(edited.HasDirtyTransformInfo());
    EXPECT_EQ(Vector3f(1, 1, 0), job.nodes[1].block.localAABB.m_Center) << "bounds of the edited mesh";
    EXPECT_NE(0u, job.nodes[1].kindWords[kRenderNodeDataKindWord]);
    ReleaseJobNodes(job);
    for (int n = 0; n < 2; ++n)
        for (int m = 0; m < job.nodes[n].materialCount; ++m)
            if (job.nodes[n].materials[m].sharedMaterialData != nullptr)
                job.nodes[n].materials[m].sharedMaterialData->Release();
    queue.Cleanup();
}

TEST_F(MeshRendererTest, ShadowCasterQueuesLeaveOutRenderersThatCastNoShadows)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("shadowless", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    MakeCurrent(renderer);
    struct Case
    {
        uint8_t castShadows;
        uint32_t queueFlags;
        int nodes;
    };
    const Case cases[] = {{0, kRenderNodeQueueShadowCasters, 0}, {1, kRenderNodeQueueShadowCasters, 1}, {0, 0, 1}};
    for (const Case& c : cases)
    {
        renderer.GetRendererData().castShadows = c.castShadows;
        RenderNodeQueue queue(kMemTest);
        FillJob job({&renderer}, c.queueFlags, queue);
        MeshRenderer::FillRenderNodesJob(job.data);
        EXPECT_EQ(c.nodes, job.data.nodeWriteIndex) << int(c.castShadows) << " " << c.queueFlags;
        EXPECT_TRUE(job.data.deferred.empty());
        ReleaseJobNodes(job);
    }
}

TEST_F(MeshRendererTest, ADestroyedMeshLeavesTheRendererWithoutOne)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("orphan", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    renderer.SetAdditionalVertexStreams(mesh);
    m_Meshes.clear();
    DestroyObjectNow(mesh);
    EXPECT_EQ(nullptr, renderer.GetMesh());
    EXPECT_EQ(nullptr, renderer.GetResolvedStreamsMesh());
    EXPECT_NE(0, renderer.GetCachedMeshReference()) << "the stored reference stays";
}

// A LOD group's bounds from the geometry of its mesh renderers: the filter's mesh through the
// renderer's current world matrix, in the group's space. Renderers without a mesh, renderers of
// another kind and boxes that are not finite add nothing.
TEST_F(MeshRendererTest, LODGroupBoundsFromMeshesTakeEachFiltersMeshAtItsRenderersCurrentPlace)
{
    Mesh* quad = NewMesh();
    Mesh* infinite = NewMesh();
    const Vector3f far[4] = {Vector3f(0, 0, 0), Vector3f(std::numeric_limits<float>::infinity(), 0, 0), Vector3f(1, 1, 0),
                             Vector3f(0, 1, 0)};
    infinite->SetVertices(far, 4);
    infinite->RecalculateBounds();
    GameObject* placed = NewMeshObject("Placed", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    FilterOf(*placed)->SetSharedMesh(quad->GetInstanceID());
    Transform& placedTransform = *static_cast<Transform*>(placed->FindComponentOfType(g_TransformClassRecord));
    placedTransform.SetPosition(Vector3f(2, 0, 0));
    GameObject* bare = NewMeshObject("NoFilter", {g_MeshRendererClassRecord.classID});
    GameObject* empty = NewMeshObject("NoMesh", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    GameObject* unbounded = NewMeshObject("Infinite", {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
    FilterOf(*unbounded)->SetSharedMesh(infinite->GetInstanceID());
    TestRenderer* other = NewRegisteredRenderer("OtherKind", Vector3f(-5, 0, 0));

    Transform* groupTransform = TransformTestFixtures::NewTransform(Vector3f(0, 1, 0));
    TransformTestFixtures::TransformTestGameObject* groupObject = TransformTestFixtures::Attach(*groupTransform, "Group");
    groupTransform->AfterLoad(kAfterLoadFromSerializedFile);
    m_GameObjects.push_back(groupObject);
    LODGroup* group = TransformTestFixtures::NewObject<LODGroup>();
    groupObject->AppendComponentPair(*group);
    LOD levels[2] = {LOD(0.5f, 0.0f), LOD(0.1f, 0.0f)};
    levels[0].renderers.push_back(LODRenderer{RendererOf(*placed)->GetInstanceID()});
    levels[0].renderers.push_back(LODRenderer{other->GetInstanceID()});
    for (GameObject* object : {bare, empty, unbounded})
        levels[1].renderers.push_back(LODRenderer{RendererOf(*object)->GetInstanceID()});
    group->SetLODs(levels, 2);

    // The quad spans (0, 0, 0) to (1, 1, 0); at x = 2 and seen from the group at y = 1.
    MinMaxAABB box;
    group->CalculateLocalBoundsFromMeshes(box);
    EXPECT_EQ(Vector3f(2, -1, 0), box.min);
    EXPECT_EQ(Vector3f(3, 0, 0), box.max);
    // The renderer's stale world matrix is refreshed first.
    placedTransform.SetPosition(Vector3f(4, 0, 0));
    group->CalculateLocalBoundsFromMeshes(box);
    EXPECT_EQ(Vector3f(4, -1, 0), box.min);
    EXPECT_EQ(Vector3f(5, 0, 0), box.max);
    // The cached bounds, by contrast, take the renderer of the other kind too.
    group->CalculateLocalBounds(box);
    EXPECT_LT(box.min.x, -5.0f);

    // Without any geometry the box stays empty.
    LOD none[1] = {LOD(0.5f, 0.0f)};
    none[0].renderers.push_back(LODRenderer{RendererOf(*bare)->GetInstanceID()});
    group->SetLODs(none, 1);
    group->CalculateLocalBoundsFromMeshes(box);
    EXPECT_EQ(Vector3f::kInfinity, box.min);
}
// Neighbouring nodes of a job mostly share a material and a mesh, and the job and the queue's
// release count their references per run; each count must still end at one per node after the fill
// and back where it was after the release. Runs start and break on every kind of neighbour: another
// material, another mesh, two slots of one material, an empty slot (no shared data: the default
// material is not made before graphics starts), no slot at all, a material not built yet, which
// sends its renderer to the main thread after the job took its first material (at the first item,
// where that material starts the run, and inside a run), and a mesh that adds its streams (another
// mesh's, or the renderer's own mesh's, inside that mesh's run). Before the release the mesh makes
// its records its own again, as a change to it in mid-frame does: the nodes' references are then
// the last ones on the records they hold, and their release must drop exactly those.
TEST_F(MeshRendererTest, RunsOfSharedReferencesCountOnePerNodeThroughFillAndRelease)
{
    Mesh* mesh = NewMesh();
    Mesh* otherMesh = NewMesh();
    // Data as a shader's build leaves it, which a job fill takes without rebuilding.
    const auto builtMaterial = [] {
        Material* material = Material::CreateMaterial(nullptr, 0);
        SharedMaterialData* data = material->GetSharedMaterialData();
        data->SetPropertiesBuilt(true);
        data->SetStateHashesDirty(false);
        return material;
    };
    Material* a = builtMaterial();
    Material* b = builtMaterial();
    Material* unbuilt = Material::CreateMaterial(nullptr, 0);
    ASSERT_TRUE(unbuilt->GetSharedMaterialData() == nullptr || !unbuilt->GetSharedMaterialData()->ArePropertiesBuilt());

    struct Item
    {
        std::vector<const Material*> materials;
        Mesh* mesh;
        Mesh* streams;
    };
    const Item items[] = {
        {{a, unbuilt}, mesh, nullptr}, {{a}, mesh, nullptr},      {{a}, mesh, otherMesh},      {{a}, mesh, nullptr},
        {{b}, mesh, nullptr},          {{a}, otherMesh, nullptr}, {{a, a}, mesh, nullptr},     {{a}, mesh, mesh},
        {{nullptr}, mesh, nullptr},    {{a}, mesh, nullptr},      {{a, unbuilt}, mesh, nullptr}, {{}, mesh, nullptr},
        {{b}, mesh, nullptr},          {{b}, otherMesh, mesh},    {{b}, otherMesh, nullptr},
    };
    std::vector<MeshRenderer*> renderers;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> indices;
    for (const Item& item : items)
    {
        MeshRenderer& renderer = *RendererOf(*NewMeshObject("shared", {g_MeshRendererClassRecord.classID}));
        renderer.SetCachedMesh(item.mesh->GetInstanceID());
        renderer.SetAdditionalVertexStreams(item.streams);
        renderer.SetMaterialCount(static_cast<int>(item.materials.size()));
        for (size_t m = 0; m < item.materials.size(); ++m)
            renderer.SetMaterialAt(item.materials[m] != nullptr ? item.materials[m]->GetInstanceID() : 0, static_cast<int>(m));
        MakeCurrent(renderer);
        renderers.push_back(&renderer);
        SceneNode node = {};
        node.renderer = &renderer;
        sceneNodes.push_back(node);
        indices.push_back(static_cast<int32_t>(indices.size()));
    }
    IndexList visible[kSceneListCount] = {};
    SceneList lists[kSceneListCount] = {};
    visible[kSceneListDynamic] = IndexList{indices.data(), static_cast<int32_t>(indices.size()), static_cast<int32_t>(indices.size())};
    lists[kSceneListDynamic] = SceneList{nullptr, sceneNodes.data(), static_cast<int32_t>(sceneNodes.size())};

    // The references the nodes should hold, counted from the items alone (the unbuilt material's
    // data exists only once the main-thread fill has built it).
    struct Count
    {
        const char* what;
        int before;
        int nodes;
        std::function<int()> read;
    };
    const auto materialCount = [](const Material* material) {
        return [material] { return material->GetSharedMaterialData()->GetRefCount(); };
    };
    const auto meshCounts = [](const Mesh* m) {
        return std::pair<std::function<int()>, std::function<int()>>{[m] { return m->GetSharedData().GetRefCount(); },
                                                                     [m] { return m->GetBuffers().GetRefCount(); }};
    };
    std::vector<Count> counts = {{"material a", 0, 0, materialCount(a)},
                                 {"material b", 0, 0, materialCount(b)},
                                 {"mesh data", 0, 0, meshCounts(mesh).first},
                                 {"mesh buffers", 0, 0, meshCounts(mesh).second},
                                 {"other mesh data", 0, 0, meshCounts(otherMesh).first},
                                 {"other mesh buffers", 0, 0, meshCounts(otherMesh).second}};
    for (const Item& item : items)
    {
        for (const Material* material : item.materials)
        {
            counts[0].nodes += material == a ? 1 : 0;
            counts[1].nodes += material == b ? 1 : 0;
        }
        for (const Mesh* held : {item.mesh, item.streams})
        {
            for (size_t c = 2; c < counts.size() && held != nullptr; ++c)
                counts[c].nodes += (held == mesh) == (c < 4) ? 1 : 0;
        }
    }
    ASSERT_EQ(10, counts[0].nodes);
    ASSERT_EQ(14, counts[2].nodes) << "twelve renderers of the mesh, two more that add its streams";
    ASSERT_EQ(4, counts[4].nodes);
    for (Count& count : counts)
        count.before = count.read();

    RenderNodeQueue queue(kMemTest);
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, visible, lists, nullptr, 0));
    ASSERT_EQ(static_cast<int>(std::size(items)), queue.GetRendererNodeCount());
    int unbuiltNodes = 0;
    int nodesWithoutData = 0;
    for (int n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        for (int m = 0; m < node.materialCount; ++m)
        {
            unbuiltNodes += node.materials[m].sharedMaterialData == unbuilt->GetSharedMaterialData() ? 1 : 0;
            nodesWithoutData += node.materials[m].sharedMaterialData == nullptr ? 1 : 0;
        }
    }
    EXPECT_EQ(2, unbuiltNodes) << "both renderers of the unbuilt material were filled on the main thread";
    EXPECT_EQ(1, nodesWithoutData);
    for (const Count& count : counts)
        EXPECT_EQ(count.before + count.nodes, count.read()) << count.what << " after the fill";
    ASSERT_NE(nullptr, unbuilt->GetSharedMaterialData());
    EXPECT_EQ(1 + 2, unbuilt->GetSharedMaterialData()->GetRefCount()) << "the material and its two nodes";

    // The records the nodes hold, watched through one reference of the test's own, then left to
    // the nodes and the watch: the mesh takes copies of its own.
    SharedMeshData* heldData = mesh->AcquireSharedData();
    MeshBuffers* heldBuffers = mesh->AcquireBuffers();
    mesh->UnshareData();
    mesh->MakeBuffersUnique();
    ASSERT_NE(heldData, &mesh->GetSharedData());
    ASSERT_NE(heldBuffers, &mesh->GetBuffers());
    EXPECT_EQ(counts[2].before - 1 + counts[2].nodes + 1, heldData->GetRefCount()) << "the nodes' and the watch's";
    EXPECT_EQ(counts[3].before - 1 + counts[3].nodes + 1, heldBuffers->GetRefCount()) << "the nodes' and the watch's";

    queue.Cleanup();
    for (size_t c = 0; c < counts.size(); ++c)
    {
        if (c == 2 || c == 3)
            continue;
        EXPECT_EQ(counts[c].before, counts[c].read()) << counts[c].what << " after the release";
    }
    EXPECT_EQ(counts[2].before - 1 + 1, heldData->GetRefCount()) << "the mesh data's earlier holders and the watch";
    EXPECT_EQ(counts[3].before - 1 + 1, heldBuffers->GetRefCount()) << "the buffers' earlier holders and the watch";
    heldData->Release();
    heldBuffers->Release();
    EXPECT_EQ(1, unbuilt->GetSharedMaterialData()->GetRefCount()) << "only the material holds its data";
    for (Material* material : {a, b, unbuilt})
        DestroyObjectNow(material);
}
} // namespace

// With the queue's 8192 pages taken, a renderer's per-node data finds no page: neither the job nor
// the main-thread fill writes a node for it (the slot stays free, nothing held) and the main-thread
// add reports none.
TEST_F(MeshRendererTest, OutOfNodePagesTheRendererYieldsNoNode)
{
    Mesh* mesh = NewMesh();
    GameObject* object = NewMeshObject("starved", {g_MeshRendererClassRecord.classID});
    MeshRenderer& renderer = *RendererOf(*object);
    renderer.SetCachedMesh(mesh->GetInstanceID());
    MakeCurrent(renderer);

    RenderNodeQueue queue(kMemTest);
    {
        LogCapture log;
        while (queue.GetPageAllocator().AllocatePage() != nullptr)
        {
        }
        EXPECT_EQ(1, log.Count("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB"));
    }
    FillJob job({&renderer}, 0, queue);
    MeshRenderer::FillRenderNodesJob(job.data);
    EXPECT_EQ(0, job.data.nodeWriteIndex);
    EXPECT_EQ(1, job.data.currentItemIndex);
    // The job hands what it could not place to the main thread, which finds no page either.
    dynamic_array<RenderNodeDeferredItem> deferred(kMemTempJobAlloc);
    deferred.swap(job.data.deferred);
    for (const RenderNodeDeferredItem& item : deferred)
    {
        job.data.currentItemIndex = item.itemIndex;
        job.data.endItemIndex = item.itemIndex + 1;
        MeshRenderer::FillRenderNodesMainThread(queue, job.data);
    }
    EXPECT_EQ(0, job.data.nodeWriteIndex);
    EXPECT_EQ(0, job.nodes[0].materialCount);

    const int index = queue.AddNode();
    RenderNodeRequest request = {&renderer, 0.0f, index, &queue.GetScratch()};
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, request));
    queue.Cleanup();
}
