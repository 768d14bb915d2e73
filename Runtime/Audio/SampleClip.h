#pragma once
// SampleClip: the base of the audio clip asset. It carries every field that describes one sound
// (rate, channels, length, how it is loaded and where its encoded bytes lie in a resource file) and
// the sound kit's handle of the sound made from them. Its own stored form is NamedObject's: the
// fields are stored by AudioClip. Main thread, like every asset.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Files/StreamedResource.h"

#include <cstdint>

// The sound kit's shared sound of a clip. The player makes no sounds yet, so a handle never holds an
// instance.
class SoundHandle
{
public:
    class Instance;
    Instance* GetInstance() const { return m_Instance; }
    bool IsNull() const { return m_Instance == nullptr; }

private:
    Instance* m_Instance = nullptr;
};

// m_LoadType.
enum AudioClipLoadType : int32_t
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

class SampleClip : public NamedObject
{
public:
    // Every field at its default: zero rate, channels, bits and length, decompressed on load,
    // preloaded, no resource, no sound.
    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;

    const ClassRecord* GetClassRecord() const override;

    // 0 no sound, 1 opening, 2 opening the sub-sound, 3 loaded, 4 failed. Without a sound kit a
    // clip never has a sound.
    virtual int GetLoadState() const;

    int32_t GetFrequency() const { return m_Frequency; }
    int32_t GetChannelCount() const { return m_Channels; }
    int32_t GetBitsPerSample() const { return m_BitsPerSample; }
    bool IsTrackerFormat() const { return m_IsTrackerFormat; }
    float GetLength() const { return m_Length; }
    int32_t GetLoadType() const { return m_LoadType; }
    const SoundHandle& GetSound() const { return m_Sound; }
    int32_t GetSubsoundIndex() const { return m_SubsoundIndex; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool GetLegacy3D() const { return m_Legacy3D; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }

    DECLARE_OBJECT_SERIALIZE();

protected:
    int32_t m_Frequency;
    int32_t m_Channels;
    int32_t m_BitsPerSample;
    bool m_IsTrackerFormat;
    float m_Length;
    int32_t m_LoadType;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex;
    bool m_PreloadAudioData;
    bool m_LoadInBackground;
    // Stored and loaded only.
    bool m_Legacy3D;
    StreamedResource m_Resource;
    // 0 is uncompressed PCM; other values are carried as stored.
    int32_t m_CompressionFormat;
};

extern ClassRecord g_SampleClipClassRecord;
