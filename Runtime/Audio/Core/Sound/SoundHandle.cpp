#include "Runtime/Audio/Core/Sound/SoundHandle.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

using SoundMessages::kManagerSource;

namespace sound_handle
{
using Instance = SoundHandle::Instance;

// Drops a handle's reference on its link, then applies the release rule to the instance the link
// held (read before the drop; when the drop freed the link there was no instance left). The
// releasing operation's text is checked first unless it was checked on entry (null).
void DropReference(SoundHandleLink* link, const char* releasingOperation)
{
    if (link == nullptr)
        return;
    Instance* instance = link->m_Instance;
    if (link->Release() || instance == nullptr)
        return;
    if (releasingOperation != nullptr)
        CheckIsMainThread(releasingOperation);
    instance->ReleaseIfNotReferenced();
}

// The query forms for an instance that may be missing: each checks the thread with the query's own
// text first.
SoundHandleShared::LoadState LoadStateOf(const Instance* instance)
{
    CheckIsMainThread("SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const");
    return instance != nullptr ? instance->m_LoadState : SoundHandleShared::kLoadStateUnloaded;
}

bool IsLoadedInstance(const Instance* instance)
{
    return LoadStateOf(instance) == SoundHandleShared::kLoadStateLoaded;
}

unsigned int LengthPCMOf(const Instance* instance)
{
    CheckIsMainThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    unsigned int length = 0;
    if (IsLoadedInstance(instance))
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->getLength(&length, SoundKit::kTimeUnitPCM),
                        "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}

float LengthMSOf(const Instance* instance)
{
    CheckIsMainThread("float SoundHandleAPI::GetLengthMS() const");
    unsigned int length = 0;
    if (IsLoadedInstance(instance))
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->getLength(&length, SoundKit::kTimeUnitMS),
                        "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    return static_cast<float>(length);
}

int NumChannelsOf(const Instance* instance)
{
    CheckIsMainThread("int SoundHandleAPI::GetNumChannels() const");
    int channels = 0;
    if (IsLoadedInstance(instance))
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->getFormat(nullptr, nullptr, &channels, nullptr),
                        "instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)");
    return channels;
}

int BitsPerSampleOf(const Instance* instance)
{
    CheckIsMainThread("int SoundHandleAPI::GetBitsPerSample() const");
    int bits = 0;
    if (IsLoadedInstance(instance))
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->getFormat(nullptr, nullptr, nullptr, &bits),
                        "instance->m_Sound->getFormat(NULL, NULL, NULL, &bits)");
    return bits;
}

float FrequencyOf(const Instance* instance)
{
    CheckIsMainThread("float SoundHandleAPI::GetFrequency() const");
    float frequency = 0.0f;
    if (IsLoadedInstance(instance))
        SOUND_KIT_CHECK(kManagerSource, instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr),
                        "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

int MusicChannelCountOf(const Instance* instance)
{
    CheckIsMainThread("int SoundHandleAPI::GetMusicChannelCount() const");
    if (instance == nullptr || instance->m_Sound == nullptr)
        return 0;
    int count = 0;
    if (instance->m_Sound->getMusicNumChannels(&count) != SoundKit::kOK)
        return 0;
    return count;
}

unsigned int MemoryInfoOf(const Instance* instance, bool wholeRing)
{
    CheckIsMainThread("unsigned int SoundHandleAPI::GetMemoryInfo(bool) const");
    if (instance == nullptr)
        return 0;
    if (!wholeRing)
        return instance->GetMemoryInfoInternal(false);
    unsigned int total = 0;
    const Instance* member = instance;
    do
    {
        total += member->GetMemoryInfoInternal(false);
        member = member->m_NextSibling;
    } while (member != instance);
    return total;
}

// The open state, or loading when the query fails. The kit answers a failed open with the open's
// own result beside the error state, so the state decides, not the call's result.
int32_t OpenStateOf(SoundKit::Sound* sound)
{
    int32_t state = SoundKit::kOpenStateLoading;
    if (sound == nullptr)
        return state;
    const SoundKit::Result result = sound->getOpenState(&state, nullptr, nullptr, nullptr);
    if (result != SoundKit::kOK && state != SoundKit::kOpenStateError)
        return SoundKit::kOpenStateLoading;
    return state;
}

const Instance* AsInstance(const SoundHandleAPI* api)
{
    return static_cast<const Instance*>(api);
}
} // namespace sound_handle

using namespace sound_handle;

uint32_t SoundUserDataGeneric::ComputeTypeTag(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}

// ---- SoundHandle ---------------------------------------------------------------------------------

SoundHandle::SoundHandle(const SoundHandle& other) : m_Link(other.m_Link)
{
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundHandle::SoundHandle(Instance* instance)
{
    if (instance == nullptr || instance->m_Link == nullptr)
        return;
    m_Link = instance->m_Link;
    m_Link->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (m_Link == other.m_Link)
        return *this;
    SoundHandleLink* old = m_Link;
    if (other.m_Link != nullptr)
        other.m_Link->Retain();
    m_Link = other.m_Link;
    DropReference(old, "void SoundHandle::operator=(const SoundHandle&)");
    return *this;
}

SoundHandle::~SoundHandle()
{
    DropReference(m_Link, "SoundHandle::~SoundHandle()");
}

void SoundHandle::Release()
{
    CheckIsMainThread("void SoundHandle::Release()");
    SoundHandleLink* old = m_Link;
    m_Link = nullptr;
    DropReference(old, nullptr);
}

SoundHandleAPI* SoundHandle::operator->() const
{
    CheckIsMainThread("SoundHandleAPI* SoundHandle::operator->() const");
    return GetInstance();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Link != nullptr ? m_Link->m_Instance : nullptr;
}

bool SoundHandle::IsStreamFromResource() const
{
    const Instance* instance = GetInstance();
    return instance != nullptr && (instance->m_Mode & SoundKit::kModeCreateStream) != 0 && instance->m_Resource.m_Size != 0;
}

void SoundHandle::ReleaseFromOwnerClip()
{
    const Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_SampleClip == nullptr)
        return;
    SoundHandle copy(*this);
    instance->m_SampleClip->ReleaseSoundIfSame(copy);
}

SoundHandleShared::LoadState SoundHandle::GetLoadState() const
{
    return LoadStateOf(GetInstance());
}

unsigned int SoundHandle::GetLengthPCM() const
{
    return LengthPCMOf(GetInstance());
}

float SoundHandle::GetLengthMS() const
{
    return LengthMSOf(GetInstance());
}

int SoundHandle::GetNumChannels() const
{
    return NumChannelsOf(GetInstance());
}

int SoundHandle::GetBitsPerSample() const
{
    return BitsPerSampleOf(GetInstance());
}

float SoundHandle::GetFrequency() const
{
    return FrequencyOf(GetInstance());
}

int SoundHandle::GetMusicChannelCount() const
{
    return MusicChannelCountOf(GetInstance());
}

unsigned int SoundHandle::GetMemoryInfo(bool wholeRing) const
{
    return MemoryInfoOf(GetInstance(), wholeRing);
}

// ---- SoundHandleAPI ------------------------------------------------------------------------------

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    return LoadStateOf(AsInstance(this));
}

unsigned int SoundHandleAPI::GetLengthPCM() const
{
    return LengthPCMOf(AsInstance(this));
}

float SoundHandleAPI::GetLengthMS() const
{
    return LengthMSOf(AsInstance(this));
}

int SoundHandleAPI::GetNumChannels() const
{
    return NumChannelsOf(AsInstance(this));
}

int SoundHandleAPI::GetBitsPerSample() const
{
    return BitsPerSampleOf(AsInstance(this));
}

float SoundHandleAPI::GetFrequency() const
{
    return FrequencyOf(AsInstance(this));
}

int SoundHandleAPI::GetMusicChannelCount() const
{
    return MusicChannelCountOf(AsInstance(this));
}

unsigned int SoundHandleAPI::GetMemoryInfo(bool wholeRing) const
{
    return MemoryInfoOf(AsInstance(this), wholeRing);
}

// ---- SoundHandle::Instance -----------------------------------------------------------------------

SoundHandle::Instance::Instance()
    : m_ManagerNode(this), m_SubsoundIndex(-1), m_FSB(nullptr), m_Sound(nullptr),
      m_LoadState(SoundHandleShared::kLoadStateUnloaded), m_Mode(0), m_SampleClip(nullptr), m_Flags(0),
      m_PrevSibling(this), m_NextSibling(this), m_LoadUpdateCount(0), m_Disposed(false), m_Link(nullptr)
{
    m_UserData.Init(this);
    m_Link = RefCountedLinkBase::Make<SoundHandleLink>(kMemAudio, this);
}

SoundHandle::Instance::~Instance()
{
    CheckIsMainThread("SoundHandle::Instance::~Instance()");
    while (!m_Channels.IsEmpty())
    {
        SoundChannelInstance* voice = m_Channels.First();
        if (voice->m_StopRequested)
        {
            ZANTH_DELETE(voice, kMemAudio);
            continue;
        }
        voice->Stop();
        // A stopped voice leaves the list (destroyed, or marked to be destroyed next); one that has
        // neither a channel nor a place in the waiting list would stay, so it is let go here.
        if (m_Channels.First() == voice && !voice->m_StopRequested)
            voice->m_SoundNode.Unlink();
    }
    if (m_Link != nullptr)
    {
        m_Link->m_Instance = nullptr;
        m_Link->Release();
        m_Link = nullptr;
    }
    m_PrevSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PrevSibling = m_PrevSibling;
    if (m_FSB != nullptr)
        SOUND_KIT_CHECK(kManagerSource, m_FSB->release(), "m_FSB->release()");
    else if (m_Sound != nullptr)
        SOUND_KIT_CHECK(kManagerSource, m_Sound->release(), "m_Sound->release()");
    m_ManagerNode.Unlink();
    m_Channels.UnlinkAll();
    m_PendingChannels.UnlinkAll();
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    CheckIsMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    if (m_Link == nullptr || m_Link->GetRefCount() != 1 || !IsFinal())
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::UpdateLoadState()
{
    CheckIsMainThread("void SoundHandle::Instance::UpdateLoadState()");
    if (m_LoadState == SoundHandleShared::kLoadStateLoading)
    {
        const int32_t openState = OpenStateOf(m_FSB);
        if (openState == SoundKit::kOpenStateError)
        {
            m_LoadState = SoundHandleShared::kLoadStateFailed;
            return;
        }
        if (openState != SoundKit::kOpenStateReady)
            return;
        int numSubSounds = 0;
        SOUND_KIT_CHECK(kManagerSource, m_FSB->getNumSubSounds(&numSubSounds), "sound->getNumSubSounds (&numSubSounds)");
        if (numSubSounds > 0)
        {
            SoundKit::Sound* subSound = nullptr;
            if (m_FSB->getSubSound(m_SubsoundIndex, &subSound) == SoundKit::kOK)
            {
                m_Sound = subSound;
                if (subSound != nullptr)
                {
                    m_LoadState = SoundHandleShared::kLoadStateLoadingSubSound;
                    return;
                }
            }
        }
        m_Sound = m_FSB;
        m_FSB = nullptr;
        m_LoadState = SoundHandleShared::kLoadStateLoaded;
    }
    else if (m_LoadState == SoundHandleShared::kLoadStateLoadingSubSound)
    {
        const int32_t openState = OpenStateOf(m_Sound);
        if (openState == SoundKit::kOpenStateError)
        {
            m_LoadState = SoundHandleShared::kLoadStateFailed;
            return;
        }
        if (openState != SoundKit::kOpenStateReady)
            return;
        SOUND_KIT_CHECK(kManagerSource, m_Sound->setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
        m_LoadState = SoundHandleShared::kLoadStateLoaded;
    }
}

void SoundHandle::Instance::Dispose()
{
    CheckIsMainThread("void SoundHandle::Instance::Dispose()");
    SoundHandle keep(this);
    m_Channels.ForEach([](SoundChannelInstance& voice) { voice.Stop(); });
    if (m_Link != nullptr)
    {
        m_Link->m_Instance = nullptr;
        m_Link->Release();
        m_Link = nullptr;
    }
    m_PrevSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PrevSibling = m_PrevSibling;
    m_PrevSibling = this;
    m_NextSibling = this;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

unsigned int SoundHandle::Instance::GetMemoryInfoInternal(bool) const
{
    CheckIsMainThread("unsigned int SoundHandle::Instance::GetMemoryInfoInternal(bool) const");
    unsigned int size = 0;
    if (IsLoaded())
    {
        if (m_FSB != nullptr)
            SOUND_KIT_CHECK(kManagerSource, m_FSB->getMemoryInfo(SoundKit::kMemoryAll, 0, &size, nullptr),
                            "m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
        else
            SOUND_KIT_CHECK(kManagerSource, m_Sound->getMemoryInfo(SoundKit::kMemoryAll, 0, &size, nullptr),
                            "m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
    }
    return size + static_cast<unsigned int>(sizeof(Instance));
}

void DestroySoundInstance(SoundHandle::Instance* instance)
{
    ZANTH_DELETE(instance, kMemAudio);
}

SoundKit::Result StartRecordingIntoSound(SoundKit::System* system, int driver, SoundHandle::Instance* instance, bool loop)
{
    if (system == nullptr || instance == nullptr)
        return SoundKit::kErrInvalidParam;
    return system->recordStart(driver, instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound, loop);
}
