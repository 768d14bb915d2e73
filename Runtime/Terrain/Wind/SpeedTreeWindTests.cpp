// The SpeedTree wind: its stored form (the node counts, defaults, both byte orders, a record
// missing from older data) and the simulation's transitions, clocks, curve reads and shader values.
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/Testing/WindShaderVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const bool g_WindAssetClassForTests = AddCoreClassHookInstallerForTests(&SpeedTreeWindAsset::InstallClassHooks);

static_assert(sizeof(SParams) == 333 * sizeof(float), "the parameters are 333 plain floats");

// Every float of the parameters, in stored order.
float* ParameterFloats(SParams& params)
{
    return reinterpret_cast<float*>(&params);
}

void CountNodes(const TypeTreeIterator& node, const char* type, int& count)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        if (strcmp(child.Type(), type) == 0)
            ++count;
        CountNodes(child, type, count);
    }
}

// A wind whose every stored float and flag differs from the defaults.
SpeedTreeWind DistinctWind()
{
    SpeedTreeWind wind;
    float* values = ParameterFloats(wind.m_sParams);
    for (int i = 0; i < 333; ++i)
        values[i] = 0.25f + float(i) * 1.5f;
    wind.BranchWindAnchor0 = -1.25f;
    wind.BranchWindAnchor1 = 2.5f;
    wind.BranchWindAnchor2 = 3.75f;
    wind.m_fMaxBranchLevel1Length = 7.125f;
    for (int option = 0; option < SpeedTreeWind::kOptionCount; ++option)
        wind.m_Options[option] = option % 3 == 0;
    return wind;
}

void ExpectSameStoredPart(const SpeedTreeWind& expected, const SpeedTreeWind& read, const char* what)
{
    EXPECT_EQ(0, memcmp(&expected.m_sParams, &read.m_sParams, sizeof(SParams))) << what;
    EXPECT_EQ(expected.BranchWindAnchor0, read.BranchWindAnchor0) << what;
    EXPECT_EQ(expected.BranchWindAnchor2, read.BranchWindAnchor2) << what;
    EXPECT_EQ(expected.m_fMaxBranchLevel1Length, read.m_fMaxBranchLevel1Length) << what;
    EXPECT_EQ(0, memcmp(expected.m_Options, read.m_Options, sizeof(expected.m_Options))) << what;
}

TEST(SpeedTreeWindCurve, BlendsTheTwoSamplesAroundNineTimesTheStrengthUpToTheLast)
{
    float samples[kWindCurveSamples];
    for (int i = 0; i < kWindCurveSamples; ++i)
        samples[i] = float(i * i);
    struct Case
    {
        float strength, value;
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {0.5f, 0.5f * 16.0f + 0.5f * 25.0f},
        {0.95f, 0.45f * 64.0f + 0.55f * 81.0f}, // between the last two samples
        {1.0f, 81.0f},
        {1.5f, 81.0f}, // past the end: the last sample
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, WindCurve(samples, c.strength), 1e-3f) << c.strength;
}

TEST(SpeedTreeWindStorage, TheTreeHolds333ParameterFloatsFourMoreAnd28FlagsIn1376Bytes)
{
    SpeedTreeWind wind;
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(wind, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("SpeedTreeWind", root.Type());
    EXPECT_EQ(1376, root.GetNode().m_ByteSize);
    const TypeTreeIterator params = root.FindChildByPath("m_sParams");
    ASSERT_FALSE(params.IsNull());
    EXPECT_STREQ("SParams", params.Type());
    int paramFloats = 0;
    CountNodes(params, "float", paramFloats);
    EXPECT_EQ(333, paramFloats);
    int allFloats = 0;
    int flags = 0;
    CountNodes(root, "float", allFloats);
    CountNodes(root, "bool", flags);
    EXPECT_EQ(337, allFloats);
    EXPECT_EQ(28, flags);
    int arrays = 0;
    CountNodes(root, "Array", arrays);
    EXPECT_EQ(0, arrays);
    // Each sample is a field of its own under its full name; the nested records keep their types.
    for (const char* path : {"m_sParams.Oscillation7_2", "m_sParams.BranchLevel2.m_afDistance_3", "m_sParams.LeafGroup1.m_afTwitchThrow_9",
                             "m_sParams.m_fGustFallScalar", "ROLLING", "BRANCH_DIRECTIONAL_1"})
        EXPECT_FALSE(root.FindChildByPath(path).IsNull()) << path;
    EXPECT_STREQ("SWindGroup", root.FindChildByPath("m_sParams.LeafGroup2").Type());
    EXPECT_STREQ("SBranchWindLevel", root.FindChildByPath("m_sParams.BranchLevel1").Type());
}

TEST(SpeedTreeWindStorage, NewWindsHoldTheDefaults)
{
    SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
        Object::CreateByFactory(&g_SpeedTreeWindAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, asset);
    const SParams& p = asset->m_Wind.m_sParams;
    const std::vector<float> scalars = {p.m_fStrengthResponse, p.m_fDirectionResponse, p.m_fAnchorDistanceScale, p.m_fGlobalHeight,
                                        p.BranchLevel1.m_fTwitch, p.LeafGroup2.m_fTwitchSharpness, p.LeafGroup2.m_fLeewardScalar,
                                        p.m_fRollingBranchVerticalOffset, p.m_fGustDurationMax};
    EXPECT_EQ((std::vector<float>{5.0f, 2.5f, 1.0f, 50.0f, 0.75f, 20.0f, 1.0f, -0.5f, 4.0f}), scalars);
    EXPECT_EQ(0.0f, p.Oscillation[9][9]);
    for (bool option : asset->m_Wind.m_Options)
        EXPECT_FALSE(option);
    DestroyObjectNow(asset);
}

TEST(SpeedTreeWindStorage, BothByteOrdersReadBackBitIdentical)
{
    SpeedTreeWind written = DistinctWind();
    for (bool swapped : {false, true})
    {
        StoredObject stored = StoreLikeAFile(written, swapped);
        ASSERT_EQ(1376u, stored.size);
        SpeedTreeWind read;
        ASSERT_TRUE(SafeReadStored(read, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameStoredPart(written, read, swapped ? "checked, swapped" : "checked");
        if (!swapped)
        {
            SpeedTreeWind streamed;
            StreamedReadStored(streamed, stored);
            ExpectSameStoredPart(written, streamed, "streamed");
        }
    }
}

// Older parameters without the second leaf group.
struct ParamsWithoutLeafGroup2 : SParams
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
        transfer.Transfer(LeafGroup1, "LeafGroup1");
        transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    }
};

TEST(SpeedTreeWindStorage, AMissingLeafGroupKeepsItsDefaultsWhileTheRestLoads)
{
    ParamsWithoutLeafGroup2 older;
    older.m_fStrengthResponse = 9.0f;
    older.LeafGroup1.m_fTwitchSharpness = 3.0f;
    older.LeafGroup2.m_fTwitchSharpness = 99.0f;
    older.m_fFrondRippleTile = 4.0f;
    StoredObject stored = StoreLikeAFile(older);
    SParams read;
    ASSERT_TRUE(SafeReadStored(read, stored));
    EXPECT_EQ(9.0f, read.m_fStrengthResponse);
    EXPECT_EQ(3.0f, read.LeafGroup1.m_fTwitchSharpness);
    EXPECT_EQ(4.0f, read.m_fFrondRippleTile);
    EXPECT_EQ(20.0f, read.LeafGroup2.m_fTwitchSharpness);
    EXPECT_EQ(1.0f, read.LeafGroup2.m_fLeewardScalar);
}

// ---- Simulation ------------------------------------------------------------------------------

TEST(SpeedTreeWindSimulation, CurvesBlendTheTwoSamplesAroundNineTimesTheStrength)
{
    float curve[kWindCurveSamples];
    for (int i = 0; i < kWindCurveSamples; ++i)
        curve[i] = float(i * i);
    const struct
    {
        float strength;
        float value;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 81.0f}, {0.5f, 20.5f}, {1.0f / 9.0f, 1.0f}, {2.0f, 81.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, WindCurve(curve, c.strength)) << c.strength;
}

TEST(SpeedTreeWindSimulation, TheFirstAdvanceSeesNoTimeAndDisabledWindsAreNeutral)
{
    SpeedTreeWind wind;
    for (int clock = 0; clock < kWindClockCount; ++clock)
        for (float& sample : wind.m_sParams.Oscillation[clock])
            sample = 2.0f;
    wind.Advance(true, 10.0);
    for (int clock = 0; clock < kWindClockCount; ++clock)
        EXPECT_EQ(0.0f, wind.GetClocks()[clock]) << clock;
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.02f, 2.0f), WindShaderVector(wind, SpeedTreeWind::kWindGlobal));
    wind.Advance(true, 10.5);
    EXPECT_EQ(1.0f, wind.GetClocks()[0]) << "rate 2 for half a second";
    EXPECT_EQ(1.0f, wind.GetClockIncrements()[9]);
    // A tree's clocks take the increments; its time stamp stays.
    WindInstanceState tree;
    ResetWindInstanceState(tree);
    tree.values[0] = 3.0f;
    wind.AccumulateClocks(tree);
    wind.AccumulateClocks(tree);
    EXPECT_EQ(3.0f, tree.values[0]);
    for (int clock = 0; clock < kWindClockCount; ++clock)
        EXPECT_EQ(2.0f, tree.values[1 + clock]) << clock;

    wind.Advance(false, 11.0);
    EXPECT_EQ(1.0f, wind.GetClocks()[0]) << "a disabled advance leaves the clocks";
    const Vector4f neutral[kWindShaderVectorCount] = {
        {1, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    // A fresh wind's unlisted components are 0, so the neutral vectors read whole.
    SpeedTreeWind fresh;
    fresh.Advance(false, 0.0);
    for (int vector = 0; vector < kWindShaderVectorCount; ++vector)
        EXPECT_EQ(neutral[vector], WindShaderVector(fresh, SpeedTreeWind::ShaderVector(vector))) << SpeedTreeWind::kShaderVectorNames[vector];
    EXPECT_EQ(WindShaderVector(wind, SpeedTreeWind::kWindGlobal), neutral[SpeedTreeWind::kWindGlobal]);
}

TEST(SpeedTreeWindSimulation, AStrengthTransitionEndsExactlyAtItsResponseTime)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetStrengthAndDirection(Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(wind.IsInTransition());
    wind.Advance(true, 2.5);
    EXPECT_FLOAT_EQ(0.5f, wind.GetCurrentStrength()) << "the smooth step is half way at half the time";
    wind.Advance(true, 5.0);
    EXPECT_EQ(1.0f, wind.GetCurrentStrength());
    EXPECT_EQ(1.0f, WindShaderVector(wind, SpeedTreeWind::kWindVector).w);
    EXPECT_FALSE(wind.IsInTransition());
    // The same target again starts nothing; a response of 0 keeps the previous strength.
    wind.SetStrengthAndDirection(Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(wind.IsInTransition());
    wind.m_sParams.m_fStrengthResponse = 0.0f;
    wind.SetStrengthAndDirection(Vector4f(1.0f, 0.0f, 0.0f, 0.25f));
    wind.Advance(true, 9.0);
    EXPECT_EQ(1.0f, wind.GetCurrentStrength());
}

TEST(SpeedTreeWindSimulation, AnOppositeTurnHoldsThePreviousDirectionPassesZeroAtHalfWeightThenTakesTheTarget)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetStrengthAndDirection(Vector4f(-1.0f, 0.0f, 0.0f, 0.0f));
    // r = 1: the full response of 2.5 s. The weight 0.5 u^2 (3 - 2u) + 0.5 u reaches 0.5 at u = 0.5.
    const struct
    {
        double time;
        Vector3f direction;
    } cases[] = {{0.5, Vector3f(1, 0, 0)}, {1.25, Vector3f(0, 0, 0)}, {2.0, Vector3f(-1, 0, 0)}, {2.5, Vector3f(-1, 0, 0)}};
    for (const auto& c : cases)
    {
        wind.Advance(true, c.time);
        EXPECT_EQ(c.direction, wind.GetCurrentDirection()) << c.time;
    }
}

TEST(SpeedTreeWindSimulation, TwitchSharpnessIsZeroWithoutATwitchRateAndDirectionalBranchesScaleTheirAdherence)
{
    SpeedTreeWind wind;
    wind.m_sParams.LeafGroup1.m_fTwitchSharpness = 20.0f;
    wind.m_sParams.LeafGroup2.m_fTwitchSharpness = 20.0f;
    for (float& sample : wind.m_sParams.Oscillation[8])
        sample = 4.0f;
    for (float& sample : wind.m_sParams.BranchLevel1.m_afDirectionAdherence)
        sample = 0.5f;
    for (float& sample : wind.m_sParams.BranchLevel2.m_afDirectionAdherence)
        sample = 0.5f;
    wind.m_fMaxBranchLevel1Length = 6.0f;
    wind.m_Options[SpeedTreeWind::BRANCH_DIRECTIONAL_2] = true;
    wind.Advance(true, 0.0);
    EXPECT_EQ(0.0f, WindShaderVector(wind, SpeedTreeWind::kWindLeaf1Twitch).y);
    EXPECT_EQ(50.0f, WindShaderVector(wind, SpeedTreeWind::kWindLeaf2Twitch).y);
    EXPECT_EQ(0.5f, WindShaderVector(wind, SpeedTreeWind::kWindBranchAdherences).y);
    EXPECT_EQ(3.0f, WindShaderVector(wind, SpeedTreeWind::kWindBranchAdherences).z);
    // The anchor: the direction times the branch length, as a unit vector and its length.
    EXPECT_EQ(Vector4f(1.0f, 0.0f, 0.0f, 6.0f), WindShaderVector(wind, SpeedTreeWind::kWindBranchAnchor));
}
} // namespace
