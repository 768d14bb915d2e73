// The LOD group component: its levels, its record in the LOD registry, the renderers it claims and
// the LOD fields it writes into their scene nodes, forcing, enabling, stored data and bounds.
#include "Runtime/Camera/SceneCulling/LODGroup.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
const char* const kForceWarning = "SetLODs: Attempting to force a LOD outside the number available LODs";

class LODGroupTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        CreateLODGroupRegistry();
        registry = GetLODGroupRegistry();
        ASSERT_NE(nullptr, registry);
        ASSERT_EQ(1u, registry->GetRecordCount());
        LODGroup::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        EXPECT_EQ(1u, registry->GetRecordCount());
    }

    // A group on a new game object, its levels listing the given renderers, loaded like scene data.
    LODGroup* NewGroup(const char* name, const std::vector<std::vector<Renderer*>>& levels, bool active = true,
                       const Vector3f& position = Vector3f(0, 0, 0))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, active);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        LODGroup* group = TransformTestFixtures::NewObject<LODGroup>();
        gameObject->AppendComponentPair(*group);
        group->ResetToDefaults();
        group->PostReset();
        std::vector<LOD> lods;
        const float heights[] = {0.6f, 0.3f, 0.1f, 0.05f, 0.04f, 0.03f, 0.02f, 0.01f, 0.005f, 0.001f};
        for (size_t i = 0; i < levels.size(); ++i)
        {
            LOD& level = lods.emplace_back(heights[i], 0.0f);
            for (Renderer* renderer : levels[i])
                level.renderers.push_back(LODRenderer{renderer != nullptr ? renderer->GetInstanceID() : 0});
        }
        group->SetLODs(lods.data(), static_cast<int>(lods.size()));
        group->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return group;
    }

    static const SceneNode& Node(const Renderer& renderer)
    {
        return GetRendererRegistry()->GetNode(renderer.GetSceneHandle());
    }

    LODGroupRegistry* registry = nullptr;
};

TEST_F(LODGroupTest, BothResetStagesGiveThreeEmptyLevels)
{
    LODGroup* group = TransformTestFixtures::NewObject<LODGroup>();
    EXPECT_EQ(0, group->GetLODCount());
    EXPECT_EQ(-1, group->GetRegistryIndex());
    group->ResetToDefaults();
    EXPECT_EQ(0, group->GetLODCount());
    EXPECT_EQ(1.0f, group->GetSize());
    group->PostReset();
    ASSERT_EQ(3, group->GetLODCount());
    const float heights[] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(heights[i], group->GetLOD(i).screenRelativeHeight);
        EXPECT_EQ(0.0f, group->GetLOD(i).fadeTransitionWidth);
        EXPECT_TRUE(group->GetLOD(i).renderers.empty());
    }
    // Setters of a group that never registered only store.
    group->SetSize(4.0f);
    EXPECT_EQ(4.0f, group->GetSize());
    EXPECT_EQ(-1, group->GetRegistryIndex());
    EXPECT_EQ(1u, registry->GetRecordCount());
    DestroyObjectNow(group);
}

TEST_F(LODGroupTest, ARendererInTwoLevelsIsClaimedOnceWithBothBits)
{
    TestRenderer* shared = NewRegisteredRenderer("Shared");
    TestRenderer* middle = NewRegisteredRenderer("Middle");
    LODGroup* group = NewGroup("Group", {{shared}, {middle}, {shared}});
    ASSERT_EQ(1, group->GetRegistryIndex());
    EXPECT_EQ(2u, registry->GetRecordCount());
    ASSERT_EQ(2u, group->GetCachedRenderers().size());
    EXPECT_EQ(group, shared->GetLODGroup());
    EXPECT_EQ(0b101u, Node(*shared).lodMask);
    EXPECT_EQ(1, Node(*shared).lodGroup);
    EXPECT_EQ(0, Node(*shared).lodSet);
    EXPECT_EQ(0b010u, Node(*middle).lodMask);

    uint32_t index = 9;
    uint32_t mask = 9;
    group->GetLODGroupIndexAndMask(shared, index, mask);
    EXPECT_EQ(1u, index);
    EXPECT_EQ(0b101u, mask);
    group->GetLODGroupIndexAndMask(nullptr, index, mask);
    EXPECT_EQ(0u, mask);

    // A renderer that enters the scene after the claim gets its fields from the group.
    TestRenderer* late = NewRenderer("Late");
    LODGroup* second = NewGroup("Second", {{late}, {late}});
    Renderer::ProcessUpdateList(true);
    ASSERT_TRUE(late->IsInScene());
    EXPECT_EQ(0b11u, Node(*late).lodMask);
    EXPECT_EQ(static_cast<uint16_t>(second->GetRegistryIndex()), Node(*late).lodGroup);
}

TEST_F(LODGroupTest, ASecondGroupListingAClaimedRendererWarnsAndLeavesIt)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    LODGroup* first = NewGroup("B", {{renderer}});
    LogCapture log;
    LODGroup* second = NewGroup("A", {{renderer}});
    ASSERT_EQ(1, log.Count("Renderer 'R' is registered with more than one LODGroup ('A' and 'B')."));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message.find("Renderer 'R'") == 0)
        {
            EXPECT_EQ(renderer->GetInstanceID(), entry.instanceID);
            EXPECT_EQ(uint32_t(kLogModeWarning), entry.mode);
        }
    }
    EXPECT_EQ(first, renderer->GetLODGroup());
    EXPECT_TRUE(second->GetCachedRenderers().empty());
    EXPECT_EQ(static_cast<uint16_t>(first->GetRegistryIndex()), Node(*renderer).lodGroup);
}

TEST_F(LODGroupTest, ADisabledGroupKeepsItsClaimsWhileEveryLevelDraws)
{
    TestRenderer* fine = NewRegisteredRenderer("Fine");
    TestRenderer* coarse = NewRegisteredRenderer("Coarse");
    LODGroup* group = NewGroup("G", {{fine}, {coarse}});
    ASSERT_EQ(1, group->GetRegistryIndex());

    group->SetEnabled(false);
    EXPECT_EQ(0, group->GetRegistryIndex());
    EXPECT_EQ(1u, registry->GetRecordCount());
    EXPECT_EQ(group, fine->GetLODGroup());
    EXPECT_EQ(group, coarse->GetLODGroup());
    EXPECT_EQ(0, Node(*fine).lodGroup);

    // Culling with no LOD data at all keeps both: group 0 is not LOD-tested.
    SceneCullingParameters parameters = {};
    parameters.cullingMask = ~0u;
    EXPECT_TRUE(PassesSceneNodeFilter(parameters, Node(*fine)));
    EXPECT_TRUE(PassesSceneNodeFilter(parameters, Node(*coarse)));

    LogCapture log;
    NewGroup("Other", {{fine}});
    EXPECT_EQ(1, log.Count("Renderer 'Fine' is registered with more than one LODGroup ('Other' and 'G')."));

    group->SetEnabled(true);
    EXPECT_GE(group->GetRegistryIndex(), 1);
    EXPECT_EQ(static_cast<uint16_t>(group->GetRegistryIndex()), Node(*fine).lodGroup);
    EXPECT_EQ(0b10u, Node(*coarse).lodMask);
}

TEST_F(LODGroupTest, ForcingAddressesTheRecordAndRefusesLevelsOutsideTheGroup)
{
    LODGroup* group = NewGroup("G", {{}, {}, {}});
    const uint32_t index = static_cast<uint32_t>(group->GetRegistryIndex());
    struct Case
    {
        int32_t level;
        bool warns;
        uint32_t forced;
    };
    const Case cases[] = {{1, false, 0b10}, {3, true, 0b10}, {7, true, 0b10}, {0, false, 0b01}, {-1, false, 0}};
    for (const Case& c : cases)
    {
        LogCapture log;
        group->ForceLOD(c.level);
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(kForceWarning)) << c.level;
        EXPECT_EQ(c.forced, registry->GetRecord(index).forcedMask) << c.level;
    }
    // Re-registration clears forcing.
    group->ForceLOD(2);
    group->SetSize(3.0f);
    EXPECT_EQ(0u, registry->GetRecord(static_cast<uint32_t>(group->GetRegistryIndex())).forcedMask);

    LODGroup* inactive = NewGroup("Off", {{}, {}}, false);
    ASSERT_EQ(-1, inactive->GetRegistryIndex());
    LogCapture log;
    inactive->ForceLOD(0);
    EXPECT_EQ(1, log.Count(kForceWarning));
}

TEST_F(LODGroupTest, AGroupLeavingMovesTheLastRecordAndItsRenderersFollow)
{
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRegisteredRenderer("B");
    LODGroup* first = NewGroup("First", {{a}});
    LODGroup* last = NewGroup("Last", {{}, {b}});
    ASSERT_EQ(1, first->GetRegistryIndex());
    ASSERT_EQ(2, last->GetRegistryIndex());

    first->Deactivate(0);
    EXPECT_EQ(-1, first->GetRegistryIndex());
    EXPECT_EQ(nullptr, a->GetLODGroup());
    EXPECT_EQ(0, Node(*a).lodGroup);
    EXPECT_EQ(0u, Node(*a).lodMask);
    EXPECT_EQ(1, last->GetRegistryIndex());
    EXPECT_EQ(1, Node(*b).lodGroup);
    EXPECT_EQ(0b10u, Node(*b).lodMask);
    EXPECT_EQ(last, registry->GetRecord(1).group);
    EXPECT_EQ(2u, registry->GetRecordCount());
}

TEST_F(LODGroupTest, ADestroyedRendererLeavesItsGroup)
{
    TestRenderer* kept = NewRegisteredRenderer("Kept");
    TestRenderer* doomed = NewRegisteredRenderer("Doomed");
    LODGroup* group = NewGroup("G", {{doomed, kept}});
    ASSERT_EQ(2u, group->GetCachedRenderers().size());
    GameObject* gameObject = doomed->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    DestroyObjectWithRules(gameObject, false);
    ASSERT_EQ(1u, group->GetCachedRenderers().size());
    EXPECT_EQ(kept, group->GetCachedRenderers()[0]);
    // Unregistering afterwards touches only the renderer still there.
    group->RefreshRegistration(true);
    EXPECT_EQ(group, kept->GetLODGroup());
}

TEST_F(LODGroupTest, StoredLevelsPastEightAreCutAndOnlyTheFirstEightClaim)
{
    std::vector<TestRenderer*> renderers;
    std::vector<std::vector<Renderer*>> levels;
    for (int i = 0; i < 10; ++i)
    {
        renderers.push_back(NewRegisteredRenderer(("L" + std::to_string(i)).c_str()));
        levels.push_back({renderers.back()});
    }
    LODGroup* group = NewGroup("G", levels);
    EXPECT_EQ(8u, registry->GetRecord(static_cast<uint32_t>(group->GetRegistryIndex())).levelCount);
    EXPECT_EQ(8u, group->GetCachedRenderers().size());
    EXPECT_EQ(0b10000000u, Node(*renderers[7]).lodMask);
    EXPECT_EQ(nullptr, renderers[8]->GetLODGroup());
    EXPECT_EQ(0u, Node(*renderers[9]).lodMask);

    group->CheckConsistency();
    EXPECT_EQ(8, group->GetLODCount());
}

TEST_F(LODGroupTest, UnusableStoredEntriesAreSkippedWithoutACrash)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    Transform* notARenderer = TransformTestFixtures::NewTransform();
    LODGroup* group = NewGroup("G", {{nullptr}, {renderer}});
    // A reference to another class and one to nothing at all.
    LOD levels[3] = {LOD(0.0f, 0.0f), LOD(std::numeric_limits<float>::quiet_NaN(), 0.5f), LOD(0.0f, 0.0f)};
    levels[0].renderers.push_back(LODRenderer{notARenderer->GetInstanceID()});
    levels[1].renderers.push_back(LODRenderer{renderer->GetInstanceID()});
    levels[2].renderers.push_back(LODRenderer{123456789});
    group->SetFadeMode(kLODFadeCrossFade);
    group->SetLODs(levels, 3);
    ASSERT_GE(group->GetRegistryIndex(), 1);
    ASSERT_EQ(1u, group->GetCachedRenderers().size());
    EXPECT_EQ(0b10u, Node(*renderer).lodMask);

    // Heights of 0 or NaN select no level at any distance.
    const uint32_t index = static_cast<uint32_t>(group->GetRegistryIndex());
    std::vector<uint8_t> masks(registry->GetRecordCount(), 0xFF);
    std::vector<float> fades(registry->GetRecordCount(), 0.0f);
    for (float distance : {0.0f, 1.0f, 1000.0f})
    {
        const LODParameters camera{false, Vector3f(0, 0, -distance), 60.0f, 5.0f};
        registry->CalculateLODMasks(camera, 0.1f, masks.data(), fades.data());
        EXPECT_EQ(0, masks[index]) << distance;
    }
    MinMaxAABB box;
    group->CalculateLocalBounds(box);
    EXPECT_TRUE(box.IsValid());
    DestroyObjectNow(notARenderer);
}

TEST_F(LODGroupTest, VersionOneLevelsConvertWithTheFadeModesSwapped)
{
    struct Case
    {
        int32_t storedMode;
        int32_t expected;
    };
    const Case cases[] = {{1, kLODFadePercentage}, {2, kLODFadeCrossFade}, {0, 7}, {5, 7}};
    for (const Case& c : cases)
    {
        LODGroup* group = TransformTestFixtures::NewObject<LODGroup>();
        group->ResetToDefaults();
        group->PostReset();
        group->SetFadeMode(7);
        dynamic_array<LODStruct50> old(kMemTest);
        old.resize(2);
        old[0].screenRelativeHeight = 0.5f;
        old[0].fadeMode = c.storedMode;
        old[0].fadeTransitionWidth = 0.25f;
        old[0].renderers.push_back(LODRenderer{-40});
        old[1].screenRelativeHeight = 0.2f;
        old[1].fadeMode = 0;
        group->ConvertLODStruct50(old);
        EXPECT_EQ(c.expected, group->GetFadeMode()) << c.storedMode;
        ASSERT_EQ(2, group->GetLODCount());
        EXPECT_EQ(0.5f, group->GetLOD(0).screenRelativeHeight);
        EXPECT_EQ(0.25f, group->GetLOD(0).fadeTransitionWidth);
        ASSERT_EQ(1u, group->GetLOD(0).renderers.size());
        EXPECT_EQ(-40, group->GetLOD(0).renderers[0].renderer);

        // An empty old list leaves the levels and the mode as they are.
        group->ConvertLODStruct50(dynamic_array<LODStruct50>(kMemTest));
        EXPECT_EQ(2, group->GetLODCount());
        EXPECT_EQ(c.expected, group->GetFadeMode());
        DestroyObjectNow(group);
    }
}

TEST_F(LODGroupTest, AStoredVersionOneGroupReadsItsOldLevels)
{
    struct Case
    {
        int32_t storedMode;
        int32_t expected;
    };
    const Case cases[] = {{1, kLODFadePercentage}, {2, kLODFadeCrossFade}, {0, kLODFadeNone}};
    for (bool swapped : {false, true})
    {
        for (const Case& c : cases)
        {
            StoredObject stored;
            TreeBuilder builder(stored.tree, "LODGroup");
            stored.tree.GetNode(0).m_Version = 1;
            const int lods = builder.Add(0, "m_LODs", "vector", -1);
            const int array = builder.Add(lods, "Array", "Array", -1, 0, true);
            builder.Add(array, "size", "int", 4);
            const int element = builder.Add(array, "data", "LODStruct50", -1);
            builder.Add(element, "screenRelativeHeight", "float", 4);
            builder.Add(element, "fadeMode", "int", 4);
            builder.Add(element, "fadeTransitionWidth", "float", 4);
            const int renderers = builder.Add(element, "renderers", "vector", -1);
            const int rendererArray = builder.Add(renderers, "Array", "Array", -1, 0, true);
            builder.Add(rendererArray, "size", "int", 4);
            const int reference = builder.Add(rendererArray, "data", "LODRenderer", 12);
            const int pointer = builder.Add(reference, "renderer", "PPtr<Renderer>", 12);
            builder.Add(pointer, "m_FileID", "int", 4);
            builder.Add(pointer, "m_PathID", "SInt64", 8);
            ByteWriter data(swapped);
            data.Put<int32_t>(2);
            data.Put<float>(0.5f).Put<int32_t>(c.storedMode).Put<float>(0.25f).Put<int32_t>(0);
            data.Put<float>(0.2f).Put<int32_t>(0).Put<float>(0.0f).Put<int32_t>(0);
            data.Into(stored);

            LODGroup* target = TransformTestFixtures::NewObject<LODGroup>();
            target->ResetToDefaults();
            dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
            MemoryCacheReader cache(bytes);
            EXPECT_TRUE(SafeReadObject(*target, stored.tree.Root(), cache, stored.start, stored.size,
                                       swapped ? static_cast<uint32_t>(kTransferFlagSwapEndian) : 0u));
            EXPECT_EQ(c.expected, target->GetFadeMode()) << c.storedMode << " " << swapped;
            ASSERT_EQ(2, target->GetLODCount());
            EXPECT_EQ(0.5f, target->GetLOD(0).screenRelativeHeight);
            EXPECT_EQ(0.25f, target->GetLOD(0).fadeTransitionWidth);
            EXPECT_EQ(0.2f, target->GetLOD(1).screenRelativeHeight);
            DestroyObjectNow(target);
        }
    }
}

TEST_F(LODGroupTest, TheTypeTreeListsTheFieldsWithTheirTypes)
{
    LODGroup* group = TransformTestFixtures::NewObject<LODGroup>();
    TypeTree tree(kMemTest);
    GenerateTypeTree(*group, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("LODGroup", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const char* const names[] = {"m_GameObject", "m_LocalReferencePoint", "m_Size", "m_FadeMode",
                                 "m_AnimateCrossFading", "m_LODs", "m_Enabled"};
    TypeTreeIterator field = root.FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.Name());
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_NE(0u, root.FindChildByPath("m_LocalReferencePoint").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_EQ(1u, root.FindChildByPath("m_Enabled").GetNode().m_MetaFlag & 1u);
    EXPECT_STREQ("LOD", root.FindChildByPath("m_LODs.Array.data").Type());
    EXPECT_STREQ("LODRenderer", root.FindChildByPath("m_LODs.Array.data.renderers.Array.data").Type());
    EXPECT_STREQ("PPtr<Renderer>", root.FindChildByPath("m_LODs.Array.data.renderers.Array.data.renderer").Type());
    DestroyObjectNow(group);
}

TEST_F(LODGroupTest, EachByteOrderRoundTripsTheStoredFields)
{
    for (bool swapped : {false, true})
    {
        LODGroup* source = TransformTestFixtures::NewObject<LODGroup>();
        source->ResetToDefaults();
        source->PostReset();
        LOD levels[2] = {LOD(0.7f, 0.1f), LOD(0.2f, 0.0f)};
        levels[1].renderers.push_back(LODRenderer{-12});
        levels[1].renderers.push_back(LODRenderer{-14});
        source->SetLODs(levels, 2);
        source->SetFadeMode(kLODFadePercentage);
        source->SetAnimateCrossFading(true);
        source->SetLocalReferencePoint(Vector3f(1, 2, 3));
        source->SetSize(2.5f);
        source->SetEnabled(false);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));

        LODGroup* target = TransformTestFixtures::NewObject<LODGroup>();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest)) << swapped;
        EXPECT_EQ(Vector3f(1, 2, 3), target->GetLocalReferencePoint());
        EXPECT_EQ(2.5f, target->GetSize());
        EXPECT_EQ(kLODFadePercentage, target->GetFadeMode());
        EXPECT_TRUE(target->GetAnimateCrossFading());
        EXPECT_FALSE(target->GetEnabled());
        ASSERT_EQ(2, target->GetLODCount());
        EXPECT_EQ(0.7f, target->GetLOD(0).screenRelativeHeight);
        EXPECT_EQ(0.1f, target->GetLOD(0).fadeTransitionWidth);
        ASSERT_EQ(2u, target->GetLOD(1).renderers.size());
        EXPECT_EQ(-14, target->GetLOD(1).renderers[1].renderer);
        DestroyObjectNow(source);
        DestroyObjectNow(target);
    }
}

TEST_F(LODGroupTest, TransformChangesMoveTheRecordAndScaleChangesResizeIt)
{
    LODGroup* group = NewGroup("G", {{}, {}}, true, Vector3f(1, 2, 3));
    const uint32_t index = static_cast<uint32_t>(group->GetRegistryIndex());
    EXPECT_EQ(Vector3f(1, 2, 3), registry->GetRecord(index).worldReferencePoint);
    EXPECT_EQ(1.0f, registry->GetRecord(index).worldSize);
    Transform* transform = static_cast<Transform*>(group->GetGameObject()->GetTransformComponent());
    transform->SetPositionWithoutNotification(Vector3f(5, 0, 0));
    transform->SetLocalScaleWithoutNotification(Vector3f(1, -4, 2));
    group->OnTransformChanged(1);
    EXPECT_EQ(Vector3f(5, 0, 0), registry->GetRecord(index).worldReferencePoint);
    EXPECT_EQ(1.0f, registry->GetRecord(index).worldSize);
    group->OnTransformChanged(1 | 2 | 8);
    EXPECT_EQ(4.0f, registry->GetRecord(index).worldSize);
    EXPECT_NEAR(4.0f / 0.6f, registry->GetRecord(index).thresholds[0], 1e-4f);
}

TEST_F(LODGroupTest, BoundsOfRenderersInTheGroupsSpaceAndTheDefaultWithoutAny)
{
    LODGroup* empty = NewGroup("Empty", {{}, {}});
    empty->SetLocalReferencePoint(Vector3f(4, 4, 4));
    empty->RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), empty->GetLocalReferencePoint());
    EXPECT_EQ(1.0f, empty->GetSize());
    EXPECT_FALSE(empty->HasBoundsChanged());

    TestRenderer* near = NewRegisteredRenderer("Near", Vector3f(2, 0, 0));
    TestRenderer* far = NewRegisteredRenderer("Far", Vector3f(-2, 0, 0));
    near->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    far->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 3, 1));
    near->MarkBoundsDirty();
    far->MarkBoundsDirty();
    LODGroup* group = NewGroup("G", {{near}, {far}}, true, Vector3f(0, 10, 0));
    EXPECT_TRUE(group->HasBoundsChanged());
    group->RecalculateBounds();
    EXPECT_NEAR(0.0f, group->GetLocalReferencePoint().x, 1e-5f);
    EXPECT_NEAR(-10.0f, group->GetLocalReferencePoint().y, 1e-5f);
    EXPECT_NEAR(6.0f, group->GetSize(), 1e-5f);
    EXPECT_FALSE(group->HasBoundsChanged());
    EXPECT_GE(group->GetRegistryIndex(), 1);
}
// A renderer's geometry bounds come from the function installed for its own class alone, as a mesh
// renderer's come from the mesh renderers' function: one installed for another class is not asked,
// one for the renderer's class gives the box, in the group's space (the renderer at x 2, the group
// at y 1).
TEST_F(LODGroupTest, OnlyTheBoundsFunctionOfTheRenderersOwnClassGivesItsGeometry)
{
    TestRenderer* renderer = NewRegisteredRenderer("R", Vector3f(2, 0, 0));
    LODGroup* group = NewGroup("G", {{renderer}}, true, Vector3f(0, 1, 0));
    static int s_OtherCalls;
    s_OtherCalls = 0;
    const LODGeometryBoundsFunction farBox = [](Renderer&, MinMaxAABB& box) {
        ++s_OtherCalls;
        box = MinMaxAABB(Vector3f(10, 10, 10), Vector3f(11, 11, 11));
        return true;
    };
    const LODGeometryBoundsFunction unitBox = [](Renderer&, MinMaxAABB& box) {
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        return true;
    };
    SetLODGeometryBoundsFunction(g_TransformClassRecord, farBox);
    MinMaxAABB box;
    group->CalculateLocalBoundsFromMeshes(box);
    EXPECT_EQ(Vector3f::kInfinity, box.min) << "no function for the renderer's class: no geometry";
    SetLODGeometryBoundsFunction(g_RendererClassRecord, unitBox);
    group->CalculateLocalBoundsFromMeshes(box);
    EXPECT_EQ(Vector3f(2, -1, 0), box.min);
    EXPECT_EQ(Vector3f(3, 0, 1), box.max);
    EXPECT_EQ(0, s_OtherCalls);
    SetLODGeometryBoundsFunction(g_TransformClassRecord, nullptr);
    SetLODGeometryBoundsFunction(g_RendererClassRecord, nullptr);
}
} // namespace
