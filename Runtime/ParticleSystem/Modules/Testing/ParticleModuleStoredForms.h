#pragma once
// Stored forms of particle modules as older data held them, for the upgrade tests of the module
// and of the component that stores it.

#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"

#include <cstdint>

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
