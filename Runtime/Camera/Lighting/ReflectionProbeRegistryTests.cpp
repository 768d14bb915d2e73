// The reflection-probe registry: the probe context and its default binding, swap removal, the
// per-draw and scripted selection, and the steps of realtime renders counted on a recording face
// renderer while frames are stepped.
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"
#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/Lighting/Testing/ReflectionProbeTestFixtures.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace ReflectionProbeTestFixtures;

const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));

TEST(ReflectionProbeLookup, OverlapVolumesAndBlendWeights)
{
    // Touching boxes overlap with the floor volume; disjoint ones do not overlap at all.
    EXPECT_EQ(0.00001f, ComputeProbeBoxOverlapVolume(kUnitBox, AABB(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_EQ(-1.0f, ComputeProbeBoxOverlapVolume(kUnitBox, AABB(Vector3f(1.5f, 0, 0), Vector3f(0.4f, 0.5f, 0.5f))));
    EXPECT_FLOAT_EQ(0.25f, ComputeProbeBoxOverlapVolume(kUnitBox, AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 5))));

    const AABB big(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    const AABB side(Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    const AABB zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    struct Case
    {
        int32_t firstImportance;
        AABB firstBox;
        int32_t secondImportance;
        float firstWeight;
        float secondWeight;
        AABB secondBox;
        int usage;
        float expected;
    };
    const Case cases[] = {
        {1, big, -1, 0.25f, 0.0f, zero, 1, 1.0f},
        {1, big, -1, 0.25f, 0.0f, zero, 2, 0.25f},
        {1, big, -1, 4.0f, 0.0f, zero, 2, 1.0f},
        {2, big, 1, 0.25f, 0.5f, side, 1, 0.25f},
        {1, big, 2, 0.25f, 0.5f, side, 1, 0.5f},
        // A more important second probe decides even when neither box holds the other.
        {1, side, 2, 0.2f, 0.6f, AABB(Vector3f(-3, 0, 0), Vector3f(1, 1, 1)), 1, 0.4f},
        {1, side, 1, 0.25f, 0.5f, big, 1, 0.25f},
        {1, big, 1, 0.25f, 0.5f, side, 1, 0.5f},
        {1, side, 1, 0.25f, 0.75f, AABB(Vector3f(-3, 0, 0), Vector3f(1, 1, 1)), 1, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, ComputeReflectionProbeBlendWeight(c.firstImportance, c.firstBox, c.secondImportance,
                                                                      c.firstWeight, c.secondWeight, c.secondBox,
                                                                      kUnitBox, c.usage))
            << c.firstImportance << " " << c.secondImportance << " " << c.usage;
}

// With importance and weight tied the nearer box wins, and neither of two boxes at the same
// distance is better than the other, in either order.
TEST(ReflectionProbeLookup, TiedCandidatesGoByDistanceAndEqualDistancesTie)
{
    const AABB boxes[3] = {AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 2, 0), Vector3f(1, 1, 1)),
                           AABB(Vector3f(0, 0, -1), Vector3f(1, 1, 1))};
    const ReflectionProbeCandidate near{0, 0.5f, 1}, far{1, 0.5f, 1}, sameAsNear{2, 0.5f, 1};
    const Vector3f centre(0, 0, 0);
    EXPECT_TRUE(IsBetterProbeCandidate(near, far, centre, boxes));
    EXPECT_FALSE(IsBetterProbeCandidate(far, near, centre, boxes));
    EXPECT_FALSE(IsBetterProbeCandidate(near, sameAsNear, centre, boxes));
    EXPECT_FALSE(IsBetterProbeCandidate(sameAsNear, near, centre, boxes));
}

// Faces are drawn by the installed renderer while there is one, and by the stand-in that draws
// nothing before and after.
TEST(ReflectionProbeFaceRendering, TheInstalledRendererDrawsUntilItIsTakenOut)
{
    struct Installed : ReflectionProbeFaceRenderer
    {
        void RenderCubeFaces(ReflectionProbe&, RenderTexture*, int, bool) override {}
        void RenderFlat(ReflectionProbe&, RenderTexture*, bool) override {}
        void Convolve(RenderTexture*, RenderTexture*, int, uint32_t, bool) override {}
        void Copy(RenderTexture*, Texture*) override {}
    } installed;
    ReflectionProbeFaceRenderer* standIn = &GetDrawingReflectionProbeFaceRenderer();
    EXPECT_NE(&installed, standIn);
    SetDrawingReflectionProbeFaceRenderer(&installed);
    EXPECT_EQ(&installed, &GetDrawingReflectionProbeFaceRenderer());
    SetDrawingReflectionProbeFaceRenderer(nullptr);
    EXPECT_EQ(standIn, &GetDrawingReflectionProbeFaceRenderer());
}

TEST(ReflectionProbeLookup, ACyclicOrderStaysInsideTheArray)
{
    // 0.500 ~ 0.502 ~ 0.504 by the tolerance, but 0.500 < 0.504: with distances that invert the
    // weight order the comparator is cyclic. The sort must still only permute the array.
    const AABB boxes[3] = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)),
                           AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))};
    struct Padded
    {
        ReflectionProbeCandidate guard0;
        ReflectionProbeCandidate items[3];
        ReflectionProbeCandidate guard1;
    } padded = {{-7, -7.0f, -7}, {{0, 0.500f, 1}, {1, 0.504f, 1}, {2, 0.502f, 1}}, {-9, -9.0f, -9}};
    SortReflectionProbeCandidates(padded.items, 3, Vector3f(0, 0, 0), boxes);
    EXPECT_EQ(-7, padded.guard0.slot);
    EXPECT_EQ(-9, padded.guard1.slot);
    int seen = 0;
    for (const ReflectionProbeCandidate& c : padded.items)
        seen |= 1 << c.slot;
    EXPECT_EQ(7, seen);
    // A consistent order comes out sorted.
    ReflectionProbeCandidate list[4] = {{0, 0.1f, 1}, {1, 0.9f, 1}, {2, 0.1f, 3}, {0, 0.5f, 2}};
    SortReflectionProbeCandidates(list, 4, Vector3f(0, 0, 0), boxes);
    EXPECT_EQ(3, list[0].importance);
    EXPECT_EQ(2, list[1].importance);
    EXPECT_EQ(0.9f, list[2].weight);
    EXPECT_EQ(0.1f, list[3].weight);
}

TEST_F(ReflectionProbeTest, WithoutProbesEveryRendererGetsTheDefaultBinding)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.SetDefaultReflection(0, 0.5f);
    const ReflectionProbeContext& context = registry.GetContext();
    EXPECT_TRUE(context.m_CubeBoxes.empty());
    EXPECT_TRUE(context.m_FlatRecords.empty());
    const ReflectionProbeBinding& defaults = context.m_DefaultBinding;
    EXPECT_EQ(Vector3f::kInfinity, defaults.probe0Box.m_Extent);
    EXPECT_EQ(Vector3f::kInfinity, defaults.probe1Box.m_Extent);
    EXPECT_EQ(GetBlackCubeTextureId(), defaults.probe0Cubemap);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), defaults.probe0HDRDecode);
    EXPECT_EQ(0.0f, defaults.probe0Weight);
    for (int usage : {1, 2, 3})
    {
        ReflectionProbeBinding out;
        out.Clear();
        context.FillBinding(kUnitBox, -1, -1, usage, out);
        EXPECT_EQ(0, std::memcmp(&out, &defaults, sizeof(out))) << usage;
    }
}

TEST_F(ReflectionProbeTest, RemovingTheFirstOfThreeMovesTheThirdIntoSlotZero)
{
    ReflectionProbe* first = NewProbe("First", Vector3f(0, 0, 0));
    NewProbe("Second", Vector3f(10, 0, 0));
    ReflectionProbe* third = NewProbe("Third", Vector3f(20, 0, 0));
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.RebuildSlots();
    EXPECT_EQ(2, third->m_SlotIndex);
    first->SetEnabled(false);
    EXPECT_EQ(-1, first->m_SlotIndex);
    ASSERT_EQ(2u, registry.GetProbes().size());
    EXPECT_EQ(third, registry.GetProbes()[0]);
    registry.RebuildSlots();
    EXPECT_EQ(0, third->m_SlotIndex);
    EXPECT_EQ(Vector3f(20, 0, 0), registry.GetContext().m_CubeBoxes[0].m_Center);
}

TEST_F(ReflectionProbeTest, AFlatProbeDividesItsAxesByItsRaisedScale)
{
    ReflectionProbe* probe = NewProbe("Flat", Vector3f(1, 2, 3), Vector3f(0, 2, 1));
    probe->m_Type = kReflectionProbeTypeFlat;
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.RebuildSlots();
    ASSERT_EQ(1u, registry.GetContext().m_FlatRecords.size());
    EXPECT_TRUE(registry.GetContext().m_CubeRecords.empty());
    const ReflectionProbeFlatRecord& record = registry.GetContext().m_FlatRecords[0];
    EXPECT_FLOAT_EQ(100.0f, record.rightOverWidth.x);
    EXPECT_FLOAT_EQ(0.5f, record.upOverHeight.y);
    EXPECT_EQ(GetBlackTextureId(), record.texture);
    EXPECT_EQ(Vector3f(1, 2, 3), registry.GetContext().m_FlatFrames[0].position);
    EXPECT_EQ(Vector3f(0, 0, 1), registry.GetContext().m_FlatFrames[0].forward);
}

// Per-draw selection against registered cube probes.
class ReflectionProbeSelectionTest : public ReflectionProbeTest
{
protected:
    ReflectionProbe* Probe(const char* name, const Vector3f& position, const Vector3f& size, int16_t importance = 1)
    {
        ReflectionProbe* probe = NewProbe(name, position);
        probe->m_BoxSize = size;
        probe->m_Importance = importance;
        return probe;
    }
    ReflectionProbeBinding Fill(const AABB& bounds, int usage, int16_t anchorSlot = -1, int16_t anchorImportance = -1)
    {
        GetReflectionProbeRegistry()->RebuildSlots();
        ReflectionProbeBinding out;
        out.Clear();
        GetReflectionProbeRegistry()->GetContext().FillBinding(bounds, anchorSlot, anchorImportance, usage, out);
        return out;
    }
};

TEST_F(ReflectionProbeSelectionTest, ImportanceComesFirstThenWeightThenDistance)
{
    Probe("Big", Vector3f(0, 0, 0), Vector3f(20, 20, 20), 1);
    Probe("Important", Vector3f(0.4f, 0, 0), Vector3f(0.2f, 1, 1), 2);
    ReflectionProbeBinding out = Fill(kUnitBox, 1);
    EXPECT_EQ(Vector3f(0.4f, 0, 0), out.probe0Box.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), out.probe1Box.m_Center);
}

TEST_F(ReflectionProbeSelectionTest, NearlyEqualWeightsGoByDistance)
{
    // Overlaps 0.5 and 0.5001 of the unit box: the farther box has the larger weight.
    Probe("Near", Vector3f(-0.5f, 0, 0), Vector3f(1.0f, 1, 1));
    Probe("Far", Vector3f(0.5f + 0.5f - 0.5001f, 0, 0) + Vector3f(0.5f, 0, 0), Vector3f(2.0f * 0.5001f + 1.0f, 1, 1));
    const ReflectionProbeBinding out = Fill(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), out.probe0Box.m_Center);
}

TEST_F(ReflectionProbeSelectionTest, AQuarterCoveredRendererByUsage)
{
    Probe("Corner", Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 10));
    const float expected[3] = {1.0f, 0.25f, 1.0f};
    for (int usage = 1; usage <= 3; ++usage)
    {
        const ReflectionProbeBinding out = Fill(kUnitBox, usage);
        EXPECT_FLOAT_EQ(expected[usage - 1], out.probe0Weight) << usage;
        EXPECT_EQ(Vector3f::kInfinity, out.probe1Box.m_Extent) << "the default fills the second half";
    }
}

TEST_F(ReflectionProbeSelectionTest, BoxProjectionGrowsTheBoxToTheRenderer)
{
    ReflectionProbe* probe = Probe("Projected", Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
    probe->m_BoxProjection = true;
    const ReflectionProbeBinding out = Fill(kUnitBox, 1);
    EXPECT_EQ(1.0f, out.probe0Position.w);
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, -0.5f), out.probe0Box.GetMin());
    EXPECT_EQ(Vector3f(1.0f, 0.5f, 0.5f), out.probe0Box.GetMax());
}

TEST_F(ReflectionProbeSelectionTest, AnAnchorsProbeAloneWithFactorOne)
{
    ReflectionProbe* anchorProbe = Probe("Anchor", Vector3f(50, 0, 0), Vector3f(1, 1, 1), 3);
    Probe("Covering", Vector3f(0, 0, 0), Vector3f(10, 10, 10), 5);
    GetReflectionProbeRegistry()->RebuildSlots();
    AABB lookup;
    int16_t slot = 0;
    int16_t importance = 0;
    EXPECT_EQ(anchorProbe, ComputeReflectionProbeLookup(anchorProbe->FindTransform(), kUnitBox, lookup, slot, importance));
    EXPECT_EQ(0, slot);
    EXPECT_EQ(3, importance);
    EXPECT_EQ(kUnitBox.m_Center, lookup.m_Center);
    for (int usage = 1; usage <= 2; ++usage)
    {
        const ReflectionProbeBinding out = Fill(lookup, usage, slot, importance);
        EXPECT_EQ(Vector3f(50, 0, 0), out.probe0Box.m_Center);
        EXPECT_EQ(1.0f, out.probe0Weight);
    }
    // The scripted form answers the anchor's probe alone as well.
    dynamic_array<ReflectionProbeBlendEntry> entries(kMemTempAlloc);
    GetReflectionProbeRegistry()->GetClosestProbes(kUnitBox, anchorProbe->FindTransform(), 1, entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(anchorProbe, entries[0].probe);
    EXPECT_EQ(1.0f, entries[0].weight);
}

TEST_F(ReflectionProbeSelectionTest, TheScriptedFormKeepsEveryOverlapAndWeightsTwo)
{
    Probe("A", Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    Probe("B", Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
    Probe("C", Vector3f(-0.5f, 0, 0), Vector3f(1, 1, 1));
    Probe("Away", Vector3f(50, 0, 0), Vector3f(1, 1, 1));
    dynamic_array<ReflectionProbeBlendEntry> entries(kMemTempAlloc);
    entries.push_back(ReflectionProbeBlendEntry{nullptr, 0.5f});
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.GetClosestProbes(kUnitBox, nullptr, 0, entries);
    EXPECT_EQ(1u, entries.size()) << "usage 0 leaves the list";
    registry.GetClosestProbes(kUnitBox, nullptr, 1, entries);
    ASSERT_EQ(3u, entries.size());
    EXPECT_FLOAT_EQ(1.0f, entries[0].weight + entries[1].weight);
    EXPECT_EQ(0.0f, entries[2].weight);
    registry.GetClosestProbes(kUnitBox, nullptr, 3, entries);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(1.0f, entries[0].weight);
    EXPECT_EQ(0.0f, entries[1].weight);
}

// The forward loop compares each draw's binding with the last one byte by byte and fills it over
// whatever its stack held: every way to a node's binding writes all of it.
TEST_F(ReflectionProbeSelectionTest, EveryWayToANodesBindingWritesAllOfIt)
{
    struct Case
    {
        const char* what;
        bool context;
        int usage;
        Vector3f lookupCenter;
        bool anchored;
    };
    const Case cases[] = {
        {"no context", false, 1, Vector3f(0, 0, 0), false},
        {"usage off", true, 0, Vector3f(0, 0, 0), false},
        {"two probes, blended", true, 2, Vector3f(0, 0, 0), false},
        {"one probe, simple", true, 1, Vector3f(50, 0, 0), false},
        {"no probe overlaps", true, 2, Vector3f(-100, 0, 0), false},
        {"an anchor", true, 1, Vector3f(0, 0, 0), true},
    };
    auto bindingIsWritten = [](const Case& c, int16_t anchorSlot) {
        const ReflectionProbeContext& context = GetReflectionProbeRegistry()->GetContext();
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.reflectionProbeUsage = static_cast<uint8_t>(c.usage);
        node.reflectionProbeSampleBox = AABB(c.lookupCenter, Vector3f(0.5f, 0.5f, 0.5f));
        node.reflectionProbeAnchorIndex = c.anchored ? anchorSlot : -1;
        node.reflectionProbeAnchorImportance = c.anchored ? 3 : -1;
        ReflectionProbeBinding cleared;
        cleared.Clear();
        ReflectionProbeBinding stale;
        std::memset(static_cast<void*>(&stale), 0xCD, sizeof(stale));
        const ReflectionProbeContext* used = c.context ? &context : nullptr;
        RenderNodeReflectionBinding(used, node, context.m_DefaultBinding, cleared);
        RenderNodeReflectionBinding(used, node, context.m_DefaultBinding, stale);
        // The binding a draw compares without copying is the same one: the default itself for a
        // node that takes it, the scratch record for the others.
        ReflectionProbeBinding scratch;
        std::memset(static_cast<void*>(&scratch), 0xAB, sizeof(scratch));
        const ReflectionProbeBinding& chosen =
            ChooseRenderNodeReflectionBinding(used, node, context.m_DefaultBinding, scratch);
        const bool takesDefault = used == nullptr || c.usage == 0;
        EXPECT_EQ(takesDefault ? &context.m_DefaultBinding : &scratch, &chosen) << c.what;
        return std::memcmp(&cleared, &stale, sizeof(cleared)) == 0 && std::memcmp(&cleared, &chosen, sizeof(cleared)) == 0;
    };

    GetReflectionProbeRegistry()->RebuildSlots();
    for (const Case& c : cases)
        EXPECT_TRUE(bindingIsWritten(c, -1)) << c.what << ", before any probe";
    ReflectionProbe* projected = Probe("Projected", Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
    projected->m_BoxProjection = true;
    Probe("Big", Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    ReflectionProbe* away = Probe("Away", Vector3f(50, 0, 0), Vector3f(1, 1, 1), 3);
    GetReflectionProbeRegistry()->RebuildSlots();
    for (const Case& c : cases)
        EXPECT_TRUE(bindingIsWritten(c, static_cast<int16_t>(away->m_SlotIndex))) << c.what;
}

// --- Realtime renders, frame by frame ---

TEST_F(ReflectionProbeTest, TwoRequestsInAFrameShareTheirID)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeAllFacesAtOnce);
    Frame();
    Frame();
    const int32_t id = probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    EXPECT_EQ(m_Time->GetFrameCount(), id);
    EXPECT_EQ(3u, GetReflectionProbeRegistry()->GetSlicedSteps().size());
    EXPECT_EQ(id, probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0));
    EXPECT_EQ(3u, GetReflectionProbeRegistry()->GetSlicedSteps().size());
    Frame();
    EXPECT_EQ(id, probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0)) << "still pending";
}

TEST_F(ReflectionProbeTest, FaceByFaceRunsOneMaskAFrameAndFinishesOnTheEighth)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeIndividualFaces);
    const int32_t id = probe->RenderProbe(kReflectionProbeIndividualFaces, 0);
    const char* const expected[] = {"faces 1 Probe", "faces 2 Probe", "faces 4 Probe", "faces 8 Probe",
                                    "faces 16 Probe", "faces 32 Probe"};
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame();
        ASSERT_EQ(static_cast<size_t>(frame + 1), recorder.calls.size());
        EXPECT_EQ(expected[frame], recorder.calls.back());
        EXPECT_FALSE(probe->IsFinishedRendering(id));
    }
    Frame();
    EXPECT_FALSE(probe->IsFinishedRendering(id));
    Frame();
    EXPECT_TRUE(probe->IsFinishedRendering(id));
    EXPECT_EQ("copy", recorder.calls.back());
    EXPECT_FALSE(probe->m_RenderPending);
    EXPECT_EQ(nullptr, probe->m_RenderJob);
    ASSERT_EQ(1u, GetReflectionProbeRegistry()->GetRenderJobs().size());
    EXPECT_TRUE(GetReflectionProbeRegistry()->GetRenderJobs()[0]->free);
}

TEST_F(ReflectionProbeTest, QualityOffPausesAndOnResumes)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeAllFacesAtOnce);
    const int32_t id = probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    Frame();
    SetRealtimeProbesAllowed(false);
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_FALSE(probe->IsFinishedRendering(id));
    EXPECT_EQ(2u, GetReflectionProbeRegistry()->GetSlicedSteps().size());
    SetRealtimeProbesAllowed(true);
    Frame();
    Frame();
    EXPECT_TRUE(probe->IsFinishedRendering(id));
}

TEST_F(ReflectionProbeTest, OneBounceBlanksEveryRecordWhileFacesRenderThenRestores)
{
    RenderSettings* settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
    settings->ResetToDefaults();
    SetGlobalManager(kRenderSettingsSlot, settings);
    ReflectionProbe* other = NewProbe("Other", Vector3f(5, 0, 0));
    Texture* baked = static_cast<Texture*>(NewObjectOf(g_Texture2DClassRecord));
    other->m_BakedTexture = baked->GetInstanceID();
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeNoTimeSlicing);
    for (int bounces : {1, 3})
    {
        SCOPED_TRACE(bounces);
        settings->m_ReflectionBounces = bounces;
        recorder.calls.clear();
        recorder.texturesWhileRendering.clear();
        probe->RenderProbe(kReflectionProbeNoTimeSlicing, 0);
        Frame();
        int faces = 0;
        int copies = 0;
        for (const std::string& call : recorder.calls)
        {
            faces += call.rfind("faces", 0) == 0 ? 1 : 0;
            copies += call == "copy" ? 1 : 0;
        }
        EXPECT_EQ(bounces, faces);
        EXPECT_EQ(bounces, copies);
        bool allBlack = true;
        for (uint32_t texture : recorder.texturesWhileRendering)
            allBlack = allBlack && texture == GetBlackCubeTextureId();
        EXPECT_EQ(bounces == 1, allBlack);
    }
    // Restored after the render: the other probe shows its baked texture again.
    const int slot = other->m_SlotIndex;
    ASSERT_NE(-1, slot);
    EXPECT_EQ(baked->GetTextureID() != 0 ? baked->GetTextureID() : GetBlackCubeTextureId(),
              GetReflectionProbeRegistry()->GetContext().m_CubeRecords[slot].texture);
    SetGlobalManager(kRenderSettingsSlot, nullptr);
}

TEST_F(ReflectionProbeTest, ResolutionsOutsideTheLimitsLogAndClamp)
{
    ReflectionProbe* probe = NewProbe("Named", Vector3f(0, 0, 0));
    struct Case
    {
        int resolution;
        int made;
        const char* message;
    };
    const Case cases[] = {
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Named' will use this resolution instead when baking the cubemap."},
        {8, 16, "The minimum cubemap resolution is 16. The reflection probe 'Named' will use this resolution instead when baking the cubemap."},
        {256, 256, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        probe->m_Resolution = c.resolution;
        RenderTexture* texture = probe->CreateRealtimeTexture(false);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.made, texture->GetDataWidth());
        EXPECT_EQ(4, texture->GetDimension());
        EXPECT_EQ(61u, texture->GetHideFlags());
        EXPECT_EQ(c.message != nullptr ? 1 : 0, static_cast<int>(log.Entries().size()));
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
        DestroyObjectNow(texture);
    }
}

bool g_GIReady = false;
bool TestGIReady()
{
    return g_GIReady;
}

TEST_F(ReflectionProbeTest, AOnceProbeWaitsForGlobalIlluminationOthersDoNot)
{
    SetReflectionProbeGIReadyQuery(&TestGIReady);
    g_GIReady = false;
    ReflectionProbe* once = NewRealtimeProbe("Once", kReflectionProbeRefreshOnce, kReflectionProbeNoTimeSlicing);
    ReflectionProbe* request = NewRealtimeProbe("Request", kReflectionProbeRefreshOnRequest, kReflectionProbeNoTimeSlicing);
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.QueueImmediateRender(*once);
    const int32_t id = request->RenderProbe(kReflectionProbeNoTimeSlicing, 0);
    Frame();
    EXPECT_TRUE(request->IsFinishedRendering(id));
    EXPECT_TRUE(once->m_RenderPending);
    EXPECT_EQ(1u, registry.GetImmediateSteps().size());
    g_GIReady = true;
    Frame();
    EXPECT_FALSE(once->m_RenderPending);
    EXPECT_TRUE(registry.GetImmediateSteps().empty());
}

TEST_F(ReflectionProbeTest, ARequestWhileDisabledDoesNotStopLaterRenders)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeAllFacesAtOnce);
    probe->SetEnabled(false);
    {
        LogCapture log;
        probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
        EXPECT_TRUE(log.Contains(kDisabledProbeRenderMessage));
    }
    EXPECT_FALSE(probe->m_RenderPending);
    probe->SetEnabled(true);
    Frame();
    const int32_t id = probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    EXPECT_TRUE(probe->m_RenderPending);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_TRUE(probe->IsFinishedRendering(id));
}

TEST_F(ReflectionProbeTest, RemovingAPendingProbeDropsItsStepsAndFreesItsJob)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeAllFacesAtOnce);
    NewRealtimeProbe("Other", kReflectionProbeRefreshOnRequest, kReflectionProbeAllFacesAtOnce)
        ->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0);
    Frame();
    Frame();
    Frame();
    Frame();
    ASSERT_NE(nullptr, probe->m_RenderJob);
    ReflectionProbeRenderJob* job = probe->m_RenderJob;
    probe->SetEnabled(false);
    EXPECT_TRUE(job->free);
    EXPECT_EQ(nullptr, probe->m_RenderJob);
    for (const ReflectionProbeStep& step : GetReflectionProbeRegistry()->GetSlicedSteps())
        EXPECT_NE(probe, step.probe);
    // Free jobs go when the scene changes; jobs in use stay.
    GetReflectionProbeRegistry()->OnActiveSceneChanged();
    for (const ReflectionProbeRenderJob* remaining : GetReflectionProbeRegistry()->GetRenderJobs())
        EXPECT_FALSE(remaining->free);
}
} // namespace
