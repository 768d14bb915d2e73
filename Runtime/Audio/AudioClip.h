#pragma once
// AudioClip: the asset that holds one sound (class 83). It adds to SampleClip the stored form of
// every field and the two run-time links of clips fed while they play (made from a download, by a
// movie or by a script): the block that carries such a clip's stream, and the sound instance the
// loading thread opened for the clip until the main thread takes it over. Neither exists until the
// sound kit does, so both stay null.
//
// Main thread, except the stored form, which the loading thread reads.

#include "Runtime/Audio/SampleClip.h"

// The block through which a clip fed at run time is fed (its download stream, its movie).
struct AudioClipLegacyData;

class AudioClip : public SampleClip
{
public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    const ClassRecord* GetClassRecord() const override;

    const AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    const SoundHandle::Instance* GetPendingSoundInstance() const { return m_PendingSoundInstance; }

    // The name, then "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample", "m_Length",
    // "m_IsTrackerFormat" and a 4-byte alignment; "m_SubsoundIndex", "m_PreloadAudioData",
    // "m_LoadInBackground", "m_Legacy3D" and an alignment; "m_Resource"; "m_CompressionFormat" and an
    // alignment. The order differs from the fields' own. No references.
    DECLARE_OBJECT_SERIALIZE();

private:
    AudioClipLegacyData* m_LegacyData;
    SoundHandle::Instance* m_PendingSoundInstance;
};

extern ClassRecord g_AudioClipClassRecord;

class Mutex;
// AudioClipQueueMutex: the recursive lock around every access to a clip's queue of fed audio
// bytes. It exists from the runtime initialisation until its cleanup.
Mutex& GetAudioClipQueueMutex();
