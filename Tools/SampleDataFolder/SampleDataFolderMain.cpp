// sample-data-folder FOLDER [--graphics-jobs]: writes the sample game's data folder (see
// SampleDataFolder.h); the switch turns the player settings' graphics jobs on. The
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
#include <cstring>

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    SampleDataFolderOptions options;
    if (argc == 3 && strcmp(argv[2], "--graphics-jobs") == 0)
        options.graphicsJobs = true;
    else if (argc != 2)
    {
        fprintf(stderr, "usage: sample-data-folder FOLDER [--graphics-jobs]\n");
        return 2;
    }
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    RegisterEngineCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    const std::string folder = argv[1];
    MakeDirectoryTree(folder);
    std::string error;
    const bool written = WriteSampleDataFolder(folder, error, options);
    if (!written)
        fprintf(stderr, "sample-data-folder: %s\n", error.c_str());
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    return written ? 0 : 1;
}
