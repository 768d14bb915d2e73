// libFuzzer target of the audio clip's read kinds: clips come from serialized files with their
// sound in a resource file, and a damaged one must read as a corrupted file, never crash, and make
// its sound from the window of the resource it names (whatever offset, size, sub-sound, load type
// and format it stores) or fail cleanly. The first byte picks the kind (native, opposite byte order,
// or by name against the class's own tree in either order); the rest is the clip's stream. A clip
// that names a resource reads it from the fuzzer's own resource file, through both load hooks, and
// its sound is played for three mixing blocks of the audio manager's kit on its buffer output.

#include "Runtime/Audio/AudioClasses.h"
#include "Tools/Fuzz/AudioClipFuzzClip.h"
#include "Tools/Fuzz/AudioFuzzSound.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
TypeTree* g_AudioClipFuzzTree = nullptr;
AudioManager* g_AudioClipFuzzManager = nullptr;
std::string g_AudioClipFuzzFolder;
std::string g_AudioClipFuzzResource;

void RemoveAudioClipFuzzResource()
{
    remove(g_AudioClipFuzzResource.c_str());
    rmdir(g_AudioClipFuzzFolder.c_str());
}

void WriteAudioClipFuzzResource()
{
    char folder[] = "/tmp/audio-clip-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    g_AudioClipFuzzFolder = folder;
    g_AudioClipFuzzResource = g_AudioClipFuzzFolder + "/" + kAudioClipFuzzResourceName;
    atexit(RemoveAudioClipFuzzResource);
    std::vector<AudioClipFuzzWindow> windows;
    if (!SoundBankWriter::WriteBytes(g_AudioClipFuzzResource, AudioClipFuzzResource(windows)))
        abort();
}

void AudioClipFuzzPlay(AudioClipFuzzClip& clip)
{
    if (!clip.GetResource().m_Source.empty())
        clip.SetResourceFile(g_AudioClipFuzzResource.c_str());
    clip.AfterLoadThreaded();
    clip.AfterLoad(kAfterLoadFromSerializedFile);
    (void)clip.GetLengthSec();
    (void)clip.GetSampleCount();
    (void)clip.IsReadyToPlay();
    SoundChannel channel = clip.CreateChannel(false, 0);
    for (int block = 0; block < 3; ++block)
        (void)g_AudioClipFuzzManager->GetFMODSystem()->update();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAudioClasses);
    g_AudioClipFuzzManager = AudioFuzz::StartSound();
    WriteAudioClipFuzzResource();
    g_AudioClipFuzzTree = ObjectFuzz::GenerateTypeTree<AudioClip>(g_AudioClipClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzz::ForgetMixedSound(*g_AudioClipFuzzManager);
    AudioClipFuzzClip* clip = AudioClipFuzzClip::Make();
    if (ReadObjectFromFuzzInput(*clip, *g_AudioClipFuzzTree, data, size))
        AudioClipFuzzPlay(*clip);
    DestroyObjectNow(clip);
    return 0;
}
