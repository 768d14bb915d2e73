#pragma once
// The hooks the AudioManager installs on the sound kit when it makes the kit's system: the kit's
// memory through the engine's memory manager under the kit labels (chosen by the low 16 bits of the
// kit's memory type), its files through the engine's virtual file system, and the process callback
// of the "MasterDSP" unit that counts mixed frames into the host state. The kit calls them from any
// of its threads; the file hooks never log, they answer with the kit's result codes.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

namespace SoundKit
{
typedef int32_t Result;
}
struct AudioEffectState;

// "FMODStream" for stream file and decode memory (1, 2), "FMODSample" for sample data (4),
// "FMODExtraDSP" for DSP output buffers (8), "FMOD" for every other type.
MemoryLabel FMODMemoryLabel(uint32_t type);

void* FMODAllocHook(unsigned int size, uint32_t type, const char* source);
void* FMODReallocHook(void* pointer, unsigned int size, uint32_t type, const char* source);
void FMODFreeHook(void* pointer, uint32_t type, const char* source);

// The name is resolved to an absolute path and opened for reading; kErrFileNotFound when it cannot
// be, kErrMemory when the handle cannot be made. The size out gets the low 32 bits.
SoundKit::Result FMODFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
// kErrFileBad for a null handle or a failed close.
SoundKit::Result FMODFileClose(void* handle, void* userData);
// kErrInternal for a null handle, kErrFileBad for a failed read, kErrFileEOF (with the count read)
// for a short one.
SoundKit::Result FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
// From the start of the file; kErrInternal for a null handle, kErrFileBad for a failed seek.
SoundKit::Result FMODFileSeek(void* handle, unsigned int position, void* userData);

// Adds the frame count to the host state's DSP clock (the effect data) and passes the input on
// unchanged; 0. On the kit's mixer thread.
int32_t MasterDSPProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
                         int32_t inChannels, int32_t outChannels);
