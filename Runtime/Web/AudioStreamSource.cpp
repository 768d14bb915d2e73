#include "Runtime/Web/AudioStreamSource.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

AudioClip* CreateAudioClipFromDownload(AudioStreamSource* source, const char* url, bool threeD, bool stream, int audioType)
{
    if (source == nullptr)
        return nullptr;
    AudioInterface* audio = GetAudioInterface();
    AudioClip* clip = audio != nullptr ? audio->CreateAudioClipFromStream(*source, url, threeD, stream, audioType) : nullptr;
    if (clip == nullptr)
        ZANTH_DELETE(source, kMemAudio);
    return clip;
}
