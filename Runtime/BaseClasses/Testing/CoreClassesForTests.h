#pragma once
// How test environments register the core classes, the way the player does: the classes that live
// above the object model install their factories and callbacks first (InstallCoreClassHooks), then
// the core pass runs. The test support of each library above the object model adds the installer of
// its classes where a program asks for them (Tools/Testing/TestListAdditions.h), before any
// environment runs; below them nothing is added, so those classes have no factory there. Whichever
// environment runs first registers; the others find the classes there.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Tools/Testing/TestListAdditions.h"

#include <vector>

typedef void (*CoreClassHookInstaller)();

inline std::vector<CoreClassHookInstaller>& CoreClassHookInstallersForTests()
{
    static std::vector<CoreClassHookInstaller> installers;
    return installers;
}

inline bool AddCoreClassHookInstallerForTests(CoreClassHookInstaller installer, const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("a class hook installer", file);
    CoreClassHookInstallersForTests().push_back(installer);
    return true;
}

inline void RegisterCoreClassesForTests()
{
    if (GetTypeRegistry() != nullptr && FindClassByID(4) != nullptr)
        return;
    for (CoreClassHookInstaller installer : CoreClassHookInstallersForTests())
        installer();
    RegisterCoreClasses();
}
