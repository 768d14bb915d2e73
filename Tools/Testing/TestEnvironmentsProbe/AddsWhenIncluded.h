#pragma once
// A header that adds to one of the test support's lists by being included, as test support must
// not: the list is named by ZANTH_TEST_ENVIRONMENTS_PROBE ("class-registration", "class-hook",
// "binding-installer", "bench-class-registration", "scene-bench-class-registration",
// "persistence", "class-callbacks"), none without it. The test main of the program that includes
// it must refuse to run its tests.

#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/SceneManager/Testing/SceneBenchEngine.h"

#include <cstdlib>
#include <cstring>

namespace addswhenincluded
{
inline bool Asked(const char* what)
{
    const char* asked = getenv("ZANTH_TEST_ENVIRONMENTS_PROBE");
    return asked != nullptr && strcmp(asked, what) == 0;
}

// Nothing runs them: no environment starts in the probe.
inline void RegisterNoClasses(TypeRegistry&) {}
inline void DoNothing() {}

inline const bool g_AddedWhenIncluded = [] {
    if (Asked("class-registration"))
        ObjectTestFixtures::AddTestClassRegistration(&RegisterNoClasses);
    if (Asked("class-hook"))
        AddCoreClassHookInstallerForTests(&DoNothing);
    if (Asked("binding-installer"))
        ObjectBindingTestSupport::AddBindingInstallerForTests(&DoNothing);
    if (Asked("bench-class-registration"))
        BenchObjectModule::AddBenchClassRegistration(&RegisterNoClasses);
    if (Asked("scene-bench-class-registration"))
        SceneBenchEngine::AddBenchClassRegistration(&DoNothing);
    if (Asked("persistence"))
        ObjectTestFixtures::UsePersistenceForTests(&DoNothing, &DoNothing);
    if (Asked("class-callbacks"))
        ObjectTestFixtures::RunClassCallbacksForTests();
    return true;
}();
} // namespace addswhenincluded
