#pragma once
// AudioLowPassFilter (class 169): the built-in low-pass unit of its game object. Its resonance is a
// plain value; its cutoff is a curve of a normalized cutoff (0..1 for 10..22000 Hz) over the
// distance to the listener divided by the source's maximum distance, which the owning source
// evaluates at every update and the listener reads as its first key. The filter itself only stores
// the curve, converts between hertz and the normalized value and writes to its unit when asked.
// Main thread only.

#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Curves/AnimationCurve.h"

class AudioLowPassFilter : public AudioFilter
{
public:
    // 5/22: about 5007.7 Hz.
    static constexpr float kDefaultNormalizedCutoff = 0.22727273f;

    AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, "m_LowpassResonanceQ", then "lowpassLevelCustomCurve"; version 3. A checked
    // read of version 2 or older marks the curve's time axis as still in world distance.
    DECLARE_OBJECT_SERIALIZE();
    // Resonance limited to 1..10 (a NaN passes); an empty curve becomes the default key.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The resonance to the unit; the cutoff only ever reaches it through ApplyCutoffFrequency.
    void ApplyFilterParameters() override;
    // The filter's after-load; a curve still in world distance is then brought onto the distance
    // divided by the maximum distance of the source beside it (the mark stays).
    void AfterLoad(int32_t mode) override;

    // 10 + 21990 v with v limited to 0..1, and back.
    static float NormalizedToHertz(float normalized);
    static float HertzToNormalized(float hertz);

    // Key 0 in hertz; the default key's when the curve is empty.
    float GetCutoffFrequency() const;
    // The curve becomes one key at time 0 holding the frequency; the unit is left until the next
    // source or listener update.
    void SetCutoffFrequency(float hertz);
    void ApplyCutoffFrequency(float hertz);
    const AnimationCurve& GetCustomCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    // A new curve (of the label) holding the valid keys only, with the default wrap modes and order;
    // the caller owns it.
    AnimationCurve* CopyCustomCutoffCurve(MemoryLabel label = kMemAudio) const;
    // Stores a copy with its time axis scaled to end at 1. An equal curve changes nothing; a curve
    // whose last key is at 0 or before (no finite scale) is stored as given.
    void SetCustomCutoffCurve(const AnimationCurve& curve);

    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    // Stored unclamped, then pushed to the unit.
    void SetLowpassResonanceQ(float q);
    bool HasLegacyCurve() const { return m_LegacyCurve; }

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ;
    bool m_LegacyCurve;
};

extern ClassRecord g_AudioLowPassFilterClassRecord;
