#include "Runtime/Audio/Core/AudioScriptBuffers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <atomic>

namespace audio_script_buffers
{
constinit StaticObjectHolder g_ReaderMutexHolder = {nullptr, kMemAudio, 16, "", ""};
RuntimeInitCleanupRegistrar g_ReaderMutexRegistrar(&StaticObjectHolderInit<Mutex>, &StaticObjectHolderCleanup<Mutex>, 0,
                                                    &g_ReaderMutexHolder);
constinit StaticObjectHolder g_FilterMutexHolder = {nullptr, kMemAudio, 16, "", ""};
RuntimeInitCleanupRegistrar g_FilterMutexRegistrar(&StaticObjectHolderInit<Mutex>, &StaticObjectHolderCleanup<Mutex>, 0,
                                                    &g_FilterMutexHolder);
std::atomic<uint32_t> g_FilterCapacity{0};

ScriptingArrayPtr NewFloatArray(uint32_t count)
{
    // A new array each time: the managed side may keep the one it was handed, and the length it
    // reports must be the request's.
    return CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float), count);
}
} // namespace audio_script_buffers

Mutex& AudioScriptBuffers::GetReaderMutex()
{
    return *StaticObjectHolderGetOrCreate<Mutex>(audio_script_buffers::g_ReaderMutexHolder);
}

ScriptingArrayPtr AudioScriptBuffers::GetReaderArray(uint32_t count)
{
    if (count == 0 || count > kReaderCapacity || GetMonoRuntimeFunctions().mono_domain_get == nullptr)
        return nullptr;
    return audio_script_buffers::NewFloatArray(count);
}

Mutex& AudioScriptBuffers::GetFilterMutex()
{
    return *StaticObjectHolderGetOrCreate<Mutex>(audio_script_buffers::g_FilterMutexHolder);
}

void AudioScriptBuffers::SetFilterCapacity(uint32_t floats)
{
    audio_script_buffers::g_FilterCapacity.store(floats, std::memory_order_relaxed);
}

uint32_t AudioScriptBuffers::GetFilterCapacity()
{
    return audio_script_buffers::g_FilterCapacity.load(std::memory_order_relaxed);
}

ScriptingArrayPtr AudioScriptBuffers::GetFilterArray(uint32_t count)
{
    if (count == 0 || count > GetFilterCapacity() || GetMonoRuntimeFunctions().mono_domain_get == nullptr)
        return nullptr;
    return audio_script_buffers::NewFloatArray(count);
}

ScopedAudioScriptThread::ScopedAudioScriptThread(ScriptingDomainPtr domain)
{
    m_Ready = CurrentThreadIsMainThread();
    if (!m_Ready && domain != nullptr)
        m_Attached = m_Ready = AttachCurrentThreadToScripting(domain) != 0;
}

ScopedAudioScriptThread::~ScopedAudioScriptThread()
{
    if (m_Attached)
        DetachCurrentThreadFromScripting();
}
