#include "Runtime/Audio/AudioClip.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/Mutex.h"

constinit ClassRecord g_AudioClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
// The lock of the clips' byte queues: made by a runtime initialisation entry, destroyed by its
// cleanup.
constinit StaticObjectHolder g_AudioClipQueueMutexHolder = {nullptr, kMemAudio, 16, "", ""};
RuntimeInitCleanupRegistrar g_AudioClipQueueMutexRegistrar(&StaticObjectHolderInit<Mutex>,
                                                            &StaticObjectHolderCleanup<Mutex>, 0,
                                                            &g_AudioClipQueueMutexHolder);
} // namespace

Mutex& GetAudioClipQueueMutex()
{
    return *StaticObjectHolderGetOrCreate<Mutex>(g_AudioClipQueueMutexHolder);
}

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode)
    : SampleClip(label, mode), m_LegacyData(nullptr), m_PendingSoundInstance(nullptr)
{
}

AudioClip::~AudioClip() = default;

const ClassRecord* AudioClip::GetClassRecord() const
{
    return &g_AudioClipClassRecord;
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip);
