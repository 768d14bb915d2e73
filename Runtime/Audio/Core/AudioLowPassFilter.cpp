#include "Runtime/Audio/Core/AudioLowPassFilter.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioCurves.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cmath>

constinit ClassRecord g_AudioLowPassFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                         kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_lowpass
{
constexpr float kMinimumCutoff = 10.0f;
constexpr float kCutoffSpan = 21990.0f;

float Limit01(float value)
{
    // NaN is neither below 0 nor above 1 and passes through; the callers drop non-finite keys.
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
} // namespace audio_lowpass

using namespace audio_lowpass;

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode, SoundKit::kDSPTypeLowpass), m_LowpassLevelCustomCurve(), m_LowpassResonanceQ(1.0f),
      m_LegacyCurve(false)
{
}

const ClassRecord* AudioLowPassFilter::GetClassRecord() const
{
    return &g_AudioLowPassFilterClassRecord;
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if constexpr (TransferFunction::kIsReading)
    {
        // Older data kept the curve over world distance; the owning source rescales it. Only the
        // checked read knows the stored version, and it never clears the mark.
        if (transfer.IsStoredVersionAtMost(2))
            m_LegacyCurve = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter);

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // Ordered comparisons, as every built-in filter limits its values: a NaN passes unchanged.
    if (m_LowpassResonanceQ < 1.0f)
        m_LowpassResonanceQ = 1.0f;
    else if (m_LowpassResonanceQ > 10.0f)
        m_LowpassResonanceQ = 10.0f;
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        m_LowpassLevelCustomCurve.AddKey(Keyframe::Construct(0.0f, kDefaultNormalizedCutoff));
        AudioDropInvalidKeys(m_LowpassLevelCustomCurve);
    }
}

void AudioLowPassFilter::ResetToDefaults()
{
    m_LowpassResonanceQ = 1.0f;
    m_LegacyCurve = false;
    m_LowpassLevelCustomCurve.m_Curve.resize_uninitialized(0);
    m_LowpassLevelCustomCurve.InvalidateCache();
    CheckConsistency();
}

void AudioLowPassFilter::AfterLoad(int32_t mode)
{
    AudioFilter::AfterLoad(mode);
    if (!m_LegacyCurve)
        return;
    const GameObject* gameObject = GetGameObject();
    const Object* found = gameObject != nullptr ? gameObject->FindComponentOfType(g_AudioSourceClassRecord) : nullptr;
    if (found == nullptr)
        return;
    // A maximum distance of 0, below or NaN gives no finite scale; the keys then stay as stored.
    const float maxDistance = static_cast<const AudioSource*>(found)->GetMaxDistance();
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / maxDistance);
}

void AudioLowPassFilter::ApplyFilterParameters()
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(SoundKit::kLowpassResonance, m_LowpassResonanceQ);
}

float AudioLowPassFilter::NormalizedToHertz(float normalized)
{
    return kMinimumCutoff + kCutoffSpan * Limit01(normalized);
}

float AudioLowPassFilter::HertzToNormalized(float hertz)
{
    return Limit01((hertz - kMinimumCutoff) / kCutoffSpan);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    // A non-finite frequency or an empty stored curve leaves no key to read.
    const float normalized = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value
                                                                          : kDefaultNormalizedCutoff;
    return NormalizedToHertz(normalized);
}

void AudioLowPassFilter::SetCutoffFrequency(float hertz)
{
    m_LowpassLevelCustomCurve.m_Curve.resize_uninitialized(0);
    m_LowpassLevelCustomCurve.m_Curve.push_back(Keyframe::Construct(0.0f, HertzToNormalized(hertz)));
    AudioDropInvalidKeys(m_LowpassLevelCustomCurve);
}

void AudioLowPassFilter::ApplyCutoffFrequency(float hertz)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(SoundKit::kLowpassCutoff, hertz);
}

AnimationCurve* AudioLowPassFilter::CopyCustomCutoffCurve(MemoryLabel label) const
{
    return AudioNewCurveWithValidKeys(m_LowpassLevelCustomCurve, label);
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    AudioStoreCurveScaledToOne(m_LowpassLevelCustomCurve, curve);
}

void AudioLowPassFilter::SetLowpassResonanceQ(float q)
{
    m_LowpassResonanceQ = q;
    ApplyFilterParameters();
}
