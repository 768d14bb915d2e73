#include "Runtime/Audio/Core/AudioKitHooks.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

#include <cstring>
#include <string>

MemoryLabel FMODMemoryLabel(uint32_t type)
{
    switch (type & 0xffff)
    {
    case SoundKit::kMemoryStreamFile:
    case SoundKit::kMemoryStreamDecode:
        return kMemFMODStream;
    case SoundKit::kMemorySampleData:
        return kMemFMODSample;
    case SoundKit::kMemoryDSPOutputBuffer:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* FMODAllocHook(unsigned int size, uint32_t type, const char* source)
{
    return MallocWithLabel(size, 16, FMODMemoryLabel(type), kAllocateOptionNone, source, 0);
}

void* FMODReallocHook(void* pointer, unsigned int size, uint32_t type, const char* source)
{
    return ReallocWithLabel(pointer, size, 16, FMODMemoryLabel(type), kAllocateOptionNone, source, 0);
}

void FMODFreeHook(void* pointer, uint32_t type, const char*)
{
    FreeWithLabel(pointer, FMODMemoryLabel(type));
}

SoundKit::Result FMODFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FileHandle* file = ZANTH_NEW(FileHandle, kMemAudio)();
    if (file == nullptr)
        return SoundKit::kErrMemory;
    const std::string path = ResolveAbsolutePath(name != nullptr ? name : "");
    bool opened = false;
    {
        // The entry's backend binding goes with it at the end of this block.
        FileEntry entry(path.c_str());
        opened = file->Open(entry, kFileOpenRead, 0);
    }
    if (!opened)
    {
        ZANTH_DELETE(file, kMemAudio);
        return SoundKit::kErrFileNotFound;
    }
    if (fileSize != nullptr)
        *fileSize = static_cast<unsigned int>(file->Size() & 0xffffffffu);
    if (handle != nullptr)
        *handle = file;
    return SoundKit::kOK;
}

SoundKit::Result FMODFileClose(void* handle, void*)
{
    FileHandle* file = static_cast<FileHandle*>(handle);
    if (file == nullptr)
        return SoundKit::kErrFileBad;
    const bool closed = file->Close();
    ZANTH_DELETE(file, kMemAudio);
    return closed ? SoundKit::kOK : SoundKit::kErrFileBad;
}

SoundKit::Result FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    FileHandle* file = static_cast<FileHandle*>(handle);
    if (file == nullptr)
        return SoundKit::kErrInternal;
    uint64_t got = 0;
    if (!file->Read(size, buffer, &got))
        return SoundKit::kErrFileBad;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(got);
    return got < size ? SoundKit::kErrFileEOF : SoundKit::kOK;
}

SoundKit::Result FMODFileSeek(void* handle, unsigned int position, void*)
{
    FileHandle* file = static_cast<FileHandle*>(handle);
    if (file == nullptr)
        return SoundKit::kErrInternal;
    return file->Seek(static_cast<int64_t>(position), kFileSeekBegin) ? SoundKit::kOK : SoundKit::kErrFileBad;
}

int32_t MasterDSPProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
                         int32_t)
{
    AudioHostState* host = static_cast<AudioHostState*>(state->effectData);
    if (host != nullptr)
        host->dspClock.fetch_add(length, std::memory_order_relaxed);
    memcpy(outBuffer, inBuffer, static_cast<size_t>(length) * static_cast<size_t>(inChannels) * sizeof(float));
    return 0;
}
