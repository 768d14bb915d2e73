// The runtime manager's light set against the scene's lights, on a recording update manager.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/Testing/RecordingUpdateManager.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/Testing/GILightTestFixture.h"
#include "Runtime/GI/Testing/RecordingRuntimeManagerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class EnlightenRuntimeLightsTest : public RecordingRuntimeManagerTest<GILightTest>
{
protected:
    bool KitHas(const Hash128& hash)
    {
        GIKit::LightRecord record;
        return Kit().FindLight(GIKit::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]}, record);
    }
    Light* RealtimeLight(const Vector3f& position)
    {
        Light* light = NewLight(kLightPoint, position, Quaternionf(0, 0, 0, 1), 4);
        light->SetBounceIntensity(1.0f);
        return light;
    }
};

TEST_F(EnlightenRuntimeLightsTest, AChangedLightLeavesAndComesBackInOneFrameAndAnUnchangedSetCostsNoKitCall)
{
    Light* lamp = RealtimeLight(Vector3f(1, 2, 3));
    Light* other = RealtimeLight(Vector3f(-4, 0, 2));
    const Hash128 before = ComputeGILightHash(*lamp);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(2u, m_Manager->GetRealtimeLights().size());
    EXPECT_TRUE(KitHas(before));
    EXPECT_TRUE(KitHas(ComputeGILightHash(*other)));

    const size_t calls = Kit().calls.size();
    m_Manager->Update(m_Settings);
    // Only the pass itself.
    ASSERT_EQ(calls + 1, Kit().calls.size());
    EXPECT_EQ("Update", Kit().calls.back());

    lamp->SetIntensity(3.0f);
    const Hash128 after = ComputeGILightHash(*lamp);
    ASSERT_NE(before, after);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(1, Kit().Count("RemoveLight"));
    EXPECT_FALSE(KitHas(before));
    EXPECT_TRUE(KitHas(after));
    EXPECT_EQ(2u, m_Manager->GetRealtimeLights().size());

    // Real-time GI off collects no light for the kit: both leave.
    m_Manager->SyncRealtimeLights(GIRuntimeSettings());
    EXPECT_EQ(3, Kit().Count("RemoveLight"));
    EXPECT_TRUE(m_Manager->GetRealtimeLights().empty());
}

TEST_F(EnlightenRuntimeLightsTest, ABusyKitIsSentNothingAndTheFrameAfterSendsWhatWaited)
{
    m_Manager->Update(m_Settings);
    Light* lamp = RealtimeLight(Vector3f(1, 2, 3));
    Kit().busy = true;
    const size_t calls = Kit().calls.size();
    m_Manager->Update(m_Settings);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(calls, Kit().calls.size());
    EXPECT_FALSE(KitHas(ComputeGILightHash(*lamp)));
    Kit().busy = false;
    const int passes = Kit().Count("Update");
    m_Manager->Update(m_Settings);
    EXPECT_TRUE(KitHas(ComputeGILightHash(*lamp)));
    EXPECT_EQ(passes + 1, Kit().Count("Update"));
}

TEST_F(EnlightenRuntimeLightsTest, EveryLightLeavesWhenTheSceneHasNoneAnyMore)
{
    for (int count : {124, 125})
    {
        std::vector<Light*> lights;
        for (int i = 0; i < count; ++i)
            lights.push_back(RealtimeLight(Vector3f(static_cast<float>(i), 0, 0)));
        m_Manager->SyncRealtimeLights(m_Settings);
        ASSERT_EQ(static_cast<size_t>(count), m_Manager->GetRealtimeLights().size());
        const int removedBefore = Kit().Count("RemoveLight");
        for (Light* light : lights)
            light->SetEnabled(false);
        m_Manager->SyncRealtimeLights(m_Settings);
        EXPECT_EQ(removedBefore + count, Kit().Count("RemoveLight")) << count;
        EXPECT_TRUE(m_Manager->GetRealtimeLights().empty());
        EXPECT_FALSE(KitHas(ComputeGILightHash(*lights[0]))) << count;
    }
}

TEST_F(EnlightenRuntimeLightsTest, ARebuiltUpdateManagerIsGivenEveryLightAgain)
{
    Light* lamp = RealtimeLight(Vector3f(1, 2, 3));
    m_Manager->Update(m_Settings);
    GIRuntimeSettings all = m_Settings;
    all.runtimeCPUUsage = 100;
    m_Manager->Update(all);
    ASSERT_EQ(2u, m_Made.size());
    EXPECT_TRUE(KitHas(ComputeGILightHash(*lamp)));
    EXPECT_EQ(1u, m_Manager->GetRealtimeLights().size());
}
TEST_F(EnlightenRuntimeLightsTest, PointLightsGiveTheKitTheEnginesAttenuation)
{
    const GIKit::LightFalloffTable* table = m_Manager->GetLightFalloffTable();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, m_Manager->GetLightFalloffTable());
    EXPECT_EQ(0, table->m_Reserved[0]);
    EXPECT_EQ(0, table->m_Reserved[1]);
    // 1 / (1 + 25x) inside x = 0.64, faded to 0 at 1 beyond it.
    const float first = 0.681385159f;
    EXPECT_NEAR(1.0f / (1.0f + 25.0f * first) * (1.0f - (first - 0.64f) / 0.36f), table->m_Samples[0], 1e-6f);
    EXPECT_NEAR(1.0f / (1.0f + 25.0f * 0.25f), table->m_Samples[6], 1e-6f);
    EXPECT_NEAR(1.0f / (1.0f + 25.0f * 0.0714285746f), table->m_Samples[12], 1e-6f);
    EXPECT_EQ(1.0f, table->m_Samples[13]);

    float kitDefault[GIKit::kFalloffTableSize];
    std::copy(Kit().GetLightFalloffTable(), Kit().GetLightFalloffTable() + GIKit::kFalloffTableSize, kitDefault);
    RealtimeLight(Vector3f(1, 2, 3));
    m_Manager->Update(m_Settings);
    float expected[GIKit::kFalloffTableSize];
    GIKit::ExpandLightFalloffTable(*table, expected);
    Kit().FlushCommands();
    EXPECT_TRUE(std::equal(expected, expected + GIKit::kFalloffTableSize, Kit().GetLightFalloffTable()));
    EXPECT_FALSE(std::equal(kitDefault, kitDefault + GIKit::kFalloffTableSize, Kit().GetLightFalloffTable()));
}
} // namespace
