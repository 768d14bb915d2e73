// sample-data-folder FOLDER: writes the sample game's data folder (see SampleDataFolder.h). The
// scripting runtime's "Managed" and "Mono" folders are placed beside the files by the build.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/EngineClasses/EngineCoreClasses.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/SampleDataFolder/SampleDataFolder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    if (argc != 2)
    {
        fprintf(stderr, "usage: sample-data-folder FOLDER\n");
        return 2;
    }
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    RegisterEngineCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    const std::string folder = argv[1];
    MakeDirectoryTree(folder);
    std::string error;
    const bool written = WriteSampleDataFolder(folder, error);
    if (!written)
        fprintf(stderr, "sample-data-folder: %s\n", error.c_str());
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    return written ? 0 : 1;
}
