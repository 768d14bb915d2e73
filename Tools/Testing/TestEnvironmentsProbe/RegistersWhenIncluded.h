#pragma once
// A header that registers with GoogleTest by being included, as test support must not: what it
// registers is named by ZANTH_TEST_ENVIRONMENTS_PROBE ("environment", "listener", or
// "file-environment", an environment declared the way a test file declares its own), nothing
// without it. The test main of the program that includes it must refuse to run its tests.

#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace registerswhenincluded
{
class IncludedEnvironment : public testing::Environment
{
};

class IncludedListener : public testing::EmptyTestEventListener
{
};

inline bool Asked(const char* what)
{
    const char* asked = getenv("ZANTH_TEST_ENVIRONMENTS_PROBE");
    return asked != nullptr && strcmp(asked, what) == 0;
}

inline const bool g_RegisteredWhenIncluded = [] {
    if (Asked("environment"))
        testing::AddGlobalTestEnvironment(new IncludedEnvironment);
    if (Asked("listener"))
        testing::UnitTest::GetInstance()->listeners().Append(new IncludedListener);
    if (Asked("file-environment"))
        testenvironments::DeclareFileEnvironment([]() -> testing::Environment* { return new IncludedEnvironment; },
                                                 __FILE__);
    return true;
}();
} // namespace registerswhenincluded
