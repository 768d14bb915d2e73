#include "Runtime/Audio/AudioClip.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"

constinit ClassRecord g_AudioClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                kClassRecordUnnumbered, 0, false, false, false, false, false};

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
