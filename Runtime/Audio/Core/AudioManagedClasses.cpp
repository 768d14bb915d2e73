#include "Runtime/Audio/Core/AudioManagedClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

namespace audio_managed_classes
{
constexpr const char* kAssembly = "ZanthEngine.dll";
constexpr const char* kNamespace = "ZanthEngine";

constinit AudioManagedClasses* g_AudioManagedClasses = nullptr;
constinit bool g_AudioManagedCallbacksRegistered = false;
} // namespace audio_managed_classes

using namespace audio_managed_classes;

AudioManagedClasses* GetAudioManagedClasses()
{
    if (g_AudioManagedClasses == nullptr)
    {
        CreateAudioManagedClasses();
        if (!g_AudioManagedCallbacksRegistered)
        {
            RegisterInitCleanupCallbacks(&CreateAudioManagedClasses, &DestroyAudioManagedClasses);
            g_AudioManagedCallbacksRegistered = true;
        }
    }
    return g_AudioManagedClasses;
}

void CreateAudioManagedClasses()
{
    void* block = MallocWithLabel(sizeof(AudioManagedClasses), 16, kMemScriptManager, 0, __FILE__, __LINE__);
    if (block == nullptr)
        return;
    AudioManagedClasses* classes = new (ZanthNewPlacement(), block) AudioManagedClasses();
    g_AudioManagedClasses = classes;
    classes->invokePCMReaderCallback = GetManagedMethodChecked(kAssembly, kNamespace, "AudioClip", "InvokePCMReaderCallback_Internal");
    classes->invokePCMSetPositionCallback =
        GetManagedMethodChecked(kAssembly, kNamespace, "AudioClip", "InvokePCMSetPositionCallback_Internal");
    classes->invokeOnAudioConfigurationChanged =
        GetManagedMethodChecked(kAssembly, kNamespace, "AudioSettings", "InvokeOnAudioConfigurationChanged");
    classes->webCamDevice = LookupManagedClass(kAssembly, kNamespace, "WebCamDevice");
}

void DestroyAudioManagedClasses()
{
    FreeWithLabel(g_AudioManagedClasses, kMemScriptManager);
    g_AudioManagedClasses = nullptr;
}
