#include "Runtime/Web/WWWAudioStreamSource.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Web/WWW.h"

#include <cstdint>

WWWAudioStreamSource* WWWAudioStreamSource::Create(WWW& download)
{
    return ZANTH_NEW(WWWAudioStreamSource, kMemAudio)(download);
}

WWWAudioStreamSource::WWWAudioStreamSource(WWW& download) : m_Download(&download)
{
    download.Retain();
}

WWWAudioStreamSource::~WWWAudioStreamSource()
{
    // The clip that named the download goes with this source; the download must not name it after.
    m_Download->SetAttachedObject(nullptr);
    m_Download->Release();
}

bool WWWAudioStreamSource::IsDone()
{
    return m_Download->IsDone();
}

void WWWAudioStreamSource::LockData()
{
    m_Download->LockData();
}

void WWWAudioStreamSource::UnlockData()
{
    m_Download->UnlockData();
}

uint32_t WWWAudioStreamSource::GetEstimatedTotalSize()
{
    // The bytes so far scaled up by the progress. Before any progress (or with a progress that is no
    // number) nothing can be told; an estimate beyond 32 bits tells nothing useful either, and
    // converting it would not be defined: both answer 0, size unknown.
    const float progress = m_Download->GetProgress();
    if (!(progress > 0.0f))
        return 0;
    const float estimate = static_cast<float>(GetSize()) / progress;
    if (!(estimate < 4294967296.0f))
        return 0;
    return static_cast<uint32_t>(estimate);
}

const uint8_t* WWWAudioStreamSource::GetData()
{
    return m_Download->GetDataSoFar();
}

uint32_t WWWAudioStreamSource::GetSize()
{
    return m_Download->GetSizeSoFar();
}
