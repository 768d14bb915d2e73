#pragma once
// EmissionModule: how many particles a system creates, from a rate over time, a rate over distance
// and up to four bursts. Held inline in every ParticleSystem and enabled by default. This file
// holds its settings, defaults, stored form (version 3, with the upgrades of versions 1 and 2),
// consistency rules and the counting routines that turn a window of playback time into a number of
// particles. The counting routines change only the EmissionState they are given, so that the update
// jobs may run them on worker threads while the module is read without a lock.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct EmissionState;
class ParticleSystem;

// The settings the counting routines read; a sub-emitter's template copies it.
struct alignas(16) EmissionData
{
    static constexpr int kMaxBursts = 4;

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    float time[kMaxBursts];
    int32_t cnt[kMaxBursts];
    int32_t cntmax[kMaxBursts];
    // Bursts 0 to m_BurstCount - 1 count; stored data may hold more than four.
    int32_t m_BurstCount;

    // m_BurstCount bounded to the bursts the record holds.
    int32_t UsableBurstCount() const
    {
        return m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount);
    }
};

class EmissionModule : public ParticleSystemModule
{
public:
    EmissionModule();
    ~EmissionModule() override;
    static const char* GetTypeName() { return "EmissionModule"; }

    // Enabled, rate scalars 10 and 0, every burst at time 0 with 30 particles, no bursts in use; the
    // curves keep their modes and keys and are rebuilt.
    void Reset();
    // Rates and burst values below 0 (or NaN) become 0; a burst maximum below its minimum becomes the
    // minimum. Only the bursts in use are repaired; a count of bursts in use outside 0 to 4 is brought
    // within it, as the record holds four.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    EmissionData data;

private:
    template<class TransferFunction>
    void TransferBursts(TransferFunction& transfer);
};

// What a parent system's update job needs to emit particles of one sub-emitter without touching
// that system: a copy of its emission settings, then the values the sub-emitter preparation fills
// (for birth sub-emitters only: the start lifetime's scalar, the drawn start delay and the
// duration), the inherit flags (bit 0 colour, bit 1 size, bit 2 rotation) and the system.
struct alignas(16) SubEmitterTemplate
{
    EmissionData emission;
    float lifetimeScalar;
    float startDelay;
    float duration;
    int32_t inheritFlags;
    ParticleSystem* system;
};

// Both rate curves to their defaults, no bursts, the three floats 0, no flags and no system.
void InitSubEmitterTemplate(SubEmitterTemplate& target);

// A rate curve at playback position t (normalised by loopLength unless the rate is one constant),
// times span; a negative or NaN result counts as 0.
float EvaluateEmissionRate(const MinMaxCurve& curve, float loopLength, float t, float span, float r);

// The particles of every burst in use whose time lies in [from, to): each counts a whole number from
// its minimum to its maximum, both included, drawn from the state's generator (a draw also when the
// two are equal).
int32_t CountBursts(EmissionState& state, const EmissionData& data, float from, float to);

// The particles for the playback window t0 to t1 of a loop of loopLength seconds: bursts plus the
// rate over time, whose fractions carry over in the state's accumulator. A window whose end lies
// before its start wrapped past the loop's end. rateCount receives the rate's share; the state's
// interval becomes the spacing of the rate particles as a fraction of the window.
int32_t CountEmissionOverTime(EmissionState& state, int32_t& rateCount, const EmissionData& data, float t0,
                              float t1, float loopLength);

// The particles for moving at emitterVelocity for span seconds at playback position t: the rate over
// distance times the distance. A rate of exactly 0 leaves the state untouched. t0 is not used.
int32_t CountEmissionOverDistance(EmissionState& state, const EmissionData& data, const Vector3f& emitterVelocity,
                                  float t0, float t, float span, float loopLength);

// Stored as counts, maxima, times (the record holds times first), then the count in use.
template<class TransferFunction>
void EmissionModule::TransferBursts(TransferFunction& transfer)
{
    static const char* const kCountNames[EmissionData::kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kMaxNames[EmissionData::kMaxBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTimeNames[EmissionData::kMaxBursts] = {"time0", "time1", "time2", "time3"};
    for (int i = 0; i < EmissionData::kMaxBursts; ++i)
        transfer.Transfer(data.cnt[i], kCountNames[i]);
    for (int i = 0; i < EmissionData::kMaxBursts; ++i)
        transfer.Transfer(data.cntmax[i], kMaxNames[i]);
    for (int i = 0; i < EmissionData::kMaxBursts; ++i)
        transfer.Transfer(data.time[i], kTimeNames[i]);
    transfer.Transfer(data.m_BurstCount, "m_BurstCount");
    transfer.Align();
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    bool storedAsOneRate = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        storedAsOneRate = transfer.IsStoredVersionAtMost(2);
    if (storedAsOneRate)
    {
        // One rate and its kind: 0 over time, anything else over distance (which had no bursts).
        int32_t kind = 0;
        transfer.Transfer(kind, "m_Type");
        if (kind == 0)
        {
            transfer.Transfer(data.rateOverTime, "rate");
            data.rateOverDistance.scalar = 0.0f;
            data.rateOverDistance.Rebuild();
        }
        else
        {
            transfer.Transfer(data.rateOverDistance, "rate");
            data.rateOverTime.scalar = 0.0f;
            data.rateOverTime.Rebuild();
        }
        TransferBursts(transfer);
        if (kind != 0)
            data.m_BurstCount = 0;
    }
    else
    {
        transfer.Transfer(data.rateOverTime, "rateOverTime");
        transfer.Transfer(data.rateOverDistance, "rateOverDistance");
        TransferBursts(transfer);
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Before version 2 a burst had one count.
        if (transfer.IsStoredVersionAtMost(1))
        {
            for (int i = 0; i < EmissionData::kMaxBursts; ++i)
                data.cntmax[i] = data.cnt[i];
        }
    }
}
