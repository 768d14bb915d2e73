#pragma once
// Support for benchmark programs that load files through the persistent object manager: the engine
// started the way the player starts it, once per program, with the program's own classes registered
// after the manager exists and before the read manager does.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace PersistentBenchSupport
{
// The file system (unless one is up), the runtime's initializations, the persistent object manager,
// then registerClasses, then the read manager (unless one is up). Calls after the first do nothing.
inline void StartPersistentBenchEngine(void (*registerClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    registerClasses();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
}
} // namespace PersistentBenchSupport
