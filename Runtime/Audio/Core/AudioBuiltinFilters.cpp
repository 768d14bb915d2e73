#include "Runtime/Audio/Core/AudioBuiltinFilters.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

constinit ClassRecord g_AudioHighPassFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                          kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_AudioChorusFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_AudioEchoFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_AudioDistortionFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                            kClassRecordUnnumbered, 0, false, false, false, false,
                                                            false};

namespace audio_builtin_filters
{
// Ordered comparisons: a NaN passes unchanged.
void Limit(float& value, float lower, float upper)
{
    if (value < lower)
        value = lower;
    else if (value > upper)
        value = upper;
}

struct ChorusRow
{
    const char* name;
    float defaultValue;
    float lower;
    float upper;
    int32_t parameter;
};
// In memory, stored and parameter order.
constexpr ChorusRow kChorusRows[AudioChorusFilter::kPropertyCount] = {
    {"m_DryMix", 0.5f, 0.0f, 1.0f, SoundKit::kChorusDryMix},    {"m_WetMix1", 0.5f, 0.0f, 1.0f, SoundKit::kChorusWetMix1},
    {"m_WetMix2", 0.5f, 0.0f, 1.0f, SoundKit::kChorusWetMix2},  {"m_WetMix3", 0.5f, 0.0f, 1.0f, SoundKit::kChorusWetMix3},
    {"m_Delay", 40.0f, 0.1f, 100.0f, SoundKit::kChorusDelay},   {"m_Rate", 0.8f, 0.0f, 20.0f, SoundKit::kChorusRate},
    {"m_Depth", 0.03f, 0.0f, 1.0f, SoundKit::kChorusDepth},
};
} // namespace audio_builtin_filters

using namespace audio_builtin_filters;

// High-pass

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeHighpass), m_CutoffFrequency(5000.0f), m_HighpassResonanceQ(1.0f)
{
}

const ClassRecord* AudioHighPassFilter::GetClassRecord() const
{
    return &g_AudioHighPassFilterClassRecord;
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter);

void AudioHighPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    Limit(m_CutoffFrequency, 10.0f, 22000.0f);
    Limit(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::ResetToDefaults()
{
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::ApplyFilterParameters()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(SoundKit::kHighpassCutoff, m_CutoffFrequency);
    m_DSP->setParameter(SoundKit::kHighpassResonance, m_HighpassResonanceQ);
}

void AudioHighPassFilter::SetCutoffFrequency(float hertz)
{
    m_CutoffFrequency = hertz;
    ApplyFilterParameters();
}

void AudioHighPassFilter::SetHighpassResonanceQ(float q)
{
    m_HighpassResonanceQ = q;
    ApplyFilterParameters();
}

// Chorus

AudioChorusFilter::AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeChorus)
{
    for (int i = 0; i < kPropertyCount; ++i)
        m_Values[i] = kChorusRows[i].defaultValue;
}

const ClassRecord* AudioChorusFilter::GetClassRecord() const
{
    return &g_AudioChorusFilterClassRecord;
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    for (int i = 0; i < kPropertyCount; ++i)
        transfer.Transfer(m_Values[i], kChorusRows[i].name);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter);

void AudioChorusFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    for (int i = 0; i < kPropertyCount; ++i)
        Limit(m_Values[i], kChorusRows[i].lower, kChorusRows[i].upper);
}

void AudioChorusFilter::ResetToDefaults()
{
    for (int i = 0; i < kPropertyCount; ++i)
        m_Values[i] = kChorusRows[i].defaultValue;
}

void AudioChorusFilter::ApplyFilterParameters()
{
    if (m_DSP == nullptr)
        return;
    for (int i = 0; i < kPropertyCount; ++i)
        m_DSP->setParameter(kChorusRows[i].parameter, m_Values[i]);
}

void AudioChorusFilter::Set(Property property, float value)
{
    if (property < 0 || property >= kPropertyCount)
        return;
    m_Values[property] = value;
    ApplyFilterParameters();
}

// Echo

AudioEchoFilter::AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeEcho), m_Delay(500), m_DecayRatio(0.5f), m_DryMix(1.0f), m_WetMix(1.0f)
{
}

const ClassRecord* AudioEchoFilter::GetClassRecord() const
{
    return &g_AudioEchoFilterClassRecord;
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter);

void AudioEchoFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    const int32_t delay = static_cast<int32_t>(m_Delay);
    m_Delay = delay < 10 ? 10u : delay > 5000 ? 5000u : static_cast<uint32_t>(delay);
    Limit(m_DecayRatio, 0.0f, 1.0f);
    Limit(m_DryMix, 0.0f, 1.0f);
    Limit(m_WetMix, 0.0f, 1.0f);
}

void AudioEchoFilter::ResetToDefaults()
{
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::ApplyFilterParameters()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->setParameter(SoundKit::kEchoDelay, static_cast<float>(m_Delay));
    m_DSP->setParameter(SoundKit::kEchoDecayRatio, m_DecayRatio);
    m_DSP->setParameter(SoundKit::kEchoDryMix, m_DryMix);
    m_DSP->setParameter(SoundKit::kEchoWetMix, m_WetMix);
}

void AudioEchoFilter::SetDelay(uint32_t milliseconds)
{
    m_Delay = milliseconds;
    ApplyFilterParameters();
}

void AudioEchoFilter::SetDecayRatio(float ratio)
{
    m_DecayRatio = ratio;
    ApplyFilterParameters();
}

void AudioEchoFilter::SetDryMix(float mix)
{
    m_DryMix = mix;
    ApplyFilterParameters();
}

void AudioEchoFilter::SetWetMix(float mix)
{
    m_WetMix = mix;
    ApplyFilterParameters();
}

// Distortion

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeDistortion), m_DistortionLevel(0.5f)
{
}

const ClassRecord* AudioDistortionFilter::GetClassRecord() const
{
    return &g_AudioDistortionFilterClassRecord;
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter);

void AudioDistortionFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    Limit(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::ResetToDefaults()
{
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::ApplyFilterParameters()
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(SoundKit::kDistortionLevel, m_DistortionLevel);
}

void AudioDistortionFilter::SetDistortionLevel(float level)
{
    m_DistortionLevel = level;
    ApplyFilterParameters();
}
