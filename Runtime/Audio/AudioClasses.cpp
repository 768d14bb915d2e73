#include "Runtime/Audio/AudioClasses.h"

#include "Runtime/Audio/Mixer/AudioMixerClasses.h"
#include "Runtime/Audio/Video/VideoTextureClasses.h"

#include <algorithm>
#include <array>

namespace audio_classes
{
static_assert(kAudioCoreClassRowCount + kAudioMixerClassRowCount + kVideoTextureClassRowCount == kAudioClassRowCount);

std::array<AudioClassRow, kAudioClassRowCount> MakeAudioClassTable()
{
    std::array<AudioClassRow, kAudioClassRowCount> table{};
    AudioClassRow* next = std::copy_n(GetAudioCoreClassTable(), kAudioCoreClassRowCount, table.data());
    next = std::copy_n(GetAudioMixerClassTable(), kAudioMixerClassRowCount, next);
    std::copy_n(GetVideoTextureClassTable(), kVideoTextureClassRowCount, next);
    return table;
}
} // namespace audio_classes

const AudioClassRow* GetAudioClassTable()
{
    static const std::array<AudioClassRow, kAudioClassRowCount> table = audio_classes::MakeAudioClassTable();
    return table.data();
}

void RegisterAudioClasses(TypeRegistry& registry)
{
    RegisterAudioClassRows(registry, GetAudioClassTable(), kAudioClassRowCount);
}
