#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/SceneCulling/Testing/OcclusionModuleStub.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
using RendererRegistryTest = RendererTest;

TEST_F(RendererRegistryTest, RemovingTheLastNodeOnlyShortensAndAnotherMovesTheLastNodeIntoItsSlot)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    TestRenderer* c = NewRegisteredRenderer("C");
    ASSERT_EQ(registry.GetNodeCount(), 3);

    c->RemoveFromScene();
    EXPECT_EQ(registry.GetNodeCount(), 2);
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_EQ(b->GetSceneHandle(), 1);

    c->AddToScene();
    ASSERT_EQ(c->GetSceneHandle(), 2);
    registry.GetNode(2).flags |= kSceneNodeBoundsDirty;
    a->RemoveFromScene();
    ASSERT_EQ(registry.GetNodeCount(), 2);
    EXPECT_EQ(c->GetSceneHandle(), 0);
    EXPECT_EQ(registry.GetNode(0).renderer, static_cast<RendererBase*>(c));
    EXPECT_EQ(registry.GetNode(1).renderer, static_cast<RendererBase*>(b));
    // The moved node's dirty flag travels with it and its new slot is listed.
    EXPECT_EQ(registry.GetDirtyBoundsCount(), 1);
}

TEST_F(RendererRegistryTest, HandlesOutsideTheNodesLogInvalidSceneHandleAndChangeNothing)
{
    RendererRegistry& registry = *GetRendererRegistry();
    NewRegisteredRenderer("A");
    for (SceneHandle handle : {-1, registry.GetNodeCount()})
    {
        LogCapture log;
        EXPECT_EQ(registry.RemoveRenderer(handle), nullptr);
        EXPECT_EQ(log.Count(kInvalidSceneHandleMessage), 1) << handle;
        EXPECT_EQ(registry.GetNodeCount(), 1);
    }
}

TEST_F(RendererRegistryTest, AddingDuringRenderingIsRefusedWithTheRenderersName)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* cube = NewRenderer("Cube");
    registry.SetRendering(true);
    LogCapture log;
    Renderer::ProcessUpdateList(true);
    registry.SetRendering(false);
    EXPECT_EQ(log.Count("Enabling or adding a Renderer during rendering; this is not allowed. Renderer 'Cube' will not be added."), 1);
    EXPECT_FALSE(cube->IsInScene());
    EXPECT_EQ(registry.GetNodeCount(), 0);
}

TEST_F(RendererRegistryTest, RemovalsDuringRenderingWaitAndApplyHighestHandleFirst)
{
    RendererRegistry& registry = *GetRendererRegistry();
    std::vector<TestRenderer*> renderers;
    for (const char* name : {"A", "B", "C", "D", "E"})
        renderers.push_back(NewRegisteredRenderer(name));
    registry.SetRendering(true);
    renderers[1]->RemoveFromScene();
    renderers[4]->RemoveFromScene();
    renderers[0]->RemoveFromScene();
    EXPECT_EQ(registry.GetNodeCount(), 5);
    EXPECT_EQ(registry.GetPendingRemovalCount(), 3);
    EXPECT_NE(registry.GetNode(1).flags & kSceneNodeRemovalPending, 0);
    registry.SetRendering(false);

    registry.ProcessPendingRemovals();
    // Handles 4, 1, 0 in that order: 4 is last and goes, D moves into 1, then C into 0.
    ASSERT_EQ(registry.GetNodeCount(), 2);
    EXPECT_EQ(registry.GetNode(0).renderer, static_cast<RendererBase*>(renderers[2]));
    EXPECT_EQ(registry.GetNode(1).renderer, static_cast<RendererBase*>(renderers[3]));
    EXPECT_EQ(renderers[2]->GetSceneHandle(), 0);
    EXPECT_EQ(renderers[3]->GetSceneHandle(), 1);
    EXPECT_EQ(registry.GetPendingRemovalCount(), 0);
}

TEST_F(RendererRegistryTest, DirtyBoundsAreRecomputedOnceAndStaleEntriesAreSkipped)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    a->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    a->MarkBoundsDirty();
    a->MarkBoundsDirty();
    b->MarkBoundsDirty();
    EXPECT_EQ(registry.GetDirtyBoundsCount(), 2);
    // B's entry goes stale: its node leaves the scene before the list is consumed.
    b->RemoveFromScene();

    registry.UpdateDirtyBounds();
    EXPECT_EQ(registry.GetDirtyBoundsCount(), 0);
    EXPECT_EQ(registry.GetBounds()[0].m_Extent, Vector3f(2, 2, 2));
    EXPECT_EQ(registry.GetNode(0).flags & kSceneNodeBoundsDirty, 0);
}

// A renderer whose world box or world matrix holds a value that is not finite, when it joins the
// scene or when its bounds are refreshed, is refused by culling with one warning naming it while it
// stays so; finite again it is culled as any other, and a second fault warns again. The matrix's
// last row is no part of the box: a fault there alone is found too.
TEST_F(RendererRegistryTest, ARendererWhoseBoxOrMatrixIsNotFiniteIsRefusedWithOneWarningWhileItStaysSo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string notFinite = "' is not drawn: its world bounds or matrix hold a value that is not finite.";
    const std::string warning = "Renderer 'Box" + notFinite;
    struct Case
    {
        const char* what;
        // Into the local box's centre and extent (0 to 5), or into the world matrix (0 to 15).
        bool inBox;
        int index;
        float value;
    };
    const Case cases[] = {
        {"a box centre of NaN", true, 1, nan},
        {"an infinite box extent", true, 3, inf},
        {"a position of NaN", false, 12, nan},
        {"an infinite turn", false, 5, -inf},
        {"the last row alone", false, 3, nan},
    };
    RendererRegistry& registry = *GetRendererRegistry();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TestRenderer* box = NewRegisteredRenderer("Box");
        const SceneHandle handle = box->GetSceneHandle();
        EXPECT_EQ(0, registry.GetNode(handle).flags & kSceneNodeNotFinite);
        for (int fault = 1; fault <= 2; ++fault)
        {
            if (c.inBox)
            {
                Vector3f& part = c.index < 3 ? box->localBounds.m_Center : box->localBounds.m_Extent;
                (c.index % 3 == 0 ? part.x : c.index % 3 == 1 ? part.y : part.z) = c.value;
            }
            else
                RendererTestAccess::Block(*box).worldMatrix.m_Data[c.index] = c.value;
            for (int refresh = 0; refresh < 2; ++refresh)
            {
                box->MarkBoundsDirty();
                registry.UpdateDirtyBounds();
                EXPECT_NE(0, registry.GetNode(handle).flags & kSceneNodeNotFinite);
                EXPECT_EQ(fault, log.Count(warning));
            }
            box->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            RendererTestAccess::Block(*box).worldMatrix = Matrix4x4f::kIdentity;
            box->MarkBoundsDirty();
            registry.UpdateDirtyBounds();
            EXPECT_EQ(0, registry.GetNode(handle).flags & kSceneNodeNotFinite);
        }
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(uint32_t(kLogModeWarning), entry.mode);
        box->RemoveFromScene();
    }

    // Joining the scene with a box that is not finite, and one-frame renderers with and without.
    LogCapture log;
    TestRenderer* late = NewRenderer("Box");
    late->localBounds.m_Center.x = inf;
    Renderer::ProcessUpdateList(true);
    ASSERT_TRUE(late->IsInScene());
    EXPECT_NE(0, registry.GetNode(late->GetSceneHandle()).flags & kSceneNodeNotFinite);
    EXPECT_EQ(1, log.Count(warning));
    IntermediateRendererList list;
    for (float value : {0.0f, nan})
    {
        TestIntermediateRenderer* once = new TestIntermediateRenderer();
        once->GetRendererData().worldAABB = AABB(Vector3f(value, 0, 0), Vector3f(1, 1, 1));
        once->GetRendererData().worldMatrix = Matrix4x4f::kIdentity;
        list.Add(once);
    }
    EXPECT_EQ(0, list.GetNodes()[0].flags & kSceneNodeNotFinite);
    EXPECT_NE(0, list.GetNodes()[1].flags & kSceneNodeNotFinite);
    EXPECT_EQ(1, log.Count("Renderer '<null>" + notFinite));
}

// Every one of the 22 words a one-frame renderer is checked by (the box's six, the matrix's
// sixteen) refuses it on its own when it holds NaN of either sign or payload or an infinity, and
// none does for the finite values nearest to those: the largest, the smallest normal and the
// smallest denormal magnitudes, and both zeros.
TEST_F(RendererRegistryTest, EachWordOfAOneFrameRenderersBoxAndMatrixRefusesItOnlyWhenNotFinite)
{
    struct Value
    {
        uint32_t bits;
        bool finite;
    };
    const Value values[] = {
        {0x7FC00000u, false}, // quiet NaN
        {0xFFC00000u, false}, // negative quiet NaN
        {0x7F800001u, false}, // signalling NaN, lowest payload
        {0x7FFFFFFFu, false}, // NaN, every payload bit
        {0x7F800000u, false}, // +infinity
        {0xFF800000u, false}, // -infinity
        {0x7F7FFFFFu, true},  // the largest float
        {0xFF7FFFFFu, true},  // its negative
        {0x00800000u, true},  // the smallest normal
        {0x00000001u, true},  // the smallest denormal
        {0x80000000u, true},  // -0
        {0x00000000u, true},  // +0
    };
    const int kBoxWords = 6;
    const int kMatrixWords = 16;
    for (int word = 0; word < kBoxWords + kMatrixWords; ++word)
    {
        for (const Value& value : values)
        {
            SCOPED_TRACE(testing::Message() << "word " << word << ", bits 0x" << std::hex << value.bits);
            LogCapture log;
            TestIntermediateRenderer* once = new TestIntermediateRenderer();
            once->GetRendererData().worldMatrix = Matrix4x4f::kIdentity;
            AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
            unsigned char* target =
                word < kBoxWords ? reinterpret_cast<unsigned char*>(&box) + word * sizeof(float)
                                 : reinterpret_cast<unsigned char*>(&once->GetRendererData().worldMatrix.m_Data[word - kBoxWords]);
            memcpy(target, &value.bits, sizeof(float));
            IntermediateRendererList list;
            list.Add(once, 0, box);
            EXPECT_EQ(value.finite ? 0 : int(kSceneNodeNotFinite), list.GetNodes()[0].flags & kSceneNodeNotFinite);
            EXPECT_EQ(value.finite ? 0u : 1u, log.Entries().size());
        }
    }
}

TEST_F(RendererRegistryTest, TwoCamerasInAFrameGiveOneOnBecameVisibleAndTheUnseenFrameEndsItAtPosition20)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* seen = NewRegisteredRenderer("Seen");
    TestRenderer* never = NewRegisteredRenderer("Never");

    SeeRenderers({seen});
    SeeRenderers({seen});
    EXPECT_EQ(CountMessages(seen, "OnBecameVisible"), 1);
    EXPECT_TRUE(seen->IsVisibleInScene());
    registry.EndFrameVisibility();
    // Seen again next frame: no new notification either way.
    SeeRenderers({seen});
    registry.EndFrameVisibility();
    EXPECT_EQ(CountMessages(seen, "OnBecameVisible"), 1);
    EXPECT_EQ(CountMessages(seen, "OnBecameInvisible"), 0);

    // A frame without it: the position-20 pass that ends that frame tells it.
    registry.EndFrameVisibility();
    EXPECT_EQ(CountMessages(seen, "OnBecameInvisible"), 1);
    EXPECT_FALSE(seen->IsVisibleInScene());
    registry.EndFrameVisibility();
    EXPECT_EQ(CountMessages(seen, "OnBecameInvisible"), 1);
    EXPECT_TRUE(Messages().size() == 2u && CountMessages(never, "OnBecameVisible") == 0);
}

// A renderer that leaves the scene inside another's notification is not notified by the rest of the
// pass: its node waits for removal and the pass skips it.
TEST_F(RendererRegistryTest, RendererDisabledInAnothersOnBecameVisibleGetsNothingAndStaysInvisible)
{
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    Action() = [b](Renderer&) { b->SetEnabled(false); };
    SeeRenderers({a, b});
    EXPECT_EQ(CountMessages(a, "OnBecameVisible"), 1);
    EXPECT_EQ(CountMessages(b, "OnBecameVisible"), 0);
    EXPECT_FALSE(b->IsVisibleInScene());
    GetRendererRegistry()->EndFrameVisibility();
    EXPECT_EQ(CountMessages(b, "OnBecameInvisible"), 0);
    EXPECT_EQ(GetRendererRegistry()->GetNodeCount(), 1);
}

TEST_F(RendererRegistryTest, RendererDisabledInAnothersOnBecameInvisibleGetsItOnce)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    SeeRenderers({a, b});
    registry.EndFrameVisibility();
    Action() = [b](Renderer& receiver) {
        if (&receiver != b)
            b->SetEnabled(false);
    };
    registry.EndFrameVisibility();
    EXPECT_EQ(CountMessages(a, "OnBecameInvisible"), 1);
    EXPECT_EQ(CountMessages(b, "OnBecameInvisible"), 1);
    EXPECT_EQ(registry.GetNodeCount(), 1);
    EXPECT_EQ(a->GetSceneHandle(), 0);
}

TEST_F(RendererRegistryTest, RendererDestroyedInAnothersOnBecameInvisibleLeavesNoDanglingNode)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    TestRenderer* c = NewRegisteredRenderer("C");
    SeeRenderers({a, b, c});
    registry.EndFrameVisibility();
    Action() = [b](Renderer&) { DestroyObjectWithRules(b, false); };
    registry.EndFrameVisibility();
    EXPECT_EQ(CountMessages(a, "OnBecameInvisible"), 1);
    EXPECT_EQ(CountMessages(c, "OnBecameInvisible"), 1);
    ASSERT_EQ(registry.GetNodeCount(), 2);
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_EQ(c->GetSceneHandle(), 1);
}

TEST_F(RendererRegistryTest, StorePreviousTransformsCopiesEveryRegisteredMatrix)
{
    TestRenderer* a = NewRegisteredRenderer("A", Vector3f(1, 2, 3));
    RendererBlock& block = RendererTestAccess::Block(*a);
    EXPECT_EQ(block.prevWorldMatrix.m_Data[12], 1.0f);
    block.worldMatrix.m_Data[12] = 7.0f;
    GetRendererRegistry()->StorePreviousTransforms();
    EXPECT_EQ(block.prevWorldMatrix.m_Data[12], 7.0f);
}

TEST_F(RendererRegistryTest, WithoutOcclusionDataTheDynamicAccessorsCoverEveryNode)
{
    RendererRegistry& registry = *GetRendererRegistry();
    NewRegisteredRenderer("A");
    NewRegisteredRenderer("B");
    registry.InvalidateStaticScene();
    registry.RefreshBeforeCamera();
    EXPECT_EQ(registry.GetStaticCount(), 0);
    EXPECT_EQ(registry.GetDynamicCount(), registry.GetNodeCount());
    EXPECT_EQ(registry.GetDynamicNodes(), registry.GetNodes());
    EXPECT_EQ(registry.GetDynamicBounds(), registry.GetBounds());
}

// Occlusion data reduced to what the static rebuild reads of it: the static objects' user ids. The
// other queries belong to culling and are never reached by the rebuild.
class StaticObjectsOnlyOcclusion : public OcclusionModuleStub
{
public:
    std::vector<int32_t> userIds;
    OcclusionData* Data() { return reinterpret_cast<OcclusionData*>(&userIds); }

    int32_t GetStaticObjectCount(const OcclusionData*) override { return int32_t(userIds.size()); }
    int32_t GetStaticObjectUserId(const OcclusionData*, int32_t object) override { return userIds[size_t(object)]; }
};

// The settings side of the rebuild: the static-renderer table and the renderers in memory.
struct StaticRendererTable
{
    StaticObjectsOnlyOcclusion occlusion;
    std::vector<int32_t> table;
    std::map<int32_t, Renderer*> renderers;
    OcclusionStaticSceneSource source{};

    StaticRendererTable()
    {
        source.gather = [](const OcclusionData*& data, const int32_t*& ids, int32_t& size, void* user) {
            auto& self = *static_cast<StaticRendererTable*>(user);
            data = self.occlusion.Data();
            ids = self.table.data();
            size = int32_t(self.table.size());
            return true;
        };
        source.findRenderer = [](int32_t id, void* user) -> Renderer* {
            auto& self = *static_cast<StaticRendererTable*>(user);
            auto it = self.renderers.find(id);
            return it == self.renderers.end() ? nullptr : it->second;
        };
        source.userData = this;
        SetOcclusionInterface(&occlusion);
        SetOcclusionStaticSceneSource(&source);
    }
    ~StaticRendererTable()
    {
        if (RendererRegistry* registry = GetRendererRegistry())
            registry->ClearStaticScene();
        SetOcclusionStaticSceneSource(nullptr);
        SetOcclusionInterface(nullptr);
    }
};

// Two static objects naming one renderer: the renderer takes the first object's slot, and the
// second slot is held by a placeholder so that every static index still has its node.
TEST_F(RendererRegistryTest, ARendererClaimedByTwoStaticObjectsKeepsTheFirst)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    StaticRendererTable scene;
    // Objects 0 and 2 both name table entry 0 (A); object 1 names B.
    scene.occlusion.userIds = {0, 1, 0};
    scene.table = {a->GetInstanceID(), b->GetInstanceID()};
    scene.renderers = {{a->GetInstanceID(), a}, {b->GetInstanceID(), b}};

    registry.RebuildStaticScene();
    ASSERT_EQ(registry.GetStaticCount(), 3);
    ASSERT_EQ(registry.GetNodeCount(), 3);
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_EQ(b->GetSceneHandle(), 1);
    EXPECT_EQ(registry.GetNode(0).renderer, static_cast<RendererBase*>(a));
    EXPECT_EQ(registry.GetNode(1).renderer, static_cast<RendererBase*>(b));
    EXPECT_EQ(registry.GetNode(2).renderer, nullptr);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(registry.GetNode(s).staticIndex, s) << "slot " << s;
    EXPECT_EQ(registry.GetDynamicCount(), 0);

    // A renderer of no static object joins after the static part.
    TestRenderer* c = NewRegisteredRenderer("C");
    ASSERT_EQ(registry.GetNodeCount(), 4);
    EXPECT_EQ(registry.GetStaticCount(), 3);
    EXPECT_EQ(registry.GetDynamicCount(), 1);
    EXPECT_EQ(registry.GetDynamicNodes()[0].renderer, static_cast<RendererBase*>(c));
}

// With occlusion data a static renderer's slot is the occlusion data's object: its removal keeps the
// slot but empties it, so that no cull keeps it and no pass is handed its renderer, while the other
// static renderer stays as it was. A renderer of the dynamic part leaves the nodes altogether.
TEST_F(RendererRegistryTest, WithOcclusionDataARemovedStaticRendererLeavesAnEmptySlotThatNoCullKeeps)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    StaticRendererTable scene;
    scene.occlusion.userIds = {0, 1};
    scene.table = {a->GetInstanceID(), b->GetInstanceID()};
    scene.renderers = {{a->GetInstanceID(), a}, {b->GetInstanceID(), b}};
    registry.RebuildStaticScene();
    TestRenderer* c = NewRegisteredRenderer("C");
    ASSERT_EQ(registry.GetStaticCount(), 2);
    ASSERT_EQ(registry.GetNodeCount(), 3);

    SceneCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    parameters.cullingMask = 0xFFFFFFFFu;
    auto kept = [&] {
        std::vector<int32_t> storage(static_cast<size_t>(registry.GetNodeCount()));
        IndexList list = {storage.data(), 0, static_cast<int32_t>(storage.size())};
        FilterNodesByLayerAndLOD(parameters, registry.GetNodes(), 0, registry.GetNodeCount(), list);
        return std::vector<int32_t>(storage.begin(), storage.begin() + list.count);
    };
    ASSERT_EQ(kept(), (std::vector<int32_t>{0, 1, 2}));

    a->RemoveFromScene();
    EXPECT_FALSE(a->IsInScene());
    ASSERT_EQ(registry.GetNodeCount(), 3) << "the static slot stays";
    EXPECT_EQ(registry.GetNode(0).renderer, nullptr);
    EXPECT_EQ(registry.GetNode(1).renderer, static_cast<RendererBase*>(b));
    EXPECT_EQ(b->GetSceneHandle(), 1);
    EXPECT_EQ(kept(), (std::vector<int32_t>{1, 2}));

    c->RemoveFromScene();
    EXPECT_EQ(registry.GetNodeCount(), 2) << "a dynamic node goes";
    EXPECT_EQ(kept(), (std::vector<int32_t>{1}));
}
}
