#pragma once
// What the stored-object fuzzers and their seed writers share: the start-up a loading thread of the
// player has (the console quiet unless ZANTH_FUZZ_VERBOSE is set), the class's own type tree for the
// by-name kinds, and one input read into a fresh object of the class, queried and destroyed.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/ObjectReadFuzzInput.h"

#include <cstdarg>
#include <cstdlib>

namespace ObjectFuzz
{
inline bool DropConsole(int, const char*, va_list)
{
    return false;
}

// The object module with the core classes and those the target registers; core class hooks, when
// the target's classes need them, are installed before the core classes are registered.
inline void StartUp(void (*registerClasses)(TypeRegistry&), void (*installCoreClassHooks)() = nullptr)
{
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(DropConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    if (installCoreClassHooks != nullptr)
        installCoreClassHooks();
    RegisterCoreClasses();
    registerClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
}

template<class T>
T* NewObject(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

// Owned by the caller for the rest of the run.
template<class T>
TypeTree* GenerateTypeTree(const ClassRecord& record)
{
    T* object = NewObject<T>(record);
    TypeTree* tree = new TypeTree(kMemTypeTree);
    tree->Reset();
    TypeTreeGenerator generator(*tree, 0);
    object->SerializeTypeTree(generator);
    DestroyObjectNow(object);
    return tree;
}

// The query sees only what a read kept; an empty input reads nothing.
template<class T, class Query>
int ReadAndQuery(const ClassRecord& record, const TypeTree& tree, const uint8_t* data, size_t size, Query&& query)
{
    T* object = NewObject<T>(record);
    if (ReadObjectFromFuzzInput(*object, tree, data, size))
        query(*object);
    DestroyObjectNow(object);
    return 0;
}
} // namespace ObjectFuzz
