#include "Runtime/Web/Services/Analytics/AnalyticsModule.h"

#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The module's classes, table entries and callbacks go in once however often the registration is
// called. Run in a child process: the registrations stay for the rest of the process.
TEST(AnalyticsModuleDeathTest, ASecondRegistrationAddsNothing)
{
    EXPECT_EXIT(
        {
            RegisterAnalyticsModule();
            GlobalCallbacks& callbacks = GetGlobalCallbacks();
            const uint32_t initialize = callbacks.moduleInitialize.GetCount();
            const uint32_t bindings = callbacks.moduleRegisterBindings.GetCount();
            const uint32_t cleanup = callbacks.moduleCleanup.GetCount();
            const int32_t entries = GetRuntimeInitCleanupTable().count;
            RegisterAnalyticsModule();
            const bool unchanged = initialize == callbacks.moduleInitialize.GetCount() &&
                                   bindings == callbacks.moduleRegisterBindings.GetCount() &&
                                   cleanup == callbacks.moduleCleanup.GetCount() &&
                                   entries == GetRuntimeInitCleanupTable().count;
            std::_Exit(initialize != 0 && unchanged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
