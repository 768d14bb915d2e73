// Script log entries and the Debug helpers (Testing/GameObjectBindings.cs, class DebugCases): the
// mode flags of each log type, the file and line every entry names, and the context object, which
// only the main thread passes on.

#include "Runtime/Mono/ObjectBindings/DebugBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/GameObjectTestNatives.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const kExpectedFile = "artifacts/generated/common/runtime/DebugBindings.gen";

// A live game object for the entries' context, and its instance id.
struct Context
{
    ScriptingObjectPtr wrapper;
    int32_t instanceID;
};

Context MakeContext()
{
    GameObjectTestNatives::RegisterTestNatives();
    ScriptingObjectPtr wrapper = ObjectBindingTestSupport::CallTestStatic(
        "GameObjectCases", "MakeForNative", 1, [](ManagedArgumentList& arguments) { arguments.AddString("Context"); });
    Object* native = GameObjectTestNatives::NativeOf(wrapper);
    return Context{wrapper, native != nullptr ? native->GetInstanceID() : 0};
}

void CallDebugCase(const char* method, ScriptingObjectPtr context)
{
    EXPECT_TRUE(GameObjectTestNatives::RunCaseWithObject("DebugCases", method, context)) << method;
}

class DebugBindingTest : public testing::Test
{
protected:
    void TearDown() override { GameObjectTestNatives::RunCase("GameObjectCases", "Clear"); }
};

TEST_F(DebugBindingTest, EachLogTypeHasItsModeFileAndLine)
{
    const Context context = MakeContext();
    ASSERT_NE(0, context.instanceID);
    DeliveredLogCapture log;
    CallDebugCase("LogEveryType", context.wrapper);

    struct Expected
    {
        const char* message;
        uint32_t mode;
        bool withContext;
    };
    const Expected expected[] = {
        {"error text", 0x100 | 0x4000, true},     {"assert text", 0x200000 | 0x4000, true}, {"warning text", 0x200 | 0x4000, true},
        {"log text", 0x400 | 0x4000, true},       {"exception text", 0x20000 | 0x4000, true},
        {"seven text", 0x200000 | 0x4000, true},  {"Null", 0x400 | 0x4000, false},
    };
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(std::size(expected), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(expected[i].message, entries[i].messageAndStackTrace.substr(0, entries[i].messageAndStackTrace.find('\n'))) << i;
        EXPECT_EQ(expected[i].mode, entries[i].mode) << i;
        EXPECT_EQ(kExpectedFile, entries[i].file) << i;
        EXPECT_EQ(kScriptLogEntryLine, entries[i].line) << i;
        EXPECT_EQ(expected[i].withContext ? context.instanceID : 0, entries[i].instanceID) << i;
    }
}

TEST_F(DebugBindingTest, WorkerThreadEntriesCarryNoContext)
{
    const Context context = MakeContext();
    ASSERT_NE(0, context.instanceID);
    DeliveredLogCapture log;
    CallDebugCase("LogFromWorker", context.wrapper);
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(0u, entries[0].messageAndStackTrace.find("from worker"));
    EXPECT_EQ(0, entries[0].instanceID);
    EXPECT_EQ(kExpectedFile, entries[0].file);
    EXPECT_EQ(0u, entries[1].messageAndStackTrace.find("from main"));
    EXPECT_EQ(context.instanceID, entries[1].instanceID);
}

TEST_F(DebugBindingTest, LoggedExceptionNamesItsContext)
{
    const Context context = MakeContext();
    DeliveredLogCapture log;
    CallDebugCase("LogException", context.wrapper);
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].messageAndStackTrace.find("InvalidOperationException: thrown for the log"));
    EXPECT_EQ(context.instanceID, entries[0].instanceID);
}

// The helpers without work: the console never shows, there are no switches, the player is no
// debug build without build settings saying so; opening the console file logs its refusal.
TEST_F(DebugBindingTest, HelpersWithoutWork)
{
    DeliveredLogCapture log;
    EXPECT_EQ("False|null|False", GameObjectTestNatives::RunCase("DebugCases", "Helpers"));
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0u, entries[0].messageAndStackTrace.find("Opening Console File is not supported on this platform."));
}
} // namespace
