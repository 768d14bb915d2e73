#pragma once
// The room of a fed clip's queue of audio bytes, for tests of how far a feed grows it.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstddef>

// 0 for a clip that is not fed at run time.
inline size_t AudioClipQueueCapacity(const AudioClip& clip)
{
    const AudioClipLegacyData* data = clip.GetLegacyData();
    if (data == nullptr)
        return 0;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    return static_cast<size_t>(data->queueCapacity - data->queueBegin);
}
