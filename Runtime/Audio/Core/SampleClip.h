#pragma once
// SampleClip: the base of the audio clip asset. It carries every field that describes one sound
// (rate, channels, length, how it is loaded and where its encoded bytes lie in a resource file), the
// handle of the shared sound made from them, and the node by which the SoundManager remembers the
// clip when its sound stops matching the asset. Its own stored form is NamedObject's: the fields are
// stored by AudioClip. Main thread, like every asset.

#include "Runtime/Audio/Core/Sound/SoundHandle.h"
#include "Runtime/Audio/Core/Sound/SoundLists.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Files/StreamedResource.h"

#include <cstdint>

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

    // Leaves the SoundManager's list of modified clips.
    void PrepareForDestruction() override;

    // 0 no sound, 1 opening, 2 opening the sub-sound, 3 loaded, 4 failed; 0 while audio is disabled.
    virtual int GetLoadState() const;

    // What the sound layer asks of its clips. Releases the clip's own handle when it refers to the
    // same sound as the given one.
    void ReleaseSoundIfSame(const SoundHandle& handle);
    // Leaves the modified-clip list and, for a clip stored in a file, reads it again from there.
    void ReloadFromDisk();
    // Disposes the sounds made from the clip's resource (warning when one still opens) and, for a
    // preloaded clip, remembers it as modified. Always true; nothing while audio is disabled.
    bool UnloadAudioData();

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

    // In the SoundManager's list of clips whose data were loaded or changed at run time.
    SoundListNode<SampleClip> m_ModifiedClipNode;

protected:
    // An AudioManager exists and has audio disabled: clips then never touch the kit.
    static bool IsAudioDisabled();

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
