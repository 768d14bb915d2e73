#include "Runtime/Audio/Core/Sound/SoundChannel.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"

#include <cstring>

using SoundMessages::kChannelSource;

#define CHANNEL_CHECK(result, call) SOUND_KIT_CHECK(kChannelSource, (result), (call))

namespace sound_channel
{
constexpr int kDelayTypeCount = 4;

constexpr uint32_t kChangedRareLeadMask =
    SoundChannelInstance::kChangedPositionPCM | SoundChannelInstance::kChangedPositionMS | SoundChannelInstance::kChangedGroup |
    SoundChannelInstance::kChangedPriority | SoundChannelInstance::kChangedReverbProperties |
    (0xFu << SoundChannelInstance::kChangedDelayHiShift) | (0xFu << SoundChannelInstance::kChangedDelayLoShift);
constexpr uint32_t kChangedRareTrailMask =
    SoundChannelInstance::kChangedOrientation | SoundChannelInstance::kChangedInsideConeAngle |
    SoundChannelInstance::kChangedOutsideConeAngle | SoundChannelInstance::kChangedOutsideVolume |
    SoundChannelInstance::kChangedDopplerLevel | SoundChannelInstance::kChangedMinDist | SoundChannelInstance::kChangedMaxDist |
    SoundChannelInstance::kChangedPanLevel | SoundChannelInstance::kChangedSpread;

uint32_t DelayHiFlag(int32_t delaytype)
{
    return 1u << (static_cast<int32_t>(SoundChannelInstance::kChangedDelayHiShift) + delaytype);
}

uint32_t DelayFlags(int32_t delaytype)
{
    return (1u << (SoundChannelInstance::kChangedDelayHiShift + delaytype)) |
           (1u << (SoundChannelInstance::kChangedDelayLoShift + delaytype));
}

// What the kit gets of the three clamped settings, at once or on replay.
void ClampedDistances(float minDist, float maxDist, float& kitMin, float& kitMax)
{
    kitMin = minDist < 0.0f ? 0.0f : minDist;
    kitMax = maxDist < kitMin ? kitMin : maxDist;
}

float ClampedPanLevel(float panlevel)
{
    return panlevel < 0.0f ? 0.0f : (panlevel > 1.0f ? 1.0f : panlevel);
}

float ClampedSpread(float spread)
{
    return spread < 0.0f ? 0.0f : (spread > 360.0f ? 360.0f : spread);
}
} // namespace sound_channel

using namespace sound_channel;

// ---- SoundChannel --------------------------------------------------------------------------------

SoundChannel::SoundChannel(const SoundChannel& other) : m_Link(other.m_Link)
{
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundChannel::SoundChannel(SoundChannelLink* link) : m_Link(link)
{
    if (m_Link != nullptr)
        m_Link->Retain();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (m_Link == other.m_Link)
        return *this;
    if (other.m_Link != nullptr)
        other.m_Link->Retain();
    SoundChannelLink* old = m_Link;
    m_Link = other.m_Link;
    if (old != nullptr)
        old->Release();
    return *this;
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = ZANTH_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    if (instance == nullptr)
        return SoundChannel();
    return SoundChannel(instance->m_Link);
}

SoundChannelInstance* SoundChannel::operator->() const
{
    CheckIsMainThread("SoundChannelInstance* SoundChannel::operator->() const");
    return GetInstance();
}

void SoundChannel::Release()
{
    SoundChannelLink* old = m_Link;
    m_Link = nullptr;
    if (old != nullptr)
        old->Release();
}

void SoundChannel::InvalidateAndRelease()
{
    if (m_Link != nullptr)
        m_Link->m_Instance = nullptr;
    Release();
}

// ---- SoundChannelInstance ------------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(SoundHandle sound, bool paused)
    : m_FMODChannel(nullptr), m_Volume(1.0f), m_VolumeScale(1.0f), m_Pitch(1.0f), m_DopplerPitch(1.0f),
      m_BaseFrequency(1.0f), m_Paused(paused), m_StopRequested(false), m_UseVolumeScale(false), m_AudioSource(nullptr),
      m_Link(nullptr), m_SoundHandle(sound), m_SoundNode(this), m_PendingNode(this), m_ManagerNode(this)
{
    memset(&m_Parameters, 0, sizeof(m_Parameters));
    m_UserData.Init(this);
    m_Link = RefCountedLinkBase::Make<SoundChannelLink>(kMemAudio, this);
    CheckIsMainThread("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)");
    if (SoundManager* manager = GetSoundManager())
        manager->GetAllChannels().Append(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    CheckIsMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    if (m_AudioSource != nullptr)
    {
        AudioManagedSource* source = m_AudioSource;
        m_AudioSource = nullptr;
        SoundChannel self(m_Link);
        source->ChannelRemoved(self);
    }
    m_SoundNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    if (m_Link != nullptr)
    {
        m_Link->m_Instance = nullptr;
        m_Link->Release();
        m_Link = nullptr;
    }
}

void SoundChannelInstance::SetFMODChannel(SoundKit::Channel* fmodchannel)
{
    CheckIsMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel*)");
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    CHANNEL_CHECK(fmodchannel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    CHANNEL_CHECK(fmodchannel->setCallback(&SoundChannelInstance::FMODChannelCallback),
                  "fmodchannel->setCallback(FMODChannelCallback)");
    CHANNEL_CHECK(fmodchannel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

namespace sound_channel
{
const char* const kApplyBufferedParameters = "void SoundChannelInstance::ApplyBufferedParameters()";
const char* const kApplyBuffer = "void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel*)";
const char* const kUpdateVolume = "void SoundChannelInstance::UpdateVolume()";
const char* const kUpdatePitch = "void SoundChannelInstance::UpdatePitch()";
const char* const kUpdatePauseState = "void SoundChannelInstance::UpdatePauseState()";
} // namespace sound_channel

void SoundChannelInstance::ApplyBufferedParameters()
{
    // One look at the thread answers for the replay and the three pushes this performs inline; off
    // the main thread each reports its own text, in the order they run.
    const bool onMainThread = CurrentThreadIsMainThread();
    if (!onMainThread)
        ReportNotMainThread(kApplyBufferedParameters);
    if (m_FMODChannel == nullptr)
        return;
    if (!onMainThread)
    {
        ReportNotMainThread(kApplyBuffer);
        ReportNotMainThread(kUpdateVolume);
        ReportNotMainThread(kUpdatePitch);
        ReportNotMainThread(kUpdatePauseState);
    }
    m_Parameters.ApplyChecked(m_FMODChannel);
    PushVolume();
    PushPitch();
    PushPauseState();
    if (m_AudioSource != nullptr)
        m_AudioSource->OnChannelVirtualStateChanged(false);
}

void SoundChannelInstance::UpdateVolume()
{
    CheckIsMainThread(kUpdateVolume);
    if (m_FMODChannel != nullptr)
        PushVolume();
}

void SoundChannelInstance::UpdatePitch()
{
    CheckIsMainThread(kUpdatePitch);
    if (m_FMODChannel != nullptr)
        PushPitch();
}

void SoundChannelInstance::UpdatePauseState()
{
    CheckIsMainThread(kUpdatePauseState);
    if (m_FMODChannel != nullptr)
        PushPauseState();
}

void SoundChannelInstance::PushVolume()
{
    float mixVolume = m_Volume;
    if (m_UseVolumeScale)
        mixVolume *= m_VolumeScale;
    CHANNEL_CHECK(m_FMODChannel->setVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::PushPitch()
{
    const float frequency = (m_Pitch * m_DopplerPitch) * m_BaseFrequency;
    CHANNEL_CHECK(m_FMODChannel->setFrequency(frequency), "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::PushPauseState()
{
    const bool paused = m_Paused;
    CHANNEL_CHECK(m_FMODChannel->setPaused(paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::Update()
{
    CheckIsMainThread("void SoundChannelInstance::Update()");
    if (m_FMODChannel == nullptr)
        return;
    // Quiet: a refusal leaves the flag for the next frame.
    if ((m_Parameters.changed & kChangedPositionPCM) != 0 &&
        m_FMODChannel->setPosition(m_Parameters.position_pcm, SoundKit::kTimeUnitPCM) == SoundKit::kOK)
        m_Parameters.changed &= ~kChangedPositionPCM;
    if ((m_Parameters.changed & kChangedPositionMS) != 0 &&
        m_FMODChannel->setPosition(m_Parameters.position_ms, SoundKit::kTimeUnitMS) == SoundKit::kOK)
        m_Parameters.changed &= ~kChangedPositionMS;
}

void SoundChannelInstance::Stop()
{
    CheckIsMainThread("void SoundChannelInstance::Stop()");
    if (m_PendingNode.IsInList())
    {
        if (m_AudioSource != nullptr)
        {
            AudioManagedSource* source = m_AudioSource;
            SoundChannel self(m_Link);
            source->ChannelRemoved(self);
            m_AudioSource = nullptr;
        }
        m_StopRequested = true;
    }
    if (m_FMODChannel != nullptr)
    {
        // The end of playback arrives from inside the call and destroys this voice: nothing of it
        // may be touched afterwards.
        SoundKit::Channel* channel = m_FMODChannel;
        CHANNEL_CHECK(channel->stop(), "m_FMODChannel->stop()");
    }
}

// ---- Parameter operations ------------------------------------------------------------------------

namespace sound_channel
{
// A setter's flag step: without a channel the values wait for the replay; with one they have just
// gone to the kit, so a later replay must not send them again.
void MarkChanged(SoundChannelInstance& voice, uint32_t flags)
{
    SoundChannelInstance::ParameterBuffer& buffer = voice.m_Parameters;
    if (voice.m_FMODChannel != nullptr)
    {
        buffer.changed &= ~flags;
        return;
    }
    buffer.changed |= flags;
    buffer.hasChanges = true;
}
} // namespace sound_channel

SoundKit::Result SoundChannelInstance::set3DAttributes(const SoundKit::Vector* pos, const SoundKit::Vector* vel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    if (pos != nullptr)
    {
        m_Parameters.pos = *pos;
        MarkChanged(*this, kChangedPos);
    }
    if (vel != nullptr)
    {
        m_Parameters.vel = *vel;
        MarkChanged(*this, kChangedVel);
    }
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DAttributes(pos, vel), "m_FMODChannel->set3DAttributes(pos, vel)");
}

SoundKit::Result SoundChannelInstance::set3DConeOrientation(SoundKit::Vector* orientation)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    if (orientation != nullptr)
    {
        m_Parameters.orientation = *orientation;
        MarkChanged(*this, kChangedOrientation);
    }
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DConeOrientation(orientation), "m_FMODChannel->set3DConeOrientation(orientation)");
}

SoundKit::Result SoundChannelInstance::get3DConeOrientation(SoundKit::Vector* orientation)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR*)");
    if (orientation != nullptr)
        *orientation = m_Parameters.orientation;
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->get3DConeOrientation(orientation), "m_FMODChannel->get3DConeOrientation(orientation)");
}

SoundKit::Result SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)");
    m_Parameters.insideconeangle = insideconeangle;
    m_Parameters.outsideconeangle = outsideconeangle;
    m_Parameters.outsidevolume = outsidevolume;
    MarkChanged(*this, kChangedInsideConeAngle | kChangedOutsideConeAngle | kChangedOutsideVolume);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume),
                         "m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
}

SoundKit::Result SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    m_Parameters.dopplerlevel = dopplerlevel;
    MarkChanged(*this, kChangedDopplerLevel);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DDopplerLevel(dopplerlevel), "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

SoundKit::Result SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Parameters.minDist = minDist;
    m_Parameters.maxDist = maxDist;
    MarkChanged(*this, kChangedMinDist | kChangedMaxDist);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    float kitMin = 0.0f, kitMax = 0.0f;
    ClampedDistances(minDist, maxDist, kitMin, kitMax);
    return CHANNEL_CHECK(m_FMODChannel->set3DMinMaxDistance(kitMin, kitMax), "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

SoundKit::Result SoundChannelInstance::set3DPanLevel(float panlevel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Parameters.panlevel = panlevel;
    MarkChanged(*this, kChangedPanLevel);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DPanLevel(ClampedPanLevel(panlevel)), "m_FMODChannel->set3DPanLevel(panlevel)");
}

SoundKit::Result SoundChannelInstance::set3DSpread(float spread)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Parameters.spread = spread;
    MarkChanged(*this, kChangedSpread);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->set3DSpread(ClampedSpread(spread)), "m_FMODChannel->set3DSpread(spread)");
}

SoundKit::Result SoundChannelInstance::setCallback(SoundKit::ChannelCallback callback)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK)");
    m_Parameters.callback = callback;
    MarkChanged(*this, kChangedCallback);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setCallback(callback), "m_FMODChannel->setCallback(callback)");
}

SoundKit::Result SoundChannelInstance::setChannelGroup(SoundKit::ChannelGroup* group)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    m_Parameters.group = group;
    MarkChanged(*this, kChangedGroup);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

SoundKit::Result SoundChannelInstance::setDelay(int32_t delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The type indexes the two word arrays and their flag sets.
    if (delaytype < 0 || delaytype >= kDelayTypeCount)
        return SoundKit::kErrInvalidParam;
    m_Parameters.delayhi[delaytype] = delayhi;
    m_Parameters.delaylo[delaytype] = delaylo;
    MarkChanged(*this, DelayFlags(delaytype));
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setDelay(delaytype, delayhi, delaylo), "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

SoundKit::Result SoundChannelInstance::getDelay(int32_t delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int*, unsigned int*)");
    if (delaytype < 0 || delaytype >= kDelayTypeCount)
        return SoundKit::kErrInvalidParam;
    if (delayhi != nullptr)
        *delayhi = m_Parameters.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Parameters.delaylo[delaytype];
    return SoundKit::kOK;
}

SoundKit::Result SoundChannelInstance::setMute(bool mute)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Parameters.mute = mute;
    MarkChanged(*this, kChangedMute);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

SoundKit::Result SoundChannelInstance::setPan(float pan)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Parameters.pan = pan;
    MarkChanged(*this, kChangedPan);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

SoundKit::Result SoundChannelInstance::setPriority(int priority)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Parameters.priority = priority;
    MarkChanged(*this, kChangedPriority);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setPriority(priority), "m_FMODChannel->setPriority(priority)");
}

SoundKit::Result SoundChannelInstance::setReverbProperties(SoundKit::ReverbChannelProperties* reverbproperties)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (reverbproperties != nullptr)
    {
        m_Parameters.reverbproperties = *reverbproperties;
        MarkChanged(*this, kChangedReverbProperties);
    }
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setReverbProperties(reverbproperties),
                         "m_FMODChannel->setReverbProperties(reverbproperties)");
}

SoundKit::Result SoundChannelInstance::getReverbProperties(SoundKit::ReverbChannelProperties* reverbproperties)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (reverbproperties != nullptr)
        *reverbproperties = m_Parameters.reverbproperties;
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->getReverbProperties(reverbproperties),
                         "m_FMODChannel->getReverbProperties(reverbproperties)");
}

namespace sound_channel
{
// A position request with a channel: a not-ready refusal waits for the frame update, quietly.
void SendPosition(SoundChannelInstance& voice, unsigned int position, uint32_t unit, uint32_t flag)
{
    const SoundKit::Result result = voice.m_FMODChannel->setPosition(position, unit);
    if (result == SoundKit::kErrNotReady)
    {
        voice.m_Parameters.changed |= flag;
        voice.m_Parameters.hasChanges = true;
        return;
    }
    CHANNEL_CHECK(result, "result");
}
} // namespace sound_channel

SoundKit::Result SoundChannelInstance::SetPositionPCM(unsigned int position_pcm)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Parameters.position_pcm = position_pcm;
    MarkChanged(*this, kChangedPositionPCM);
    if (m_FMODChannel != nullptr)
        SendPosition(*this, position_pcm, SoundKit::kTimeUnitPCM, kChangedPositionPCM);
    return SoundKit::kOK;
}

SoundKit::Result SoundChannelInstance::SetPositionMS(unsigned int position_ms)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::SetPositionMS(unsigned int)");
    m_Parameters.position_ms = position_ms;
    MarkChanged(*this, kChangedPositionMS);
    if (m_FMODChannel != nullptr)
        SendPosition(*this, position_ms, SoundKit::kTimeUnitMS, kChangedPositionMS);
    return SoundKit::kOK;
}

SoundKit::Result SoundChannelInstance::GetPositionPCM(unsigned int* position_pcm)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int*)");
    if (m_FMODChannel == nullptr)
    {
        if (position_pcm != nullptr)
            *position_pcm = m_Parameters.position_pcm;
        return SoundKit::kOK;
    }
    return CHANNEL_CHECK(m_FMODChannel->getPosition(position_pcm, SoundKit::kTimeUnitPCM),
                         "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

SoundKit::Result SoundChannelInstance::GetPositionMS(unsigned int* position_ms)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned int*)");
    if (m_FMODChannel == nullptr)
    {
        if (position_ms != nullptr)
            *position_ms = m_Parameters.position_ms;
        return SoundKit::kOK;
    }
    return CHANNEL_CHECK(m_FMODChannel->getPosition(position_ms, SoundKit::kTimeUnitMS),
                         "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
}

SoundKit::Result SoundChannelInstance::SetLoop(bool loop)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Parameters.loop = loop;
    MarkChanged(*this, kChangedLoop);
    if (m_FMODChannel == nullptr)
        return SoundKit::kOK;
    return CHANNEL_CHECK(m_FMODChannel->setMode(loop ? SoundKit::kModeLoopNormal : SoundKit::kModeLoopOff),
                         "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

SoundKit::Result SoundChannelInstance::isPlaying(bool* playing)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool*)");
    if (m_FMODChannel == nullptr)
    {
        if (playing != nullptr)
            *playing = false;
        return SoundKit::kOK;
    }
    return CHANNEL_CHECK(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

SoundKit::Result SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool*)");
    if (m_FMODChannel == nullptr)
    {
        if (isVirtual != nullptr)
            *isVirtual = true;
        return SoundKit::kOK;
    }
    return CHANNEL_CHECK(m_FMODChannel->isVirtual(isVirtual), "m_FMODChannel->isVirtual(isVirtual)");
}

SoundKit::Result SoundChannelInstance::getCurrentSound(SoundKit::Sound** sound)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::getCurrentSound(FMOD::Sound**)");
    // Without a channel the kit has no object to ask; its answer for a missing channel is the
    // invalid-handle result, logged like any refusal.
    const SoundKit::Result result =
        m_FMODChannel != nullptr ? m_FMODChannel->getCurrentSound(sound) : SoundKit::kErrInvalidHandle;
    return CHANNEL_CHECK(result, "m_FMODChannel->getCurrentSound(sound)");
}

// ---- The replay ----------------------------------------------------------------------------------

void SoundChannelInstance::ParameterBuffer::Apply(SoundKit::Channel* channel)
{
    CheckIsMainThread(kApplyBuffer);
    ApplyChecked(channel);
}

void SoundChannelInstance::ParameterBuffer::ApplyChecked(SoundKit::Channel* channel)
{
    if (!hasChanges || channel == nullptr)
        return;
    hasChanges = false;
    // Takes the flags and answers whether any was set; each is cleared whatever the kit answers.
    const auto take = [this](uint32_t flags) {
        const bool set = (changed & flags) != 0;
        changed &= ~flags;
        return set;
    };
    if (take(kChangedMute))
        CHANNEL_CHECK(channel->setMute(mute), "channel->setMute(mute)");
    if (take(kChangedCallback))
        CHANNEL_CHECK(channel->setCallback(callback), "channel->setCallback(callback)");
    if (take(kChangedLoop))
        channel->setMode(loop ? SoundKit::kModeLoopNormal : SoundKit::kModeLoopOff);
    // The rarely set values are passed over in two tests: positions to delays, and the 3D settings
    // after the attributes.
    if ((changed & kChangedRareLeadMask) != 0)
    {
        if (take(kChangedPositionPCM))
            CHANNEL_CHECK(channel->setPosition(position_pcm, SoundKit::kTimeUnitPCM),
                          "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
        if (take(kChangedPositionMS))
            CHANNEL_CHECK(channel->setPosition(position_ms, SoundKit::kTimeUnitMS),
                          "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
        if (take(kChangedGroup))
            CHANNEL_CHECK(channel->setChannelGroup(group), "channel->setChannelGroup(group)");
        if (take(kChangedPriority))
            CHANNEL_CHECK(channel->setPriority(priority), "channel->setPriority(priority)");
        if (take(kChangedReverbProperties))
            CHANNEL_CHECK(channel->setReverbProperties(&reverbproperties), "channel->setReverbProperties(&reverbproperties)");
        // Delay type 0 is kept for getDelay but never replayed.
        if ((changed & DelayHiFlag(SoundKit::kDelayDSPClockStart)) != 0)
        {
            changed &= ~DelayFlags(SoundKit::kDelayDSPClockStart);
            CHANNEL_CHECK(channel->setDelay(SoundKit::kDelayDSPClockStart, delayhi[SoundKit::kDelayDSPClockStart],
                                            delaylo[SoundKit::kDelayDSPClockStart]),
                          "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
                          "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])");
        }
        if ((changed & DelayHiFlag(SoundKit::kDelayDSPClockEnd)) != 0)
        {
            changed &= ~DelayFlags(SoundKit::kDelayDSPClockEnd);
            CHANNEL_CHECK(channel->setDelay(SoundKit::kDelayDSPClockEnd, delayhi[SoundKit::kDelayDSPClockEnd],
                                            delaylo[SoundKit::kDelayDSPClockEnd]),
                          "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
                          "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])");
        }
        if ((changed & DelayHiFlag(SoundKit::kDelayDSPClockPause)) != 0)
        {
            changed &= ~DelayFlags(SoundKit::kDelayDSPClockPause);
            CHANNEL_CHECK(channel->setDelay(SoundKit::kDelayDSPClockPause, delayhi[SoundKit::kDelayDSPClockPause],
                                            delaylo[SoundKit::kDelayDSPClockPause]),
                          "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
                          "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])");
        }
    }
    if (take(kChangedPan))
        CHANNEL_CHECK(channel->setPan(pan), "channel->setPan(pan)");
    if ((changed & kChangedPos) != 0)
    {
        changed &= ~(kChangedPos | kChangedVel);
        CHANNEL_CHECK(channel->set3DAttributes(&pos, &vel), "channel->set3DAttributes(&pos, &vel)");
    }
    if ((changed & kChangedRareTrailMask) == 0)
        return;
    if (take(kChangedOrientation))
        CHANNEL_CHECK(channel->set3DConeOrientation(&orientation), "channel->set3DConeOrientation(&orientation)");
    if ((changed & kChangedInsideConeAngle) != 0)
    {
        changed &= ~(kChangedInsideConeAngle | kChangedOutsideConeAngle | kChangedOutsideVolume);
        CHANNEL_CHECK(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume),
                      "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
    }
    if (take(kChangedDopplerLevel))
        CHANNEL_CHECK(channel->set3DDopplerLevel(dopplerlevel), "channel->set3DDopplerLevel(dopplerlevel)");
    if ((changed & kChangedMinDist) != 0)
    {
        changed &= ~(kChangedMinDist | kChangedMaxDist);
        float kitMin = 0.0f, kitMax = 0.0f;
        ClampedDistances(minDist, maxDist, kitMin, kitMax);
        CHANNEL_CHECK(channel->set3DMinMaxDistance(kitMin, kitMax), "channel->set3DMinMaxDistance(minDist, maxDist)");
    }
    if (take(kChangedPanLevel))
        CHANNEL_CHECK(channel->set3DPanLevel(ClampedPanLevel(panlevel)), "channel->set3DPanLevel(panlevel)");
    if (take(kChangedSpread))
        CHANNEL_CHECK(channel->set3DSpread(ClampedSpread(spread)), "channel->set3DSpread(spread)");
}

// ---- The channel callback ------------------------------------------------------------------------

SoundKit::Result SoundChannelInstance::FMODChannelCallback(SoundKit::Channel* fmodchannel, int32_t type, void*, void*)
{
    CheckIsMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, "
                      "void*, void*)");
    if (fmodchannel == nullptr)
        return SoundKit::kOK;
    void* userData = nullptr;
    CHANNEL_CHECK(fmodchannel->getUserData(&userData), "fmodchannel->getUserData ((void**)&userData)");
    SoundChannelInstance* instance = SoundUserDataGeneric::Get<SoundChannelInstance>(userData);
    if (instance == nullptr)
        return SoundKit::kOK;
    if (type == SoundKit::kChannelCallbackEnd)
    {
        if (instance->m_AudioSource != nullptr)
            instance->m_AudioSource->OnChannelVirtualStateChanged(false);
        CHANNEL_CHECK(fmodchannel->setUserData(nullptr), "fmodchannel->setUserData(NULL)");
        if (instance->m_SoundHandle.IsStreamFromResource())
            instance->m_SoundHandle.ReleaseFromOwnerClip();
        ZANTH_DELETE(instance, kMemAudio);
    }
    else if (type == SoundKit::kChannelCallbackVirtualVoice)
    {
        if (instance->m_AudioSource != nullptr)
            instance->m_AudioSource->OnChannelVirtualStateChanged(false);
    }
    return SoundKit::kOK;
}
