#pragma once
// Patch entries: where in a recorded block of device commands a shader property value sits, so
// that a display list can write the value again each time it is replayed. The prepared-value writer
// (GpuProgramParameters::PrepareValues) adds them as its source record while a list is recorded:
// every value it took from the global sheet, from the device's built-ins or from nowhere (the
// local sheet's values are part of what was recorded and stay). The display list
// (Runtime/GfxDevice/Threaded) reads them on every call. One thread at a time.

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

// Where one value sits: where the writer found it (floats, vectors, matrices and words: the index
// among the sheet's properties of its kind; textures: the byte offset of the entry in the sheet's
// value buffer; built-ins: the built-in number; -1 when it was found nowhere), its name (a built-in
// parameter's name index, bits 30 and 31 giving its table, names the device's built-in value), the
// byte offset of the value in the recorded commands, and the element count.
//
// A texture entry describes the whole 12-byte prepared texture record: its dimension word holds
// the parameter's texture index and its extra word the sampler index (-1 as 0xFFFF), which
// MakeTextureBinding takes with the record found on replay.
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

// What the value writer records into: the recording's five patch lists, their element totals
// (lists 0 to 2 count elements, the others entries), and where the writer's output buffer starts
// inside the recorded commands.
struct GfxPatchTarget
{
    dynamic_array<GfxPatchEntry>* lists;
    uint32_t* totals;
    int64_t bufferPosition;
};
