#pragma once
// One ping measurement: the native object behind a script's Ping. The network manager's ping
// thread runs the system's ping program against the address in a child process and stores the
// time in whole milliseconds; the script polls whether it is done and reads the time (-1 after any
// failure, whose reason goes to the log as an error).
//
// Threads: the worker writes time and done on the ping thread while scripts read them on the main
// thread, all under the ping's lock; the reference count (1 for the script, 1 more while queued
// or measured) changes atomically, and the last release frees the object.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/LabelledString.h"

#include <atomic>
#include <cstdint>

class Ping
{
public:
    // Reference count 1, time -1, not done.
    static Ping* Create(const char* ip);

    int GetTime();
    void SetTime(int milliseconds);
    bool GetIsDone();
    void SetIsDone(bool done);
    LabelledString GetIP();

    void Retain();
    // Frees the ping at the last reference.
    void Release();

    // Only Release destroys a ping.
    ~Ping() = default;

private:
    explicit Ping(const char* ip);

    int m_Time;
    bool m_IsDone;
    LabelledString m_IP;
    std::atomic<int32_t> m_ReferenceCount;
    Mutex m_Lock;
};

// The ping thread's entry: measures the ping it is given (a Ping*), then releases it.
void* PingWorker(void* ping);

// The ping program, "/bin/ping" unless tests name another program that prints a ping summary; null
// restores it. The program runs with the arguments "-qnc", "1" and the address, without a shell.
void SetPingProgramPath(const char* path);
// What the ping thread does between its checks of the program (it checks 12 times, 500 ms apart,
// before it kills a program still running): sleep the time given, unless tests count the pauses
// with a function of their own; null restores the sleep. Called on the ping thread.
typedef void (*PingCheckPause)(uint32_t milliseconds);
void SetPingCheckPause(PingCheckPause pause);
