#include "Runtime/Audio/Core/AudioListener.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioCustomFilter.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

constinit ClassRecord g_AudioListenerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_listener
{
void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

Vector3f DirectionOrZero(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    return length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
}

const Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}
} // namespace audio_listener

using namespace audio_listener;

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0.0f, 0.0f, 0.0f), m_Velocity(0.0f, 0.0f, 0.0f),
      m_VelocityUpdateMode(kVelocityAutomatic), m_ListenerMatrix(Matrix4x4f::kIdentity)
{
}

const ClassRecord* AudioListener::GetClassRecord() const
{
    return &g_AudioListenerClassRecord;
}

void AudioListener::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_AudioListenerClassRecord, kOnDidAddComponent, &HandleDidAddComponent,
                                       &g_ComponentClassRecord);
}

void AudioListener::AddToManager()
{
    if (const Transform* transform = TransformOf(GetGameObject()))
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->AddListener(*this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->RemoveListener(*this);
}

void AudioListener::Update()
{
    const GameObject* gameObject = GetGameObject();
    if (m_VelocityUpdateMode == kVelocityAutomatic && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == kVelocityDynamic)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    const GameObject* gameObject = GetGameObject();
    if (m_VelocityUpdateMode == kVelocityAutomatic && gameObject != nullptr)
        m_VelocityUpdateMode = AudioManager::GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == kVelocityFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    GameObject* gameObject = GetGameObject();
    const Transform* transform = TransformOf(gameObject);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    // The time manager's inverse step is that of the fixed step while one runs. The directions carry
    // the scale, so that a transform scaled to nothing points nowhere.
    const TimeManager* time = GetTimeManager();
    const float inverseStep = time != nullptr ? time->GetActiveTimeHolder().inverseDeltaTime : 1.0f;
    m_Velocity = (position - m_LastPosition) * inverseStep;
    const Vector3f forward = DirectionOrZero(transform->TransformVector(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = DirectionOrZero(transform->TransformVector(Vector3f(0.0f, 1.0f, 0.0f)));
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->SetListenerAttributes(position, m_Velocity, up, forward);
    m_LastPosition = position;
    if (Component* found = gameObject->FindComponentOfType(g_AudioLowPassFilterClassRecord))
    {
        AudioLowPassFilter& lowPass = *static_cast<AudioLowPassFilter*>(found);
        lowPass.ApplyCutoffFrequency(lowPass.GetCutoffFrequency());
    }
}

void AudioListener::ApplyFilters()
{
    GameObject* gameObject = GetGameObject();
    AudioManager* manager = GetAudioManagerOrNull();
    if (gameObject == nullptr || manager == nullptr)
        return;
    SoundKit::ChannelGroup* group = manager->GetChannelGroup_FX_IgnoreVolume();
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        SoundKit::DSP* dsp = nullptr;
        if (component->IsDerivedFrom(g_AudioFilterClassRecord))
            dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP();
        else if (component->IsDerivedFrom(g_MonoBehaviourClassRecord))
            dsp = reinterpret_cast<SoundKit::DSP*>(static_cast<MonoBehaviour*>(component)->GetAudioFilterDSP());
        if (dsp == nullptr)
            continue;
        // A script filter plays for one of the game object's source and listener: a source that
        // plays it keeps it.
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp))
        {
            if (filter->GetPlayingSource() != nullptr)
            {
                LogSoundWarning(SoundMessages::kCustomFilterSharedBySourceAndListener, GetInstanceID());
                continue;
            }
            filter->SetOwningListener(this);
        }
        SOUND_KIT_CHECK(SoundMessages::kListenerSource, dsp->remove(), "dsp->remove()");
        if (group != nullptr)
            SOUND_KIT_CHECK(SoundMessages::kListenerSource, group->addDSP(dsp, nullptr),
                            "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilters()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(g_AudioFilterClassRecord))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (component->IsDerivedFrom(g_MonoBehaviourClassRecord))
        {
            if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(component)->GetAudioCustomFilter())
                filter->ReleaseDSP();
        }
    }
}
