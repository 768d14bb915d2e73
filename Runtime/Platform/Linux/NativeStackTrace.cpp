#include "Runtime/Platform/Linux/NativeStackTrace.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <libunwind.h>
#include <new>

namespace
{
enum { kMaxNativeStackFrames = 128 };
constexpr const char* kManagedFrameLabel = "[Mono JITed code]                  ";

constinit ManagedFrameDescriber g_ManagedFrameDescriber = nullptr;
constinit ManagedFrameResolver g_ManagedFrameResolver = nullptr;

// A small capture buffer stays on the stack; a larger one comes from the temporary allocator.
enum { kStackCaptureBufferBytes = 2000 };

// Addresses are pointer-sized; the stack hash stays 32 bits on every word size.
uint32_t FoldAddress(const void* address)
{
    const uint64_t value = reinterpret_cast<uintptr_t>(address);
    return static_cast<uint32_t>(value >> 32) ^ static_cast<uint32_t>(value);
}

int CaptureReturnAddresses(void** frames, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;
    const int count = unw_backtrace(frames, maxFrames);
    return count > 0 ? count : 0;
}

// The system names a frame it knows no symbol for "???" on some platforms and, with glibc, leaves it
// as a bare "[address]".
bool HasNoSymbol(const char* line)
{
    return strstr(line, "???") != nullptr || line[0] == '[';
}

alignas(Mutex) unsigned char g_NativeStackTraceMutexStorage[sizeof(Mutex)];
Mutex* g_NativeStackTraceMutex = nullptr;

void DestroyNativeStackTraceMutex()
{
    Mutex* mutex = g_NativeStackTraceMutex;
    g_NativeStackTraceMutex = nullptr;
    mutex->~Mutex();
}

// Created by this file's static initialiser and destroyed at exit; a trace taken outside that
// window (another file's static initialiser or destructor) runs on the single start-up or exit
// thread and needs no lock.
[[maybe_unused]] const bool g_NativeStackTraceMutexCreated = []() {
    g_NativeStackTraceMutex = new (g_NativeStackTraceMutexStorage) Mutex();
    atexit(DestroyNativeStackTraceMutex);
    return true;
}();
}

std::string GetNativeStackTrace(int framesToSkip)
{
    Mutex* mutex = g_NativeStackTraceMutex;
    if (mutex != nullptr)
        mutex->Lock();
    void* frames[kMaxNativeStackFrames];
    int frameCount = CaptureReturnAddresses(frames, kMaxNativeStackFrames);
    std::string text;
    FormatBacktraceSymbols(frames, frameCount, framesToSkip, text);
    if (mutex != nullptr)
        mutex->Unlock();
    return text;
}

void FormatBacktraceSymbols(void* const* frames, int frameCount, int framesToSkip, std::string& text)
{
    if (frames == nullptr || frameCount <= 0)
        return;
    // The names array comes from the system library and goes back to it.
    char** names = backtrace_symbols(frames, frameCount);
    if (names == nullptr)
        return;
    for (int i = 0; i < frameCount; ++i)
    {
        if (i < framesToSkip || names[i] == nullptr)
            continue;
        ManagedFrameDescriber describer = g_ManagedFrameDescriber;
        std::string description;
        if (describer != nullptr && HasNoSymbol(names[i]) && describer(frames[i], description))
        {
            text.append(names[i], strnlen(names[i], 4));
            text += kManagedFrameLabel;
            text += description;
        }
        else
            text += names[i];
        text += '\n';
    }
    free(names);
}

void SetManagedFrameDescriber(ManagedFrameDescriber describer)
{
    g_ManagedFrameDescriber = describer;
}

uint32_t CaptureStackFrames(void** frames, int maxFrames, int framesToSkip)
{
    if (frames == nullptr || maxFrames <= 0)
        return 0;
    if (framesToSkip < 0)
        framesToSkip = 0;
    const size_t entries = static_cast<size_t>(maxFrames) + static_cast<size_t>(framesToSkip);
    void* stackBuffer[kStackCaptureBufferBytes / sizeof(void*)];
    void** buffer = stackBuffer;
    if (entries * sizeof(void*) + 3 >= kStackCaptureBufferBytes)
    {
        buffer = static_cast<void**>(ZANTH_MALLOC(kMemTempAlloc, entries * sizeof(void*)));
        if (buffer == nullptr)
        {
            frames[0] = nullptr;
            return 0;
        }
    }
    const int captured = CaptureReturnAddresses(buffer, static_cast<int>(entries) - 1) - framesToSkip;
    uint32_t hash = 0;
    for (int k = 0; k < captured; ++k)
    {
        void* address = buffer[framesToSkip + k];
        frames[k] = address;
        hash = hash ^ (hash << 7) ^ (hash >> 21) ^ FoldAddress(address);
    }
    frames[captured > 0 ? captured : 0] = nullptr;
    if (buffer != stackBuffer)
        ZANTH_FREE(kMemTempAlloc, buffer);
    return hash;
}

void CaptureStackFramesToArray(CapturedStackTrace& captured, int maxFrames, int framesToSkip)
{
    if (maxFrames <= 0)
        return;
    void** buffer = static_cast<void**>(ZANTH_MALLOC(kMemTempAlloc, static_cast<size_t>(maxFrames) * sizeof(void*)));
    if (buffer == nullptr)
        return;
    // One more frame: this function's own.
    captured.hash = CaptureStackFrames(buffer, maxFrames, framesToSkip + 1);
    // The capture already passed over the skipped frames; they are not skipped a second time.
    for (int i = 0; i < maxFrames && buffer[i] != nullptr; ++i)
        captured.frames.push_back(buffer[i]);
    ZANTH_FREE(kMemTempAlloc, buffer);
}

std::string FormatCapturedStacktrace(const CapturedStackTrace& captured)
{
    std::string text;
    FormatBacktraceSymbols(captured.frames.data(), static_cast<int>(captured.frames.size()), 0, text);
    return text;
}

size_t FormatBacktraceToBuffer(char* buffer, size_t bufferSize, void* const* frames, int frameCount)
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    buffer[0] = '\0';
    if (frames == nullptr || frameCount <= 0)
        return 0;
    char** names = backtrace_symbols(frames, frameCount);
    if (names == nullptr)
        return 0;
    size_t length = 0;
    for (int i = 0; i < frameCount && length + 1 < bufferSize; ++i)
    {
        const char* name = names[i] != nullptr ? names[i] : "";
        const size_t nameLength = strlen(name);
        const size_t room = bufferSize - 1 - length;
        const size_t copied = nameLength < room ? nameLength : room;
        memcpy(buffer + length, name, copied);
        length += copied;
        if (length + 1 < bufferSize)
            buffer[length++] = '\n';
    }
    buffer[length] = '\0';
    free(names);
    return length;
}

void FormatBacktraceLinesToBuffer(char* buffer, size_t bufferSize, int maxLines)
{
    if (buffer == nullptr || bufferSize == 0)
        return;
    buffer[0] = '\0';
    void* frames[kMaxNativeStackFrames];
    const int frameCount = CaptureReturnAddresses(frames, kMaxNativeStackFrames);
    if (frameCount <= 0)
        return;
    char** names = backtrace_symbols(frames, frameCount);
    if (names == nullptr)
        return;
    size_t length = 0;
    for (int i = 0; i < frameCount && i < maxLines && length + 1 < bufferSize; ++i)
    {
        const int written = snprintf(buffer + length, bufferSize - length, "%s\n", names[i] != nullptr ? names[i] : "");
        if (written < 0)
            break;
        // A cut line fills the buffer.
        length += static_cast<size_t>(written) < bufferSize - length ? static_cast<size_t>(written) : bufferSize - 1 - length;
    }
    free(names);
}

dynamic_array<StackFrameInfo> ResolveStackFrameInfos(const dynamic_array<void*>& frames)
{
    dynamic_array<StackFrameInfo> infos(kMemDynamicArray);
    ManagedFrameResolver resolver = g_ManagedFrameResolver;
    if (resolver == nullptr)
        return infos;
    for (void* address : frames)
    {
        StackFrameInfo info;
        if (resolver(address, info))
            infos.push_back(std::move(info));
    }
    return infos;
}

void SetManagedFrameResolver(ManagedFrameResolver resolver)
{
    g_ManagedFrameResolver = resolver;
}
