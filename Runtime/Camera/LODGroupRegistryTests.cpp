// LOD selection from the registry's records: thresholds and fade codes built from a group's levels,
// the masks and fades a camera gets at given measures, forcing, the maximum level, animated
// cross-fades over frame time, the millisecond rule, stale camera states, record moves and the
// shader fade value.
#include "Runtime/Camera/LODGroupRegistry.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
const char* const kAnimatedEightWarning = "Animated Cross-fading is disabled for LODGroups with 8 LODs.";

double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}

class FakeGroup final : public LODGroupRecordOwner
{
public:
    FakeGroup(std::vector<LODLevelSettings> levelSettings, int32_t mode = kLODFadeNone, bool animate = false)
        : levels(std::move(levelSettings)), fadeMode(mode), animateCrossFading(animate)
    {
    }
    void GetLODGroupLevels(LODGroupLevels& out) const override
    {
        out.levelCount = static_cast<uint32_t>(levels.size());
        for (size_t i = 0; i < levels.size() && i < kMaximumLODLevels; ++i)
            out.levels[i] = levels[i];
        out.fadeMode = fadeMode;
        out.animateCrossFading = animateCrossFading;
        out.billboardTail = billboardTail;
        out.contextInstanceID = 77;
    }
    void SetLODGroupIndex(int32_t index) override { toldIndices.push_back(index); }

    std::vector<LODLevelSettings> levels;
    int32_t fadeMode;
    bool animateCrossFading;
    bool billboardTail = false;
    std::vector<int32_t> toldIndices;
};

std::vector<LODLevelSettings> ThreeLevels(float width0 = 0.0f)
{
    return {{0.6f, width0}, {0.3f, 0.0f}, {0.1f, 0.0f}};
}

// A camera whose measure is exactly `measure` for every group.
LODParameters OrthographicMeasure(float measure)
{
    return LODParameters{true, Vector3f(0, 0, 0), 60.0f, measure * 0.5f};
}

LODParameters PerspectiveAt(float distance)
{
    return LODParameters{false, Vector3f(0, 0, -distance), 60.0f, 5.0f};
}

class LODGroupRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 10.0;
        registry = std::make_unique<LODGroupRegistry>(kMemRenderer);
        registry->SetClock(&TestClock);
    }

    // One evaluation of group `index`, starting from the given previous result.
    std::pair<uint8_t, float> Evaluate(const LODParameters& parameters, uint32_t index, uint8_t previousMask = 0,
                                       float previousFade = 0.0f, float deltaTime = 0.0f)
    {
        std::vector<uint8_t> masks(registry->GetRecordCount(), 0);
        std::vector<float> fades(registry->GetRecordCount(), 0.0f);
        masks[index] = previousMask;
        fades[index] = previousFade;
        registry->CalculateLODMasks(parameters, deltaTime, masks.data(), fades.data());
        return {masks[index], fades[index]};
    }

    std::unique_ptr<LODGroupRegistry> registry;
    Object* const camera = reinterpret_cast<Object*>(uintptr_t(0x1000));
};

TEST_F(LODGroupRegistryTest, ThresholdsAreSizeOverHeightAndPerspectiveMeasuresSelectByDistance)
{
    FakeGroup group(ThreeLevels());
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    ASSERT_EQ(1u, index);
    const LODGroupRecord& record = registry->GetRecord(index);
    EXPECT_EQ(3u, record.levelCount);
    EXPECT_NEAR(3.3333f, record.thresholds[0], 1e-4f);
    EXPECT_NEAR(6.6667f, record.thresholds[1], 1e-4f);
    EXPECT_NEAR(20.0f, record.thresholds[2], 1e-4f);
    EXPECT_NEAR(20.0f, record.cullThreshold, 1e-4f);

    struct Case
    {
        float distance;
        uint8_t mask;
    };
    const Case cases[] = {{1.0f, 0b001}, {5.0f, 0b010}, {10.0f, 0b100}, {17.0f, 0b100}, {17.5f, 0}, {100.0f, 0}};
    for (const Case& c : cases)
    {
        const auto [mask, fade] = Evaluate(PerspectiveAt(c.distance), index);
        EXPECT_EQ(c.mask, mask) << "distance " << c.distance;
        EXPECT_EQ(0.0f, fade) << "distance " << c.distance;
    }

    // A bias of 2 keeps each level twice as far.
    registry->m_LODBias = 2.0f;
    EXPECT_EQ(0b010, Evaluate(PerspectiveAt(10.0f), index).first);
    EXPECT_EQ(0b100, Evaluate(PerspectiveAt(17.5f), index).first);
}

TEST_F(LODGroupRegistryTest, EveryRecordOfALongListIsMeasuredFromItsOwnPoint)
{
    // More records than one pass of measures holds, each near or far from a camera away from the
    // origin: a level of height 0.5 for a size of 1 is drawn while the distance times 2·tan(30°)
    // stays under 2, so 1 unit away draws it and 3 units away culls it.
    const Vector3f cameraPosition(3.0f, -2.0f, 5.0f);
    const Vector3f directions[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    std::vector<std::unique_ptr<FakeGroup>> groups;
    std::vector<uint8_t> expected(1, 0);
    for (int g = 0; g < 150; ++g)
    {
        const bool far = g % 3 == 0 || g == 63 || g == 127;
        groups.push_back(std::make_unique<FakeGroup>(std::vector<LODLevelSettings>{{0.5f, 0.0f}}));
        const Vector3f point = cameraPosition + directions[g % 3] * (far ? 3.0f : 1.0f);
        ASSERT_EQ(static_cast<uint32_t>(g + 1), registry->AddGroup(groups.back().get(), point, 1.0f));
        expected.push_back(far ? 0 : 0b1);
    }
    std::vector<uint8_t> masks(registry->GetRecordCount(), 0xEE);
    std::vector<float> fades(registry->GetRecordCount(), 0.5f);
    registry->CalculateLODMasks(LODParameters{false, cameraPosition, 60.0f, 5.0f}, 0.0f, masks.data(), fades.data());
    for (size_t r = 1; r < expected.size(); ++r)
    {
        EXPECT_EQ(expected[r], masks[r]) << "record " << r;
        EXPECT_EQ(0.0f, fades[r]) << "record " << r;
    }
}

TEST_F(LODGroupRegistryTest, AMeasureExactlyAtAThresholdSelectsTheNextLevel)
{
    FakeGroup group({{0.5f, 0.0f}, {0.25f, 0.0f}});
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(0b01, Evaluate(OrthographicMeasure(1.999f), index).first);
    EXPECT_EQ(0b10, Evaluate(OrthographicMeasure(2.0f), index).first);
    EXPECT_EQ(0, Evaluate(OrthographicMeasure(4.0f), index).first);
}

TEST_F(LODGroupRegistryTest, CrossFadeWidthGivesATwoLevelMaskInItsBand)
{
    FakeGroup group(ThreeLevels(0.2f), kLODFadeCrossFade);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    const LODGroupRecord& record = registry->GetRecord(index);
    EXPECT_NEAR(0.3922f, std::bit_cast<float>(record.fadeCodes[0]), 1e-4f);
    // Levels without a width do not fade.
    EXPECT_EQ(0u, record.fadeCodes[1]);

    const auto [mask, fade] = Evaluate(OrthographicMeasure(3.2f), index);
    EXPECT_EQ(0b11, mask);
    EXPECT_NEAR(0.34f, fade, 1e-3f);
    // Below the band the level is alone.
    EXPECT_EQ((std::pair<uint8_t, float>{0b01, 0.0f}), Evaluate(OrthographicMeasure(2.5f), index));

    // A later level's band reaches up towards the level before it (0.6), not the one after (0.1):
    // 2/0.3 - 2/(0.3 + 0.2·(0.6 - 0.3)) = 10/9, and 6 lies 2/3 under its threshold of 20/3.
    FakeGroup middle({{0.6f, 0.0f}, {0.3f, 0.2f}, {0.1f, 0.0f}}, kLODFadeCrossFade);
    const uint32_t middleIndex = registry->AddGroup(&middle, Vector3f(0, 0, 0), 2.0f);
    EXPECT_NEAR(10.0f / 9.0f, std::bit_cast<float>(registry->GetRecord(middleIndex).fadeCodes[1]), 1e-4f);
    const auto [middleMask, middleFade] = Evaluate(OrthographicMeasure(6.0f), middleIndex);
    EXPECT_EQ(0b110, middleMask);
    EXPECT_NEAR(0.6f, middleFade, 1e-4f);
}

TEST_F(LODGroupRegistryTest, PercentageModeReportsThePositionInsideEachMeshLevel)
{
    FakeGroup group(ThreeLevels(), kLODFadePercentage);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(kLODFadeCodePercentage, registry->GetRecord(index).fadeCodes[0]);
    EXPECT_EQ(kLODFadeCodePercentage, registry->GetRecord(index).fadeCodes[1]);
    // The last mesh level cross-fades as mode 1 does (no width here: no fade).
    EXPECT_EQ(0u, registry->GetRecord(index).fadeCodes[2]);

    const auto [mask, fade] = Evaluate(OrthographicMeasure(5.0f), index);
    EXPECT_EQ(0b10, mask);
    EXPECT_NEAR(0.5f, fade, 1e-5f);
    EXPECT_NEAR(-0.5f, CalculateLODFade(0b10, mask, fade), 1e-5f);
    // Level 0 measures from the world size.
    EXPECT_NEAR((3.0f - 2.0f) / (3.3333f - 2.0f), Evaluate(OrthographicMeasure(3.0f), index).second, 1e-3f);

    // With a billboard last level, the level before it is the last mesh level.
    group.billboardTail = true;
    registry->UpdateGroup(index, &group, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(kLODFadeCodePercentage, registry->GetRecord(index).fadeCodes[0]);
    EXPECT_EQ(0u, registry->GetRecord(index).fadeCodes[1]);
}

TEST_F(LODGroupRegistryTest, AForcedMaskWinsAtAnyDistanceUntilCleared)
{
    FakeGroup group(ThreeLevels());
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    registry->SetForcedLODMask(index, 0b10);
    for (float measure : {0.5f, 5.0f, 50.0f})
        EXPECT_EQ((std::pair<uint8_t, float>{0b10, 0.0f}), Evaluate(OrthographicMeasure(measure), index, 0b1, 0.7f));
    // An update keeps it; clearing ends it.
    registry->UpdateGroup(index, &group, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(0b10, Evaluate(OrthographicMeasure(0.5f), index).first);
    registry->ClearForcedLODs();
    EXPECT_EQ(0b01, Evaluate(OrthographicMeasure(0.5f), index).first);
}

TEST_F(LODGroupRegistryTest, TheMaximumLevelSkipsFinerLevels)
{
    FakeGroup two({{0.6f, 0.0f}, {0.3f, 0.0f}});
    FakeGroup one({{0.6f, 0.0f}});
    const uint32_t twoIndex = registry->AddGroup(&two, Vector3f(0, 0, 0), 2.0f);
    const uint32_t oneIndex = registry->AddGroup(&one, Vector3f(0, 0, 0), 2.0f);
    struct Case
    {
        int32_t maximumLevel;
        uint8_t twoMask;
        uint8_t oneMask;
    };
    const Case cases[] = {{0, 0b01, 0b1}, {1, 0b10, 0}, {2, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        registry->m_MaximumLODLevel = c.maximumLevel;
        EXPECT_EQ(c.twoMask, Evaluate(OrthographicMeasure(0.1f), twoIndex).first) << c.maximumLevel;
        EXPECT_EQ(c.oneMask, Evaluate(OrthographicMeasure(0.1f), oneIndex).first) << c.maximumLevel;
    }
}

TEST_F(LODGroupRegistryTest, AnAnimatedChangeToTheFinerLevelTakesSeventeenThirtyMillisecondFrames)
{
    FakeGroup group(ThreeLevels(), kLODFadeCrossFade, true);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(kLODFadeCodeAnimated, registry->GetRecord(index).fadeCodes[0]);
    EXPECT_EQ(kLODFadeCodeAnimatedBoth, registry->GetRecord(index).fadeCodes[1]);

    // Settle at level 1, then move close.
    LODDataSet data = registry->GetCameraLODData(OrthographicMeasure(5.0f), camera, 0.03f);
    ASSERT_EQ(2u, data.count);
    EXPECT_EQ(0b10, data.masks[index]);

    int crossFading = 0;
    float previousFade = -1.0f;
    for (int frame = 0; frame < 40 && data.masks[index] != 0b01; ++frame)
    {
        g_Now += 0.03;
        data = registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f);
        if (data.masks[index] == 0b11)
        {
            ++crossFading;
            if (previousFade >= 0.0f)
            {
                EXPECT_NEAR(0.06f, data.fades[index] - previousFade, 1e-4f);
            }
            previousFade = data.fades[index];
        }
    }
    EXPECT_EQ(17, crossFading);
    EXPECT_EQ(0b01, data.masks[index]);
    EXPECT_EQ(0.0f, data.fades[index]);
}

TEST_F(LODGroupRegistryTest, AnimatedFadesTowardsCoarserLevelsAndPastTheLastOne)
{
    FakeGroup group({{0.6f, 0.0f}, {0.3f, 0.0f}}, kLODFadeCrossFade, true);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    // Level 0 to level 1: the fade falls from 1.
    auto step = Evaluate(OrthographicMeasure(5.0f), index, 0b01, 0.0f, 0.1f);
    EXPECT_EQ((std::pair<uint8_t, float>{0b11, 1.0f}), step);
    step = Evaluate(OrthographicMeasure(5.0f), index, step.first, step.second, 0.1f);
    EXPECT_EQ(0b11, step.first);
    EXPECT_NEAR(0.8f, step.second, 1e-5f);
    EXPECT_EQ((std::pair<uint8_t, float>{0b10, 0.0f}), Evaluate(OrthographicMeasure(5.0f), index, 0b11, 0.1f, 0.1f));

    // Beyond the cull threshold the last level fades out towards the cull bit.
    step = Evaluate(OrthographicMeasure(50.0f), index, 0b10, 0.0f, 0.1f);
    EXPECT_EQ((std::pair<uint8_t, float>{0b110, 1.0f}), step);
    step = Evaluate(OrthographicMeasure(50.0f), index, step.first, step.second, 0.1f);
    EXPECT_EQ(0b110, step.first);
    EXPECT_NEAR(0.8f, step.second, 1e-5f);
    EXPECT_EQ((std::pair<uint8_t, float>{0b100, 0.0f}), Evaluate(OrthographicMeasure(50.0f), index, 0b110, 0.1f, 0.1f));

    // A new group and a jump over a level switch at once; so does a frame without time.
    EXPECT_EQ((std::pair<uint8_t, float>{0b10, 0.0f}), Evaluate(OrthographicMeasure(5.0f), index, 0, 0.0f, 0.1f));
    EXPECT_EQ((std::pair<uint8_t, float>{0b01, 0.0f}), Evaluate(OrthographicMeasure(1.0f), index, 0b100, 0.0f, 0.1f));
    EXPECT_EQ((std::pair<uint8_t, float>{0b01, 0.0f}), Evaluate(OrthographicMeasure(1.0f), index, 0b10, 0.0f, 0.0f));
}

TEST_F(LODGroupRegistryTest, AnimatedFadesStartAtOneEndAndSettleOnTheStepThatReachesTheOtherExactly)
{
    // 0.125 s over the default 0.5 s is a step of 0.25, exact in floats, so the last step of each
    // fade lands on 0 or 1 itself rather than past it.
    FakeGroup group({{0.6f, 0.0f}, {0.3f, 0.0f}}, kLODFadeCrossFade, true);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    ASSERT_EQ(0.5f, registry->GetCrossFadeAnimationDuration());
    struct Case
    {
        const char* what;
        float measure;
        uint8_t previousMask;
        float previousFade;
        uint8_t mask;
        float fade;
    };
    const Case cases[] = {
        {"towards the coarser level, one step before its end", 5.0f, 0b11, 0.5f, 0b11, 0.25f},
        {"towards the coarser level, reaching 0", 5.0f, 0b11, 0.25f, 0b10, 0.0f},
        {"towards the finer level, one step before its end", 1.0f, 0b11, 0.5f, 0b11, 0.75f},
        {"towards the finer level, reaching 1", 1.0f, 0b11, 0.75f, 0b01, 0.0f},
        {"past the last level, one step before its end", 50.0f, 0b110, 0.5f, 0b110, 0.25f},
        {"past the last level, reaching 0", 50.0f, 0b110, 0.25f, 0b100, 0.0f},
        // A fade starts at its own end whatever the fade value beside the settled mask was.
        {"towards the coarser level, starting", 5.0f, 0b01, 0.4f, 0b11, 1.0f},
        {"towards the finer level, starting", 1.0f, 0b10, 0.4f, 0b11, 0.0f},
        {"past the last level, starting", 50.0f, 0b10, 0.4f, 0b110, 1.0f},
    };
    for (const Case& c : cases)
    {
        const auto step = Evaluate(OrthographicMeasure(c.measure), index, c.previousMask, c.previousFade, 0.125f);
        EXPECT_EQ(c.mask, step.first) << c.what;
        EXPECT_EQ(c.fade, step.second) << c.what;
    }
}

TEST_F(LODGroupRegistryTest, EvaluationsWithinAMillisecondShareOneResult)
{
    FakeGroup group(ThreeLevels(), kLODFadeCrossFade, true);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    registry->GetCameraLODData(OrthographicMeasure(5.0f), camera, 0.03f);
    g_Now += 0.03;
    LODDataSet first = registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f);
    ASSERT_EQ(0b11, first.masks[index]);
    g_Now += 0.03;
    first = registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f);
    const float fadeAfterOne = first.fades[index];
    EXPECT_NEAR(0.06f, fadeAfterOne, 1e-5f);

    g_Now += 0.0005;
    const LODDataSet second = registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f);
    EXPECT_EQ(first.masks, second.masks);
    EXPECT_EQ(first.fades, second.fades);
    EXPECT_EQ(fadeAfterOne, second.fades[index]);

    g_Now += 0.0006;
    const LODDataSet third = registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f);
    EXPECT_NEAR(0.12f, third.fades[index], 1e-5f);
}

TEST_F(LODGroupRegistryTest, CamerasKeepTheirOwnStatesUntilStaleOrRemoved)
{
    FakeGroup group(ThreeLevels(), kLODFadeCrossFade, true);
    const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    Object* const other = reinterpret_cast<Object*>(uintptr_t(0x2000));
    registry->GetCameraLODData(OrthographicMeasure(5.0f), camera, 0.03f);
    registry->GetCameraLODData(OrthographicMeasure(1.0f), other, 0.03f);
    ASSERT_EQ(2u, registry->GetCameraStateCount());

    // 0.4 s later only the first camera renders; 0.2 s after that the other one is stale.
    g_Now += 0.4;
    registry->GetCameraLODData(OrthographicMeasure(5.0f), camera, 0.03f);
    registry->RemoveStaleCameraStates();
    EXPECT_EQ(2u, registry->GetCameraStateCount());
    g_Now += 0.2;
    registry->RemoveStaleCameraStates();
    ASSERT_EQ(1u, registry->GetCameraStateCount());
    EXPECT_EQ(camera, registry->GetCameraState(0).camera);

    // The first camera's state kept its level, so moving close cross-fades; a fresh state switches.
    g_Now += 0.03;
    EXPECT_EQ(0b11, registry->GetCameraLODData(OrthographicMeasure(1.0f), camera, 0.03f).masks[index]);
    EXPECT_EQ(0b01, registry->GetCameraLODData(OrthographicMeasure(1.0f), other, 0.03f).masks[index]);

    registry->RemoveCamera(camera);
    ASSERT_EQ(1u, registry->GetCameraStateCount());
    EXPECT_EQ(other, registry->GetCameraState(0).camera);
    registry->RemoveCamera(camera);
    EXPECT_EQ(1u, registry->GetCameraStateCount());
}

TEST_F(LODGroupRegistryTest, RemovingARecordMovesTheLastOneAndItsCameraEntries)
{
    FakeGroup near(ThreeLevels());
    FakeGroup middle(ThreeLevels());
    FakeGroup far(ThreeLevels());
    registry->AddGroup(&near, Vector3f(0, 0, 1), 2.0f);
    registry->AddGroup(&middle, Vector3f(0, 0, 5), 2.0f);
    registry->AddGroup(&far, Vector3f(0, 0, 10), 2.0f);
    LODDataSet data = registry->GetCameraLODData(PerspectiveAt(0.0f), camera, 0.0f);
    ASSERT_EQ(4u, data.count);
    EXPECT_EQ(0b100, data.masks[3]);

    registry->RemoveGroup(1);
    EXPECT_EQ(std::vector<int32_t>{1}, far.toldIndices);
    EXPECT_TRUE(near.toldIndices.empty());
    ASSERT_EQ(3u, registry->GetRecordCount());
    EXPECT_EQ(&far, registry->GetRecord(1).group);
    EXPECT_EQ(10.0f, registry->GetRecord(1).worldReferencePoint.z);
    ASSERT_EQ(3u, registry->GetCameraState(0).masks.size());
    ASSERT_EQ(3u, registry->GetCameraState(0).fades.size());
    EXPECT_EQ(0b100, registry->GetCameraState(0).masks[1]);

    // The last record tells its own group its index; its caller then unregisters it.
    registry->RemoveGroup(2);
    EXPECT_EQ(std::vector<int32_t>{2}, middle.toldIndices);
    EXPECT_EQ(2u, registry->GetRecordCount());

    registry->Clear();
    EXPECT_EQ(1u, registry->GetRecordCount());
    EXPECT_EQ(1u, registry->GetCameraState(0).masks.size());
    // A group added after a camera state exists gets an entry in it.
    registry->AddGroup(&near, Vector3f(0, 0, 1), 2.0f);
    EXPECT_EQ(2u, registry->GetCameraState(0).masks.size());
    EXPECT_EQ(0, registry->GetCameraState(0).masks[1]);
}

TEST_F(LODGroupRegistryTest, EightAnimatedLevelsFallBackToWidthsWithAWarningAndMoreUseTheFirstEight)
{
    std::vector<LODLevelSettings> levels;
    for (int i = 0; i < 10; ++i)
        levels.push_back({0.9f - 0.08f * static_cast<float>(i), i == 0 ? 0.5f : 0.0f});
    for (size_t count : {size_t(8), size_t(10)})
    {
        FakeGroup group(std::vector<LODLevelSettings>(levels.begin(), levels.begin() + count), kLODFadeCrossFade,
                        true);
        LogCapture log;
        const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 1.0f);
        ASSERT_EQ(1, log.Count(kAnimatedEightWarning)) << count;
        EXPECT_EQ(77, log.Entries()[0].instanceID);
        EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[0].mode);
        const LODGroupRecord& record = registry->GetRecord(index);
        EXPECT_EQ(8u, record.levelCount) << count;
        EXPECT_GT(std::bit_cast<float>(record.fadeCodes[0]), 0.0f) << count;
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(0u, record.fadeCodes[i]) << count << " level " << i;
        // The cull threshold is the eighth level's.
        EXPECT_NEAR(1.0f / levels[7].screenRelativeHeight, record.cullThreshold, 1e-4f) << count;
        registry->RemoveGroup(index);
    }

    FakeGroup seven(std::vector<LODLevelSettings>(levels.begin(), levels.begin() + 7), kLODFadeCrossFade, true);
    LogCapture log;
    const uint32_t index = registry->AddGroup(&seven, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(0, log.Count(kAnimatedEightWarning));
    EXPECT_EQ(kLODFadeCodeAnimated, registry->GetRecord(index).fadeCodes[0]);
}

TEST_F(LODGroupRegistryTest, LevelsWithoutAUsableHeightSelectNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<LODLevelSettings>> groups = {
        {{0.0f, 0.0f}}, {{nan, 0.0f}}, {{nan, 0.3f}, {0.0f, 0.3f}}, {{-0.5f, 0.0f}}};
    for (size_t g = 0; g < groups.size(); ++g)
    {
        FakeGroup group(groups[g], kLODFadeCrossFade);
        const uint32_t index = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
        for (float measure : {0.0f, 0.001f, 3.0f, 1e30f})
            EXPECT_EQ(0, Evaluate(OrthographicMeasure(measure), index).first) << "group " << g << " at " << measure;
        registry->RemoveGroup(index);
    }
    // A usable level after an unusable one is still selected.
    FakeGroup mixed({{0.0f, 0.0f}, {0.2f, 0.0f}});
    const uint32_t index = registry->AddGroup(&mixed, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(0b10, Evaluate(OrthographicMeasure(3.0f), index).first);
}

TEST_F(LODGroupRegistryTest, GroupsPastWhatASceneNodeCanNameGetNoRecord)
{
    FakeGroup group(ThreeLevels());
    registry->Reserve(kMaximumLODGroupRecords);
    uint32_t last = 0;
    for (uint32_t i = 1; i < kMaximumLODGroupRecords; ++i)
        last = registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(65535u, last);
    EXPECT_EQ(0u, registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f));
    EXPECT_EQ(uint32_t(kMaximumLODGroupRecords), registry->GetRecordCount());
    // Once one leaves there is room again.
    registry->RemoveGroup(5);
    EXPECT_EQ(65535u, registry->AddGroup(&group, Vector3f(0, 0, 0), 2.0f));
}

TEST(LODFadeTest, RendererFadeValues)
{
    struct Case
    {
        uint32_t rendererMask;
        uint8_t groupMask;
        float groupFade;
        float expected;
    };
    const Case cases[] = {
        {0b11, 0b11, 0.3f, 0.0f},     // in both levels of the cross-fade
        {0b10, 0b11, 0.3f, 0.7f},     // only in the coarser level
        {0b10, 0b11, 0.5f, 0.4999f},  // clamped below one half
        {0b01, 0b11, 0.0f, 0.0001f},  // only in the finer level, fully faded out
        {0b01, 0b11, 1.0f, 0.9999f},  // fully faded in
        {0b01, 0b11, 0.6f, 0.6f},     // above one half
        {0b1000, 0b1100, 0.25f, 0.75f},
        {0b10, 0b10, 0.25f, -0.25f},  // a settled level reports its percentage as a value at most 0
        {0b10, 0b10, -1.0f, 0.0f},
        {0b1, 0, 0.5f, 0.0f},
        {0b1, 0b111, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, CalculateLODFade(c.rendererMask, c.groupMask, c.groupFade))
            << c.rendererMask << " " << int(c.groupMask) << " " << c.groupFade;
}

TEST(LODGroupRegistrySetsTest, EachRegistryHasItsOwnSetNumberGivenBackWhenDestroyed)
{
    DestroyLODGroupRegistry();
    CreateLODGroupRegistry();
    ASSERT_NE(nullptr, GetLODGroupRegistry());
    EXPECT_EQ(0, GetLODGroupRegistry()->GetSetIndex());
    EXPECT_EQ(1.0f, GetLODGroupRegistry()->m_LODBias);
    EXPECT_EQ(0, GetLODGroupRegistry()->m_MaximumLODLevel);
    EXPECT_EQ(0.5f, GetLODGroupRegistry()->GetCrossFadeAnimationDuration());
    {
        LODGroupRegistry terrain(kMemTerrain);
        EXPECT_EQ(1, terrain.GetSetIndex());
        dynamic_array<LODGroupRegistry*> registries;
        CollectLODGroupRegistries(nullptr, registries, false);
        ASSERT_EQ(3u, registries.size());
        EXPECT_EQ(GetLODGroupRegistry(), registries[0]);
        EXPECT_EQ(nullptr, registries[1]);
        EXPECT_EQ(nullptr, registries[2]);
    }
    LODGroupRegistry again(kMemTerrain);
    EXPECT_EQ(1, again.GetSetIndex());
}

LODGroupRegistry* g_ModuleRegistry = nullptr;
size_t g_ModuleCollections = 0;
void CollectModuleRegistry(Object&, LODGroupRegistry** registries, size_t count)
{
    ++g_ModuleCollections;
    const int32_t index = g_ModuleRegistry->GetSetIndex();
    if (index >= 0 && size_t(index) < count)
        registries[index] = g_ModuleRegistry;
}

TEST(LODGroupRegistrySetsTest, AModuleCollectorAddsItsRegistriesUnlessOnlyTheCamerasOwnAreAsked)
{
    DestroyLODGroupRegistry();
    CreateLODGroupRegistry();
    LODGroupRegistry module(kMemTerrain);
    g_ModuleRegistry = &module;
    g_ModuleCollections = 0;
    SetModuleLODRegistryCollector(&CollectModuleRegistry);
    // Any non-null camera: this collector never reads it.
    Object* camera = reinterpret_cast<Object*>(&module);
    dynamic_array<LODGroupRegistry*> registries;
    CollectLODGroupRegistries(camera, registries, false);
    ASSERT_LT(size_t(module.GetSetIndex()), registries.size());
    EXPECT_EQ(&module, registries[size_t(module.GetSetIndex())]);
    EXPECT_EQ(GetLODGroupRegistry(), registries[0]);
    CollectLODGroupRegistries(camera, registries, true);
    EXPECT_EQ(nullptr, registries[size_t(module.GetSetIndex())]) << "own only";
    EXPECT_EQ(1u, g_ModuleCollections);
    SetModuleLODRegistryCollector(nullptr);
    CollectLODGroupRegistries(camera, registries, false);
    EXPECT_EQ(nullptr, registries[size_t(module.GetSetIndex())]);
}
} // namespace
