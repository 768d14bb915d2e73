#include "Runtime/Player/LoadingThreadScripting.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/PreloadManager.h"

namespace
{
// Only the thread that attached detaches: asking an unattached thread for its runtime thread is
// an error of the runtime.
thread_local ScriptingObjectPtr t_AttachedThread = nullptr;

void* CaptureDomain()
{
    return ScriptingDomainGet();
}

void AttachToDomain(void* domain)
{
    if (domain != nullptr)
        t_AttachedThread = ScriptingThreadAttach(static_cast<ScriptingDomainPtr>(domain));
}

void DetachThread()
{
    if (t_AttachedThread == nullptr)
        return;
    ScriptingThreadDetach(t_AttachedThread);
    t_AttachedThread = nullptr;
}
}

void InstallLoadingThreadScriptingHooks()
{
    PreloadManagerHooks hooks = GetPreloadManagerHooks();
    hooks.captureManagedDomain = &CaptureDomain;
    hooks.attachManagedDomain = &AttachToDomain;
    hooks.detachManagedThread = &DetachThread;
    SetPreloadManagerHooks(hooks);
}
