#pragma once
// The 27 built-in reverb presets that the reverb filter and the reverb zone select by index: 0 is
// reverb off, 1 to 26 the built-in environments (Environment = index − 1); any other index means the
// component's own properties ("user"). Rows are the kit's reverb property records, handed to a 3D
// reverb unchanged. Constant data; any thread.

#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>

constexpr int32_t kReverbPresetCount = 27;
// The index that components store for their own properties.
constexpr int32_t kReverbPresetUser = 27;

// The row of a built-in preset, or null for a user index. Negative indices count as user: they
// would select rows before the table.
const SoundKit::ReverbProperties* FindReverbPreset(int32_t presetIndex);
