// libFuzzer target of the audio mixer's read kinds: mixers come from serialized files with their
// constant of groups, effects, snapshots and names, and a damaged one must read as a corrupted file,
// never crash, allocate what its counts claim without the bytes behind them, or keep arrays nothing
// frees. The first byte picks the kind (native, opposite byte order, or by name against the class's
// own tree in either order); the rest is the mixer's stream. What was read is checked and loaded;
// a constant the validation accepts gets its runtime on the audio manager's kit (buffer output),
// which mixes three blocks with an exposed parameter set and a group search between them.

#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Tools/Fuzz/AudioFuzzSound.h"

namespace
{
TypeTree* g_AudioMixerFuzzTree = nullptr;
AudioManager* g_AudioMixerFuzzManager = nullptr;

void AudioMixerFuzzQuery(AudioMixer& mixer)
{
    mixer.CheckConsistency();
    mixer.AfterLoad(kAfterLoadFromSerializedFile);
    const AudioMixerConstant* constant = mixer.GetMixerConstant();
    if (constant == nullptr || !ValidateMixerConstant(*constant).empty() || !mixer.EnsureInitialized())
        return;
    for (int block = 0; block < 3; ++block)
    {
        mixer.Update(0.02f);
        (void)g_AudioMixerFuzzManager->GetFMODSystem()->update();
        if (block == 0)
            (void)mixer.SetFloat("MusicVolume", -12.0f);
    }
    dynamic_array<AudioMixerGroupReference> found(kMemTempAlloc);
    mixer.FindMatchingGroups("M", found);
    float value = 0.0f;
    (void)mixer.GetFloat("MusicVolume", &value);
    mixer.ClearAllFloats();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAudioClasses);
    g_AudioMixerFuzzManager = AudioFuzz::StartSound();
    g_AudioMixerFuzzTree = ObjectFuzz::GenerateTypeTree<AudioMixer>(g_AudioMixerClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzz::ForgetMixedSound(*g_AudioMixerFuzzManager);
    return ObjectFuzz::ReadAndQuery<AudioMixer>(g_AudioMixerClassRecord, *g_AudioMixerFuzzTree, data, size,
                                                AudioMixerFuzzQuery);
}
