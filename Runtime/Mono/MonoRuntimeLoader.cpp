#include "Runtime/Mono/MonoRuntimeLoader.h"

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
constexpr const char* kRuntimeLibraryName = "libmono.so";
constexpr const char* kArchitectureFolder = "x86";
constexpr const char* kLibraryOpenFailedFormat = "Unable to load mono library from %s (%s)\n";
constexpr const char* kFunctionNotFoundFormat = "mono: function %s not found\n";
constexpr const char* kLookupFailedMessage = "mono: function lookup failed\n";
constexpr const char* kInitializationFailedMessage = "mono: initialization failed\n";
// Looked up on its own, outside the function table: a runtime without it still loads.
constexpr const char* kExitCodeFunctionName = "mono_environment_exitcode_get";

void* OpenRuntimeLibrary(const std::string& runtimeFolder)
{
    void* handle = nullptr;
    const std::string architectureFolder = JoinPath(runtimeFolder, kArchitectureFolder);
    if (DirectoryExists(architectureFolder))
    {
        const std::string path = JoinPath(architectureFolder, kRuntimeLibraryName);
        if (FileExists(path))
            handle = dlopen(path.c_str(), RTLD_NOW);
    }
    // A library of the wrong architecture is refused by dlopen; the folder's own one is tried then.
    if (handle == nullptr)
        handle = dlopen(JoinPath(runtimeFolder, kRuntimeLibraryName).c_str(), RTLD_NOW);
    return handle;
}

void CloseRuntimeLibrary(MonoRuntimeFunctions& runtime)
{
    dlclose(runtime.libraryHandle);
    runtime.libraryHandle = nullptr;
}
}

bool LoadMonoRuntimeLibrary(const std::vector<std::string>& assemblyFolders, const std::string& configurationFolder,
                            const std::string& runtimeFolder, int argumentCount, const char** arguments)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    runtime.libraryHandle = OpenRuntimeLibrary(runtimeFolder);
    if (runtime.libraryHandle == nullptr)
    {
        ConsolePrintf(kLibraryOpenFailedFormat, runtimeFolder.c_str(), kArchitectureFolder);
        return false;
    }

    bool lookupFailed = false;
    for (int i = 0; i < kMonoRuntimeFunctionCount; ++i)
    {
        const char* name = GetMonoRuntimeFunctionName(i);
        void* address = dlsym(runtime.libraryHandle, name);
        void** entry = GetMonoRuntimeFunctionEntry(runtime, i);
        memcpy(entry, &address, sizeof(address));
        if (address == nullptr)
        {
            ConsolePrintf(kFunctionNotFoundFormat, name);
            lookupFailed = true;
        }
    }
    if (lookupFailed)
    {
        ConsolePrintf("%s", kLookupFailedMessage);
        CloseRuntimeLibrary(runtime);
        return false;
    }

    const std::string configuration = configurationFolder;
    if (!InitializeScriptingDomain(assemblyFolders, configuration, argumentCount, arguments))
    {
        ConsolePrintf("%s", kInitializationFailedMessage);
        CloseRuntimeLibrary(runtime);
        return false;
    }
    return true;
}

void UnloadMonoRuntimeLibrary()
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (int i = 0; i < kMonoRuntimeFunctionCount; ++i)
        *GetMonoRuntimeFunctionEntry(runtime, i) = nullptr;
    if (runtime.libraryHandle != nullptr)
        CloseRuntimeLibrary(runtime);
}

int GetScriptingExitCode()
{
    void* handle = GetMonoRuntimeFunctions().libraryHandle;
    void* address = handle != nullptr ? dlsym(handle, kExitCodeFunctionName) : nullptr;
    if (address == nullptr)
        return 0;
    int (*exitCode)() = nullptr;
    memcpy(&exitCode, &address, sizeof(address));
    return exitCode();
}
