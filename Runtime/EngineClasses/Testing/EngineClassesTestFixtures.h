#pragma once
// Test support for programs that start the object module with all of the engine's classes: the
// hooks that RegisterEngineCoreClasses installs, the class callbacks, and the persistent object
// manager with the file layer.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/EngineClasses/EngineCoreClasses.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"

inline void AddEngineClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallEngineCoreClassHooks);
    ObjectTestFixtures::RunClassCallbacksForTests();
}
