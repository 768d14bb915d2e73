#pragma once
// Thread identity and sleeping. The main thread's identifier is recorded by this unit's static
// initialiser and again at the start of engine initialisation; code everywhere compares the calling
// thread with it to know whether it runs on the main thread.

#include <cstddef>
#include <cstdint>

typedef uintptr_t ThreadID;

ThreadID CurrentThreadID();
// The recorded main thread, or 0 before one is recorded.
ThreadID MainThreadID();
// Records the calling thread as the main thread.
void SetMainThreadID();
void SetMainThreadID(ThreadID thread);
// False on every thread while no main thread is recorded.
bool CurrentThreadIsMainThread();

// Sleeps once, not resumed when interrupted; 0 is the yield of idle workers.
void ThreadSleep(double seconds);

// The platform's text for an error number, in the caller's buffer or a constant; never null.
const char* PlatformErrorText(int errorNumber, char* buffer, size_t bufferSize);
