#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ScriptingGCHandles : public testing::Test
{
protected:
    void SetUp() override { ExecuteRuntimeInitializations(); }
};

ScriptingObjectPtr FakeManagedObject(uintptr_t n)
{
    return reinterpret_cast<ScriptingObjectPtr>(n * 16);
}

TEST_F(ScriptingGCHandles, NullGivesTheNoneHandleAndFreedHandlesAreReused)
{
    EXPECT_EQ(kScriptingGCHandleNone, ScriptingGCHandleNew(nullptr));
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(kScriptingGCHandleNone));
    ScriptingGCHandleFree(kScriptingGCHandleNone);
    ScriptingGCHandleFree(0);
    ScriptingGCHandleFree(123456);

    const ScriptingGCHandle first = ScriptingGCHandleNew(FakeManagedObject(1));
    const ScriptingGCHandle second = ScriptingGCHandleNew(FakeManagedObject(2));
    ASSERT_NE(kScriptingGCHandleNone, first);
    ASSERT_NE(kScriptingGCHandleNone, second);
    EXPECT_NE(0u, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(FakeManagedObject(1), ScriptingGCHandleGetTarget(first));
    EXPECT_EQ(FakeManagedObject(2), ScriptingGCHandleGetTarget(second));

    ScriptingGCHandleFree(first);
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(first));
    // Freeing twice is harmless and does not free a reused slot.
    ScriptingGCHandleFree(first);
    const ScriptingGCHandle reused = ScriptingGCHandleNew(FakeManagedObject(3));
    EXPECT_EQ(first, reused);
    EXPECT_EQ(FakeManagedObject(3), ScriptingGCHandleGetTarget(reused));
    ScriptingGCHandleFree(reused);
    ScriptingGCHandleFree(second);
}

TEST_F(ScriptingGCHandles, HandlesMadeOnSeveralThreadsAreDistinct)
{
    const int kThreads = 4;
    const int kPerThread = 500;
    std::vector<ScriptingGCHandle> made[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(ScriptingGCHandleNew(FakeManagedObject(1 + t * kPerThread + i)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<ScriptingGCHandle> all;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kPerThread; ++i)
        {
            EXPECT_EQ(FakeManagedObject(1 + t * kPerThread + i), ScriptingGCHandleGetTarget(made[t][i]));
            all.push_back(made[t][i]);
        }
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    for (ScriptingGCHandle handle : all)
        ScriptingGCHandleFree(handle);
}

struct FakeWrapper
{
    void* header[2];
    Object* native;
};

TEST(ScriptingWrapper, NativePointerIsWrittenAtTheRuntimesOffsetOnlyOnceItIsKnown)
{
    const size_t previous = GetScriptingObjectNativePointerOffset();
    Object* native = reinterpret_cast<Object*>(uintptr_t(0x1000));
    FakeWrapper wrapper = {{nullptr, nullptr}, native};
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);

    SetScriptingObjectNativePointerOffset(0);
    {
        ConsolePrintfOverride quiet = GetConsolePrintfOverride();
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
        LogCapture capture;
        SetScriptingObjectNativePointer(managed, nullptr);
        EXPECT_EQ(1u, capture.Entries().size());
        SetConsolePrintfOverride(quiet);
    }
    EXPECT_EQ(native, wrapper.native);
    EXPECT_EQ(nullptr, wrapper.header[0]);

    SetScriptingObjectNativePointerOffset(offsetof(FakeWrapper, native));
    SetScriptingObjectNativePointer(managed, nullptr);
    EXPECT_EQ(nullptr, wrapper.native);
    SetScriptingObjectNativePointer(managed, native);
    EXPECT_EQ(native, wrapper.native);
    EXPECT_EQ(nullptr, wrapper.header[0]);
    EXPECT_EQ(nullptr, wrapper.header[1]);
    SetScriptingObjectNativePointer(nullptr, native);
    SetScriptingObjectNativePointerOffset(previous);
}
// Managed strings come from the runtime; a fake stands in for it and records the texts asked for.
std::vector<std::string>& MadeManagedStrings()
{
    static std::vector<std::string> made;
    return made;
}

ScriptingObjectPtr FakeStringNew(const char* text)
{
    MadeManagedStrings().push_back(text);
    return FakeManagedObject(MadeManagedStrings().size());
}

TEST(ScriptingStrings, StringsAreMadeByTheRuntimeAndNullIsTheEmptyText)
{
    ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    const ScriptingRuntimeFunctionTable saved = runtime;
    runtime.mono_string_new_wrapper = nullptr;
    EXPECT_EQ(nullptr, ScriptingStringNew("adsid"));

    MadeManagedStrings().clear();
    runtime.mono_string_new_wrapper = &FakeStringNew;
    EXPECT_EQ(FakeManagedObject(1), ScriptingStringNew("adsid"));
    EXPECT_EQ(FakeManagedObject(2), ScriptingStringNew(nullptr));
    EXPECT_EQ((std::vector<std::string>{"adsid", ""}), MadeManagedStrings());
    runtime = saved;
}
}
