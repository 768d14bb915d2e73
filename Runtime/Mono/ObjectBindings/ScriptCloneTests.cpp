#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <gtest/gtest.h>

using namespace ObjectBindingTestSupport;

namespace
{
typedef ObjectBindingTest ScriptCloneTest;

// Cloning remaps the references in a script's fields: those into the cloned hierarchy follow the
// clone, those outside stay.
TEST_F(ScriptCloneTest, AClonedPrefabsScriptPointsAtTheClonesChild)
{
    EXPECT_EQ("ok", CallTestString("ScriptCloneChecks", "ClonedScriptPointsAtTheClonesChild", 0, [](ManagedArgumentList&) {}));
}
} // namespace
