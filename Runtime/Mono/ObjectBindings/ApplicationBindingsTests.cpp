#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
// The settings are made by the tests below, which need the class's factory.
const bool g_PlayerSettingsFactoryForApplicationTests = AddCoreClassHookInstallerForTests(&PlayerSettings::InstallClassHooks);
const bool g_BuildSettingsFactoryForApplicationTests = AddCoreClassHookInstallerForTests(&BuildSettings::InstallClassHooks);

class ApplicationBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_SavedArgumentCount = GetArgumentCount();
        m_SavedArguments = GetArguments();
        for (int logType = 0; logType < kStackTraceLogTypeSettingCount; ++logType)
            m_SavedStackTraceTypes.push_back(GetStackTraceLogType(logType));
    }
    void TearDown() override
    {
        ParseCommandLine(m_SavedArgumentCount, m_SavedArguments);
        for (int logType = 0; logType < kStackTraceLogTypeSettingCount; ++logType)
            SetStackTraceLogType(logType, m_SavedStackTraceTypes[logType]);
        GetEngineCallbackLists().logMessage.Unregister(&LogCallbackForwarder);
        ObjectBindingTest::TearDown();
    }

    static void Check(const char* method)
    {
        ScriptingObjectPtr exception = nullptr;
        CallTestStatic("ApplicationBindingChecks", method, 0, [](ManagedArgumentList&) {}, &exception);
        if (exception != nullptr)
        {
            ManagedExceptionInfo info;
            ExtractExceptionInfo(exception, info);
            ADD_FAILURE() << method << ": " << info.message;
        }
    }
    static void CallWithInts(const char* method, std::vector<int32_t> values)
    {
        CallTestStatic("ApplicationBindingChecks", method, int(values.size()), [&](ManagedArgumentList& arguments) {
            for (int32_t value : values)
                arguments.AddInt(value);
        });
    }
    static int32_t IntResult(const char* method, std::vector<int32_t> values)
    {
        ScriptingObjectPtr result =
            CallTestStatic("ApplicationBindingChecks", method, int(values.size()), [&](ManagedArgumentList& arguments) {
                for (int32_t value : values)
                    arguments.AddInt(value);
            });
        EXPECT_NE(nullptr, result) << method;
        return result != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(result)) : -1;
    }
    static void SetLogCallbackDefined(bool defined)
    {
        CallTestStatic("ApplicationBindingChecks", "SetLogCallbackDefined", 1,
                       [&](ManagedArgumentList& arguments) { arguments.AddBoolean(defined); });
    }
    static int CountForwarders()
    {
        // Walks the list through its public face: unregister until none is left, then put them back.
        CallbackList<const char*, const char*, LogType, bool>& list = GetEngineCallbackLists().logMessage;
        int count = 0;
        while (list.IsRegistered(&LogCallbackForwarder))
        {
            list.Unregister(&LogCallbackForwarder);
            ++count;
        }
        for (int i = 0; i < count; ++i)
            list.Register(&LogCallbackForwarder);
        return count;
    }

    int m_SavedArgumentCount = 0;
    const char* const* m_SavedArguments = nullptr;
    std::vector<int> m_SavedStackTraceTypes;
};

TEST_F(ApplicationBindingsTest, FixedFactsOfThePlayerAnswerWithoutAsking)
{
    Check("FixedFactsOfThePlayer");
}

TEST_F(ApplicationBindingsTest, SettingsFactsAreThePlayerSettingsOwnOrEmptyWithoutThem)
{
    Object* previous = GetGlobalManagerOrNull(kPlayerSettingsSlot);
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::CreateByFactory(&g_PlayerSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    // Every field different, so that a member reading its neighbour shows.
    settings->companyName = InlineString("Acme \xc3\x9c", kMemString);
    settings->productName = InlineString("Rocket", kMemString);
    settings->cloudProjectId = InlineString("cloud-7", kMemString);
    settings->absoluteURL = InlineString("http://example.invalid/game", kMemString);
    settings->srcValue = InlineString("game.data", kMemString);
    settings->bundleIdentifier = InlineString("com.acme.rocket", kMemString);
    settings->bundleVersion = InlineString("2.4.1", kMemString);

    struct Case
    {
        bool installed;
        bool submitAnalytics;
        const char* facts;
    };
    const Case cases[] = {
        {false, true, "|||||||none"},
        {true, false,
         "Acme \xc3\x9c|Rocket|cloud-7|http://example.invalid/game|game.data|com.acme.rocket|2.4.1|none"},
        {true, true,
         "Acme \xc3\x9c|Rocket|cloud-7|http://example.invalid/game|game.data|com.acme.rocket|2.4.1|analytics"},
    };
    for (const Case& c : cases)
    {
        settings->SetSubmitAnalytics(c.submitAnalytics);
        SetGlobalManager(kPlayerSettingsSlot, c.installed ? settings : nullptr);
        EXPECT_EQ(c.facts, CallTestString("ApplicationBindingChecks", "SettingsFacts", 0, [](ManagedArgumentList&) {}))
            << "installed " << c.installed << " analytics " << c.submitAnalytics;
    }
    SetGlobalManager(kPlayerSettingsSlot, previous);
    DestroyObjectNow(settings);
}

TEST_F(ApplicationBindingsTest, TheEngineVersionIsItsDataFilesVersionAndThePlayerPlays)
{
    EXPECT_EQ("5.5.2xf1Linux|playing", CallTestString("ApplicationBindingChecks", "EngineFacts", 0, [](ManagedArgumentList&) {}));
}

// The data folder is kept once found, so the test process asks for the one it has (none beside a
// test program); the streaming folder must still be that folder's, not another service's.
TEST_F(ApplicationBindingsTest, FoldersAreTheDataFolderAndItsStreamingAssets)
{
    const std::string data = GetDataFolder();
    EXPECT_EQ(data + "|" + JoinPath(data, "StreamingAssets"),
              CallTestString("ApplicationBindingChecks", "Folders", 0, [](ManagedArgumentList&) {}));
}

TEST_F(ApplicationBindingsTest, OnlyScenesOfTheBuildCanBeLoadedAndAnyNameIsStreamed)
{
    Object* previous = GetGlobalManagerOrNull(kBuildSettingsSlot);
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
    for (const char* scene : {"Assets/Start.zanth", "Assets/Levels/One.zanth", "Assets/End.zanth"})
        settings->scenes.push_back(InlineString(scene, kMemString));
    const auto levels = [] {
        return CallTestString("ApplicationBindingChecks", "StreamedLevels", 4, [](ManagedArgumentList& arguments) {
            for (int32_t index : {-1, 0, 2, 3})
                arguments.AddInt(index);
        });
    };
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    EXPECT_EQ("n0,n0,n0,n0,1", levels()) << "without build settings";
    SetGlobalManager(kBuildSettingsSlot, settings);
    EXPECT_EQ("n0,y1,y1,n0,1", levels()) << "three scenes";
    SetGlobalManager(kBuildSettingsSlot, previous);
    DestroyObjectNow(settings);
}

TEST_F(ApplicationBindingsTest, TheBackgroundLoadingPriorityIsStoredUnchangedAndNothingLoads)
{
    const int32_t saved = GetPreloadManager().GetLoadingPriority();
    EXPECT_EQ("idle,4,1,0", CallTestString("ApplicationBindingChecks", "LoadingPriorities", 3, [](ManagedArgumentList& arguments) {
                  for (int32_t value : {4, 1, 0})
                      arguments.AddInt(value);
              }));
    EXPECT_EQ(0, GetPreloadManager().GetLoadingPriority());
    GetPreloadManager().SetLoadingPriority(saved);
}

TEST_F(ApplicationBindingsTest, ValueForARGVIsTheFirstValueOfTheSwitchInAnyCase)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* name;
        bool present;
        const char* value;
    };
    const Case cases[] = {
        {{"player", "-x", "-y", "3"}, "x", true, ""},        // followed by another switch
        {{"player", "-X", "5", "6"}, "x", true, "5"},        // upper-case switch, first value
        {{"player", "-y", "3"}, "x", false, ""},             // absent
        {{"player", "-x"}, "x", true, ""},                   // last argument, no value
        {{"player", "-x", "-", "7"}, "x", true, "-"},        // a lone "-" is a value
        {{"player", "-level", "caf\xc3\xa9"}, "LEVEL", true, "caf\xc3\xa9"},
    };
    for (const Case& c : cases)
    {
        ParseCommandLine(int(c.arguments.size()), c.arguments.data());
        const std::string value = CallTestString("ApplicationBindingChecks", "ValueForARGV", 1,
                                                 [&](ManagedArgumentList& arguments) { arguments.AddString(c.name); });
        EXPECT_EQ(c.value, value) << c.arguments[1] << " asked as " << c.name;
        ScriptingObjectPtr has = CallTestStatic("ApplicationBindingChecks", "HasARGV", 1,
                                                [&](ManagedArgumentList& arguments) { arguments.AddString(c.name); });
        ASSERT_NE(nullptr, has);
        EXPECT_EQ(c.present, *static_cast<uint8_t*>(ScriptingObjectUnbox(has)) != 0) << c.arguments[1];
    }
}

TEST_F(ApplicationBindingsTest, BatchTestAndHumanModesFollowTheirSwitches)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int32_t batchmode, testRun, human;
    };
    const Case cases[] = {
        {{"player"}, 0, 0, 1},
        {{"player", "-batchmode"}, 1, 0, 0},
        {{"player", "-runTests"}, 0, 1, 1},
        {{"player", "-runEditorTests", "-automated"}, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        ParseCommandLine(int(c.arguments.size()), c.arguments.data());
        ScriptingObjectPtr modes = CallTestStatic("ApplicationBindingChecks", "CommandLineModes", 0, [](ManagedArgumentList&) {});
        ASSERT_NE(nullptr, modes);
        ASSERT_EQ(3u, GetScriptingArraySize(modes));
        const int32_t* values = static_cast<const int32_t*>(GetScriptingArrayElementPtr(modes, 0, sizeof(int32_t)));
        EXPECT_EQ(c.batchmode, values[0]) << c.arguments.back();
        EXPECT_EQ(c.testRun, values[1]) << c.arguments.back();
        EXPECT_EQ(c.human, values[2]) << c.arguments.back();
    }
}

TEST_F(ApplicationBindingsTest, StackTraceSettingsOutsideTheScriptTableAreRefused)
{
    SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
    struct Case
    {
        int32_t logType, stackTraceType;
        bool accepted;
    };
    const Case cases[] = {{0, 0, true}, {4, 2, true}, {3, 2, true}, {5, 2, false}, {-1, 0, false},
                          {2, 3, false}, {2, -1, false}, {100000, 0, false}};
    for (const Case& c : cases)
    {
        DeliveredLogCapture log;
        CallWithInts("SetStackTraceLogType", {c.logType, c.stackTraceType});
        const int expected = c.accepted ? c.stackTraceType : kStackTraceLogScriptOnly;
        if (c.logType >= 0 && c.logType < kStackTraceLogTypeSettingCount)
        {
            EXPECT_EQ(expected, GetStackTraceLogType(c.logType)) << c.logType << " " << c.stackTraceType;
        }
        if (c.logType >= 0 && c.logType < 5)
        {
            EXPECT_EQ(expected, IntResult("GetStackTraceLogType", {c.logType})) << c.logType;
        }
        EXPECT_EQ(c.accepted ? 0u : 1u, DeliveredLogCapture::Entries().size()) << c.logType << " " << c.stackTraceType;
        SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
    }
    // Outside the table reads as none, whatever the log keeps there.
    EXPECT_EQ(0, IntResult("GetStackTraceLogType", {5}));
    EXPECT_EQ(0, IntResult("GetStackTraceLogType", {-3}));
}

TEST_F(ApplicationBindingsTest, TheStackTracePropertyIsTheSettingOfPlainLogEntries)
{
    SetAllStackTraceLogTypes(kStackTraceLogNone);
    CallWithInts("SetLogStackTraceLogType", {kStackTraceLogFull});
    EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(3));
    for (int logType : {0, 1, 2, 4})
        EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(logType)) << logType;
    SetStackTraceLogType(3, kStackTraceLogScriptOnly);
    EXPECT_EQ(kStackTraceLogScriptOnly, IntResult("GetLogStackTraceLogType", {}));
}

TEST_F(ApplicationBindingsTest, TheLogForwarderIsRegisteredOnceAndGoneAfterOneRemoval)
{
    ASSERT_EQ(0, CountForwarders());
    SetLogCallbackDefined(true);
    SetLogCallbackDefined(true);
    EXPECT_EQ(1, CountForwarders());
    SetLogCallbackDefined(false);
    EXPECT_EQ(0, CountForwarders());
    SetLogCallbackDefined(false);
    EXPECT_EQ(0, CountForwarders());
}

void IgnoreLogEntry(const char*, const char*, LogType, bool)
{
}

TEST_F(ApplicationBindingsTest, AFullLogListRefusesTheForwarderWithItsMessage)
{
    CallbackList<const char*, const char*, LogType, bool>& list = GetEngineCallbackLists().logMessage;
    const int added = int(list.kMaxCallback) - int(list.GetCount());
    for (int i = 0; i < added; ++i)
        list.Register(&IgnoreLogEntry);
    {
        DeliveredLogCapture log;
        SetLogCallbackDefined(true);
        const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", entries[0].messageAndStackTrace.substr(0, 52));
    }
    EXPECT_FALSE(list.IsRegistered(&LogCallbackForwarder));
    for (int i = 0; i < added; ++i)
        list.Unregister(&IgnoreLogEntry);
}

TEST_F(ApplicationBindingsTest, LogEntriesReachScriptsOnlyFromThreadsWithADomain)
{
    CallTestStatic("ApplicationBindingChecks", "ListenToTheLog", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(1, CountForwarders());
    EmitLogMessage("from the main thread", 0, "", 0, kLogModeWarning | kLogModeDontExtractStacktrace, 0, 0, 0);
    // The runtime does not know this thread: the forwarder must not call into it.
    std::thread worker([] { LogCallbackForwarder("from a worker", "", kLogTypeLog, false); });
    worker.join();
    const std::string received = CallTestString("ApplicationBindingChecks", "StopListeningToTheLog", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(0, CountForwarders());
    EXPECT_EQ("Warning|main|from the main thread|\nWarning|any|from the main thread|\n", received);
}

TEST_F(ApplicationBindingsTest, ExternalCallsAndUnloadOnlyLog)
{
    {
        DeliveredLogCapture log;
        CallTestStatic("ApplicationBindingChecks", "ExternalCall", 1,
                       [](ManagedArgumentList& arguments) { arguments.AddString("alert('x')"); });
        ASSERT_EQ(1u, DeliveredLogCapture::Entries().size());
        EXPECT_EQ("External Call: alert('x')", DeliveredLogCapture::Entries()[0].messageAndStackTrace.substr(0, 25));
        EXPECT_EQ(uint32_t(kLogModeLog), DeliveredLogCapture::Entries()[0].mode & 0xFFFu);
    }
    {
        DeliveredLogCapture log;
        CallTestStatic("ApplicationBindingChecks", "Unload", 0, [](ManagedArgumentList&) {});
        ASSERT_EQ(1u, DeliveredLogCapture::Entries().size());
        const std::string message = "Application.Unload is only supported on iOS, Android and Windows Store apps.";
        EXPECT_EQ(message, DeliveredLogCapture::Entries()[0].messageAndStackTrace.substr(0, message.size()));
        EXPECT_EQ(uint32_t(kLogModeWarning), DeliveredLogCapture::Entries()[0].mode & 0xFFFu);
    }
}

TEST_F(ApplicationBindingsTest, EveryListenerRunsAndEachThrowIsLoggedOnce)
{
    DeliveredLogCapture log;
    const std::string calls = CallTestString("ApplicationEventListeners", "InvokeAll", 1,
                                             [](ManagedArgumentList& arguments) { arguments.AddBoolean(true); });
    EXPECT_EQ("first 7;second 7;third 7;", calls);
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(1u, entries.size());
    const std::string prefix = "Error Invoking ZanthEvent";
    EXPECT_EQ(prefix, entries[0].messageAndStackTrace.substr(0, prefix.size()));
    EXPECT_NE(std::string::npos, entries[0].messageAndStackTrace.find("second listener failed"));
}

TEST_F(ApplicationBindingsTest, ListenersOfANullTargetAreNotInvoked)
{
    DeliveredLogCapture log;
    const std::string calls = CallTestString("ApplicationEventListeners", "InvokeAll", 1,
                                             [](ManagedArgumentList& arguments) { arguments.AddBoolean(false); });
    EXPECT_EQ("", calls);
    EXPECT_TRUE(DeliveredLogCapture::Entries().empty());
}

std::string ReadRecord(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Child: PATH leads to an opener that records its arguments; the child waits for the record.
TEST(ApplicationOpenURLChild, OpensURLsAsOneArgumentAndRefusesOptionLikeOnes)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    char folder[] = "/tmp/zanth-openurl-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string record = std::string(folder) + "/record";
    const std::string opener = std::string(folder) + "/xdg-open";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << record << ".part'\n/bin/mv '" << record << ".part' '"
               << record << "'\n";
    }
    ASSERT_EQ(0, chmod(opener.c_str(), 0755));
    setenv("PATH", (std::string(folder) + ":/usr/bin:/bin").c_str(), 1);

    EXPECT_FALSE(OpenURLFromScript("-help"));
    EXPECT_FALSE(OpenURLFromScript("--version"));
    const std::string url = "http://example.invalid/a b;touch $HOME/x";
    EXPECT_TRUE(OpenURLFromScript(url));
    // The answer time only ends an opener that never runs.
    testwait::Until([&] { return access(record.c_str(), F_OK) == 0; });
    // One line only: the refused ones never reached the opener, which ran before the accepted one.
    EXPECT_EQ("1:" + url + "\n", ReadRecord(record));
    unlink(record.c_str());
    unlink(opener.c_str());
    rmdir(folder);
}

TEST(ApplicationOpenURL, RunsInAProcessOfItsOwn)
{
    if (ScriptingTestData::IsChildProcess())
        GTEST_SKIP() << "the parent case";
    const ScriptingTestData::ChildResult result =
        ScriptingTestData::RunChildCase("ApplicationOpenURLChild.OpensURLsAsOneArgumentAndRefusesOptionLikeOnes");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(result));
}
} // namespace
