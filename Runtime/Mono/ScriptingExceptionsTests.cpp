#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ScriptingTestData;

// The natives behind the tests' bindings (Runtime/Mono/Testing/ScriptingTests.bindings).
int32_t ScriptingTests_Add(int32_t a, int32_t b)
{
    return a + b;
}

// The message is copied into engine memory and released before the raise: the runtime unwinds
// past this frame without running destructors.
void ScriptingTests_RaiseArgumentWithCopy(ScriptingObject* message)
{
    char text[kScriptingExceptionMessageBytes];
    {
        std::string copied = ScriptingStringToUtf8(message);
        snprintf(text, sizeof(text), "%s", copied.c_str());
    }
    RaiseArgumentException("refused: %s", text);
}

void ScriptingTests_RaiseLongZanthException(int32_t length)
{
    char text[8192];
    const size_t count = std::min<size_t>(static_cast<size_t>(length), sizeof(text) - 1);
    for (size_t i = 0; i < count; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    text[count] = '\0';
    RaiseZanthException("%s", text);
}

void ScriptingTests_RaiseEmptyNullReference()
{
    RaiseNullReferenceExceptionEmpty();
}

ScriptingObject* ScriptingTests_PassIfNotNull(ScriptingObject* value)
{
    return ReturnIfNotNullElseRaise(value);
}

// The advertising-identifier request is not part of the bridge; its own tests answer this one.
void ScriptingTests_RequestAdvertisingIdentifier(ScriptingObject*) {}

namespace
{
std::string CallForText(const char* methodName, ScriptingObjectPtr argument)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", methodName));
    call.arguments.AddObject(argument);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception);
    return ScriptingStringToUtf8(result);
}

std::string CallForText(const char* methodName, int32_t argument)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", methodName));
    call.arguments.AddInt(argument);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception);
    return ScriptingStringToUtf8(result);
}

TEST(ScriptingRaise, ScriptsCatchWhatBindingsRaise)
{
    EXPECT_EQ("refused: no", CallForText("CatchArgument", ScriptingStringNew("no")));
    EXPECT_EQ("caught:", CallForText("CatchEmptyNullReference", ScriptingStringNew("")));
    ScriptingObjectPtr value = ScriptingStringNew("value");
    EXPECT_EQ("same", CallForText("PassThrough", value));
    EXPECT_EQ("null:(null)", CallForText("PassThrough", ScriptingObjectPtr(nullptr)));
}

TEST(ScriptingRaise, LongMessagesAreCutAt5119Characters)
{
    const std::string message = CallForText("CatchLongZanthException", 6000);
    ASSERT_EQ(5119u, message.size());
    EXPECT_EQ('a', message[0]);
    EXPECT_EQ(static_cast<char>('a' + 5118 % 26), message[5118]);
    EXPECT_EQ("abc", CallForText("CatchLongZanthException", 3));
}

TEST(ScriptingRaise, RaisingLeaksNothing)
{
    // Warm the runtime's own caches, then count what a thousand raises leave behind.
    CallForText("CatchArgument", ScriptingStringNew("warm"));
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "RaiseRepeatedly"));
    call.arguments.AddInt(10);
    ScriptingObjectPtr exception = nullptr;
    ASSERT_EQ(10, call.InvokeInt(exception));
    MemoryManager& memory = GetMemoryManager();
    const size_t before = memory.GetTotalAllocatedMemory();
    call.Init(TestMethod("Calls", "RaiseRepeatedly"));
    call.arguments.AddInt(1000);
    EXPECT_EQ(1000, call.InvokeInt(exception));
    const size_t after = memory.GetTotalAllocatedMemory();
    EXPECT_EQ(before, after);
}

struct FileAndLineCase
{
    const char* name;
    const char* stackTrace;
    const char* file;
    int32_t line;
};

TEST(ScriptingExceptionText, FileAndLineComeFromTheFirstFrameThatNamesAScript)
{
    const std::string current = GetFileSystem()->GetCurrentDirectory();
    const std::string inside = "Game.Player:Jump () (at " + current + "/Assets/Player.cs:12)\n";
    const FileAndLineCase cases[] = {
        {"relative path", "Game.Player:Jump () (at Assets/Player.cs:42)\n", "Assets/Player.cs", 42},
        {"digits end the line", "X:Y () (at Assets/A.cs:7)x (at Assets/B.cs:9)\n", "Assets/A.cs", 7},
        {"drive path outside, relative after",
         "A:B () (at C:\\Build\\Engine.cs:3)\nGame.Player:Jump () (at Assets\\Player.cs:7)\n", "Assets/Player.cs", 7},
        {"drive path outside, nothing relative after", "A:B () (at C:\\Build\\Engine.cs:3)\nC:D () (at E:\\x.cs:5)\n",
         "C:/Build/Engine.cs", 3},
        {"no colon after the marker", "A:B () (at nowhere", "", -1},
        {"no marker", "A:B ()\n", "", -1},
        {"marker at the very end", "A:B () (at ", "", -1},
        {"empty text", "", "", -1},
    };
    for (const FileAndLineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file;
        int32_t line = -1;
        ExtractFileAndLineFromStackTrace(c.stackTrace, line, file);
        EXPECT_EQ(c.file, file);
        EXPECT_EQ(c.line, line);
    }
    std::string file;
    int32_t line = -1;
    ExtractFileAndLineFromStackTrace(inside, line, file);
    EXPECT_EQ(current + "/Assets/Player.cs", file);
    EXPECT_EQ(12, line);
}

TEST(ScriptingExceptionText, APrefixGoesBeforeTheMessageOnly)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "Throw"));
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    ASSERT_NE(nullptr, exception);

    ManagedExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    EXPECT_EQ("InvalidOperationException: thrown by a script", info.message);
    EXPECT_EQ(0u, info.rawStackTrace.find("ZanthTests.Calls:Throw ()")) << info.rawStackTrace;
    EXPECT_EQ(info.rawStackTrace, info.stackTrace);
    EXPECT_EQ(0, info.errorNumber);
    EXPECT_EQ("", info.file);
    EXPECT_EQ(-1, info.line);

    QuietConsole quiet;
    DeliveredLogCapture delivered;
    LogManagedException(exception, 12, "While testing: ");
    ASSERT_EQ(1u, delivered.Entries().size());
    const DeliveredLogEntry& entry = delivered.Entries()[0];
    EXPECT_EQ("While testing: InvalidOperationException: thrown by a script\n" + info.stackTrace, entry.messageAndStackTrace);
    EXPECT_EQ(0x20104u, entry.mode);
    EXPECT_EQ(12, entry.instanceID);
    EXPECT_EQ(-1, entry.line);
}

TEST(ScriptingExceptionText, AFailingExtractionIsReportedByClassAndLogsEmptyTexts)
{
    // A string is no exception: the extraction itself throws an ArgumentException.
    ScriptingObjectPtr notAnException = ScriptingStringNew("not an exception");
    QuietConsole quiet;
    LogCapture log;
    DeliveredLogCapture delivered;
    LogManagedException(notAnException, 3, nullptr);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
              "thrown while processing the stack trace)",
              log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    // The error's own delivery, then the exception entry with empty texts.
    ASSERT_EQ(2u, delivered.Entries().size());
    EXPECT_EQ("\n", delivered.Entries()[1].messageAndStackTrace);
    EXPECT_EQ(0x20104u, delivered.Entries()[1].mode);
    EXPECT_EQ(3, delivered.Entries()[1].instanceID);
}

TEST(ScriptingExceptionText, AddressesOutsideManagedCodeAreNotDescribed)
{
    ManagedFrameInfo info;
    info.line = 77;
    EXPECT_FALSE(DescribeManagedFrame(reinterpret_cast<void*>(&ScriptingTests_Add), info));
    EXPECT_EQ(77, info.line);
    EXPECT_TRUE(info.methodName.empty());

}

TEST(ScriptingExceptionText, AReflectionMethodGivesItsRuntimeMethod)
{
    ScriptingMethod method = TestMethod("Calls", "ReturnSeven");
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingObjectPtr reflection = runtime.mono_method_get_object(ScriptingDomainGet(), method.method, nullptr);
    EXPECT_EQ(method.method, runtime.zanth_mono_reflection_method_get_method(reflection));
    EXPECT_EQ(nullptr, runtime.zanth_mono_reflection_method_get_method(nullptr));
}
} // namespace
