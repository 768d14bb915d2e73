#include "Runtime/Audio/Core/Sound/SoundManager.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <string>

namespace sound_manager
{
int32_t ClipInstanceID(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// The message of a waiting voice's start that gave no channel; the voice keeps waiting.
void ReportWaitingStartFailure(SoundKit::Result result, const SoundHandle::Instance& instance)
{
    const int32_t context = ClipInstanceID(instance.m_SampleClip);
    if (result == SoundKit::kErrChannelAlloc)
        LogSoundWarning(SoundMessages::kOutOfChannels, context);
    else if (result == SoundKit::kErrNotReady)
        LogSoundWarning(FormatString(SoundMessages::kStreamingOverload, SoundKit::ErrorString(result)).c_str(), context);
    else
        LogSoundError(FormatString(SoundMessages::kCouldNotPlay, SoundKit::ErrorString(result)).c_str(), context);
}

// The start of one waiting voice on its loaded sound: with a channel it takes the channel and
// leaves the waiting list. False when the kit gave no channel; `result` is then the kit's answer.
bool StartWaitingVoice(SoundKit::System* system, SoundHandle::Instance& instance, SoundChannelInstance& voice,
                       SoundKit::Result& result)
{
    SoundKit::Channel* channel = nullptr;
    result = system != nullptr ? system->playSound(SoundKit::kChannelFree, instance.m_Sound, true, &channel)
                               : SoundKit::kErrUninitialized;
    if (result != SoundKit::kOK || channel == nullptr)
        return false;
    voice.SetFMODChannel(channel);
    voice.ApplyBufferedParameters();
    voice.UpdateVolume();
    voice.UpdatePauseState();
    voice.m_PendingNode.Unlink();
    return true;
}
} // namespace sound_manager

using namespace sound_manager;

void ReportNotMainThread(const char* function)
{
    // This platform reports no attached debugger, so the guard never traps; the caller goes on.
    LogSoundError(FormatString(SoundMessages::kNotMainThread, function).c_str(), 0);
}

SoundManager* GetSoundManager()
{
    CheckIsMainThread("SoundManager* GetSoundManager()");
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

SoundKit::System* GetSoundSystem()
{
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

SoundManager::SoundManager()
{
    CheckIsMainThread("SoundManager::SoundManager()");
    GetEngineCallbackLists().registrationOnly31.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    CheckIsMainThread("SoundManager::~SoundManager()");
    GetEngineCallbackLists().registrationOnly31.Unregister(&SoundManager::OnExitPlayModeStatic);
    while (!m_LoadingSounds.IsEmpty())
    {
        Update();
        if (SoundKit::System* system = GetSoundSystem())
            system->update();
    }
    m_LoadedSounds.ForEach([this](SoundHandle::Instance& instance) { DisposeSound(&instance); });
    FlushDisposedSounds();
    m_AllChannels.UnlinkAll();
    m_ModifiedClips.UnlinkAll();
}

void SoundManager::Update()
{
    CheckIsMainThread("void SoundManager::Update()");
    UpdateChannels();

    // A voice still waiting on a sound that is already loaded (its start was refused, or deferred
    // while a stream was not ready) is tried again each frame; the refusal was reported when the
    // voice began to wait, so the retries are quiet.
    SoundKit::System* system = GetSoundSystem();
    m_AllChannels.ForEach([system](SoundChannelInstance& voice) {
        if (!voice.IsWaiting() || voice.m_StopRequested)
            return;
        SoundHandle::Instance* instance = voice.m_SoundHandle.GetInstance();
        SoundKit::Result result = SoundKit::kOK;
        if (instance != nullptr && instance->IsLoaded() && !instance->m_Disposed)
            StartWaitingVoice(system, *instance, voice, result);
    });

    m_LoadingSounds.ForEach([this](SoundHandle::Instance& instance) {
        ++instance.m_LoadUpdateCount;
        instance.UpdateLoadState();
        if (instance.m_LoadState == SoundHandleShared::kLoadStateLoaded)
            StartWaitingVoices(instance);
        else if (instance.m_LoadState == SoundHandleShared::kLoadStateFailed)
            DisposeSound(&instance);
    });

    m_DisposedSounds.ForEach([](SoundHandle::Instance& instance) {
        if (instance.IsFinal())
            DestroySoundInstance(&instance);
        else
            instance.UpdateLoadState();
    });
}

void SoundManager::StartWaitingVoices(SoundHandle::Instance& instance)
{
    SoundKit::System* system = GetSoundSystem();
    bool allStopped = !instance.m_PendingChannels.IsEmpty();
    instance.m_PendingChannels.ForEach([&](SoundChannelInstance& voice) {
        if (voice.m_StopRequested)
        {
            voice.m_PendingNode.Unlink();
            return;
        }
        allStopped = false;
        SoundKit::Result result = SoundKit::kOK;
        if (!StartWaitingVoice(system, instance, voice, result))
            ReportWaitingStartFailure(result, instance);
    });
    if (allStopped)
        DisposeSound(&instance);
    else
        m_LoadedSounds.Append(instance.m_ManagerNode);
}

void SoundManager::UpdateChannels()
{
    CheckIsMainThread("void SoundManager::UpdateChannels()");
    m_AllChannels.ForEach([](SoundChannelInstance& voice) { voice.Update(); });
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CheckIsMainThread("void SoundManager::DisposeSound(SoundHandle::Instance*)");
    if (instance == nullptr || instance->m_Disposed)
        return;
    m_DisposedSounds.Append(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::FlushDisposedSounds()
{
    CheckIsMainThread("void SoundManager::FlushDisposedSounds()");
    while (!m_DisposedSounds.IsEmpty())
    {
        Update();
        if (SoundKit::System* system = GetSoundSystem())
            system->update();
        if (m_DisposedSounds.IsEmpty())
            break;
        ThreadSleep(0.01);
    }
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    CheckIsMainThread("void SoundManager::UnloadClip(SampleClip*)");
    if (clip == nullptr)
        return;
    const auto disposeMatching = [clip](SoundHandle::Instance& instance) {
        if (instance.m_Resource == clip->GetResource())
            instance.Dispose();
    };
    m_LoadingSounds.ForEach(disposeMatching);
    m_LoadedSounds.ForEach(disposeMatching);
    FlushDisposedSounds();
    clip->m_ModifiedClipNode.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    CheckIsMainThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    if (clip != nullptr)
        m_ModifiedClips.Append(clip->m_ModifiedClipNode);
}

void SoundManager::OnExitPlayMode()
{
    CheckIsMainThread("void SoundManager::OnExitPlayMode()");
    m_ModifiedClips.ForEach([](SampleClip& clip) {
        if (clip.GetPreloadAudioData())
            clip.ReloadFromDisk();
        else
            clip.UnloadAudioData();
    });
}

void SoundManager::OnExitPlayModeStatic()
{
    CheckIsMainThread("static void SoundManager::OnExitPlayModeStatic()");
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    CheckIsMainThread("bool SoundManager::AwaitLoading(SoundHandle::Instance*)");
    if (instance == nullptr)
        return true;
    if (!instance->IsFinal())
    {
        instance->UpdateLoadState();
        if (!instance->IsFinal())
            instance->UpdateLoadState();
    }
    return instance->m_LoadState != SoundHandleShared::kLoadStateFailed;
}

void SoundManager::GetProfilerSnapshot(dynamic_array<SoundProfilerRecord>& records, dynamic_array<char>& names) const
{
    const auto collect = [&](const SoundList<SoundHandle::Instance>& list, int32_t listIndex) {
        list.ForEach([&](const SoundHandle::Instance& instance) {
            const SampleClip* clip = instance.m_SampleClip;
            if (clip == nullptr)
                return;
            SoundProfilerRecord record;
            record.clipInstanceID = clip->GetInstanceID();
            record.nameOffset = static_cast<int32_t>(names.size());
            record.loadState = instance.m_LoadState;
            record.list = listIndex;
            record.loadUpdateCount = instance.m_LoadUpdateCount;
            record.disposed = instance.m_Disposed ? 1 : 0;
            record.channelCount = instance.m_Channels.Count();
            const char* name = clip->GetName();
            const size_t length = strlen(name);
            for (size_t i = 0; i <= length; ++i)
                names.push_back(name[i]);
            records.push_back(record);
        });
    };
    collect(m_LoadingSounds, 0);
    collect(m_LoadedSounds, 1);
    collect(m_DisposedSounds, 2);
}

SoundKit::Result SoundManager::InvalidParamResult()
{
    return SoundKit::kErrInvalidParam;
}

SoundKit::Result SoundManager::OkResult()
{
    return SoundKit::kOK;
}
