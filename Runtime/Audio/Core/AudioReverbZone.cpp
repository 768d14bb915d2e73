#include "Runtime/Audio/Core/AudioReverbZone.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioReverbPresets.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transform/Transform.h"

constinit ClassRecord g_AudioReverbZoneClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_reverb_zone
{
constexpr int32_t kDefaultPreset = 1;
constexpr float kDefaultMinDistance = 10.0f;
constexpr float kDefaultMaxDistance = 15.0f;

// Ordered comparisons: a NaN passes unchanged.
void Limit(float& value, float lower, float upper)
{
    if (value < lower)
        value = lower;
    else if (value > upper)
        value = upper;
}

void Limit(int32_t& value, int32_t lower, int32_t upper)
{
    if (value < lower)
        value = lower;
    else if (value > upper)
        value = upper;
}

AudioManager* ManagerWithAudio()
{
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}
} // namespace audio_reverb_zone

AudioReverbZone::AudioReverbZone(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_MinDistance(audio_reverb_zone::kDefaultMinDistance), m_MaxDistance(audio_reverb_zone::kDefaultMaxDistance),
      m_ReverbPreset(audio_reverb_zone::kDefaultPreset), m_Room(0), m_RoomHF(0), m_RoomLF(0), m_DecayTime(0.0f), m_DecayHFRatio(0.0f),
      m_Reflections(0), m_ReflectionsDelay(0.0f), m_Reverb(0), m_ReverbDelay(0.0f), m_HFReference(0.0f),
      m_LFReference(0.0f), m_RoomRolloffFactor(0.0f), m_Diffusion(0.0f), m_Density(0.0f), m_ReverbObject(nullptr)
{
    RefreshFromPreset();
}

const ClassRecord* AudioReverbZone::GetClassRecord() const
{
    return &g_AudioReverbZoneClassRecord;
}

void AudioReverbZone::PrepareForDestruction()
{
    ReleaseReverb();
    if (m_RegistryNode.IsLinked())
    {
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->RemoveReverbZone(*this);
        else
            m_RegistryNode.Unlink();
    }
    Behaviour::PrepareForDestruction();
}

void AudioReverbZone::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    RefreshFromPreset();
    UpdateReverb();
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    LimitProperties();
}

void AudioReverbZone::ResetToDefaults()
{
    m_MinDistance = audio_reverb_zone::kDefaultMinDistance;
    m_MaxDistance = audio_reverb_zone::kDefaultMaxDistance;
    m_ReverbPreset = audio_reverb_zone::kDefaultPreset;
    RefreshFromPreset();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone);

void AudioReverbZone::AddToManager()
{
    ActivateReverb();
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_ReverbObject != nullptr)
        m_ReverbObject->setActive(false);
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->RemoveReverbZone(*this);
}

void AudioReverbZone::Update()
{
    if (audio_reverb_zone::ManagerWithAudio() == nullptr)
        return;
    SendPosition();
}

void AudioReverbZone::SendPosition()
{
    // A failed creation leaves no reverb, and the kit has no null objects to hand the calls to.
    if (m_ReverbObject == nullptr)
        return;
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (const GameObject* gameObject = GetGameObject())
    {
        if (const Transform* transform =
                static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)))
            position = transform->GetPosition();
    }
    const SoundKit::Vector kitPosition = {position.x, position.y, position.z};
    m_ReverbObject->set3DAttributes(&kitPosition, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::ActivateReverb()
{
    AudioManager* manager = audio_reverb_zone::ManagerWithAudio();
    if (manager == nullptr)
        return;
    SoundKit::System* system = manager->GetFMODSystem();
    if (system == nullptr)
        return;
    if (m_ReverbObject == nullptr)
    {
        const SoundKit::Result result = system->createReverb(&m_ReverbObject);
        if (result != SoundKit::kOK)
        {
            m_ReverbObject = nullptr;
            EmitLogMessage(SoundKit::ErrorString(result), 0, "", 0, kLogModeError, 0, 0, 0);
        }
    }
    if (m_ReverbObject != nullptr)
        m_ReverbObject->setActive(true);
    manager->RerouteSFXReverb();
    UpdateReverb();
    system->update();
}

void AudioReverbZone::UpdateReverb()
{
    if (m_ReverbObject == nullptr)
        return;
    SendPosition();
    if (const SoundKit::ReverbProperties* preset = FindReverbPreset(m_ReverbPreset))
        m_ReverbObject->setProperties(preset);
    else
    {
        const SoundKit::ReverbProperties user = MakeUserProperties();
        m_ReverbObject->setProperties(&user);
    }
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_ReverbObject != nullptr)
        m_ReverbObject->release();
    m_ReverbObject = nullptr;
}

void AudioReverbZone::RefreshFromPreset()
{
    if (const SoundKit::ReverbProperties* preset = FindReverbPreset(m_ReverbPreset))
    {
        m_Room = preset->Room;
        m_RoomHF = preset->RoomHF;
        m_RoomLF = preset->RoomLF;
        m_DecayTime = preset->DecayTime;
        m_DecayHFRatio = preset->DecayHFRatio;
        m_Reflections = preset->Reflections;
        m_ReflectionsDelay = preset->ReflectionsDelay;
        m_Reverb = preset->Reverb;
        m_ReverbDelay = preset->ReverbDelay;
        m_HFReference = preset->HFReference;
        m_LFReference = preset->LFReference;
        m_Diffusion = preset->Diffusion;
        m_Density = preset->Density;
    }
    m_RoomRolloffFactor = 0.0f;
}

void AudioReverbZone::LimitProperties()
{
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    audio_reverb_zone::Limit(m_Room, -10000, 0);
    audio_reverb_zone::Limit(m_RoomHF, -10000, 0);
    audio_reverb_zone::Limit(m_RoomLF, -10000, 0);
    audio_reverb_zone::Limit(m_DecayTime, 0.1f, 20.0f);
    audio_reverb_zone::Limit(m_DecayHFRatio, 0.1f, 2.0f);
    audio_reverb_zone::Limit(m_Reflections, -10000, 1000);
    audio_reverb_zone::Limit(m_ReflectionsDelay, 0.0f, 0.3f);
    audio_reverb_zone::Limit(m_Reverb, -10000, 2000);
    audio_reverb_zone::Limit(m_ReverbDelay, 0.0f, 0.1f);
    audio_reverb_zone::Limit(m_HFReference, 1000.0f, 20000.0f);
    audio_reverb_zone::Limit(m_LFReference, 20.0f, 1000.0f);
    audio_reverb_zone::Limit(m_RoomRolloffFactor, 0.0f, 10.0f);
    audio_reverb_zone::Limit(m_Diffusion, 0.0f, 100.0f);
    audio_reverb_zone::Limit(m_Density, 0.0f, 100.0f);
}

SoundKit::ReverbProperties AudioReverbZone::MakeUserProperties() const
{
    SoundKit::ReverbProperties properties = *FindReverbPreset(0);
    properties.Room = m_Room;
    properties.RoomHF = m_RoomHF;
    properties.RoomLF = m_RoomLF;
    properties.DecayTime = m_DecayTime;
    properties.DecayHFRatio = m_DecayHFRatio;
    properties.Reflections = m_Reflections;
    properties.ReflectionsDelay = m_ReflectionsDelay;
    properties.Reverb = m_Reverb;
    properties.ReverbDelay = m_ReverbDelay;
    properties.HFReference = m_HFReference;
    properties.LFReference = m_LFReference;
    properties.Diffusion = m_Diffusion;
    properties.Density = m_Density;
    return properties;
}

void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    LimitProperties();
    UpdateReverb();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    LimitProperties();
    UpdateReverb();
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    RefreshFromPreset();
    UpdateReverb();
}

int32_t* AudioReverbZone::IntField(IntProperty property)
{
    switch (property)
    {
    case kRoom:
        return &m_Room;
    case kRoomHF:
        return &m_RoomHF;
    case kRoomLF:
        return &m_RoomLF;
    case kReflections:
        return &m_Reflections;
    case kReverb:
        return &m_Reverb;
    default:
        return nullptr;
    }
}

float* AudioReverbZone::FloatField(FloatProperty property)
{
    switch (property)
    {
    case kDecayTime:
        return &m_DecayTime;
    case kDecayHFRatio:
        return &m_DecayHFRatio;
    case kReflectionsDelay:
        return &m_ReflectionsDelay;
    case kReverbDelay:
        return &m_ReverbDelay;
    case kHFReference:
        return &m_HFReference;
    case kLFReference:
        return &m_LFReference;
    case kRoomRolloffFactor:
        return &m_RoomRolloffFactor;
    case kDiffusion:
        return &m_Diffusion;
    case kDensity:
        return &m_Density;
    default:
        return nullptr;
    }
}

int32_t AudioReverbZone::Get(IntProperty property) const
{
    const int32_t* field = const_cast<AudioReverbZone*>(this)->IntField(property);
    return field != nullptr ? *field : 0;
}

float AudioReverbZone::Get(FloatProperty property) const
{
    const float* field = const_cast<AudioReverbZone*>(this)->FloatField(property);
    return field != nullptr ? *field : 0.0f;
}

void AudioReverbZone::Set(IntProperty property, int32_t value)
{
    int32_t* field = IntField(property);
    if (field == nullptr)
        return;
    *field = value;
    LimitProperties();
    UpdateReverb();
}

void AudioReverbZone::Set(FloatProperty property, float value)
{
    float* field = FloatField(property);
    if (field == nullptr)
        return;
    *field = value;
    LimitProperties();
    UpdateReverb();
}
