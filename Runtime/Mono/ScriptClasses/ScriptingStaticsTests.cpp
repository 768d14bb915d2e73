#include "Runtime/Mono/ScriptClasses/ScriptClassRecordHooks.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
std::vector<void*> g_HookRecords;
void RecordingHook(ScriptingClassPtr, void* record, void*)
{
    g_HookRecords.push_back(record);
}
void OtherHook(ScriptingClassPtr, void*, void*)
{
}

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

TEST(ScriptingStatics, TheFacadeAndTheHookSetRegisterAtOrderZero)
{
    EXPECT_TRUE(IsRegisteredAtOrderZero(&CreateScriptingStatics));
    EXPECT_TRUE(IsRegisteredAtOrderZero(&CreateScriptClassRecordHooks));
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

TEST(ScriptClassRecordHooks, TheSetIsMadeOnDemandKeepsEachHookOnceAndGoesAtCleanup)
{
    DestroyScriptClassRecordHooks(nullptr);
    ASSERT_FALSE(HasScriptClassRecordHooks());
    // Adding before the initialisation entry makes the set; the entry then leaves it as it is.
    AddScriptClassRecordHook(&RecordingHook);
    EXPECT_TRUE(HasScriptClassRecordHooks());
    CreateScriptClassRecordHooks(nullptr);
    EXPECT_EQ(1, GetScriptClassRecordHookCount());
    AddScriptClassRecordHook(&RecordingHook);
    EXPECT_EQ(1, GetScriptClassRecordHookCount());
    // No hook is no entry.
    AddScriptClassRecordHook(nullptr);
    EXPECT_EQ(1, GetScriptClassRecordHookCount());

    int record = 0;
    g_HookRecords.clear();
    InvokeScriptClassRecordHooks(nullptr, &record, nullptr);
    EXPECT_EQ(std::vector<void*>{&record}, g_HookRecords);

    RemoveScriptClassRecordHook(&OtherHook);
    EXPECT_EQ(1, GetScriptClassRecordHookCount());
    RemoveScriptClassRecordHook(&RecordingHook);
    EXPECT_EQ(0, GetScriptClassRecordHookCount());
    g_HookRecords.clear();
    InvokeScriptClassRecordHooks(nullptr, &record, nullptr);
    EXPECT_TRUE(g_HookRecords.empty());

    DestroyScriptClassRecordHooks(nullptr);
    EXPECT_FALSE(HasScriptClassRecordHooks());
    InvokeScriptClassRecordHooks(nullptr, &record, nullptr);
    CreateScriptClassRecordHooks(nullptr);
    EXPECT_TRUE(HasScriptClassRecordHooks());
}
} // namespace
