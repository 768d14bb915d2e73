// AudioSource in space: the distance attenuation the kit's rolloff callback asks for, and the
// per-frame (or per fixed step) placement of every voice with its blend, spread, pan, reverb send,
// Doppler pitch and volume. Nothing here allocates: the update runs for every voice of every
// registered source each frame.

#include "Runtime/Audio/Core/AudioSource.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioPluginInterface.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace audio_source_3d
{
const char* const kSource3DPath = SoundMessages::kAudioSourceSource;
const char* const kCallbacksPath = SoundMessages::kAudioSourceCallbacksSource;
constexpr int32_t kRigidbodyClassID = 54;
constexpr float kSpeedOfSound = 340.0f;

float Clamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

const Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}

const AudioListener* ActiveListener()
{
    AudioManager* manager = GetAudioManagerOrNull();
    AudioManagedBehaviour* listener = manager != nullptr ? manager->GetActiveListener() : nullptr;
    return listener != nullptr ? static_cast<const AudioListener*>(listener) : nullptr;
}

// The reverb send in millibels for a mix level: silent at 0 or below, 1000 above 1.1.
int32_t RoomForMix(float mix)
{
    if (!(mix > 0.0f))
        return -10000;
    if (mix > 1.1f)
        return 1000;
    if (mix > 1.0f)
        return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    return static_cast<int32_t>(log10f(mix) * 2000.0f);
}
} // namespace audio_source_3d

using namespace audio_source_3d;

Vector3f AudioSource::GetWorldPosition() const
{
    const Transform* transform = TransformOf(GetGameObject());
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

float AudioSource::DistanceToListener(const Vector3f& position) const
{
    const AudioListener* listener = ActiveListener();
    return listener != nullptr ? Magnitude(position - listener->GetPosition()) : 0.0f;
}

float AudioSource::EvaluateCurveAtDistance(const AnimationCurve& curve, float distance) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1 || !(m_MaxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / m_MaxDistance);
}

float AudioSource::GetRolloffAttenuation(float distance) const
{
    const float minDistance = m_MinDistance;
    const float maxDistance = m_MaxDistance;
    float attenuation;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManagerOrNull();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        if (distance > minDistance && scale != 1.0f)
            distance = minDistance + scale * (distance - minDistance);
        attenuation = minDistance / std::fmax(1e-6f, distance);
        break;
    }
    case kRolloffLinear:
    {
        const float range = maxDistance - minDistance;
        attenuation = range <= 0.0f ? 1.0f : (maxDistance - distance) / range;
        break;
    }
    case kRolloffCustom:
        attenuation = maxDistance <= 0.0f || m_RolloffCustomCurve.GetKeyCount() == 0
                          ? 1.0f
                          : m_RolloffCustomCurve.Evaluate(distance / maxDistance);
        break;
    default: return 1.0f;
    }
    return Clamp01(attenuation);
}

float AudioSource::ComputeAttenuation()
{
    const float distance = DistanceToListener(GetWorldPosition());
    float attenuation = GetRolloffAttenuation(distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr &&
        m_SpatializerData->distanceAttenuationCallback != nullptr)
    {
        void* state = nullptr;
        if (m_SpatializerDSP->getUserData(&state) == SoundKit::kOK && state != nullptr)
        {
            float result = 0.0f;
            if (m_SpatializerData->distanceAttenuationCallback(static_cast<AudioEffectState*>(state), distance,
                                                                attenuation, &result) == 0)
                attenuation = result;
        }
    }
    return attenuation;
}

float AudioSource::GetKitRolloffAttenuation()
{
    // With a spatializer the attenuation is applied on the source's side.
    return m_SpatializerDSP != nullptr ? 1.0f : ComputeAttenuation();
}

void AudioSource::Update()
{
    if (m_VelocityUpdateMode == kVelocityAuto && GetGameObject() != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticVelocityUpdateMode(*GetGameObject());
    if (m_VelocityUpdateMode == kVelocityDynamic && IsAddedToManager())
        UpdateAllChannels3D();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == kVelocityAuto && GetGameObject() != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticVelocityUpdateMode(*GetGameObject());
    if (m_VelocityUpdateMode == kVelocityFixed && IsAddedToManager())
        UpdateAllChannels3D();
}

void AudioSource::UpdateAllChannels3D()
{
    for (OneShot* record = m_OneShotsHead; record != nullptr;)
    {
        OneShot* next = record->next;
        const SoundChannel channel(record->channel);
        bool playing = false;
        if (SoundChannelInstance* instance = channel.operator->())
        {
            if (instance->isPlaying(&playing) != SoundKit::kErrInvalidHandle)
                UpdateChannel3D(channel);
        }
        record = next;
    }
    const SoundChannel channel(m_Channel);
    bool playing = false;
    if (SoundChannelInstance* instance = channel.operator->())
    {
        if (instance->isPlaying(&playing) != SoundKit::kErrInvalidHandle)
            UpdateChannel3D(channel);
    }
}

void AudioSource::UpdateChannel3D(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.operator->();
    if (instance == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    const Vector3f position = GetWorldPosition();

    Vector3f velocity;
    // Without a physics module no body can move the source: the class lookup is skipped.
    PhysicsInterface* physics = GetPhysicsInterface();
    const ClassRecord* rigidbodyRecord = physics != nullptr ? FindClassByID(kRigidbodyClassID) : nullptr;
    Component* body = rigidbodyRecord != nullptr && gameObject != nullptr ? gameObject->FindComponentOfType(*rigidbodyRecord)
                                                                          : nullptr;
    if (body != nullptr)
    {
        float bodyVelocity[3] = {0.0f, 0.0f, 0.0f};
        physics->GetRigidbodyVelocity(*body, bodyVelocity);
        velocity = Vector3f(bodyVelocity[0], bodyVelocity[1], bodyVelocity[2]);
    }
    else
    {
        const TimeManager* time = GetTimeManager();
        const float frameTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        velocity = (position - m_LastPosition) * (frameTime > 1e-5f ? 1.0f / frameTime : 1.0f);
    }
    const SoundKit::Vector kitPosition = {position.x, position.y, position.z};
    const SoundKit::Vector kitVelocity = {velocity.x, velocity.y, velocity.z};
    instance->set3DAttributes(&kitPosition, &kitVelocity);

    const AudioListener* listener = ActiveListener();
    const float distance = listener != nullptr ? Magnitude(position - listener->GetPosition()) : 0.0f;

    if (gameObject != nullptr)
    {
        if (Component* found = gameObject->FindComponentOfType(g_AudioLowPassFilterClassRecord))
        {
            AudioLowPassFilter& lowPass = *static_cast<AudioLowPassFilter*>(found);
            const float level = Clamp01(EvaluateCurveAtDistance(lowPass.GetCustomCutoffCurve(), distance));
            lowPass.ApplyCutoffFrequency(10.0f + 21990.0f * level);
        }
    }

    // The caller's own copy of the handle holds the voice through every step below (each of its
    // callers copies the handle before the call), so the steps fetch the voice through it, each with
    // its main-thread check, without taking a reference of their own (three more counted references
    // a voice each frame, a tenth of the update's time).
    const float blend = Clamp01(EvaluateCurveAtDistance(m_PanLevelCustomCurve, distance));
    {
        SoundChannelInstance& voice = *channel.operator->();
        const float spread = Clamp01(EvaluateCurveAtDistance(m_SpreadCustomCurve, distance));
        const float pan = m_Pan2D < -1.0f ? -1.0f : (m_Pan2D > 1.0f ? 1.0f : m_Pan2D);
        if (m_SpatializerDSP != nullptr)
        {
            voice.set3DPanLevel(0.0f);
            voice.set3DSpread(spread * 360.0f);
            voice.setPan(0.0f);
        }
        else
        {
            voice.set3DPanLevel(blend);
            voice.set3DSpread(spread * 360.0f);
            voice.setPan(pan);
        }
        if (m_SpatializerData != nullptr)
        {
            m_SpatializerData->spatialBlend = blend;
            m_SpatializerData->spread = spread * 360.0f;
            m_SpatializerData->stereoPan = pan;
        }
    }
    {
        SoundChannelInstance& voice = *channel.operator->();
        SoundKit::ReverbChannelProperties properties = {};
        SOUND_KIT_CHECK(kSource3DPath, voice.getReverbProperties(&properties), "channel->getReverbProperties (&props)");
        properties.Room = -10000;
        if (m_SpatializerData == nullptr && !m_BypassReverbZones)
            properties.Room = RoomForMix(EvaluateCurveAtDistance(m_ReverbZoneMixCustomCurve, distance));
        SOUND_KIT_CHECK(kSource3DPath, voice.setReverbProperties(&properties), "channel->setReverbProperties(&props)");
    }
    {
        SoundChannelInstance& voice = *channel.operator->();
        float doppler = 1.0f;
        const AudioManager* manager = GetAudioManagerOrNull();
        if (listener != nullptr && m_DopplerLevel > 0.0f && blend > 0.0f)
        {
            const Vector3f offset = position - listener->GetPosition();
            const float length = Magnitude(offset);
            const float radial = length != 0.0f ? Dot(velocity - listener->GetVelocity(), offset) / length : 0.0f;
            const float dopplerFactor = manager != nullptr ? manager->GetDopplerFactor() : 1.0f;
            const float factor = (kSpeedOfSound - dopplerFactor * m_DopplerLevel * radial) / kSpeedOfSound;
            doppler = (1.0f - blend) + std::fmax(1e-6f, factor) * blend;
        }
        voice.m_DopplerPitch = doppler;
        voice.UpdatePitch();
    }
    UpdateSpatializerMatrices();
    m_LastPosition = position;
    SetVolume(m_Volume);
}

void AudioSource::UpdateSpatializerMatrices()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    const Transform* transform = TransformOf(GetGameObject());
    const Matrix4x4f source = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::kIdentity;
    memcpy(m_SpatializerData->sourceMatrix, source.m_Data, sizeof(m_SpatializerData->sourceMatrix));
    const AudioListener* listener = ActiveListener();
    const Matrix4x4f& heard = listener != nullptr ? listener->GetListenerMatrix() : source;
    memcpy(m_SpatializerData->listenerMatrix, heard.m_Data, sizeof(m_SpatializerData->listenerMatrix));
}

void AudioSource::SetVolume(float volume)
{
    const float clamped = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    if (clamped != m_Volume)
        m_Volume = clamped;
    ApplyVolumeToChannels();
}

void AudioSource::ApplyVolumeToChannels()
{
    float audibility = 1.0f;
    float channelVolume = m_Volume;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        const float gain = 1.0f + (ComputeAttenuation() - 1.0f) * m_SpatializerData->spatialBlend;
        if (m_SpatializePostEffects && !m_BypassEffects)
        {
            SetSpatializerInputGain(gain);
            audibility = gain;
        }
        else
        {
            SetSpatializerInputGain(1.0f);
            channelVolume = gain * m_Volume;
        }
    }
    if (m_dryGroup != nullptr)
        SOUND_KIT_CHECK(kSource3DPath, m_dryGroup->setAudibilityFactor(audibility), "m_dryGroup->setAudibilityFactor (audibilityFactor)");
    ForEachChannel([channelVolume](SoundChannelInstance& instance) {
        instance.m_Volume = channelVolume;
        instance.UpdateVolume();
    });
}

void AudioSource::RefreshChannel3DSettings()
{
    SoundKit::Vector orientation = {};
    for (OneShot* record = m_OneShotsHead; record != nullptr; record = record->next)
    {
        const SoundChannel copy(record->channel);
        if (SoundChannelInstance* instance = copy.operator->())
        {
            SOUND_KIT_CHECK(kCallbacksPath, instance->get3DConeOrientation(&orientation),
                            "(*it)->channel->get3DConeOrientation (&vec)");
            SOUND_KIT_CHECK(kCallbacksPath, instance->set3DConeOrientation(&orientation),
                            "(*it)->channel->set3DConeOrientation (&vec)");
        }
    }
    if (SoundChannelInstance* instance = m_Channel.operator->())
    {
        SOUND_KIT_CHECK(kCallbacksPath, instance->get3DConeOrientation(&orientation), "m_Channel->get3DConeOrientation (&vec)");
        SOUND_KIT_CHECK(kCallbacksPath, instance->set3DConeOrientation(&orientation), "m_Channel->set3DConeOrientation (&vec)");
    }
}
