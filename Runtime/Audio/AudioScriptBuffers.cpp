#include "Runtime/Audio/AudioScriptBuffers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/Mutex.h"

namespace audio_script_buffers
{
constinit StaticObjectHolder g_ReaderMutexHolder = {nullptr, kMemAudio, 16, "", ""};
RuntimeInitCleanupRegistrar g_ReaderMutexRegistrar(&StaticObjectHolderInit<Mutex>, &StaticObjectHolderCleanup<Mutex>, 0,
                                                    &g_ReaderMutexHolder);
} // namespace audio_script_buffers

Mutex& AudioScriptBuffers::GetReaderMutex()
{
    return *StaticObjectHolderGetOrCreate<Mutex>(audio_script_buffers::g_ReaderMutexHolder);
}

ScriptingArrayPtr AudioScriptBuffers::GetReaderArray(uint32_t count)
{
    if (count == 0 || count > kReaderCapacity || GetMonoRuntimeFunctions().mono_domain_get == nullptr)
        return nullptr;
    // A new array each time: the managed side may keep the one it was handed, and the length it
    // reports must be the request's.
    return CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_single_class(), sizeof(float), count);
}
