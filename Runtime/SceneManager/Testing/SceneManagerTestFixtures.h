#pragma once
// Test support for the scene and loading tests: the object module with the transforms, the
// persistent object manager and the file layer, and the classes of this library installed as the
// engine installs them.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

inline const bool g_SceneManagerClassesForTests = (AddCoreClassHookInstallerForTests(&PreloadData::InstallClassHooks), true);
