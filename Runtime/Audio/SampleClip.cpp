#include "Runtime/Audio/SampleClip.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"

constinit ClassRecord g_SampleClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Frequency(0), m_Channels(0), m_BitsPerSample(0), m_IsTrackerFormat(false), m_Length(0.0f),
      m_LoadType(kDecompressOnLoad), m_SubsoundIndex(0), m_PreloadAudioData(true), m_LoadInBackground(false),
      m_Legacy3D(false), m_CompressionFormat(0)
{
}

SampleClip::~SampleClip() = default;

const ClassRecord* SampleClip::GetClassRecord() const
{
    return &g_SampleClipClassRecord;
}

int SampleClip::GetLoadState() const
{
    return 0;
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip);
