#include "Runtime/Mono/ManagedMethodCall.h"

#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace ScriptingTestData;

namespace
{
int32_t UnboxedInt(ScriptingObjectPtr boxed)
{
    return *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
}

TEST(ManagedArgumentList, ValuesLiveInTheirOwnSlotsAndReferencesPassAsThemselves)
{
    ManagedArgumentList list;
    EXPECT_EQ(0, list.GetCount());
    for (int i = 0; i < ManagedArgumentList::kMaxArguments; ++i)
        EXPECT_EQ(nullptr, list.GetArgumentPointers()[i]);
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x40));
    int structure = 0;
    ScriptingObjectPtr out = nullptr;
    list.AddBoolean(true);
    list.AddInt(-7);
    list.AddFloat(1.5f);
    list.AddDouble(2.25);
    list.AddObject(object);
    list.AddPointer(&structure);
    list.AddEnum(3);
    list.AddInt64(0x89ABCDEFu, 0x01234567u);
    list.AddPointerSized(uintptr_t(0xFEED));
    list.AddOutArgument(&out);
    list.AddNull();
    list.AddUInt64(1u, 2u);
    ASSERT_EQ(12, list.GetCount());
    EXPECT_TRUE(list.GetBoolean(0));
    EXPECT_EQ(-7, list.GetInt(1));
    EXPECT_EQ(1.5f, list.GetFloat(2));
    EXPECT_EQ(2.25, list.GetDouble(3));
    EXPECT_EQ(object, list.GetArgumentPointer(4));
    EXPECT_EQ(&structure, list.GetArgumentPointer(5));
    EXPECT_EQ(0x0123456789ABCDEFull, list.GetInt64(7));
    EXPECT_EQ(0x0000000200000001ull, list.GetInt64(11));
    EXPECT_EQ(&out, list.GetArgumentPointer(9));
    EXPECT_EQ(nullptr, list.GetArgumentPointer(10));
    EXPECT_EQ(kManagedArgumentNull, list.GetKind(10));
    EXPECT_EQ(kManagedArgumentObject, list.GetKind(4));
    // Value kinds point into the list's own slots.
    EXPECT_EQ(-7, *static_cast<int32_t*>(list.GetArgumentPointer(1)));
    EXPECT_EQ(3, *static_cast<int32_t*>(list.GetArgumentPointer(6)));
}

TEST(ManagedArgumentList, AThirteenthArgumentIsRefused)
{
    ManagedArgumentList list;
    for (int i = 0; i < ManagedArgumentList::kMaxArguments; ++i)
        list.AddInt(i);
    const ManagedArgumentList before = list;
    LogCapture log;
    QuietConsole quiet;
    list.AddInt(99);
    list.AddObject(nullptr);
    EXPECT_EQ(12, list.GetCount());
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    for (int i = 0; i < ManagedArgumentList::kMaxArguments; ++i)
    {
        EXPECT_EQ(i, list.GetInt(i));
        EXPECT_EQ(before.GetKind(i), list.GetKind(i));
    }
}

TEST(ManagedMethodCall, InvokePassesArgumentsAndReturnsTheResult)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "CallAdd"));
    call.arguments.AddInt(30);
    call.arguments.AddInt(12);
    ScriptingObjectPtr exception = nullptr;
    // CallAdd reaches the test program's registered internal call Natives.Add.
    EXPECT_EQ(42, call.InvokeInt(exception));
    EXPECT_EQ(nullptr, exception);

    call.Init(TestMethod("Calls", "ReturnSeven"));
    EXPECT_EQ(7, UnboxedInt(call.Invoke(exception)));
    call.Init(TestMethod("Calls", "ReturnFalse"));
    EXPECT_FALSE(call.InvokeBoolean(exception));

    call.Init(TestMethod("Calls", "Echo"));
    call.arguments.AddString("round trip");
    EXPECT_EQ("round trip", ScriptingStringToUtf8(call.Invoke(exception)));

    // A null argument reaches the method as null.
    call.Init(TestMethod("Calls", "CountArguments"));
    call.arguments.AddObject(ScriptingStringNew("x"));
    call.arguments.AddNull();
    EXPECT_EQ(1, call.InvokeInt(exception));
}

TEST(ManagedMethodCall, ScriptsReachFilesTheClockAndSurviveAThrowingThread)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string path = folder + "/text.txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("read by a script", file);
    fclose(file);

    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "ReadFile"));
    call.arguments.AddString(path.c_str());
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ("read by a script", ScriptingStringToUtf8(call.Invoke(exception)));
    EXPECT_EQ(nullptr, exception);

    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    call.Init(TestMethod("Calls", "CurrentYear"));
    const int32_t year = call.InvokeInt(exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_NEAR(1900 + local.tm_year, year, 1);

    // The thread's unhandled exception ends that thread only.
    QuietConsole quiet;
    call.Init(TestMethod("Calls", "ThrowOnScriptThread"));
    EXPECT_EQ(1, call.InvokeInt(exception));
    EXPECT_EQ(nullptr, exception);
}

TEST(ManagedMethodCall, AThrowingMethodLogsOneExceptionEntryAgainstItsContext)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "Throw"));
    call.contextInstanceID = 4711;
    ScriptingObjectPtr exception = nullptr;
    {
        QuietConsole quiet;
        DeliveredLogCapture delivered;
        EXPECT_EQ(nullptr, call.Invoke(exception));
        ASSERT_NE(nullptr, exception);
        ASSERT_EQ(1u, delivered.Entries().size());
        const DeliveredLogEntry& entry = delivered.Entries()[0];
        EXPECT_EQ(0x20104u, entry.mode);
        EXPECT_EQ(4711, entry.instanceID);
        EXPECT_EQ(0u, entry.messageAndStackTrace.find("InvalidOperationException: thrown by a script\n"))
            << entry.messageAndStackTrace;
        EXPECT_NE(std::string::npos, entry.messageAndStackTrace.find("ZanthTests.Calls:Throw ()"))
            << entry.messageAndStackTrace;
    }
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));

    // Not logged with the flag off; the exception still comes back.
    call.logException = false;
    DeliveredLogCapture quietCapture;
    call.Invoke(exception);
    EXPECT_NE(nullptr, exception);
    EXPECT_TRUE(quietCapture.Entries().empty());

    call.Init(TestMethod("Calls", "ThrowBoolean"));
    call.logException = false;
    EXPECT_FALSE(call.InvokeBoolean(exception));
    EXPECT_NE(nullptr, exception);
}

TEST(ManagedMethodCall, TheCheckRefusesWhatTheMethodCannotTake)
{
    ScriptingObjectPtr dog = ScriptingObjectNew(TestClass("Dog"));
    ScriptingObjectPtr animal = ScriptingObjectNew(TestClass("Animal"));
    ScriptingObjectPtr text = ScriptingStringNew("not an animal");
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        int extraArguments;
        bool passes;
    };
    const Case cases[] = {
        {"TakeBase", dog, 0, true},       // a derived class fits
        {"TakeBase", animal, 0, true},
        {"TakeBase", nullptr, 0, true},   // null passes
        {"TakeBase", text, 0, false},     // an unrelated class does not
        {"TakeInterface", dog, 0, false}, // interfaces are not considered
        {"TakeBase", dog, 1, false},      // two arguments for one parameter
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        ManagedMethodCall call;
        call.Init(TestMethod("Calls", c.method));
        call.arguments.AddObject(c.argument);
        for (int i = 0; i < c.extraArguments; ++i)
            call.arguments.AddInt(i);
        EXPECT_EQ(c.passes, call.Check());
        ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x30));
        ScriptingObjectPtr result = call.InvokeChecked(&exception);
        EXPECT_EQ(c.passes, result != nullptr);
    }
    // Argument mismatches are silent.
    EXPECT_TRUE(log.Entries().empty());

    // Arguments prepared beyond the declared parameters are cut.
    ManagedMethodCall trimmed;
    trimmed.Init(TestMethod("Calls", "ParameterFree"));
    trimmed.arguments.AddObject(dog);
    EXPECT_FALSE(trimmed.Check());
    trimmed.AdjustArgumentCount();
    EXPECT_EQ(0, trimmed.arguments.GetCount());
    EXPECT_TRUE(trimmed.Check());
}

TEST(ManagedMethodCall, TheCheckLogsWrongTargetsAndNullMethodsAgainstTheContext)
{
    struct Case
    {
        const char* className;
        const char* method;
        bool withTarget;
        const char* message;
    };
    const Case cases[] = {
        {"SearchBase", "Pick", false, "Failed to call instance function Pick because the no object was provided"},
        {"Calls", "ReturnSeven", true, "Failed to call static function ReturnSeven because an object was provided"},
        {"Calls", "NoSuchMethod", false, "Failed to call function because it was null"},
    };
    QuietConsole quiet;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        LogCapture log;
        ManagedMethodCall call;
        call.Init(TestMethod(c.className, c.method));
        call.contextInstanceID = 99;
        if (c.withTarget)
            call.target = ScriptingObjectNew(TestClass("Dog"));
        EXPECT_EQ(nullptr, call.InvokeChecked());
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    }
}

TEST(ManagedMethodCall, InitialisersFindTheirMethodsAndResetKeepsTheArguments)
{
    ScriptingObjectPtr exception = nullptr;
    ManagedMethodCall call;
    call.InitByFullName("ScriptingTests.dll", "ZanthTests", "Calls", "ReturnSeven");
    EXPECT_EQ(7, call.InvokeInt(exception));
    call.InitByClassAndName(TestClass("Calls"), "ReturnSeven");
    EXPECT_EQ(7, call.InvokeInt(exception));
    call.InitFromMethod(TestMethod("Calls", "ReturnSeven").method);
    EXPECT_EQ(7, call.InvokeInt(exception));
    ScriptingObjectPtr base = ScriptingObjectNew(TestClass("SearchBase"));
    call.InitByName(base, "Pick");
    EXPECT_EQ(base, call.target);
    EXPECT_TRUE(call.Check());
    call.InitEmpty();
    EXPECT_TRUE(call.method.IsNull());

    call.Init(TestMethod("Calls", "CallAdd"));
    call.arguments.AddInt(1);
    call.arguments.AddInt(2);
    call.contextInstanceID = 5;
    call.logException = false;
    call.ResetCallState();
    EXPECT_TRUE(call.method.IsNull());
    EXPECT_EQ(0, call.contextInstanceID);
    EXPECT_TRUE(call.logException);
    EXPECT_EQ(2, call.arguments.GetCount());
    call.method = TestMethod("Calls", "CallAdd");
    EXPECT_EQ(3, call.InvokeInt(exception));
}

TEST(ManagedMethodCall, StaticCallsByNameReportWhatTheyCannotFindOrCall)
{
    void* arguments[] = {nullptr};
    QuietConsole quiet;
    {
        LogCapture log;
        EXPECT_EQ(7, UnboxedInt(CallStaticMethod(TestClass("Calls"), "ReturnSeven", arguments)));
        EXPECT_EQ(7, UnboxedInt(CallStaticMethodByName("Calls", "ZanthTests", "ReturnSeven", arguments)));
        EXPECT_TRUE(log.Entries().empty());
    }
    struct Case
    {
        ScriptingObjectPtr (*call)();
        const char* message;
    };
    const Case cases[] = {
        {[]() { return CallStaticMethod(TestClass("Calls"), "Missing", nullptr); },
         "Couldn't call method Missing in class Calls because it wasn't found."},
        {[]() { return CallEngineStaticMethod("NoClass", "Missing", nullptr); },
         "Couldn't call method Missing because the class NoClass or method couldn't be found."},
        {[]() { return CallStaticMethodByName("NoClass", "ZanthTests", "Missing", nullptr); },
         "Couldn't call method Missing because the class NoClass or method couldn't be found."},
        {[]() {
             ScriptingObjectPtr exception = nullptr;
             return CallStaticMethodByName("NoClass", "ZanthTests", "Missing", nullptr, exception);
         },
         "Couldn't call method Missing because the class NoClass couldn't be found."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, c.call());
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
    }

    // A thread the runtime does not know calls nothing.
    LogCapture log;
    ScriptingObjectPtr result = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x50));
    ScriptingClassPtr calls = TestClass("Calls");
    std::thread stranger([&]() { result = CallStaticMethod(calls, "ReturnSeven", arguments); });
    stranger.join();
    EXPECT_EQ(nullptr, result);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Thread is not attached to scripting runtime", log.Entries()[0].message);

    DeliveredLogCapture delivered;
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(nullptr, CallStaticMethod(TestClass("Calls"), "Throw", arguments, exception));
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(1u, delivered.Entries().size());
}
} // namespace
