// The renderer scene's static part rebuilt from occlusion data through the module's backend.

#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"

#include "Runtime/Camera/Occlusion/Testing/OcclusionTestHelpers.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include <map>
#include <vector>

namespace
{
// The settings side as the rebuild sees it: one data object, its combined static-renderer table and
// the renderers in memory by instance id.
struct FakeStaticScene
{
    UmbraCullingBackend backend;
    OcclusionData* data = nullptr;
    std::vector<int32_t> table;
    std::map<int32_t, Renderer*> renderers;
    std::map<int32_t, bool> portals;
    OcclusionStaticSceneSource source{};
    OcclusionPortalSource portalSource{};

    FakeStaticScene(const std::vector<int32_t>& userIds, int gateCount = 0)
    {
        std::vector<OcclusionFixtureObject> objects;
        for (int32_t id : userIds)
            objects.push_back({Around(5, 5, 5), 0, id});
        std::vector<OcclusionFixtureGate> gates;
        for (int g = 0; g < gateCount; ++g)
            gates.push_back({100 + g, 0, 0, Box(0, 0, 0, 1, 1, 1)});
        const std::vector<uint8_t> block = WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, gates, objects);
        data = backend.LoadOcclusionData(block.data(), block.size());
        source.gather = [](const OcclusionData*& d, const int32_t*& ids, int32_t& size, void* user) {
            auto& self = *static_cast<FakeStaticScene*>(user);
            d = self.data;
            ids = self.table.data();
            size = int32_t(self.table.size());
            return true;
        };
        source.findRenderer = [](int32_t id, void* user) -> Renderer* {
            auto& self = *static_cast<FakeStaticScene*>(user);
            auto it = self.renderers.find(id);
            return it == self.renderers.end() ? nullptr : it->second;
        };
        source.userData = this;
        // Gates 100 + g name portal table slot 100 + g - T, with T the table's size.
        portalSource.gather = [](int32_t& t, const int32_t*& ids, int32_t& size, void* user) {
            auto& self = *static_cast<FakeStaticScene*>(user);
            static const int32_t portalIds[1] = {77};
            t = 100;
            ids = portalIds;
            size = self.portals.empty() ? 0 : 1;
            return true;
        };
        portalSource.assign = [](int32_t id, int32_t, bool& open, void* user) {
            auto& self = *static_cast<FakeStaticScene*>(user);
            auto it = self.portals.find(id);
            if (it == self.portals.end())
                return false;
            open = it->second;
            return true;
        };
        portalSource.userData = this;
        SetOcclusionInterface(&backend);
        SetOcclusionStaticSceneSource(&source);
        SetOcclusionPortalSource(&portalSource);
    }
    ~FakeStaticScene()
    {
        if (RendererRegistry* registry = GetRendererRegistry())
            registry->ClearStaticScene();
        SetOcclusionPortalSource(nullptr);
        SetOcclusionStaticSceneSource(nullptr);
        SetOcclusionInterface(nullptr);
        backend.ReleaseOcclusionData(data);
    }
};

using OcclusionStaticSceneTest = RendererTest;

// Every node's renderer knows its own slot.
void ExpectHandlesMatchSlots(RendererRegistry& registry)
{
    for (int h = 0; h < registry.GetNodeCount(); ++h)
    {
        if (RendererBase* renderer = registry.GetNode(h).renderer)
        {
            EXPECT_EQ(static_cast<Renderer*>(renderer)->GetSceneHandle(), h) << "slot " << h;
        }
    }
}

TEST_F(OcclusionStaticSceneTest, EveryStaticObjectGetsItsRendererOrAPlaceholderAndARendererKeepsItsFirstObject)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    TestRenderer* c = NewRegisteredRenderer("C");
    TestRenderer* d = NewRegisteredRenderer("D");
    // Objects: C, no user id, A, A again, a user id past the table, B's slot holding 0.
    FakeStaticScene scene({2, -1, 0, 0, 7, 1});
    ASSERT_NE(scene.data, nullptr);
    scene.table = {a->GetInstanceID(), 0, c->GetInstanceID()};
    scene.renderers = {{a->GetInstanceID(), a}, {b->GetInstanceID(), b}, {c->GetInstanceID(), c}, {d->GetInstanceID(), d}};

    registry.RebuildStaticScene();
    ASSERT_EQ(registry.GetStaticCount(), 6);
    // Four renderers and four placeholders.
    ASSERT_EQ(registry.GetNodeCount(), 8);
    const RendererBase* expected[6] = {c, nullptr, a, nullptr, nullptr, nullptr};
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ(registry.GetNode(s).renderer, expected[s]) << "slot " << s;
        EXPECT_EQ(registry.GetNode(s).staticIndex, s) << "slot " << s;
    }
    EXPECT_GE(b->GetSceneHandle(), 6);
    EXPECT_GE(d->GetSceneHandle(), 6);
    EXPECT_EQ(registry.GetNode(b->GetSceneHandle()).staticIndex, -1);
    ExpectHandlesMatchSlots(registry);

    // Clearing drops the placeholders and leaves the four renderers dynamic.
    registry.ClearStaticScene();
    EXPECT_EQ(registry.GetStaticCount(), 0);
    EXPECT_EQ(registry.GetNodeCount(), 4);
    ExpectHandlesMatchSlots(registry);
}

TEST_F(OcclusionStaticSceneTest, ObjectsWithoutUserIdsAllBecomePlaceholdersInFrontOfTheRenderers)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    FakeStaticScene scene(std::vector<int32_t>(9, -1));
    scene.table = {a->GetInstanceID()};
    scene.renderers = {{a->GetInstanceID(), a}};
    registry.RebuildStaticScene();
    ASSERT_EQ(registry.GetStaticCount(), 9);
    ASSERT_GE(registry.GetNodeCount(), 9);
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(registry.GetNode(s).renderer, nullptr) << s;
    EXPECT_EQ(a->GetSceneHandle(), 9);
    ExpectHandlesMatchSlots(registry);
}

TEST_F(OcclusionStaticSceneTest, WithoutTheModuleOrTheSourceEveryRendererStaysDynamic)
{
    RendererRegistry& registry = *GetRendererRegistry();
    TestRenderer* a = NewRegisteredRenderer("A");
    FakeStaticScene scene({0});
    scene.table = {a->GetInstanceID()};
    scene.renderers = {{a->GetInstanceID(), a}};
    SetOcclusionInterface(nullptr);
    registry.RebuildStaticScene();
    EXPECT_EQ(registry.GetStaticCount(), 0);
    EXPECT_EQ(registry.GetOcclusionData(), nullptr);
    SetOcclusionInterface(&scene.backend);
    SetOcclusionStaticSceneSource(nullptr);
    registry.RebuildStaticScene();
    EXPECT_EQ(registry.GetStaticCount(), 0);
    EXPECT_EQ(registry.GetNodeCount(), 1);
    // Nothing to change without occlusion data.
    registry.SetPortalState(0, false);
}

TEST_F(OcclusionStaticSceneTest, PortalStatesFollowTheRebuildAndTheSceneSetsThem)
{
    RendererRegistry& registry = *GetRendererRegistry();
    FakeStaticScene scene({}, 40);
    scene.portals = {{77, false}};
    registry.RebuildStaticScene();
    ASSERT_NE(registry.GetPortalStates(), nullptr);
    EXPECT_EQ(registry.GetPortalStates()[0], 0xfffffffeu);
    EXPECT_EQ(registry.GetPortalStates()[1], 0xffffffffu);
    registry.SetPortalState(0, true);
    EXPECT_EQ(registry.GetPortalStates()[0], 0xffffffffu);
    registry.SetPortalState(39, false);
    EXPECT_EQ(registry.GetPortalStates()[1], 0xffffff7fu);
    registry.ClearStaticScene();
    EXPECT_EQ(registry.GetPortalStates(), nullptr);
}
}
