#include "Runtime/Audio/Core/SampleClip.h"

#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
const char* const kUnloadWhileLoading =
    "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
    "doing too many dynamic load/unload operations which will negatively affect performance.";
} // namespace

bool SampleClip::IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && manager->IsAudioDisabled();
}

constinit ClassRecord g_SampleClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ModifiedClipNode(this), m_Frequency(0), m_Channels(0), m_BitsPerSample(0), m_IsTrackerFormat(false), m_Length(0.0f),
      m_LoadType(kDecompressOnLoad), m_SubsoundIndex(0), m_PreloadAudioData(true), m_LoadInBackground(false),
      m_Legacy3D(false), m_CompressionFormat(0)
{
}

SampleClip::~SampleClip() = default;

const ClassRecord* SampleClip::GetClassRecord() const
{
    return &g_SampleClipClassRecord;
}

void SampleClip::PrepareForDestruction()
{
    m_ModifiedClipNode.Unlink();
    NamedObject::PrepareForDestruction();
}

int SampleClip::GetLoadState() const
{
    if (IsAudioDisabled())
        return 0;
    return m_Sound.GetLoadState();
}

void SampleClip::ReleaseSoundIfSame(const SoundHandle& handle)
{
    if (m_Sound.IsSameLink(handle))
        m_Sound.Release();
}

void SampleClip::ReloadFromDisk()
{
    m_ModifiedClipNode.Unlink();
    if (!IsPersistent())
        return;
    if (PersistentObjectManager* manager = GetPersistentObjectManager())
        manager->ReloadFromDisk(*this);
}

bool SampleClip::UnloadAudioData()
{
    if (IsAudioDisabled())
        return true;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    if (instance != nullptr && !instance->IsFinal())
        EmitLogMessage(kUnloadWhileLoading, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip);
