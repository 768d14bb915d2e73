// AudioSource's voices: the groups they run through and their routing, starting, stopping, pausing
// and scheduling, the play-state queries, the filter chain and the spatializer unit, and the
// component's lifecycle.

#include "Runtime/Audio/Core/AudioSource.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/AudioCustomFilter.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/AudioMixerHooks.h"
#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Core/AudioPluginInterface.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include <cstdio>

namespace audio_source_playback
{
const char* const kSourcePath = SoundMessages::kAudioSourceSource;
const char* const kDisabledSource = "Can not play a disabled audio source";
const char* const kOnlyCustomFilters =
    "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).";
const char* const kSpatializerFailed =
    "Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure "
    "that the selected spatializer is compatible with the target.";
const char* const kSpatializerMissing =
    "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
    "settings, but the associated plugin was not found or initialized properly. Please make sure that the selected "
    "spatializer is compatible with the target.";

void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

uint64_t JoinWords(unsigned int high, unsigned int low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

void SetDelayClock(SoundChannelInstance& instance, int32_t type, uint64_t clock)
{
    instance.setDelay(type, static_cast<unsigned int>(clock >> 32), static_cast<unsigned int>(clock));
}

// Puts the group below the parent unless it already hangs there.
void Reparent(SoundKit::ChannelGroup* group, SoundKit::ChannelGroup* parent, const char* getText, const char* addText)
{
    SoundKit::ChannelGroup* current = nullptr;
    SOUND_KIT_CHECK(kSourcePath, group->getParentGroup(&current), getText);
    if (current != parent)
        SOUND_KIT_CHECK(kSourcePath, parent->addGroup(group), addText);
}

int OutputSampleRate(AudioManager& manager)
{
    int rate = 0;
    if (SoundKit::System* system = manager.GetFMODSystem())
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}
} // namespace audio_source_playback

using namespace audio_source_playback;

void AudioSource::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_AudioSourceClassRecord, kOnDidAddComponent, &HandleDidAddComponent,
                                       &g_ComponentClassRecord);
}

AudioSource::~AudioSource()
{
    if (AudioManager* manager = GetAudioManagerOrNull())
    {
        if (m_ScheduledNode.IsLinked())
            manager->UnscheduleSource(*this);
        manager->RemoveSource(*this);
    }
    m_PlayNode.Unlink();
    m_ScheduledNode.Unlink();
    // A voice that outlives its source must not call back into it.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->m_AudioSource = nullptr;
    m_Channel.Release();
    while (m_OneShotsHead != nullptr)
    {
        OneShot* record = m_OneShotsHead;
        if (SoundChannelInstance* instance = record->channel.GetInstance())
            instance->m_AudioSource = nullptr;
        UnlinkOneShot(record);
        ZANTH_DELETE(record, kMemAudio);
    }
}

void AudioSource::UnlinkOneShot(OneShot* record)
{
    if (record->prev != nullptr)
        record->prev->next = record->next;
    else
        m_OneShotsHead = record->next;
    if (record->next != nullptr)
        record->next->prev = record->prev;
    else
        m_OneShotsTail = record->prev;
    record->prev = record->next = nullptr;
}

int AudioSource::GetOneShotCount() const
{
    int count = 0;
    for (const OneShot* record = m_OneShotsHead; record != nullptr; record = record->next)
        ++count;
    return count;
}

void AudioSource::AfterLoad(int32_t mode)
{
    const GameObject* gameObject = GetGameObject();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
    {
        ApplyAllProperties();
        if ((mode & (1 | 4 | 8)) != 0)
            m_LastPosition = GetWorldPosition();
    }
    AudioBehaviour::AfterLoad(mode);
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && GetPlayingFlag())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseAudioResources();
}

void AudioSource::ReleaseAudioResources()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObject())
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr)
                continue;
            if (component->IsDerivedFrom(g_AudioFilterClassRecord))
                static_cast<AudioFilter*>(component)->ReleaseDSP();
            else if (component->IsDerivedFrom(g_MonoBehaviourClassRecord))
            {
                // The filter stops the source that plays it first.
                if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
                    filter->ReleaseDSP();
            }
        }
    }
    if (m_SpatializerDSP != nullptr)
        SOUND_KIT_CHECK(kSourcePath, m_SpatializerDSP->release(), "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
    if (m_dryGroup != nullptr)
        SOUND_KIT_CHECK(kSourcePath, m_dryGroup->release(), "m_dryGroup->release()");
    if (m_wetGroup != nullptr)
        SOUND_KIT_CHECK(kSourcePath, m_wetGroup->release(), "m_wetGroup->release()");
    m_dryGroup = nullptr;
    m_wetGroup = nullptr;
}

// ---- Groups, routing, filters --------------------------------------------------------------------

void AudioSource::SetupGroupsAndSpatializer()
{
    AudioManager* manager = GetAudioManagerOrNull();
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_dryGroup == nullptr &&
        SOUND_KIT_CHECK(kSourcePath, system->createChannelGroup("ASrcDryGroup", &m_dryGroup),
                        "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)") !=
            SoundKit::kOK)
        m_dryGroup = nullptr;
    if (m_wetGroup == nullptr &&
        SOUND_KIT_CHECK(kSourcePath, system->createChannelGroup("ASrcWetGroup", &m_wetGroup),
                        "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)") !=
            SoundKit::kOK)
        m_wetGroup = nullptr;
    SetupSpatializer();
    AssignParentGroups();
    UpdateAllChannels3D();
}

void AudioSource::SetupSpatializer()
{
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            SOUND_KIT_CHECK(kSourcePath, m_SpatializerDSP->release(), "m_SpatializerDSP->release()");
        m_SpatializerDSP = nullptr;
        return;
    }
    AudioManager* manager = GetAudioManagerOrNull();
    if (m_SpatializerDSP != nullptr || manager == nullptr || !manager->HasSpatializerPlugin())
        return;
    AudioEffectHandle* definition = manager->GetSpatializerDefinition();
    if (definition == nullptr)
    {
        EmitLogMessage(kSpatializerMissing, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    m_SpatializerDSP = definition->CreateDSP(manager->GetFMODSystem(), nullptr, nullptr, &m_SpatializerData);
    if (m_SpatializerDSP != nullptr)
        ApplyFilters();
    else
    {
        m_SpatializerData = nullptr;
        EmitLogMessage(kSpatializerFailed, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    }
}

void AudioSource::AssignParentGroups()
{
    AudioManager* manager = GetAudioManagerOrNull();
    if (m_dryGroup == nullptr || m_wetGroup == nullptr || manager == nullptr)
        return;
    SoundKit::ChannelGroup* (*groupChannelGroup)(int32_t) = GetAudioMixerHooks().groupChannelGroup;
    SoundKit::ChannelGroup* parent =
        groupChannelGroup != nullptr ? groupChannelGroup(m_OutputAudioMixerGroup.instanceID) : nullptr;
    if (parent == nullptr && m_BypassListenerEffects)
        parent = m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                        : manager->GetChannelGroup_NoFX_UseVolume();
    else if (parent == nullptr)
        parent = m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume();
    if (parent == nullptr)
        return;
    if (m_BypassEffects)
        Reparent(m_dryGroup, parent, "m_dryGroup->getParentGroup(&parentGroup)", "newParentGroup->addGroup(m_dryGroup)");
    else
        Reparent(m_dryGroup, m_wetGroup, "m_dryGroup->getParentGroup(&parentGroup)", "m_wetGroup->addGroup(m_dryGroup)");
    Reparent(m_wetGroup, parent, "m_wetGroup->getParentGroup(&parentGroup)", "newParentGroup->addGroup(m_wetGroup)");
    ApplyFilters();
    if (manager->GetVirtualizeEffects())
        UpdateEffectActivity(false);
}

bool AudioSource::CollectFilterDSPs(dynamic_array<SoundKit::DSP*>& units, bool create)
{
    const size_t before = units.size();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return false;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        SoundKit::DSP* unit = nullptr;
        if (component->IsDerivedFrom(g_AudioFilterClassRecord))
            unit = static_cast<AudioFilter*>(component)->GetOrCreateDSP();
        else if (component->IsDerivedFrom(g_MonoBehaviourClassRecord))
        {
            // The script filter layer hands out the kit's unit under its own name.
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            unit = reinterpret_cast<SoundKit::DSP*>(create ? behaviour->GetAudioFilterDSP()
                                                           : behaviour->GetExistingAudioFilterDSP());
        }
        if (unit != nullptr)
            units.push_back(unit);
    }
    return units.size() > before;
}

void AudioSource::ApplyFilters()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<SoundKit::DSP*> units(kMemTempAlloc);
    CollectFilterDSPs(units, true);
    for (SoundKit::DSP* dsp : units)
    {
        if (dsp == m_PlayingDSP)
            continue;
        SOUND_KIT_CHECK(kSourcePath, dsp->remove(), "dsp->remove()");
        SOUND_KIT_CHECK(kSourcePath, m_wetGroup->addDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP != nullptr)
    {
        SOUND_KIT_CHECK(kSourcePath, m_SpatializerDSP->remove(), "m_SpatializerDSP->remove()");
        if (m_BypassEffects || !m_SpatializePostEffects)
        {
            if (m_dryGroup != nullptr)
                SOUND_KIT_CHECK(kSourcePath, m_dryGroup->addDSP(m_SpatializerDSP, nullptr),
                                "m_dryGroup->addDSP (m_SpatializerDSP, NULL)");
        }
        else
            SOUND_KIT_CHECK(kSourcePath, m_wetGroup->addDSP(m_SpatializerDSP, nullptr),
                            "m_wetGroup->addDSP (m_SpatializerDSP, NULL)");
    }
}

void AudioSource::UpdateEffectActivity(bool forceActive)
{
    AudioManager* manager = GetAudioManagerOrNull();
    const bool virtualize = manager != nullptr && manager->GetVirtualizeEffects();
    const bool active = forceActive && !virtualize ? true : !IsVirtual();
    if (m_SpatializerDSP != nullptr)
        SOUND_KIT_CHECK(kSourcePath, m_SpatializerDSP->setActive(active), "m_SpatializerDSP->setActive (active)");
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(g_AudioFilterClassRecord))
            continue;
        if (SoundKit::DSP* unit = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
            unit->setActive(active && !m_BypassEffects);
    }
}

void AudioSource::OnChannelVirtualStateChanged(bool forceActive)
{
    if (forceActive)
    {
        UpdateEffectActivity(true);
        return;
    }
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager != nullptr && manager->GetVirtualizeEffects())
        UpdateEffectActivity(false);
}

void AudioSource::SetSpatializerInputGain(float gain)
{
    if (m_SpatializerDSP == nullptr)
        return;
    SoundKit::DSPConnection* connection = nullptr;
    SOUND_KIT_CHECK(kSourcePath, m_SpatializerDSP->getInput(0, nullptr, &connection), "m_SpatializerDSP->getInput (0, NULL, &dspCon)");
    if (connection != nullptr)
        SOUND_KIT_CHECK(kSourcePath, connection->setMix(gain), "dspCon->setMix (gain)");
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == SoundKit::kOK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == SoundKit::kOK;
}

void AudioSource::GetOutputDataHelper(float* samples, int count, int channel)
{
    if (m_dryGroup == nullptr)
    {
        for (int i = 0; i < count; ++i)
            samples[i] = 0.0f;
        return;
    }
    SOUND_KIT_CHECK(kSourcePath, m_dryGroup->getWaveData(samples, count, channel),
                    "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
}

void AudioSource::GetSpectrumDataHelper(float* samples, int count, int channel, int window)
{
    if (m_dryGroup == nullptr)
    {
        for (int i = 0; i < count; ++i)
            samples[i] = 0.0f;
        return;
    }
    SOUND_KIT_CHECK(kSourcePath, m_dryGroup->getSpectrum(samples, count, channel, window),
                    "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
}

// ---- Starting and stopping -----------------------------------------------------------------------

AudioManager* AudioSource::PrepareStart(AudioClip* clip)
{
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    if (!IsAddedToManager())
    {
        EmitLogMessage(kDisabledSource, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return nullptr;
    }
    SetupGroupsAndSpatializer();
    if (AudioMixer* mixer = GetOutputAudioMixer())
        GetAudioMixerHooks().wakeUp(*mixer);
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    return manager;
}

void AudioSource::Play(double t)
{
    AudioClip* clip = GetAudioClip();
    AudioManager* manager = PrepareStart(clip);
    if (manager == nullptr)
        return;

    if (SoundChannelInstance* instance = m_Channel.operator->())
    {
        if (m_dryGroup != nullptr)
            instance->setChannelGroup(m_dryGroup);
        if (instance->m_Paused)
        {
            ApplyAllProperties();
            m_Paused = false;
            ApplyPauseState();
            return;
        }
        Stop(false);
    }

    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (SoundChannelInstance* instance = m_Channel.operator->())
            instance->m_AudioSource = this;
        if (AudioClipMovie* movie = clip->GetMoviePlaybackIfAny())
        {
            // A movie's sound comes from its own queue: the voice made above is replaced by one on
            // the movie's sound, which the movie keeps.
            if (SoundChannelInstance* instance = m_Channel.operator->())
                instance->Stop();
            m_Channel.InvalidateAndRelease();
            SoundHandle sound = clip->CreateSound();
            if (!sound.IsNull())
            {
                m_Channel = sound.CreateChannel(m_Paused);
                if (m_Channel.GetInstance() != nullptr)
                    movie->SetAudioChannel(m_Channel);
            }
            sound.Release();
        }
    }
    else
        PlayScriptFilter();

    SoundChannelInstance* instance = m_Channel.operator->();
    if (instance == nullptr)
        return;
    if (m_dryGroup != nullptr)
        instance->setChannelGroup(m_dryGroup);
    ApplyFilters();
    ApplyAllProperties();
    m_Paused = false;
    if (SoundChannelInstance* current = m_Channel.operator->())
        current->SetPositionPCM(m_SamplePosition);
    manager->ScheduleSource(*this, t);
}

void AudioSource::PlayScriptFilter()
{
    dynamic_array<SoundKit::DSP*> units(kMemTempAlloc);
    if (!CollectFilterDSPs(units, true))
        return;
    // Built-in filters process a sound; only a script filter makes one.
    GameObject* gameObject = GetGameObject();
    AudioCustomFilter* filter = GetCustomFilterOfDSP(*units[0]);
    if (filter == nullptr)
    {
        char message[512];
        snprintf(message, sizeof(message), kOnlyCustomFilters, gameObject != nullptr ? gameObject->GetName() : "");
        EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    if (filter->GetOwningListener() != nullptr)
    {
        LogSoundWarning(SoundMessages::kCustomFilterSharedBySourceAndListener, GetInstanceID());
        return;
    }
    AudioManager* manager = GetAudioManagerOrNull();
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    filter->SetPlayingSource(this);
    m_PlayingDSP = units[0];
    SOUND_KIT_CHECK(kSourcePath, m_PlayingDSP->remove(), "m_PlayingDSP->remove()");
    SoundKit::Channel* channel = nullptr;
    const SoundKit::Result result = system->playDSP(SoundKit::kChannelFree, m_PlayingDSP, true, &channel);
    if (result != SoundKit::kOK || channel == nullptr)
    {
        if (result == SoundKit::kErrChannelAlloc)
            LogSoundWarning(SoundMessages::kOutOfChannels, GetInstanceID());
        else
        {
            char message[512];
            snprintf(message, sizeof(message), SoundMessages::kCouldNotPlay, SoundKit::ErrorString(result));
            LogSoundError(message, GetInstanceID());
        }
        return;
    }
    // Software, 3D, looping: the unit runs at the output's rate for as long as the source plays.
    SOUND_KIT_CHECK(kSourcePath, channel->setMode(0x52), "channel->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL)");
    int rate = 0;
    SOUND_KIT_CHECK(kSourcePath, system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr),
                    "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    SOUND_KIT_CHECK(kSourcePath, channel->setFrequency(static_cast<float>(rate)), "channel->setFrequency(samplerate)");
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_Channel.operator->())
    {
        instance->SetFMODChannel(channel);
        instance->m_AudioSource = this;
    }
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = PrepareStart(&clip);
    if (manager == nullptr)
        return;

    OneShot* record = ZANTH_NEW(OneShot, kMemAudio)();
    record->prev = record->next = nullptr;
    record->channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* instance = record->channel.operator->();
    if (instance == nullptr)
    {
        ZANTH_DELETE(record, kMemAudio);
        return;
    }
    instance->m_UseVolumeScale = true;
    instance->m_VolumeScale = volumeScale;
    instance->UpdateVolume();
    instance->SetLoop(false);
    instance->m_AudioSource = this;

    ApplyFilters();
    if (m_dryGroup != nullptr)
        instance->setChannelGroup(m_dryGroup);
    const Vector3f position = GetWorldPosition();
    const SoundKit::Vector kitPosition = {position.x, position.y, position.z};
    instance->set3DAttributes(&kitPosition, nullptr);

    record->prev = m_OneShotsTail;
    if (m_OneShotsTail != nullptr)
        m_OneShotsTail->next = record;
    else
        m_OneShotsHead = record;
    m_OneShotsTail = record;
    ApplyAllProperties();

    {
        const SoundChannel channel(record->channel);
        bool playing = false;
        if (SoundChannelInstance* current = channel.operator->())
        {
            if (current->isPlaying(&playing) != SoundKit::kErrInvalidHandle)
                UpdateChannel3D(channel);
        }
    }
    if (!m_PlayNode.IsLinked())
        manager->AddSource(*this);
    m_Paused = false;
    ApplyPauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* instance = m_Channel.operator->())
        instance->Stop();
    m_Channel.InvalidateAndRelease();

    if (stopOneShots && m_OneShotsHead != nullptr)
    {
        // A stopping voice takes its record out of the list through ChannelRemoved: the voices are
        // gathered first, each held by a handle of its own.
        dynamic_array<SoundChannel> stopList(kMemTempAlloc);
        for (OneShot* record = m_OneShotsHead; record != nullptr; record = record->next)
        {
            bool present = false;
            for (const SoundChannel& entry : stopList)
                present = present || entry.IsSameLink(record->channel);
            if (!present)
                stopList.push_back(record->channel);
        }
        for (SoundChannel& entry : stopList)
        {
            if (SoundChannelInstance* instance = entry.operator->())
                instance->Stop();
        }
    }

    if (m_PlayingDSP != nullptr)
    {
        SOUND_KIT_CHECK(kSourcePath, m_PlayingDSP->remove(), "m_PlayingDSP->remove()");
        void* filter = nullptr;
        SOUND_KIT_CHECK(kSourcePath, m_PlayingDSP->getUserData(&filter), "m_PlayingDSP->getUserData((void**)&filter)");
        if (filter != nullptr)
            static_cast<AudioCustomFilter*>(filter)->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
    }

    if (m_OneShotsHead == nullptr)
    {
        dynamic_array<SoundKit::DSP*> units(kMemTempAlloc);
        CollectFilterDSPs(units, false);
        for (SoundKit::DSP* dsp : units)
            SOUND_KIT_CHECK(kSourcePath, dsp->remove(), "dsp->remove()");
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->RemoveSource(*this);
    }
}

void AudioSource::ChannelRemoved(SoundChannel& channel)
{
    if (!m_Channel.IsNull() && channel.IsSameLink(m_Channel))
    {
        m_Channel.InvalidateAndRelease();
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->UnscheduleSource(*this);
        return;
    }
    OneShot* record = m_OneShotsHead;
    while (record != nullptr)
    {
        OneShot* next = record->next;
        if (record->channel.IsSameLink(channel))
        {
            UnlinkOneShot(record);
            record->channel.Release();
            ZANTH_DELETE(record, kMemAudio);
        }
        record = next;
    }
}

// ---- Pause and schedule --------------------------------------------------------------------------

void AudioSource::Pause()
{
    m_Paused = true;
    ApplyPauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    ApplyPauseState();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    ApplyPauseState();
}

void AudioSource::ApplyPauseState()
{
    AudioManager* manager = GetAudioManagerOrNull();
    bool paused;
    if (manager != nullptr && manager->ShouldBePaused(m_IgnoreListenerPause))
    {
        paused = true;
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
    }
    else
    {
        paused = m_Paused;
        if (m_PauseStartClock != 0)
        {
            if (manager != nullptr && (m_HasScheduledStart || m_HasScheduledEnd))
                ShiftScheduledTimes(manager->GetDSPClock() - m_PauseStartClock);
            m_PauseStartClock = 0;
        }
    }
    ForEachChannel([paused](SoundChannelInstance& instance) {
        instance.m_Paused = paused;
        instance.UpdatePauseState();
    });
    if (manager != nullptr && manager->GetVirtualizeEffects())
        UpdateEffectActivity(false);
}

void AudioSource::ShiftScheduledTimes(uint64_t delta)
{
    SoundChannelInstance* instance = m_Channel.operator->();
    if (instance == nullptr)
        return;
    const int32_t types[] = {SoundKit::kDelayDSPClockStart, SoundKit::kDelayDSPClockEnd};
    const bool flags[] = {m_HasScheduledStart, m_HasScheduledEnd};
    for (int i = 0; i < 2; ++i)
    {
        if (!flags[i])
            continue;
        unsigned int high = 0, low = 0;
        instance->getDelay(types[i], &high, &low);
        SetDelayClock(*instance, types[i], JoinWords(high, low) + delta);
    }
}

void AudioSource::SetScheduledTime(int32_t delayType, double time, bool& flag)
{
    SoundChannelInstance* instance = m_Channel.operator->();
    AudioManager* manager = GetAudioManagerOrNull();
    if (instance == nullptr || manager == nullptr)
        return;
    flag = true;
    const uint64_t ticks = static_cast<uint64_t>(time * static_cast<double>(OutputSampleRate(*manager))) +
                           manager->GetPausedTicks();
    SetDelayClock(*instance, delayType, ticks);
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledTime(SoundKit::kDelayDSPClockStart, time, m_HasScheduledStart);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledTime(SoundKit::kDelayDSPClockEnd, time, m_HasScheduledEnd);
}

void AudioSource::SetScheduledStartClock(uint64_t startClock)
{
    SoundChannelInstance* instance = m_Channel.operator->();
    if (instance == nullptr)
        return;
    m_HasScheduledStart = true;
    SetDelayClock(*instance, SoundKit::kDelayDSPClockStart, startClock);
}

// ---- Queries -------------------------------------------------------------------------------------

bool AudioSource::IsPlaying() const
{
    if (m_ScheduledNode.IsLinked() && !m_Paused)
        return true;
    if (m_OneShotsHead != nullptr && !m_Paused)
        return true;
    SoundChannelInstance* instance = m_Channel.operator->();
    if (instance == nullptr)
        return false;
    bool playing = false;
    if (instance->isPlaying(&playing) != SoundKit::kOK)
        return instance->IsWaiting();
    return playing && !instance->m_Paused;
}

bool AudioSource::IsVirtual() const
{
    bool all = true;
    const auto visit = [&all](SoundChannelInstance& instance) {
        bool isVirtual = true;
        instance.isVirtual(&isVirtual);
        all = all && isVirtual;
    };
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        visit(*instance);
    for (const OneShot* record = m_OneShotsHead; record != nullptr; record = record->next)
    {
        const SoundChannel channel(record->channel);
        if (SoundChannelInstance* instance = channel.GetInstance())
            visit(*instance);
    }
    return all;
}

uint32_t AudioSource::GetTimeSamples() const
{
    if (SoundChannelInstance* instance = m_Channel.operator->())
    {
        unsigned int position = 0;
        instance->GetPositionPCM(&position);
        return position;
    }
    return m_SamplePosition;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (SoundChannelInstance* instance = m_Channel.operator->())
        instance->SetPositionPCM(samples);
    m_SamplePosition = samples;
}

float AudioSource::GetTime() const
{
    if (SoundChannelInstance* instance = m_Channel.operator->())
    {
        unsigned int milliseconds = 0;
        if (instance->GetPositionMS(&milliseconds) != SoundKit::kOK)
            return 0.0f;
        return static_cast<float>(milliseconds) * 0.001f;
    }
    const AudioClip* clip = GetAudioClip();
    if (clip != nullptr && clip->GetFrequency() > 0)
        return static_cast<float>(m_SamplePosition) / static_cast<float>(clip->GetFrequency());
    return 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* clip = GetAudioClip();
    if (clip == nullptr)
    {
        m_SamplePosition = 0;
        return;
    }
    // A negative or NaN time has no sample to start from, and one past the last countable sample
    // stops there: the conversion would otherwise be undefined.
    const float product = static_cast<float>(clip->GetFrequency()) * seconds;
    const uint32_t samples = !(product > 0.0f)           ? 0u
                             : product >= 4294967296.0f ? 0xFFFFFFFFu
                                                        : static_cast<uint32_t>(product);
    if (SoundChannelInstance* instance = m_Channel.operator->())
        instance->SetPositionPCM(samples);
    m_SamplePosition = samples;
}
