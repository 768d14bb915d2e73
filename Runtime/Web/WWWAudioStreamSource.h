#pragma once
// WWWAudioStreamSource: the audio stream of a clip made from a script's WWW download. It holds one
// reference to the download, so the download outlives it; when the source goes, the download forgets
// the clip it made and drops that reference (the last one destroys the download).

#include "Runtime/Web/AudioStreamSource.h"

class WWW;

class WWWAudioStreamSource final : public AudioStreamSource
{
public:
    // A new source over the download (one more reference to it), allocated under kMemAudio as the
    // audio module frees it.
    static WWWAudioStreamSource* Create(WWW& download);

    explicit WWWAudioStreamSource(WWW& download);
    ~WWWAudioStreamSource() override;
    WWWAudioStreamSource(const WWWAudioStreamSource&) = delete;
    WWWAudioStreamSource& operator=(const WWWAudioStreamSource&) = delete;

    bool IsDone() override;
    void LockData() override;
    void UnlockData() override;
    uint32_t GetEstimatedTotalSize() override;
    const uint8_t* GetData() override;
    uint32_t GetSize() override;

private:
    WWW* m_Download;
};
