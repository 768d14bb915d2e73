#pragma once
// How test environments register the core classes: below the transforms plainly, so that the
// transform classes have no factory; test support of the transform library swaps in the engine's
// own registration (with the transform classes' hooks) while the program starts, before any
// environment runs. Whichever environment runs first registers; the others find the classes there.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

inline void (*g_RegisterCoreClassesForTests)() = &RegisterCoreClasses;

inline void RegisterCoreClassesForTests()
{
    if (GetTypeRegistry() == nullptr || FindClassByID(4) == nullptr)
        g_RegisterCoreClassesForTests();
}
