#pragma once
// Linking a batch of first loads: every request that links is pushed into one linker handle,
// linked into one program and served by one kit handle, held in one SubstanceHandle they all
// reference. The outputs are recombined into the channel layouts their textures need
// (ShuffleOutputs), colliding UIDs are renamed through the linker's callback, and each input
// learns its index in the linked handle. A request that fails is set Broken and gets no handle.
//
// Generation thread only, one call at a time.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ProceduralMaterialData;
class SubstanceSystem;
struct ProceduralOutputRecord;
struct SubstanceHandle;
struct SubstanceInput;

// The outcome is in each request's flags and handle.
void PackSubstances(SubstanceSystem& system, const dynamic_array<ProceduralMaterialData*>& batch);

// One recombined output per record, replacing each record's engine UID; 0 or the first code of
// the linker that failed.
int32_t ShuffleOutputs(ProceduralKit::SubstanceLinkerHandle* linker, dynamic_array<ProceduralOutputRecord>& records,
                       dynamic_array<SubstanceInput>& inputs);

// The channel format the linker makes for an engine texture format.
uint32_t RecombinedOutputFormat(int32_t textureFormat);

// The record owns a copy of the bytes; on failure every request is set Broken and the record
// released once.
bool CopyLinkedData(SubstanceHandle& handle, const void* data, size_t size,
                    const dynamic_array<ProceduralMaterialData*>& linked);
