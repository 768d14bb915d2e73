#include "Runtime/Player/NativePlugins.h"

#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Player/PlayerFolders.h"

namespace
{
std::string MonoFolderForHost()
{
    return GetMonoFolder();
}

std::string FindPluginForHost(const char* name)
{
    return FindAndLoadPlugin(name);
}
}

void InstallPlayerScriptingHostFunctions()
{
    SetScriptingHostPlayerFunctions({&MonoFolderForHost, &FindPluginForHost});
}
