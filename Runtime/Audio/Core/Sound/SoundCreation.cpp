// The creation of shared sounds and the start of voices on them.
#include "Runtime/Audio/Core/Sound/SoundManager.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstdint>

using SoundMessages::kManagerSource;

namespace sound_creation
{
// Clips of this compression format keep their loop inside the frames the encoder added in front.
constexpr int32_t kLoopPointCompressionFormat = 7;
constexpr unsigned int kLoopPointLead = 2112;

int32_t ClipContext(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// The text the creation error names: the path of a file, nothing for bytes in memory or a user
// sound, whose "name" is no text.
const char* ResourceNameForMessage(const char* nameOrData, uint32_t mode)
{
    const uint32_t notAPath = SoundKit::kModeOpenMemory | SoundKit::kModeOpenMemoryPoint | SoundKit::kModeOpenUser;
    if (nameOrData == nullptr || (mode & notAPath) != 0)
        return "";
    return nameOrData;
}

// A float made non-negative and finite enough for the loop end's unsigned conversion.
float NonNegative(float value)
{
    return std::isnan(value) || value < 0.0f ? 0.0f : value;
}

// Takes a voice that got no channel out of existence: it is in no list of its sound, and a voice
// without channel, waiting place or owner would otherwise stay in the manager's list for good.
void DestroyUnstartedVoice(SoundChannel& channel)
{
    SoundChannelInstance* voice = channel.GetInstance();
    channel.Release();
    ZANTH_DELETE(voice, kMemAudio);
}

// The voice waits for its sound: in the sound's waiting list and its list of voices.
void ListWaitingVoice(SoundHandle::Instance& instance, SoundChannelInstance& voice)
{
    instance.m_PendingChannels.Append(voice.m_PendingNode);
    instance.m_Channels.Append(voice.m_SoundNode);
}

// The creation of both forms: on failure the error is logged and the instance, without a sound,
// is left failed in the out pointer.
SoundKit::Result OpenSoundInstance(SoundHandle::Instance** out, const char* nameOrData, uint32_t mode, SampleClip* clip,
                                   unsigned int length, unsigned int fileOffset, SoundKit::CreateSoundExInfo* exinfo)
{
    if (out == nullptr)
        return SoundKit::kErrInvalidParam;
    SoundKit::CreateSoundExInfo defaultInfo = {};
    const bool usesDefaultInfo = exinfo == nullptr;
    if (usesDefaultInfo)
    {
        defaultInfo.cbsize = sizeof(defaultInfo);
        defaultInfo.length = length;
        defaultInfo.fileoffset = fileOffset;
        if ((mode & SoundKit::kModeNonBlocking) == 0)
            defaultInfo.suggestedsoundtype = SoundKit::kSoundTypeBank;
        exinfo = &defaultInfo;
    }
    SoundHandle::Instance* instance = ZANTH_NEW(SoundHandle::Instance, kMemAudio)();
    *out = instance;
    if (instance == nullptr)
        return SoundKit::kErrMemory;
    instance->m_LoadState = (mode & SoundKit::kModeNonBlocking) != 0 ? SoundHandleShared::kLoadStateLoading
                                                                     : SoundHandleShared::kLoadStateLoadingSubSound;
    instance->m_Mode = mode;
    instance->m_SampleClip = clip;
    exinfo->userdata = &instance->m_UserData;

    SoundKit::System* system = GetSoundSystem();
    SoundKit::Sound* sound = nullptr;
    SoundKit::Result result = SoundKit::kErrUninitialized;
    if (system != nullptr)
    {
        result = system->createSound(nameOrData, mode, exinfo, &sound);
        if (result == SoundKit::kErrFormat)
        {
            if (usesDefaultInfo)
                defaultInfo.suggestedsoundtype = SoundKit::kSoundTypeUnknown;
            result = system->createSound(nameOrData, mode, exinfo, &sound);
        }
    }
    if (result == SoundKit::kOK)
    {
        instance->m_FSB = sound;
        instance->m_Sound = nullptr;
        return SoundKit::kOK;
    }
    LogSoundError(FormatString(SoundMessages::kCannotCreateSound, ResourceNameForMessage(nameOrData, mode),
                               SoundKit::ErrorString(result))
                      .c_str(),
                  0);
    instance->m_LoadState = SoundHandleShared::kLoadStateFailed;
    return result;
}
} // namespace sound_creation

using namespace sound_creation;

SoundKit::Result CreateFMODSoundInstance(SoundHandle::Instance** out, const char* nameOrData, uint32_t mode,
                                         SampleClip* clip, unsigned int length, unsigned int fileOffset,
                                         SoundKit::CreateSoundExInfo* exinfo)
{
    const SoundKit::Result result = OpenSoundInstance(out, nameOrData, mode, clip, length, fileOffset, exinfo);
    if (result != SoundKit::kOK && out != nullptr)
    {
        DestroySoundInstance(*out);
        *out = nullptr;
    }
    return result;
}

SoundKit::Result CreateFMODSoundInstanceThreaded(SoundHandle::Instance** out, const char* nameOrData, uint32_t mode,
                                                 SampleClip* clip, unsigned int length, unsigned int fileOffset)
{
    return OpenSoundInstance(out, nameOrData, mode, clip, length, fileOffset, nullptr);
}

void ApplyClipLoopPoints(SampleClip* clip, SoundKit::Sound* sound)
{
    if (clip == nullptr || sound == nullptr || clip->GetCompressionFormat() != kLoopPointCompressionFormat)
        return;
    // Stored frequencies and lengths come from files: NaN and negatives count as 0 and the end
    // saturates, so the conversion to unsigned is always defined.
    const float frequency = NonNegative(static_cast<float>(clip->GetFrequency()));
    const float end = frequency * NonNegative(clip->GetLength()) + static_cast<float>(kLoopPointLead);
    const unsigned int endFrame = end >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(end);
    sound->setLoopPoints(kLoopPointLead, SoundKit::kTimeUnitPCM, endFrame, SoundKit::kTimeUnitPCM);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subsoundIndex, SoundHandleShared::LoadState state)
{
    CheckIsMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const StreamedResource&, "
                      "UInt32, int, SoundHandleShared::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    if (state == SoundHandleShared::kLoadStateLoading && (instance->m_Mode & SoundKit::kModeNonBlocking) == 0)
    {
        // The kit opened the sound at once: choose the sub-sound now.
        int numSubSounds = 0;
        if (instance->m_FSB != nullptr)
            SOUND_KIT_CHECK(kManagerSource, instance->m_FSB->getNumSubSounds(&numSubSounds),
                            "sound->getNumSubSounds (&numSubSounds)");
        SoundKit::Sound* subSound = nullptr;
        if (numSubSounds > 0 && instance->m_FSB->getSubSound(subsoundIndex, &subSound) == SoundKit::kOK && subSound != nullptr)
        {
            instance->m_Sound = subSound;
        }
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleShared::kLoadStateLoaded;
    }
    instance->m_LoadState = state;
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->setUserData(&instance->m_UserData),
                        "instance->m_Sound->setUserData(&instance->m_UserData)");
    if (instance->IsLoaded())
        m_LoadedSounds.Append(instance->m_ManagerNode);
    else
        m_LoadingSounds.Append(instance->m_ManagerNode);
    if ((instance->m_FSB != nullptr || instance->m_Sound != nullptr) && instance->m_SampleClip != nullptr)
        ApplyClipLoopPoints(instance->m_SampleClip, instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound);
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, uint32_t mode, uint32_t flags,
                                    SampleClip* clip, bool forceNew)
{
    CheckIsMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, SampleClip*, bool)");
    if (!forceNew)
    {
        // Only loaded sounds are shared; the requested flags are not compared.
        SoundHandle::Instance* shared = nullptr;
        m_LoadedSounds.ForEach([&](SoundHandle::Instance& instance) {
            if (shared == nullptr && instance.m_Resource == resource && instance.m_SubsoundIndex == subsoundIndex &&
                instance.m_Mode == mode && (instance.m_Flags & kSoundFlagShared) != 0)
                shared = &instance;
        });
        if (shared != nullptr)
            return SoundHandle(shared);
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, static_cast<unsigned int>(resource.m_Size),
                                static_cast<unsigned int>(resource.m_Offset), nullptr) != SoundKit::kOK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandleShared::kLoadStateLoading);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    CheckIsMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, UInt32, SampleClip*)");
    if (instance == nullptr || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    SoundKit::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    SoundHandle::Instance* playing = nullptr;
    m_LoadedSounds.ForEach([&](SoundHandle::Instance& loaded) {
        if (playing == nullptr && loaded.IsLoaded() && loaded.m_Sound == sound)
            playing = &loaded;
    });
    if (playing != nullptr)
        return SoundHandle(playing);
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadStateLoading);
}

SoundKit::Result SoundManager::CreateSoundInternal(const char* nameOrData, uint32_t mode, SoundKit::CreateSoundExInfo* exinfo,
                                                   SoundHandle& handle, uint32_t flags, SampleClip* clip)
{
    CheckIsMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char*, FMOD_MODE, FMOD_CREATESOUNDEXINFO*, "
                      "SoundHandle&, UInt32, SampleClip*)");
    SoundHandle::Instance* instance = nullptr;
    const SoundKit::Result result = CreateFMODSoundInstance(&instance, nameOrData, mode, clip, 0, 0, exinfo);
    if (result != SoundKit::kOK)
    {
        handle = SoundHandle();
        return result;
    }
    // Used as made, without choosing a sub-sound.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadStateLoaded);
    return SoundKit::kOK;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckIsMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckIsMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogSoundError(SoundMessages::kPlayDisposed, 0);
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if ((m_Flags & kSoundFlagInstancePerChannel) != 0 && !m_Channels.IsEmpty())
    {
        if (manager == nullptr)
            return SoundChannel();
        // Made as GetHandle makes a new one, with that operation's check.
        CheckIsMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, SampleClip*, bool)");
        Instance* sibling = nullptr;
        if (CreateFMODSoundInstance(&sibling, m_Resource.m_Source.c_str(), m_Mode, m_SampleClip,
                                    static_cast<unsigned int>(m_Resource.m_Size),
                                    static_cast<unsigned int>(m_Resource.m_Offset), nullptr) != SoundKit::kOK)
            return SoundChannel();
        SoundHandle siblingHandle =
            manager->IntegrateFMODSound(sibling, m_Resource, m_Flags, m_SubsoundIndex, SoundHandleShared::kLoadStateLoading);
        sibling->m_NextSibling = m_NextSibling;
        sibling->m_PrevSibling = this;
        m_NextSibling->m_PrevSibling = sibling;
        m_NextSibling = sibling;
        if (sibling->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            manager->DisposeSound(sibling);
            return SoundChannel();
        }
        // From here this instance may be gone: only the sibling is touched.
        handle = siblingHandle;
        if (sibling->IsLoaded())
            return sibling->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        if (SoundChannelInstance* voice = channel.GetInstance())
            ListWaitingVoice(*sibling, *voice);
        return channel;
    }
    if (IsLoaded())
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        SoundChannelInstance* voice = channel.GetInstance();
        if (voice == nullptr)
            return SoundChannel();
        SoundKit::System* system = GetSoundSystem();
        SoundKit::Channel* kitChannel = nullptr;
        const SoundKit::Result result = system != nullptr
                                            ? system->playSound(SoundKit::kChannelFree, m_Sound, true, &kitChannel)
                                            : SoundKit::kErrUninitialized;
        if (result == SoundKit::kOK && kitChannel != nullptr)
        {
            voice->SetFMODChannel(kitChannel);
            m_Channels.Append(voice->m_SoundNode);
            return channel;
        }
        const int32_t context = ClipContext(m_SampleClip);
        if (result == SoundKit::kErrNotReady)
        {
            LogSoundWarning(FormatString(SoundMessages::kStreamingOverload, SoundKit::ErrorString(result)).c_str(), context);
            ListWaitingVoice(*this, *voice);
            return channel;
        }
        if (result == SoundKit::kErrChannelAlloc)
            LogSoundWarning(SoundMessages::kOutOfChannels, context);
        else
            LogSoundError(FormatString(SoundMessages::kCouldNotPlay, SoundKit::ErrorString(result)).c_str(), context);
        DestroyUnstartedVoice(channel);
        return SoundChannel();
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (SoundChannelInstance* voice = channel.GetInstance())
        ListWaitingVoice(*this, *voice);
    return channel;
}
