#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <limits>

namespace
{
constexpr float kDefaultRateOverTime = 10.0f;
constexpr int32_t kDefaultBurstCount = 30;

// Kept when greater than 0, else 0 (a NaN too).
float PositiveOrZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}

// A loop's tail window reaches this far past its end, so that a burst placed exactly at the loop
// length fires when the loop wraps.
constexpr float kLoopEndReach = 0.0001f;
// Below this many particles per window the spacing is one whole window.
constexpr float kSmallestSpacedCount = 0.0001f;

int32_t SaturateToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Adds count to the carried fractions and takes the whole particles out. An animated rate may be
// infinite: the whole part saturates, and an accumulator that is no longer finite starts again from
// 0, since otherwise it would stay infinite or NaN and every later window would flood or emit nothing.
// What saturation leaves over is dropped too: the carry holds fractions of one particle.
uint32_t TakeWholeParticles(EmissionState& state, float count)
{
    state.accumulator += count;
    uint32_t whole = 0;
    if (state.accumulator >= 4294967296.0f)
        whole = std::numeric_limits<uint32_t>::max();
    else if (state.accumulator >= 1.0f)
        whole = uint32_t(state.accumulator);
    state.accumulator -= float(whole);
    if (!(state.accumulator >= 0.0f && state.accumulator < 1.0f))
        state.accumulator = 0.0f;
    state.interval = count >= kSmallestSpacedCount ? 1.0f / count : 1.0f;
    return whole;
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
    data.m_BurstCount = data.UsableBurstCount();
    for (int i = 0; i < data.m_BurstCount; ++i)
    {
        data.time[i] = PositiveOrZero(data.time[i]);
        data.cnt[i] = data.cnt[i] > 0 ? data.cnt[i] : 0;
        if (data.cnt[i] >= data.cntmax[i])
            data.cntmax[i] = data.cnt[i];
    }
}

float EvaluateEmissionRate(const MinMaxCurve& curve, float loopLength, float t, float span, float r)
{
    const float value = curve.minMaxState == kMinMaxStateScalar ? curve.scalar : curve.Evaluate(t / loopLength, r);
    const float count = (value > 0.0f ? value : 0.0f) * span;
    // An infinite rate over an empty span is NaN.
    return count > 0.0f ? count : 0.0f;
}

int32_t CountBursts(EmissionState& state, const EmissionData& data, float from, float to)
{
    int64_t total = 0;
    // Animated writes may leave any count in use; the record holds four bursts.
    const int32_t burstCount = data.UsableBurstCount();
    for (int32_t i = 0; i < burstCount; ++i)
    {
        if (!(from <= data.time[i] && data.time[i] < to))
            continue;
        // In 64 bits, so that a maximum of 2147483647 has its exclusive end.
        const int64_t lo = data.cnt[i];
        const int64_t hiEx = int64_t(data.cntmax[i]) + 1;
        if (lo < hiEx)
            total += lo + int64_t(uint64_t(state.random.Get()) % uint64_t(hiEx - lo));
        else if (hiEx < lo)
            total += lo - int64_t(uint64_t(state.random.Get()) % uint64_t(lo - hiEx));
        else
            total += lo;
    }
    return SaturateToInt32(total);
}

int32_t CountEmissionOverTime(EmissionState& state, int32_t& rateCount, const EmissionData& data, float t0,
                              float t1, float loopLength)
{
    // Drawn on every call, also when the rate is 0, so that the generator's sequence does not depend
    // on the rate.
    const float r = state.random.GetFloat();
    const float a = PositiveOrZero(t0);
    const float b = PositiveOrZero(t1);
    float count = 0.0f;
    if (data.rateOverTime.scalar > 0.0f)
    {
        if (a <= b)
            count = EvaluateEmissionRate(data.rateOverTime, loopLength, b, b - a, r);
        else
            count = EvaluateEmissionRate(data.rateOverTime, loopLength, b, b, r) +
                    EvaluateEmissionRate(data.rateOverTime, loopLength, loopLength, loopLength - a, r);
    }
    int64_t bursts;
    if (a > b)
        bursts = int64_t(CountBursts(state, data, 0.0f, b)) + CountBursts(state, data, a, loopLength + kLoopEndReach);
    else
        bursts = CountBursts(state, data, a, b);
    const uint32_t whole = TakeWholeParticles(state, count);
    rateCount = SaturateToInt32(int64_t(whole));
    return SaturateToInt32(bursts + int64_t(whole));
}

int32_t CountEmissionOverDistance(EmissionState& state, const EmissionData& data, const Vector3f& emitterVelocity,
                                  float /*t0*/, float t, float span, float loopLength)
{
    if (data.rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.random.GetFloat();
    const float count = EvaluateEmissionRate(data.rateOverDistance, loopLength, t, span, r) * Magnitude(emitterVelocity);
    return SaturateToInt32(int64_t(TakeWholeParticles(state, count >= 0.0f ? count : 0.0f)));
}

void InitSubEmitterTemplate(SubEmitterTemplate& target)
{
    EmissionData& emission = target.emission;
    emission.rateOverTime = MinMaxCurve();
    emission.rateOverDistance = MinMaxCurve();
    for (int i = 0; i < EmissionData::kMaxBursts; ++i)
    {
        emission.time[i] = 0.0f;
        emission.cnt[i] = 0;
        emission.cntmax[i] = 0;
    }
    emission.m_BurstCount = 0;
    target.lifetimeScalar = 0.0f;
    target.startDelay = 0.0f;
    target.duration = 0.0f;
    target.inheritFlags = 0;
    target.system = nullptr;
}

