#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

namespace
{
constexpr float kDefaultRateOverTime = 10.0f;
constexpr int32_t kDefaultBurstCount = 30;

// Kept when greater than 0, else 0 (a NaN too).
float PositiveOrZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}
} // namespace

EmissionModule::EmissionModule() : ParticleSystemModule(true)
{
    Reset();
}

EmissionModule::~EmissionModule() = default;

void EmissionModule::Reset()
{
    enabled = true;
    data.rateOverTime.scalar = kDefaultRateOverTime;
    data.rateOverDistance.scalar = 0.0f;
    for (int i = 0; i < EmissionData::kMaxBursts; ++i)
    {
        data.time[i] = 0.0f;
        data.cnt[i] = kDefaultBurstCount;
        data.cntmax[i] = kDefaultBurstCount;
    }
    data.m_BurstCount = 0;
    data.rateOverTime.Rebuild();
    data.rateOverDistance.Rebuild();
}

void EmissionModule::CheckConsistency()
{
    data.rateOverTime.scalar = PositiveOrZero(data.rateOverTime.scalar);
    data.rateOverTime.Rebuild();
    data.rateOverDistance.scalar = PositiveOrZero(data.rateOverDistance.scalar);
    data.rateOverDistance.Rebuild();
    for (int i = 0; i < data.UsableBurstCount(); ++i)
    {
        data.time[i] = PositiveOrZero(data.time[i]);
        data.cnt[i] = data.cnt[i] > 0 ? data.cnt[i] : 0;
        if (data.cnt[i] >= data.cntmax[i])
            data.cntmax[i] = data.cnt[i];
    }
}
