// The occlusion data asset and the scenes' occlusion settings through the module's backend: the
// stored block, the legacy settings, the combined tables of additively loaded scenes and the
// portals of the loaded scenes, culled as a camera culls.

#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Occlusion/Testing/OcclusionTestHelpers.h"
#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/SceneCulling/OcclusionCullingData.h"
#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>
#include <vector>

namespace
{
const bool g_SettingsClassForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterOcclusionCullingSettingsClass);
const bool g_CameraClassForTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

const char* const kOutOfDateMessage = "Occlusion culling data is out of date. Please rebake";
const char* const kForeignBlockMessage = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";
const GUID kSettingsSceneA(1, 2, 3, 4);
const GUID kSettingsSceneB(5, 6, 7, 8);

// Clusters A (x 0-10) and B (x 10-20) joined by a gate with the given user id; objects 0 and 1 in
// A, object 2 in B, named by user ids 0, 1 and 2.
std::vector<uint8_t> TwoRoomBlockWithGate(int32_t gateUserId)
{
    return WriteOcclusionData({Box(0, 0, 0, 10, 10, 10), Box(10, 0, 0, 20, 10, 10)}, {{gateUserId, 0, 1, Box(9.5f, 2, 2, 10.5f, 8, 8)}},
                              {{Around(2, 5, 5), 0, 0}, {Around(8, 5, 5), 0, 1}, {Around(15, 5, 5), 1, 2}});
}

class OcclusionSettingsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetOcclusionInterface(&m_Backend);
        InstallOcclusionSceneSources();
    }
    void TearDown() override
    {
        SetGlobalManager(kOcclusionCullingSettingsSlot, nullptr);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        GetRendererRegistry()->ClearStaticScene();
        UninstallOcclusionSceneSources();
        SetOcclusionInterface(nullptr);
        RendererTest::TearDown();
    }

    OcclusionCullingData* NewData(const std::vector<uint8_t>& block, std::initializer_list<OcclusionScene> scenes)
    {
        OcclusionCullingData* data = TransformTestFixtures::NewObject<OcclusionCullingData>();
        data->SetPVSData(block.data(), block.size());
        for (const OcclusionScene& scene : scenes)
            data->GetScenes().push_back(scene);
        m_Objects.push_back(data);
        return data;
    }
    OcclusionCullingSettings* NewSettings(const OcclusionCullingData* data, const GUID& scene, std::vector<int32_t> renderers,
                                          std::vector<int32_t> portals)
    {
        OcclusionCullingSettings* settings = TransformTestFixtures::NewObject<OcclusionCullingSettings>();
        settings->m_OcclusionCullingData = data != nullptr ? data->GetInstanceID() : 0;
        settings->m_SceneGUID = scene;
        settings->m_StaticRenderers.assign(renderers.begin(), renderers.end());
        settings->m_Portals.assign(portals.begin(), portals.end());
        m_Objects.push_back(settings);
        return settings;
    }
    // Destroys a settings object the way unloading its scene does.
    void Unload(OcclusionCullingSettings* settings)
    {
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), settings), m_Objects.end());
        DestroyObjectNow(settings);
    }
    OcclusionPortal* NewPortal(const char* name, bool active = true)
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, active);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        OcclusionPortal* portal = TransformTestFixtures::NewObject<OcclusionPortal>();
        gameObject->AppendComponentPair(*portal);
        portal->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return portal;
    }
    struct TwoRoomScene
    {
        TestRenderer* r0;
        TestRenderer* r1;
        TestRenderer* r2;
        OcclusionCullingData* data;
        OcclusionPortal* door;
        OcclusionCullingSettings* settings;
    };
    // R0 and R1 in room A, R2 in room B, the door between them, and loaded settings naming them all.
    TwoRoomScene NewTwoRoomScene()
    {
        TwoRoomScene scene{};
        scene.r0 = NewRegisteredRenderer("R0", Vector3f(2, 5, 5));
        scene.r1 = NewRegisteredRenderer("R1", Vector3f(8, 5, 5));
        scene.r2 = NewRegisteredRenderer("R2", Vector3f(15, 5, 5));
        for (TestRenderer* r : {scene.r0, scene.r1, scene.r2})
            r->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.4f, 0.4f, 0.4f));
        // T = 3: the gate's user id 3 is portal slot 0.
        scene.data = NewData(TwoRoomBlockWithGate(3), {{0, 3, 0, 1, kSettingsSceneA}});
        scene.door = NewPortal("Door");
        scene.settings = NewSettings(scene.data, kSettingsSceneA,
                                     {scene.r0->GetInstanceID(), scene.r1->GetInstanceID(), scene.r2->GetInstanceID()},
                                     {scene.door->GetInstanceID()});
        SetGlobalManager(kOcclusionCullingSettingsSlot, scene.settings);
        scene.settings->AfterLoad(kAfterLoadFromSerializedFile);
        return scene;
    }
    static std::vector<Renderer*> StaticRenderers()
    {
        RendererRegistry& registry = *GetRendererRegistry();
        std::vector<Renderer*> renderers;
        for (int s = 0; s < registry.GetStaticCount(); ++s)
            renderers.push_back(static_cast<Renderer*>(registry.GetNode(s).renderer));
        return renderers;
    }

    // Visible list 0 of a camera at the position whose frustum covers both rooms.
    static std::vector<int32_t> StaticList(const Vector3f& position)
    {
        RendererRegistry& registry = *GetRendererRegistry();
        registry.RefreshBeforeCamera();
        const MinMaxAABB frustum = Box(-1, -1, -1, 21, 11, 11);
        const Matrix4x4f clip = ClipOfBox(frustum);
        Plane planes[6];
        PlanesOfBox(frustum, planes);
        SceneCullingParameters parameters{};
        parameters.SetCullingPlanes(0xffffffffu, planes, 6);
        parameters.cameraPosition = position;
        parameters.renderers[kSceneListStatic] = {registry.GetBounds(), registry.GetNodes(), registry.GetStaticCount()};
        parameters.renderers[kSceneListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(), registry.GetDynamicCount()};
        CameraCullData cull;
        cull.Init();
        cull.useOcclusionCulling = true;
        cull.occlusionQuery.clipMatrix = &clip;
        cull.PrepareOcclusion(registry.GetOcclusionData(), registry.GetPortalStates());
        cull.AllocateVisibleLists(parameters.renderers);
        ScheduleOcclusionQueryJobs(cull.occlusionToken, parameters, cull);
        ScheduleRendererCullingJobs(cull.visibilityToken, cull.occlusionToken, parameters, cull);
        WaitJobToken(cull.visibilityToken);
        WaitJobToken(cull.occlusionToken);
        std::vector<int32_t> list(cull.visible[kSceneListStatic].indices,
                                  cull.visible[kSceneListStatic].indices + cull.visible[kSceneListStatic].count);
        cull.Release();
        return list;
    }

    UmbraCullingBackend m_Backend;
    std::vector<Object*> m_Objects;
};

TEST_F(OcclusionSettingsTest, TheStoredBlockRoundTripsByteEqualInEveryTransferKind)
{
    const std::vector<uint8_t> block = TwoRoomBlockWithGate(3);
    OcclusionCullingData* source = NewData(block, {{0, 3, 0, 1, kSettingsSceneA}});
    ASSERT_NE(source->GetOcclusionData(), nullptr);
    auto expectBlock = [&](const OcclusionCullingData& data, const char* kind) {
        ASSERT_NE(data.GetOcclusionData(), nullptr) << kind;
        ASSERT_EQ(m_Backend.GetOcclusionDataSize(data.GetOcclusionData()), block.size()) << kind;
        EXPECT_EQ(std::memcmp(m_Backend.GetOcclusionDataBytes(data.GetOcclusionData()), block.data(), block.size()), 0) << kind;
        ASSERT_EQ(data.GetScenes().size(), 1u) << kind;
        EXPECT_EQ(data.GetScenes()[0].sizeRenderers, 3) << kind;
        EXPECT_EQ(data.GetScenes()[0].scene, kSettingsSceneA) << kind;
    };
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        OcclusionCullingData* target = NewData({}, {});
        EXPECT_EQ(ReadInByteOrder(*target, swapped, bytes, kMemTest), bytes.size());
        expectBlock(*target, swapped ? "swapped" : "plain");

        // The checked read of the same bytes with the class's own tree.
        TypeTree tree(kMemTest);
        GenerateTypeTree(*source, tree, 0);
        OcclusionCullingData* checked = NewData({}, {});
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*checked, tree.Root(), cache, 0, uint32_t(bytes.size()),
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        expectBlock(*checked, swapped ? "checked swapped" : "checked");
    }
    // Writing again gives the same bytes: what is written is the block, not the handle.
    dynamic_array<uint8_t> first(kMemTest), second(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, first));
    OcclusionCullingData* copy = NewData({}, {});
    ReadInByteOrder(*copy, false, first, kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*copy, false, second));
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.end()), std::vector<uint8_t>(second.begin(), second.end()));

    TypeTree tree(kMemTest);
    GenerateTypeTree(*source, tree, 0);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_PVSData.Array.data").Type(), "UInt8");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Scenes.Array.data").Type(), "OcclusionScene");
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Scenes.Array.data.scene").Type(), "GUID");
}

TEST_F(OcclusionSettingsTest, ACheckedReadWithoutTheBlockKeepsTheLoadedOne)
{
    const std::vector<uint8_t> block = TwoRoomBlockWithGate(3);
    OcclusionCullingData* data = NewData(block, {});
    const OcclusionData* loaded = data->GetOcclusionData();
    StoredObject stored;
    TreeBuilder builder(stored.tree, "OcclusionCullingData");
    builder.AddString(0, "m_Name");
    ByteWriter bytes;
    bytes.PutString("kept");
    bytes.Into(stored);
    dynamic_array<uint8_t> stream(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(stream);
    EXPECT_TRUE(SafeReadObject(*data, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_EQ(data->GetOcclusionData(), loaded);
}

TEST_F(OcclusionSettingsTest, OldSettingsWithLegacyBytesAskForARebakeAndEmptyOnesAreSilent)
{
    struct Case
    {
        int version;
        int32_t legacyBytes;
        int messages;
    } cases[] = {{1, 3, 1}, {1, 0, 0}, {2, 3, 0}};
    for (const Case& c : cases)
    {
        StoredObject stored;
        TreeBuilder builder(stored.tree, "OcclusionCullingSettings");
        stored.tree.GetNode(0).m_Version = int16_t(c.version);
        const int guid = builder.Add(0, "m_SceneGUID", "GUID", 16);
        for (const char* word : {"data[0]", "data[1]", "data[2]", "data[3]"})
            builder.Add(guid, word, "unsigned int", 4);
        builder.AddArray(0, "m_PVSData", "vector", "UInt8", 1, kMetaFlagAlignAfter);
        ByteWriter bytes;
        bytes.Put<uint32_t>(9).Put<uint32_t>(8).Put<uint32_t>(7).Put<uint32_t>(6).Put<int32_t>(c.legacyBytes);
        for (int32_t b = 0; b < c.legacyBytes; ++b)
            bytes.Put<uint8_t>(uint8_t(b + 1));
        bytes.Align();
        bytes.Into(stored);

        OcclusionCullingSettings* settings = NewSettings(nullptr, GUID(), {}, {});
        LogCapture log;
        dynamic_array<uint8_t> stream(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(stream);
        EXPECT_TRUE(SafeReadObject(*settings, stored.tree.Root(), cache, stored.start, stored.size, 0));
        EXPECT_EQ(log.Count(kOutOfDateMessage), c.messages) << c.version << " " << c.legacyBytes;
        EXPECT_EQ(settings->m_SceneGUID, GUID(9, 8, 7, 6));
    }
}

TEST_F(OcclusionSettingsTest, SettingsRoundTripTheirReferencesAndTheRemapperVisitsThemInOrder)
{
    OcclusionCullingSettings* source = NewSettings(nullptr, kSettingsSceneB, {-4, -6}, {-8});
    source->m_OcclusionCullingData = -2;
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        OcclusionCullingSettings* target = NewSettings(nullptr, GUID(), {}, {});
        EXPECT_EQ(ReadInByteOrder(*target, swapped, bytes, kMemTest), bytes.size());
        EXPECT_EQ(target->m_SceneGUID, kSettingsSceneB);
        EXPECT_EQ(target->m_OcclusionCullingData, -2);
        EXPECT_EQ(std::vector<int32_t>(target->m_StaticRenderers.begin(), target->m_StaticRenderers.end()), Ids({-4, -6}));
        EXPECT_EQ(std::vector<int32_t>(target->m_Portals.begin(), target->m_Portals.end()), Ids({-8}));
    }
    struct Recorder : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id - 1;
        }
        std::vector<int32_t> seen;
    } recorder;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    source->SerializeRemap(remapper);
    EXPECT_EQ(recorder.seen, Ids({-2, -4, -6, -8}));
    EXPECT_EQ(source->m_OcclusionCullingData, -3);
    EXPECT_EQ(source->m_Portals[0], -9);
}

TEST_F(OcclusionSettingsTest, ThePortalOfAGateIsFoundAfterAllStaticRenderersOfTheSharedData)
{
    // T = 5; gates 5, 6 and 7 are portal slots 0, 1 and 2.
    const std::vector<uint8_t> block =
        WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, {{5, 0, 0, Box(1, 1, 1, 2, 2, 2)}, {6, 0, 0, Box(1, 1, 1, 2, 2, 2)},
                                                         {7, 0, 0, Box(1, 1, 1, 2, 2, 2)}},
                           {});
    OcclusionCullingData* data = NewData(block, {{0, 3, 0, 1, kSettingsSceneA}, {3, 2, 1, 2, kSettingsSceneB}});
    ASSERT_NE(data->GetOcclusionData(), nullptr);
    EXPECT_EQ(data->GetStaticRendererCount(), 5u);
    OcclusionPortal* a = NewPortal("A");
    OcclusionPortal* b0 = NewPortal("B0");
    OcclusionPortal* b1 = NewPortal("B1", false);
    b0->SetOpen(false);
    SetGlobalManager(kOcclusionCullingSettingsSlot, NewSettings(data, kSettingsSceneA, {}, {a->GetInstanceID()}));
    NewSettings(data, kSettingsSceneB, {}, {b0->GetInstanceID(), b1->GetInstanceID()});
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(a->GetPortalIndex(), 0);
    EXPECT_EQ(b0->GetPortalIndex(), 1);
    // An inactive portal is indexed too, and starts open.
    EXPECT_EQ(b1->GetPortalIndex(), 2);
    ASSERT_NE(GetRendererRegistry()->GetPortalStates(), nullptr);
    EXPECT_EQ(GetRendererRegistry()->GetPortalStates()[0] & 7u, 5u);

    // A portal that is not in memory leaves its gate open.
    OcclusionCullingSettings* sceneB = static_cast<OcclusionCullingSettings*>(m_Objects.back());
    sceneB->m_Portals[0] = 0x7ffffff0;
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(GetRendererRegistry()->GetPortalStates()[0] & 7u, 7u);
    sceneB->m_Portals[0] = b0->GetInstanceID();

    // A scene whose GUID differs in one word finds no entry: its portal keeps -1.
    OcclusionPortal* stray = NewPortal("Stray");
    NewSettings(data, GUID(1, 2, 3, 5), {}, {stray->GetInstanceID()});
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(stray->GetPortalIndex(), -1);
    EXPECT_EQ(b0->GetPortalIndex(), 1);
}

TEST_F(OcclusionSettingsTest, TwoRoomsThroughThePortalItsGameObjectAndTheSettings)
{
    const TwoRoomScene scene = NewTwoRoomScene();
    TestRenderer *r0 = scene.r0, *r1 = scene.r1, *r2 = scene.r2;
    OcclusionPortal* door = scene.door;
    OcclusionCullingSettings* settings = scene.settings;

    const Vector3f inRoomA(5, 5, 5);
    EXPECT_EQ(StaticList(inRoomA), Ids({0, 1, 2}));
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>{r0, r1, r2}));
    EXPECT_EQ(door->GetPortalIndex(), 0);
    door->SetOpen(false);
    EXPECT_EQ(StaticList(inRoomA), Ids({0, 1}));
    door->GetGameObject()->SetActive(false);
    EXPECT_EQ(StaticList(inRoomA), Ids({0, 1, 2}));
    door->GetGameObject()->SetActive(true);
    EXPECT_EQ(StaticList(inRoomA), Ids({0, 1}));
    // From outside both rooms the frustum alone decides.
    EXPECT_EQ(StaticList(Vector3f(50, 50, 50)), Ids({0, 1, 2}));

    // Unloading the settings forgets the static part and the portal's index; every renderer is
    // dynamic until other settings take the slot.
    Unload(settings);
    EXPECT_EQ(GetManagerTable().managers[kOcclusionCullingSettingsSlot], nullptr);
    GetRendererRegistry()->RefreshBeforeCamera();
    EXPECT_EQ(GetRendererRegistry()->GetStaticCount(), 0);
    EXPECT_EQ(door->GetPortalIndex(), -1);
}

TEST_F(OcclusionSettingsTest, TwoScenesSharingOneDataFillTheirOwnRangesAndAnUnloadedOneLeavesPlaceholders)
{
    TestRenderer* a0 = NewRegisteredRenderer("A0", Vector3f(2, 5, 5));
    TestRenderer* a1 = NewRegisteredRenderer("A1", Vector3f(8, 5, 5));
    TestRenderer* b0 = NewRegisteredRenderer("B0", Vector3f(15, 5, 5));
    // Scene B's range comes first in the data, scene A's after it.
    OcclusionCullingData* data = NewData(TwoRoomBlockWithGate(3), {{1, 2, 0, 0, kSettingsSceneA}, {0, 1, 0, 0, kSettingsSceneB}});
    OcclusionCullingSettings* first = NewSettings(data, kSettingsSceneA, {a0->GetInstanceID(), a1->GetInstanceID()}, {});
    SetGlobalManager(kOcclusionCullingSettingsSlot, first);
    first->AfterLoad(kAfterLoadFromSerializedFile);
    GetRendererRegistry()->RefreshBeforeCamera();
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>{nullptr, a0, a1}));

    OcclusionCullingSettings* second = NewSettings(data, kSettingsSceneB, {b0->GetInstanceID()}, {});
    second->AfterLoad(kAfterLoadFromSerializedFile);
    GetRendererRegistry()->RefreshBeforeCamera();
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>{b0, a0, a1}));

    Unload(second);
    GetRendererRegistry()->RefreshBeforeCamera();
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>{nullptr, a0, a1}));
    EXPECT_GE(b0->GetSceneHandle(), 3);
    EXPECT_EQ(GetRendererRegistry()->GetNode(b0->GetSceneHandle()).renderer, b0);
}

TEST_F(OcclusionSettingsTest, AForeignBlockThroughTheAssetWarnsAndEveryRendererStaysDynamic)
{
    TestRenderer* r0 = NewRegisteredRenderer("R0", Vector3f(2, 5, 5));
    std::vector<uint8_t> foreign = TwoRoomBlockWithGate(3);
    std::memcpy(foreign.data(), "XOCC", 4);
    LogCapture log;
    OcclusionCullingData* data = NewData(foreign, {{0, 3, 0, 0, kSettingsSceneA}});
    EXPECT_EQ(log.Count(kForeignBlockMessage), 1);
    EXPECT_EQ(data->GetOcclusionData(), nullptr);
    SetGlobalManager(kOcclusionCullingSettingsSlot, NewSettings(data, kSettingsSceneA, {r0->GetInstanceID()}, {}));
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(GetRendererRegistry()->GetStaticCount(), 0);
    EXPECT_EQ(GetRendererRegistry()->GetOcclusionData(), nullptr);
    EXPECT_EQ(GetRendererRegistry()->GetNodeCount(), 1);
}

TEST_F(OcclusionSettingsTest, StoredRangesPastTheTableWriteNothingOutsideIt)
{
    TestRenderer* r0 = NewRegisteredRenderer("R0");
    // Five objects with user ids 0 to 4, T = 5, and a scene entry claiming slots 1000 to 1004.
    std::vector<OcclusionFixtureObject> objects;
    for (int32_t id = 0; id < 5; ++id)
        objects.push_back({Around(5, 5, 5), 0, id});
    const std::vector<uint8_t> block = WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, {{-1, 0, 0, Box(1, 1, 1, 2, 2, 2)}}, objects);
    OcclusionCullingData* data = NewData(block, {{1000, 5, 1000, 3, kSettingsSceneA}});
    ASSERT_EQ(data->GetStaticRendererCount(), 5u);
    const int32_t id = r0->GetInstanceID();
    OcclusionPortal* portal = NewPortal("P");
    SetGlobalManager(kOcclusionCullingSettingsSlot,
                     NewSettings(data, kSettingsSceneA, {id, id, id, id, id}, {portal->GetInstanceID(), 0, 0}));
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(GetRendererRegistry()->GetStaticCount(), 5);
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>(5, nullptr)));
    EXPECT_EQ(portal->GetPortalIndex(), -1);
}

// Objects whose user ids reach T or pass it name no static renderer, even where a stored range
// claims those slots: each of the five objects holds a slot, the renderer stored at slot 2 alone is
// static and the others are placeholders.
TEST_F(OcclusionSettingsTest, ObjectUserIdsAtOrPastTheStaticRendererCountNameNoRenderer)
{
    TestRenderer* r0 = NewRegisteredRenderer("R0");
    TestRenderer* r1 = NewRegisteredRenderer("R1");
    TestRenderer* r2 = NewRegisteredRenderer("R2");
    // Five objects with user ids 0 to 4; one scene of three renderers stored at slots 2 to 4: T = 3.
    std::vector<OcclusionFixtureObject> objects;
    for (int32_t id = 0; id < 5; ++id)
        objects.push_back({Around(5, 5, 5), 0, id});
    const std::vector<uint8_t> block = WriteOcclusionData({Box(0, 0, 0, 10, 10, 10)}, {}, objects);
    OcclusionCullingData* data = NewData(block, {{2, 3, 0, 0, kSettingsSceneA}});
    ASSERT_EQ(data->GetStaticRendererCount(), 3u);
    const std::vector<int32_t> stored = {r0->GetInstanceID(), r1->GetInstanceID(), r2->GetInstanceID()};
    SetGlobalManager(kOcclusionCullingSettingsSlot, NewSettings(data, kSettingsSceneA, stored, {}));
    GetRendererRegistry()->RebuildStaticScene();
    EXPECT_EQ(StaticRenderers(), (std::vector<Renderer*>{nullptr, nullptr, r0, nullptr, nullptr}));
}

// A scene camera's own cull: the static slots from the registry, the portal states it keeps and the
// query jobs before the scene cull, with and without workers.
class OcclusionCameraCullTest : public OcclusionSettingsTest
{
protected:
    void SetUp() override
    {
        OcclusionSettingsTest::SetUp();
        Camera::InitializeClass();
        GetMessageTable().ResolveHandlers();
        CreateRenderManager();
    }
    void TearDown() override
    {
        OcclusionSettingsTest::TearDown();
        DestroyRenderManager();
    }

    // An enabled camera on an active game object, looking along +x from the position.
    Camera* NewCameraLookingAlongX(const Vector3f& position)
    {
        const float half = 0.70710678f;
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0.0f, half, 0.0f, half));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Cam");
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        Camera* camera = TransformTestFixtures::NewObject<Camera>();
        camera->ResetToDefaults();
        gameObject->AppendComponentPair(*camera);
        m_GameObjects.push_back(gameObject);
        camera->AfterLoad(kAfterLoadFromSerializedFile);
        return camera;
    }

    struct CameraCullResult
    {
        bool usedOcclusion;
        std::vector<Renderer*> lists[2];
    };
    // The camera's cull as the render manager runs it: the scene refreshed, then Camera::Cull.
    static CameraCullResult CullWith(Camera& camera)
    {
        GetRendererRegistry()->RefreshBeforeCamera();
        CameraCullData data = {};
        data.Init();
        camera.Cull(data, 0);
        EXPECT_TRUE(data.culled);
        CameraCullResult result{data.useOcclusionCulling, {}};
        for (int list = 0; list < 2; ++list)
            for (int32_t i = 0; i < data.visible[list].count; ++i)
                result.lists[list].push_back(
                    static_cast<Renderer*>(data.parameters.renderers[list].nodes[data.visible[list].indices[i]].renderer));
        ReleaseCameraCullData(data);
        return result;
    }
};

TEST_F(OcclusionCameraCullTest, TheCameraHidesTheRoomBehindAClosedDoorAndKeepsWhatItSees)
{
    TestRenderer* r0 = NewRegisteredRenderer("R0", Vector3f(2, 5, 5));
    TestRenderer* r1 = NewRegisteredRenderer("R1", Vector3f(8, 5, 5));
    TestRenderer* r2 = NewRegisteredRenderer("R2", Vector3f(15, 5, 5));
    // Dynamic renderers: one ahead of the camera, one behind it.
    TestRenderer* ahead = NewRegisteredRenderer("Ahead", Vector3f(12, 5, 5));
    TestRenderer* behind = NewRegisteredRenderer("Behind", Vector3f(-5, 5, 5));
    for (TestRenderer* r : {r0, r1, r2, ahead, behind})
        r->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.4f, 0.4f, 0.4f));
    OcclusionCullingData* data = NewData(TwoRoomBlockWithGate(3), {{0, 3, 0, 1, kSettingsSceneA}});
    OcclusionPortal* door = NewPortal("Door");
    OcclusionCullingSettings* settings =
        NewSettings(data, kSettingsSceneA, {r0->GetInstanceID(), r1->GetInstanceID(), r2->GetInstanceID()}, {door->GetInstanceID()});
    SetGlobalManager(kOcclusionCullingSettingsSlot, settings);
    settings->AfterLoad(kAfterLoadFromSerializedFile);
    // In room A, every renderer but "Behind" in the frustum.
    Camera* camera = NewCameraLookingAlongX(Vector3f(1, 5, 5));
    camera->SetOcclusionCulling(true);
    const std::vector<Renderer*> dynamicSeen{ahead};

    for (uint32_t workers : {0u, 3u})
    {
        if (workers != 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        door->SetOpen(true);
        CameraCullResult open = CullWith(*camera);
        EXPECT_TRUE(open.usedOcclusion) << workers;
        EXPECT_EQ(open.lists[0], (std::vector<Renderer*>{r0, r1, r2})) << workers;
        EXPECT_EQ(open.lists[1], dynamicSeen) << workers;

        door->SetOpen(false);
        CameraCullResult closed = CullWith(*camera);
        EXPECT_TRUE(closed.usedOcclusion) << workers;
        EXPECT_EQ(closed.lists[0], (std::vector<Renderer*>{r0, r1})) << workers;
        EXPECT_EQ(closed.lists[1], dynamicSeen) << workers;

        // A camera that does not ask for occlusion culls the static slots by its planes alone.
        camera->SetOcclusionCulling(false);
        CameraCullResult planes = CullWith(*camera);
        EXPECT_FALSE(planes.usedOcclusion) << workers;
        EXPECT_EQ(planes.lists[0], (std::vector<Renderer*>{r0, r1, r2})) << workers;
        EXPECT_EQ(planes.lists[1], dynamicSeen) << workers;
        camera->SetOcclusionCulling(true);
        if (workers != 0)
            DestroyMainJobWorkerPool();
    }
}
struct DataDestroyedMidCull
{
    OcclusionCullingData* data;
    OcclusionPortal* door;
    UmbraCullingBackend* backend;
    const OcclusionData* taken;
    bool handlerRan;
    const void* handedOutAfter;
    const uint32_t* portalStatesAfter;
    int32_t objectsStillReadable;
};

void DestroyOcclusionDataInTheHandler(void* userData, IndexList*, SceneList*)
{
    DataDestroyedMidCull& probe = *static_cast<DataDestroyedMidCull*>(userData);
    if (probe.data == nullptr)
        return;
    probe.taken = static_cast<const OcclusionData*>(GetRendererRegistry()->GetOcclusionData());
    DestroyObjectNow(probe.data);
    probe.data = nullptr;
    probe.handlerRan = true;
    probe.handedOutAfter = GetRendererRegistry()->GetOcclusionData();
    probe.portalStatesAfter = GetRendererRegistry()->GetPortalStates();
    probe.door->SetOpen(false);
    probe.objectsStillReadable = probe.backend->GetStaticObjectCount(probe.taken);
}

TEST_F(OcclusionCameraCullTest, AScriptDestroyingTheDataMidCullLeavesNoCullOrRegistryOnFreedData)
{
    const TwoRoomScene scene = NewTwoRoomScene();
    TestRenderer *r0 = scene.r0, *r1 = scene.r1, *r2 = scene.r2;
    OcclusionCullingData* data = scene.data;
    OcclusionPortal* door = scene.door;
    Camera* camera = NewCameraLookingAlongX(Vector3f(1, 5, 5));
    camera->SetOcclusionCulling(true);
    door->SetOpen(true);
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), data), m_Objects.end());

    DataDestroyedMidCull probe{data, door, &m_Backend, nullptr, false, nullptr, nullptr, -1};
    GetEngineCallbackLists().customCulling.Register(&DestroyOcclusionDataInTheHandler, &probe);
    const CameraCullResult during = CullWith(*camera);
    GetEngineCallbackLists().customCulling.Unregister(&DestroyOcclusionDataInTheHandler, &probe);
    ASSERT_TRUE(probe.handlerRan);
    EXPECT_TRUE(during.usedOcclusion);
    EXPECT_EQ(during.lists[0], (std::vector<Renderer*>{r0, r1, r2}));
    // The registry let go at once; the cull kept what it had taken until its end.
    EXPECT_EQ(probe.handedOutAfter, nullptr);
    EXPECT_EQ(probe.portalStatesAfter, nullptr);
    EXPECT_EQ(probe.objectsStillReadable, 3);

    // The next camera finds no data and culls every renderer by its planes.
    const CameraCullResult after = CullWith(*camera);
    EXPECT_FALSE(after.usedOcclusion);
    EXPECT_EQ(GetRendererRegistry()->GetStaticCount(), 0);
    std::vector<Renderer*> seen = after.lists[0];
    seen.insert(seen.end(), after.lists[1].begin(), after.lists[1].end());
    EXPECT_EQ(seen, (std::vector<Renderer*>{r0, r1, r2}));
}
} // namespace
