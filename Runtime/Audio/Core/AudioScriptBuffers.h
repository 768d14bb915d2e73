#pragma once
// AudioScriptBuffers: the managed float arrays the audio callbacks hand scripts. The reader array
// of script-generated clips is shared by every such clip and guarded by the reader mutex from before
// it is sized until its samples are copied out; kit threads take it too. The filter array of script
// filters is guarded the same way by the filter mutex; it never holds more than the sound system's
// DSP block of its widest channel count, which the audio manager sets when it starts the system.
//
// Any thread attached to the scripting runtime, under the array's mutex.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class Mutex;

namespace AudioScriptBuffers
{
// The most floats the reader array holds: a larger request is served in calls of this many.
constexpr uint32_t kReaderCapacity = 4096;

// Made by a runtime initialisation entry, destroyed by its cleanup.
Mutex& GetReaderMutex();
// A managed float array of exactly `count` elements; null for 0, for a count past the capacity and
// without a runtime. The array is valid until the mutex is unlocked.
ScriptingArrayPtr GetReaderArray(uint32_t count);

Mutex& GetFilterMutex();
// The most floats the filter array may hold: DSP buffer length x the larger of the output and the
// most input channels; 0 while no sound system runs.
void SetFilterCapacity(uint32_t floats);
uint32_t GetFilterCapacity();
// A managed float array of exactly `count` elements; null for 0, for a count past the capacity and
// without a runtime. The array is valid until the mutex is unlocked.
ScriptingArrayPtr GetFilterArray(uint32_t count);
} // namespace AudioScriptBuffers

// Attaches a kit thread to a scripting domain for one callback, and detaches it again; the main
// thread is always ready. A thread the runtime would not take (no domain, every attachment slot
// held) must not call managed code.
class ScopedAudioScriptThread
{
public:
    explicit ScopedAudioScriptThread(ScriptingDomainPtr domain);
    ~ScopedAudioScriptThread();
    ScopedAudioScriptThread(const ScopedAudioScriptThread&) = delete;
    ScopedAudioScriptThread& operator=(const ScopedAudioScriptThread&) = delete;
    bool IsReady() const { return m_Ready; }

private:
    bool m_Attached = false;
    bool m_Ready = false;
};
