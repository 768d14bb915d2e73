#pragma once
// The built-in filter components besides the low-pass filter: high-pass (class 165), chorus (166),
// echo (168) and distortion (170). Each adds only its stored properties, their defaults and limits
// (applied by CheckConsistency, which a NaN passes unchanged) and ApplyFilterParameters, which
// copies them into the unit's parameters. The setters are the scripts': they store what they are
// given, unclamped, and push it to the unit. Main thread only.

#include "Runtime/Audio/Core/AudioFilter.h"

class AudioHighPassFilter : public AudioFilter
{
public:
    AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, "m_CutoffFrequency", "m_HighpassResonanceQ".
    DECLARE_OBJECT_SERIALIZE();
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ApplyFilterParameters() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float hertz);
    float GetHighpassResonanceQ() const { return m_HighpassResonanceQ; }
    void SetHighpassResonanceQ(float q);

private:
    float m_CutoffFrequency;
    float m_HighpassResonanceQ;
};

class AudioChorusFilter : public AudioFilter
{
public:
    AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, then the seven properties in the order below. No feedback is stored: the
    // unit keeps its own.
    DECLARE_OBJECT_SERIALIZE();
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ApplyFilterParameters() override;

    enum Property
    {
        kDryMix,
        kWetMix1,
        kWetMix2,
        kWetMix3,
        kDelay,
        kRate,
        kDepth,
        kPropertyCount
    };
    float Get(Property property) const { return m_Values[property]; }
    void Set(Property property, float value);

private:
    float m_Values[kPropertyCount];
};

class AudioEchoFilter : public AudioFilter
{
public:
    AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, "m_Delay", "m_DecayRatio", "m_WetMix", "m_DryMix" (not the memory order).
    DECLARE_OBJECT_SERIALIZE();
    // The delay is limited as a signed value: 2^31 and above count as negative and give 10.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Delay, decay, dry and wet; the unit's channel count is left alone.
    void ApplyFilterParameters() override;

    uint32_t GetDelay() const { return m_Delay; }
    void SetDelay(uint32_t milliseconds);
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float ratio);
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float mix);
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float mix);

private:
    uint32_t m_Delay;
    float m_DecayRatio;
    float m_DryMix;
    float m_WetMix;
};

class AudioDistortionFilter : public AudioFilter
{
public:
    AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, "m_DistortionLevel".
    DECLARE_OBJECT_SERIALIZE();
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ApplyFilterParameters() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    void SetDistortionLevel(float level);

private:
    float m_DistortionLevel;
};

extern ClassRecord g_AudioHighPassFilterClassRecord;
extern ClassRecord g_AudioChorusFilterClassRecord;
extern ClassRecord g_AudioEchoFilterClassRecord;
extern ClassRecord g_AudioDistortionFilterClassRecord;
