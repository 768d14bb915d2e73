#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
bool IsRegisteredAtOrderZero(RuntimeInitCleanupFunction init)
{
    const RuntimeInitCleanupTable& table = GetRuntimeInitCleanupTable();
    for (int i = 0; i < table.count; ++i)
    {
        if (table.entries[i].init == init)
            return table.entries[i].order == 0 && table.entries[i].done == 1;
    }
    return false;
}

TEST(ScriptingStatics, TheFacadeRegistersAtOrderZero)
{
    EXPECT_TRUE(IsRegisteredAtOrderZero(&CreateScriptingStatics));
    EXPECT_TRUE(HasScriptingThreadLocalSlot());
}

TEST(ScriptingStatics, TheThreadLocalSlotHoldsOneValuePerThread)
{
    int mine = 0;
    EXPECT_EQ(nullptr, GetScriptingThreadLocalValue());
    SetScriptingThreadLocalValue(&mine);
    EXPECT_EQ(&mine, GetScriptingThreadLocalValue());
    void* seenByOther = &mine;
    int theirs = 0;
    void* theirsAfter = nullptr;
    std::thread other([&] {
        seenByOther = GetScriptingThreadLocalValue();
        SetScriptingThreadLocalValue(&theirs);
        theirsAfter = GetScriptingThreadLocalValue();
    });
    other.join();
    EXPECT_EQ(nullptr, seenByOther);
    EXPECT_EQ(&theirs, theirsAfter);
    EXPECT_EQ(&mine, GetScriptingThreadLocalValue());
    SetScriptingThreadLocalValue(nullptr);
}
} // namespace
