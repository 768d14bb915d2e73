#include "Runtime/Audio/Core/AudioFilter.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioManager.h"

constinit ClassRecord g_AudioBehaviourClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_AudioFilterClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

AudioBehaviour::AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

const ClassRecord* AudioBehaviour::GetClassRecord() const
{
    return &g_AudioBehaviourClassRecord;
}

AudioFilter::AudioFilter(MemoryLabel label, ObjectCreationMode mode, int32_t dspType)
    : Behaviour(label, mode), m_DSPType(dspType), m_DSP(nullptr)
{
}

const ClassRecord* AudioFilter::GetClassRecord() const
{
    return &g_AudioFilterClassRecord;
}

void AudioFilter::PrepareForDestruction()
{
    ReleaseDSP();
    Behaviour::PrepareForDestruction();
}

void AudioFilter::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    ApplyFilterParameters();
}

SoundKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP != nullptr)
        return m_DSP;
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager == nullptr || manager->IsAudioDisabled() || m_DSPType == kNoDSPType)
        return nullptr;
    SoundKit::System* system = manager->GetFMODSystem();
    if (system == nullptr)
        return nullptr;
    // The kit's results are not reported: a filter without its unit plays the sound unfiltered.
    SoundKit::DSP* dsp = nullptr;
    if (system->createDSPByType(m_DSPType, &dsp) != SoundKit::kOK || dsp == nullptr)
        return nullptr;
    m_DSP = dsp;
    m_DSP->setBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    GetOrCreateDSP();
    ApplyFilterParameters();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}
