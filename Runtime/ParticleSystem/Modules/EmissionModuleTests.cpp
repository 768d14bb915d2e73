#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The emission module as versions 1 and 2 stored it: one rate and its kind; version 1 without
// burst maxima.
struct EmissionModuleOldForm
{
    int version = 2;
    bool enabled = true;
    int32_t kind = 1;
    MinMaxCurve rate;
    int32_t cnt[4] = {5, 6, 7, 8};
    int32_t cntmax[4] = {50, 60, 70, 80};
    float time[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    int32_t burstCount = 2;

    static const char* GetTypeName() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMaxima[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(kind, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(cnt[i], kCounts[i]);
        if (version > 1)
        {
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(cntmax[i], kMaxima[i]);
        }
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(time[i], kTimes[i]);
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Align();
    }
};
} // namespace

TEST(EmissionModule, ChecksRepairOnlyTheBurstsInUse)
{
    EmissionModule module;
    module.data.rateOverTime.scalar = __builtin_nanf("");
    module.data.rateOverDistance.scalar = -3.0f;
    module.data.m_BurstCount = 2;
    module.data.cnt[0] = -5;
    module.data.cntmax[0] = -10;
    module.data.cnt[1] = 40;
    module.data.cntmax[1] = 20;
    module.data.time[1] = -1.0f;
    module.data.cnt[2] = -7;
    module.CheckConsistency();
    EXPECT_EQ(0.0f, module.data.rateOverTime.scalar);
    EXPECT_EQ(0.0f, module.data.rateOverDistance.scalar);
    EXPECT_EQ(0, module.data.cnt[0]);
    EXPECT_EQ(0, module.data.cntmax[0]);
    EXPECT_EQ(40, module.data.cntmax[1]);
    EXPECT_EQ(0.0f, module.data.time[1]);
    EXPECT_EQ(-7, module.data.cnt[2]) << "beyond the count in use";
}

TEST(EmissionModule, OlderFormsReadTheirOneRateIntoItsPlace)
{
    EmissionModuleOldForm overDistance;
    overDistance.rate.SetScalar(4.0f);
    EmissionModule read;
    ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(overDistance)));
    EXPECT_EQ(4.0f, read.data.rateOverDistance.scalar);
    EXPECT_EQ(0.0f, read.data.rateOverTime.scalar);
    EXPECT_TRUE(read.data.rateOverTime.isOptimized);
    EXPECT_EQ(0, read.data.m_BurstCount) << "distance emission had no bursts";
    EXPECT_EQ(60, read.data.cntmax[1]);

    EmissionModuleOldForm first;
    first.version = 1;
    first.kind = 0;
    first.rate.SetScalar(12.0f);
    EmissionModule older;
    ASSERT_TRUE(SafeReadStored(older, StoreLikeAFile(first)));
    EXPECT_EQ(12.0f, older.data.rateOverTime.scalar);
    EXPECT_EQ(0.0f, older.data.rateOverDistance.scalar);
    EXPECT_EQ(2, older.data.m_BurstCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first.cnt[i], older.data.cntmax[i]) << "one count served as both";
}
