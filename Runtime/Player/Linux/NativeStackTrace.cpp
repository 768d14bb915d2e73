#include "Runtime/Player/Linux/NativeStackTrace.h"

#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <new>

namespace
{
enum { kMaxNativeStackFrames = 128 };
constexpr const char* kManagedFrameLabel = "[Mono JITed code]                  ";

constinit ManagedFrameDescriber g_ManagedFrameDescriber = nullptr;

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
    int frameCount = backtrace(frames, kMaxNativeStackFrames);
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
