// libFuzzer target of the sound kit's containers: the bytes of a clip's resource, a download or a
// bank reach the kit as they are, and whatever they hold must open as a format error or as sounds
// that play, never crash, read past the bytes or allocate what a header claims without the data
// behind it. The first byte picks how the sound is made (a sample decoded on load, a stream, a
// sample kept compressed); the rest is the container (WAV, Ogg Vorbis or a sound bank). Every
// sound that opens, or each sub-sound of a bank, is measured and played for three mixing blocks.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
SoundKit::System* g_SoundDataFuzzSystem = nullptr;

void SoundDataFuzzPlay(SoundKit::Sound& sound)
{
    int32_t type = 0;
    int32_t format = 0;
    int channels = 0;
    int bits = 0;
    unsigned int frames = 0;
    (void)sound.getFormat(&type, &format, &channels, &bits);
    (void)sound.getLength(&frames, SoundKit::kTimeUnitPCM);
    if (g_SoundDataFuzzSystem->playSound(SoundKit::kChannelFree, &sound, false, nullptr) != SoundKit::kOK)
        return;
    // The channel is the kit's once it plays: a sound that ends frees it, and releasing the sound
    // stops what still plays.
    for (int block = 0; block < 3; ++block)
        (void)g_SoundDataFuzzSystem->update();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    if (SoundKit::System_Create(&g_SoundDataFuzzSystem) != SoundKit::kOK ||
        g_SoundDataFuzzSystem->setOutput(SoundKit::kOutputBufferNRT) != SoundKit::kOK ||
        g_SoundDataFuzzSystem->setDSPBufferSize(256, 4) != SoundKit::kOK ||
        g_SoundDataFuzzSystem->init(32, SoundKit::kInitNormal, nullptr) != SoundKit::kOK)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The buffer output keeps every block it mixes: only the last input's sound is kept, so that a
    // long campaign does not grow by every input's blocks until it runs out of memory.
    SoundKit::Testing::ClearBufferOutput(g_SoundDataFuzzSystem);
    const uint32_t modes[] = {SoundKit::kModeCreateSample, SoundKit::kModeCreateStream,
                              SoundKit::kModeCreateCompressedSample, SoundKit::kModeCreateSample | SoundKit::kModeLoopNormal};
    // A block of exactly the container's size, so that a read past it is reported.
    std::vector<uint8_t> bytes(data + 1, data + size);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    SoundKit::Sound* sound = nullptr;
    const uint32_t mode = modes[data[0] % 4] | SoundKit::kModeOpenMemory;
    if (g_SoundDataFuzzSystem->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, &sound) != SoundKit::kOK ||
        sound == nullptr)
        return 0;
    int subSounds = 0;
    (void)sound->getNumSubSounds(&subSounds);
    if (subSounds == 0)
        SoundDataFuzzPlay(*sound);
    for (int i = 0; i < subSounds && i < 8; ++i)
    {
        SoundKit::Sound* subSound = nullptr;
        if (sound->getSubSound(i, &subSound) == SoundKit::kOK && subSound != nullptr)
            SoundDataFuzzPlay(*subSound);
    }
    (void)sound->release();
    return 0;
}
