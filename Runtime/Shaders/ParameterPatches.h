#pragma once
// Patch entries: where in a recorded block of device commands a shader property value sits, so
// that a display list can write the value again each time it is replayed. The parameter value
// writer (GpuProgramParameters::PrepareValues) adds them while a list is recorded; the display
// list (Runtime/GfxDevice/Threaded) reads them on every call. One thread at a time.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The five kinds of patched values, in the order their areas travel.
enum GfxPatchKind
{
    kGfxPatchFloat = 0,
    kGfxPatchVector = 1,
    kGfxPatchMatrix = 2,
    kGfxPatchTexture = 3,
    kGfxPatchWord = 4,
    kGfxPatchKindCount = 5,
};

// Where one value sits: the property (by index among the sheet's properties of its kind, or a
// byte offset into its value buffer for textures and words; negative when unknown), its name (a
// value of at least 0x40000000, other than -1, names built-in entry name - 0x40000000), the byte
// offset of the value in the recorded commands, and the element count.
//
// A texture entry describes the whole 12-byte prepared texture record (unit, sampler index, id):
// its dimension word holds the dimension the parameter asks for in the low 16 bits and the
// sampler index (-1 none) in the high 16 bits, its extra word the unit (ResolveTextureProperty).
struct GfxPatchEntry
{
    int32_t index;
    int32_t nameId;
    int32_t commandOffset;
    int32_t textureDimension;
    uint16_t count;
    uint16_t textureExtra;
};
static_assert(sizeof(GfxPatchEntry) == 20, "patch entries are 20 bytes");

enum : uint32_t
{
    kGfxBuiltinPatchNameFirst = 0x40000000u,
};

// What the value writer records into: the recording's five patch lists, their element totals
// (lists 0 to 2 count elements, the others entries), and where the writer's output buffer starts
// inside the recorded commands.
struct GfxPatchTarget
{
    dynamic_array<GfxPatchEntry>* lists;
    uint32_t* totals;
    int64_t bufferPosition;
};

// The texture entry's two words for a parameter's unit, sampler index and dimension, and back.
inline int32_t PackTexturePatchDimension(int32_t dimension, int32_t samplerIndex)
{
    return static_cast<int32_t>((static_cast<uint32_t>(samplerIndex) << 16) | (static_cast<uint32_t>(dimension) & 0xFFFFu));
}
inline int32_t TexturePatchDimension(int32_t dimensionWord)
{
    return static_cast<int32_t>(static_cast<uint32_t>(dimensionWord) & 0xFFFFu);
}
inline int32_t TexturePatchSamplerIndex(int32_t dimensionWord)
{
    return static_cast<int16_t>(static_cast<uint32_t>(dimensionWord) >> 16);
}
