#include "Runtime/Logging/Log.h"

#include "Runtime/Logging/LogEntry.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
struct ConsoleCall
{
    int channel;
    std::string format;
    std::string text;
};

std::vector<ConsoleCall>& RecordedConsoleCalls()
{
    static std::vector<ConsoleCall> calls;
    return calls;
}

bool RecordConsoleCallAndSuppress(int channel, const char* format, va_list arguments)
{
    char buffer[16384];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    RecordedConsoleCalls().push_back({channel, format, buffer});
    return false;
}

// Records what each console call would print and keeps it off the real console.
class ConsoleRecorder
{
public:
    ConsoleRecorder() : m_Previous(GetConsolePrintfOverride())
    {
        RecordedConsoleCalls().clear();
        SetConsolePrintfOverride(RecordConsoleCallAndSuppress);
    }
    ~ConsoleRecorder()
    {
        SetConsolePrintfOverride(m_Previous);
        RecordedConsoleCalls().clear();
    }
    const std::vector<ConsoleCall>& Calls() const { return RecordedConsoleCalls(); }
    std::string Text() const
    {
        std::string text;
        for (const ConsoleCall& call : RecordedConsoleCalls())
            text += call.text;
        return text;
    }

private:
    ConsolePrintfOverride m_Previous;
};

// Every test leaves the six stack-trace settings as it found them.
class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
            m_SavedSettings[i] = GetStackTraceLogType(i);
    }
    void TearDown() override
    {
        for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
            SetStackTraceLogType(i, m_SavedSettings[i]);
        SetScriptStackTraceProvider(nullptr);
    }

private:
    int m_SavedSettings[kStackTraceLogTypeSettingCount];
};

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

TEST_F(LogTest, ModeBitsMapToLogTypesByTheFirstMatchingRule)
{
    struct Case
    {
        uint32_t mode;
        LogType expected;
    };
    const Case cases[] = {
        {0x1, kLogTypeError},       {0x11, kLogTypeError},       {0x8011, kLogTypeError},   {0x200, kLogTypeWarning},
        {0x4, kLogTypeLog},         {0x2, kLogTypeAssert},       {0x40001, kLogTypeError},  {0x40200, kLogTypeWarning},
        {0x804, kLogTypeError},     {0x44, kLogTypeError},       {0x20104, kLogTypeException}, {0x100000, kLogTypeError},
        {0x200000, kLogTypeAssert}, {0x1000, kLogTypeWarning},   {0x80, kLogTypeWarning},   {0x0, kLogTypeLog},
        {0x20001, kLogTypeException}, {0x202, kLogTypeAssert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LogTypeForMode(c.mode)) << std::hex << c.mode;
}

TEST_F(LogTest, StackTraceSettingsStartAsScriptOnlyExceptLogAndIndexFiveKeepsItsValue)
{
    // The initial table is checked in a fresh process, before any test changed it.
    ChildProcessResult child = RunInChildProcess([] {
        for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
            printf("%d", GetStackTraceLogType(i));
        SetStackTraceLogType(5, kStackTraceLogFull);
        printf(" %d", GetStackTraceLogType(5));
        SetStackTraceLogType(6, kStackTraceLogFull);
        SetStackTraceLogType(-1, kStackTraceLogFull);
        printf(" %d%d", GetStackTraceLogType(6), GetStackTraceLogType(-1));
    });
    EXPECT_EQ("111011 2 00", child.standardOutput);
}

TEST_F(LogTest, ConsoleLineOfEachEntryKindMatchesItsBytes)
{
    struct Case
    {
        const char* label;
        uint32_t mode;
        int errorNumber;
        int errorSetting;
        const char* expected;
        int channel;
    };
    const Case cases[] = {
        {"error", 0x1, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 0},
        {"error with number", 0x1, 5, kStackTraceLogScriptOnly, "msg\n \n(Error: 5 Filename: f.cpp Line: 12)\n\n", 0},
        {"error without trace", 0x40001, 0, kStackTraceLogFull, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 0},
        {"error with setting none", 0x1, 0, kStackTraceLogNone, "msg\n", 0},
        {"scripting error with setting none", 0x101, 0, kStackTraceLogNone, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 0},
        {"log", 0x4, 0, kStackTraceLogScriptOnly, "msg\n", 3},
        {"log made a warning", 0x204, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 3},
        {"warning", 0x200, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 2},
        {"warning without trace", 0x40200, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 2},
        {"assert", 0x2, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 1},
        {"error on the log channel", 0x804, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 3},
        {"exception", 0x20104, 0, kStackTraceLogScriptOnly, "msg\n \n(Filename: f.cpp Line: 12)\n\n", 3},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogType(kLogTypeError, c.errorSetting);
        ConsoleRecorder recorder;
        EmitLogMessage("msg", c.errorNumber, "f.cpp", 12, c.mode, 0, 0, 0);
        ASSERT_EQ(1u, recorder.Calls().size()) << c.label;
        EXPECT_EQ(c.expected, recorder.Calls()[0].text) << c.label;
        EXPECT_EQ(c.channel, recorder.Calls()[0].channel) << c.label;
    }
}

TEST_F(LogTest, FullSettingPutsTheNativeStackBetweenMessageAndFileLine)
{
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    ConsoleRecorder recorder;
    EmitLogMessage("msg", 0, "f.cpp", 12, kLogModeError, 0, 0, 0);
    ASSERT_EQ(1u, recorder.Calls().size());
    const std::string& line = recorder.Calls()[0].text;
    const std::string tail = " \n(Filename: f.cpp Line: 12)\n\n";
    ASSERT_GT(line.size(), tail.size() + 4);
    EXPECT_EQ("msg\n", line.substr(0, 4));
    EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    std::string trace = line.substr(4, line.size() - 4 - tail.size());
    EXPECT_GE(CountLines(trace), 3) << trace;
    EXPECT_EQ('\n', trace.back());
}

TEST_F(LogTest, IndexFiveSettingChangesNoOutput)
{
    ConsoleRecorder recorder;
    SetStackTraceLogType(5, kStackTraceLogNone);
    EmitLogMessage("a", 0, "f.cpp", 1, kLogModeError, 0, 0, 0);
    SetStackTraceLogType(5, kStackTraceLogFull);
    EmitLogMessage("a", 0, "f.cpp", 1, kLogModeError, 0, 0, 0);
    ASSERT_EQ(2u, recorder.Calls().size());
    EXPECT_EQ(recorder.Calls()[0].text, recorder.Calls()[1].text);
}

struct ScriptProviderCall
{
    std::string message;
    int errorNumber;
    uint32_t mode;
    int instanceID;
};
std::vector<ScriptProviderCall>& ScriptProviderCalls()
{
    static std::vector<ScriptProviderCall> calls;
    return calls;
}

void FillScriptStackTrace(const std::string& message, std::string& stackTrace, std::string& consoleStackTrace,
                          int errorNumber, std::string& file, int& line, uint32_t mode, int instanceID)
{
    ScriptProviderCalls().push_back({message, errorNumber, mode, instanceID});
    stackTrace = "at Foo()\n";
    consoleStackTrace = "Foo () (at Script.cs:7)\n";
    file = "Script.cs";
    line = 7;
}

struct HookCall
{
    std::string text;
    std::string file;
    int line;
};
std::vector<HookCall>& HookCalls()
{
    static std::vector<HookCall> calls;
    return calls;
}
void RecordHookCall(const char* text, int, const char* file, int line, uint32_t, int, int, int)
{
    HookCalls().push_back({text, file, line});
}

struct ListenerCall
{
    std::string message;
    std::string stackTrace;
    LogType type;
    bool isMainThread;
    void* userData;
};
std::vector<ListenerCall>& ListenerCalls()
{
    static std::vector<ListenerCall> calls;
    return calls;
}
void RecordListenerCall(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    ListenerCalls().push_back({message, stackTrace, type, isMainThread, nullptr});
}
void RecordListenerCallWithUserData(void* userData, const char* message, const char* stackTrace, LogType type,
                                    bool isMainThread)
{
    ListenerCalls().push_back({message, stackTrace, type, isMainThread, userData});
}

TEST_F(LogTest, ScriptOnlyProviderFillsBothTracesAndMayReplaceFileAndLine)
{
    ScriptProviderCalls().clear();
    HookCalls().clear();
    ListenerCalls().clear();
    SetScriptStackTraceProvider(FillScriptStackTrace);
    SetLogEntryHook(RecordHookCall);
    GetEngineCallbackLists().logMessage.Register(RecordListenerCall);
    {
        ConsoleRecorder recorder;
        EmitLogMessage("boom", 3, "native.cpp", 40, kLogModeError, 17, 0, 0);
        ASSERT_EQ(1u, recorder.Calls().size());
        EXPECT_EQ("boom\nFoo () (at Script.cs:7)\n \n(Error: 3 Filename: Script.cs Line: 7)\n\n", recorder.Calls()[0].text);
    }
    GetEngineCallbackLists().logMessage.Unregister(RecordListenerCall);
    ClearLogEntryHook(RecordHookCall);

    ASSERT_EQ(1u, ScriptProviderCalls().size());
    EXPECT_EQ("boom", ScriptProviderCalls()[0].message);
    EXPECT_EQ(3, ScriptProviderCalls()[0].errorNumber);
    EXPECT_EQ(17, ScriptProviderCalls()[0].instanceID);
    ASSERT_EQ(1u, ListenerCalls().size());
    EXPECT_EQ("at Foo()\n", ListenerCalls()[0].stackTrace);
    ASSERT_EQ(1u, HookCalls().size());
    EXPECT_EQ("boom\nat Foo()\n", HookCalls()[0].text);
    EXPECT_EQ("Script.cs", HookCalls()[0].file);
    EXPECT_EQ(7, HookCalls()[0].line);
}

TEST_F(LogTest, ScriptOnlyWithoutProviderAndNoneSettingLeaveTracesEmpty)
{
    ScriptProviderCalls().clear();
    SetScriptStackTraceProvider(FillScriptStackTrace);
    ConsoleRecorder recorder;
    SetStackTraceLogType(kLogTypeWarning, kStackTraceLogNone);
    EmitLogMessage("w", 0, "f.cpp", 2, kLogModeWarning, 0, 0, 0);
    EmitLogMessage("e", 0, "f.cpp", 2, kLogModeError | kLogModeDontExtractStacktrace, 0, 0, 0);
    EXPECT_TRUE(ScriptProviderCalls().empty());
    SetScriptStackTraceProvider(nullptr);
    EmitLogMessage("e", 0, "f.cpp", 2, kLogModeError, 0, 0, 0);
    ASSERT_EQ(3u, recorder.Calls().size());
    EXPECT_EQ("w\n \n(Filename: f.cpp Line: 2)\n\n", recorder.Calls()[0].text);
    EXPECT_EQ("e\n \n(Filename: f.cpp Line: 2)\n\n", recorder.Calls()[1].text);
    EXPECT_EQ("e\n \n(Filename: f.cpp Line: 2)\n\n", recorder.Calls()[2].text);
}

TEST_F(LogTest, ADispatchedEntryTakesTheTracesOfItsSettingInPlaceOfTheOnesItCarried)
{
    ListenerCalls().clear();
    GetEngineCallbackLists().logMessage.Register(RecordListenerCall);
    SetStackTraceLogType(kLogTypeWarning, kStackTraceLogNone);
    ConsoleRecorder recorder;
    for (uint32_t mode : {uint32_t(kLogModeWarning), uint32_t(kLogModeWarning | kLogModeDontExtractStacktrace)})
    {
        LogEntry entry;
        entry.message = "carried";
        entry.stackTrace = "at Stale()\n";
        entry.consoleStackTrace = "at StaleConsole()\n";
        entry.file = "f.cpp";
        entry.line = 3;
        entry.mode = mode;
        DispatchLogEntry(entry);
    }
    GetEngineCallbackLists().logMessage.Unregister(RecordListenerCall);
    ASSERT_EQ(2u, ListenerCalls().size());
    ASSERT_EQ(2u, recorder.Calls().size());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ("", ListenerCalls()[i].stackTrace) << i;
        EXPECT_EQ("carried\n \n(Filename: f.cpp Line: 3)\n\n", recorder.Calls()[i].text) << i;
    }
}

TEST_F(LogTest, ListenersReceiveMessageTypeAndThreadInRegistrationOrder)
{
    ListenerCalls().clear();
    int marker = 0;
    CallbackList<const char*, const char*, LogType, bool>& listeners = GetEngineCallbackLists().logMessage;
    listeners.Register(RecordListenerCall);
    listeners.Register(RecordListenerCallWithUserData, &marker);
    {
        ConsoleRecorder recorder;
        EmitLogMessage("first", 0, "", 0, kLogModeWarning, 0, 0, 0);
        std::thread other([] { EmitLogMessage("second", 0, "", 0, kLogModeLog, 0, 0, 0); });
        other.join();
    }
    listeners.Unregister(RecordListenerCall);
    listeners.Unregister(RecordListenerCallWithUserData, &marker);
    EXPECT_EQ(0u, listeners.GetCount());

    ASSERT_EQ(4u, ListenerCalls().size());
    EXPECT_EQ("first", ListenerCalls()[0].message);
    EXPECT_EQ(kLogTypeWarning, ListenerCalls()[0].type);
    EXPECT_TRUE(ListenerCalls()[0].isMainThread);
    EXPECT_EQ(nullptr, ListenerCalls()[0].userData);
    EXPECT_EQ("first", ListenerCalls()[1].message);
    EXPECT_EQ(&marker, ListenerCalls()[1].userData);
    EXPECT_EQ("second", ListenerCalls()[2].message);
    EXPECT_EQ(kLogTypeLog, ListenerCalls()[2].type);
    EXPECT_FALSE(ListenerCalls()[2].isMainThread);
    EXPECT_FALSE(ListenerCalls()[3].isMainThread);
}

int g_NestedLoggerCalls = 0;
void ListenerThatLogs(const char*, const char*, LogType, bool)
{
    ++g_NestedLoggerCalls;
    EmitLogMessage("nested from listener", 0, "", 0, kLogModeError, 0, 0, 0);
}
bool OutputCallbackThatLogs(LogType, const char*, va_list)
{
    ++g_NestedLoggerCalls;
    EmitLogMessage("nested from output", 0, "", 0, kLogModeError, 0, 0, 0);
    return true;
}
void HookThatLogs(const char*, int, const char*, int, uint32_t, int, int, int)
{
    ++g_NestedLoggerCalls;
    EmitAssertMessage("nested from hook", "", 0);
}

TEST_F(LogTest, MessagesLoggedFromInsideTheLogAreDropped)
{
    g_NestedLoggerCalls = 0;
    GetEngineCallbackLists().logMessage.Register(ListenerThatLogs);
    AddLogOutputCallback(OutputCallbackThatLogs);
    SetLogEntryHook(HookThatLogs);
    {
        ConsoleRecorder recorder;
        EmitLogMessage("outer", 0, "", 0, kLogModeLog, 0, 0, 0);
        ASSERT_EQ(1u, recorder.Calls().size());
        EXPECT_EQ("outer\n", recorder.Calls()[0].text);
        // The flag is cleared again: the next entry is delivered in full.
        EmitLogMessage("again", 0, "", 0, kLogModeLog, 0, 0, 0);
        EXPECT_EQ(2u, recorder.Calls().size());
    }
    ClearLogEntryHook(HookThatLogs);
    RemoveLogOutputCallback(OutputCallbackThatLogs);
    GetEngineCallbackLists().logMessage.Unregister(ListenerThatLogs);
    EXPECT_EQ(6, g_NestedLoggerCalls);
}

void ProviderThatLogs(const std::string&, std::string& stackTrace, std::string&, int, std::string&, int&, uint32_t, int)
{
    ++g_NestedLoggerCalls;
    EmitLogMessage("nested from provider", 0, "", 0, kLogModeError, 0, 0, 0);
    stackTrace = "trace\n";
}

TEST_F(LogTest, StackTraceProviderThatLogsDoesNotRecurse)
{
    g_NestedLoggerCalls = 0;
    SetScriptStackTraceProvider(ProviderThatLogs);
    ConsoleRecorder recorder;
    EmitLogMessage("outer", 0, "f.cpp", 1, kLogModeError, 0, 0, 0);
    EXPECT_EQ(1, g_NestedLoggerCalls);
    ASSERT_EQ(1u, recorder.Calls().size());
    EXPECT_EQ("outer\n \n(Filename: f.cpp Line: 1)\n\n", recorder.Calls()[0].text);
}

std::vector<std::pair<LogType, std::string>>& CleanedLines()
{
    static std::vector<std::pair<LogType, std::string>> lines;
    return lines;
}
bool RecordCleanedLine(LogType type, const char* format, va_list arguments)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    CleanedLines().push_back({type, buffer});
    return true;
}

TEST_F(LogTest, OutputCallbacksGetTheCleanedMessageAndRemovalTakesEveryRegistration)
{
    CleanedLines().clear();
    AddLogOutputCallback(RecordCleanedLine);
    AddLogOutputCallback(RecordCleanedLine);
    {
        ConsoleRecorder recorder;
        EmitLogMessage("plain", 0, "f.cpp", 1, kLogModeWarning, 0, 0, 0);
        EmitLogMessage("numbered", 5, "f.cpp", 1, kLogModeError, 0, 0, 0);
        RemoveLogOutputCallback(RecordCleanedLine);
        EmitLogMessage("after removal", 0, "f.cpp", 1, kLogModeError, 0, 0, 0);
    }
    ASSERT_EQ(4u, CleanedLines().size());
    EXPECT_EQ(kLogTypeWarning, CleanedLines()[0].first);
    EXPECT_EQ("plain\n\n", CleanedLines()[0].second);
    EXPECT_EQ("plain\n\n", CleanedLines()[1].second);
    EXPECT_EQ(kLogTypeError, CleanedLines()[2].first);
    EXPECT_EQ("numbered (Error: 5)\n\n", CleanedLines()[2].second);
}

TEST_F(LogTest, CleanedLogFileReceivesEveryEntryUntilCleanup)
{
    ChildProcessResult child = RunInChildProcess([] {
        std::string folder = MakeTemporaryFolderForTest();
        std::string path = folder + "/cleaned.log";
        FILE* file = fopen(path.c_str(), "w");
        AddCleanedLogFile(file);
        AddCleanedLogFile(nullptr);
        EmitLogMessage("one", 0, "", 0, kLogModeLog, 0, 0, 0);
        EmitLogMessage("two", 9, "", 0, kLogModeError, 0, 0, 0);
        CleanupLogOutputs();
        EmitLogMessage("three", 0, "", 0, kLogModeLog, 0, 0, 0);
        fclose(file);
        fprintf(stderr, "%s", ReadWholeFileForTest(path).c_str());
    });
    EXPECT_EQ("one\n\ntwo (Error: 9)\n\n", child.standardError);
}

TEST_F(LogTest, PrintfOverrideThatRefusesSuppressesAllOutput)
{
    ChildProcessResult child = RunInChildProcess([] {
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
        ConsolePrintf("hidden %d\n", 1);
        EmitLogMessage("hidden entry", 0, "", 0, kLogModeError, 0, 0, 0);
        SetConsolePrintfOverride([](int, const char*, va_list) { return true; });
        ConsolePrintf("shown %d\n", 2);
    });
    EXPECT_EQ("shown 2\n", child.standardOutput);
}

TEST_F(LogTest, ConsoleWritesStandardOutputBytesWithoutSettings)
{
    ChildProcessResult child = RunInChildProcess([] {
        EmitLogMessage("msg", 0, "f.cpp", 12, kLogModeError, 0, 0, 0);
        EmitLogMessage("note", 0, "f.cpp", 12, kLogModeLog, 0, 0, 0);
        ConsolePrintf("plain %s\n", "text");
    });
    EXPECT_EQ("msg\n \n(Filename: f.cpp Line: 12)\n\nnote\nplain text\n", child.standardOutput);
    EXPECT_EQ("", child.standardError);
}

TEST_F(LogTest, BeforeTheLogIsInstalledAnEntryIsItsMessageOnOneLineAndNoMessageAnEmptyOne)
{
    ChildProcessResult child = RunInChildProcess([] {
        SetLogEntryPoints(LogEntryPoints{nullptr, nullptr});
        EmitLogMessage("early", 0, "f.cpp", 1, kLogModeError, 0, 0, 0);
        EmitLogMessage(nullptr, 0, "f.cpp", 1, kLogModeLog, 0, 0, 0);
        EmitLogMessage("late", 0, "f.cpp", 1, kLogModeWarning, 0, 0, 0);
    });
    EXPECT_EQ("early\n\nlate\n", child.standardOutput);
}

TEST_F(LogTest, RedirectionSendsConsoleStdoutAndStderrIntoOneFileUntilRestored)
{
    std::string folder = MakeTemporaryFolderForTest();
    std::string path = folder + "/console.log";
    ChildProcessResult child = RunInChildProcess([path] {
        printf("before\n");
        RedirectConsoleToFile(path.c_str());
        ConsolePrintf("console\n");
        printf("stdout\n");
        fflush(stdout);
        fprintf(stderr, "stderr\n");
        WriteToSavedStdout("saved\n", 6);
        RestoreConsoleOutput();
        printf("restored\n");
        fflush(stdout);
        ConsolePrintf("still the file\n");
    });
    EXPECT_EQ("before\nsaved\nrestored\n", child.standardOutput);
    EXPECT_EQ("", child.standardError);
    EXPECT_EQ("console\nstdout\nstderr\nstill the file\n", ReadWholeFileForTest(path));
}

TEST_F(LogTest, SecondRedirectionStillRestoresTheOriginalConsole)
{
    std::string folder = MakeTemporaryFolderForTest();
    std::string first = folder + "/first.log";
    std::string second = folder + "/second.log";
    ChildProcessResult child = RunInChildProcess([first, second] {
        RedirectConsoleToFile(first.c_str());
        ConsolePrintf("a\n");
        RedirectConsoleToFile(second.c_str());
        ConsolePrintf("b\n");
        RestoreConsoleOutput();
        printf("original\n");
    });
    EXPECT_EQ("original\n", child.standardOutput);
    EXPECT_EQ("a\n", ReadWholeFileForTest(first));
    EXPECT_EQ("b\n", ReadWholeFileForTest(second));
}

TEST_F(LogTest, RedirectionToDashOrEmptyKeepsStandardOutput)
{
    ChildProcessResult child = RunInChildProcess([] {
        RedirectConsoleToFile("-");
        ConsolePrintf("dash\n");
        RedirectConsoleToFile("");
        ConsolePrintf("empty\n");
        RedirectConsoleToFile(nullptr);
        ConsolePrintf("missing\n");
        RedirectConsoleToFile("/nonexistent-folder-for-zanth/x.log");
        ConsolePrintf("unopenable\n");
    });
    EXPECT_EQ("dash\nempty\nmissing\nunopenable\n", child.standardOutput);
}

int g_PlayerLogQueryCount = 0;
PlayerLogSetting g_PlayerLogAnswer = kPlayerLogSettingsNotLoaded;
PlayerLogSetting AnswerPlayerLogSetting()
{
    ++g_PlayerLogQueryCount;
    return g_PlayerLogAnswer;
}

TEST_F(LogTest, DefaultConsoleIsAskedAgainWhileSettingsAreNotLoaded)
{
    ChildProcessResult child = RunInChildProcess([] {
        g_PlayerLogAnswer = kPlayerLogSettingsNotLoaded;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        ConsolePrintf("a\n");
        ConsolePrintf("b\n");
        ConsolePrintf("c\n");
        printf("asked %d\n", g_PlayerLogQueryCount);
    });
    EXPECT_EQ("a\nb\nc\nasked 3\n", child.standardOutput);
}

TEST_F(LogTest, DefaultConsoleStaysStandardOutputWhenPlayerLogIsOff)
{
    std::string home = MakeTemporaryFolderForTest();
    ChildProcessResult child = RunInChildProcess([home] {
        setenv("HOME", home.c_str(), 1);
        g_PlayerLogAnswer = kPlayerLogDisabled;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        ConsolePrintf("a\n");
        ConsolePrintf("b\n");
        printf("asked %d\n", g_PlayerLogQueryCount);
    });
    EXPECT_EQ("a\nb\nasked 1\n", child.standardOutput);
    EXPECT_FALSE(FileExistsForTest(home + "/.config"));
}

TEST_F(LogTest, DefaultConsoleFileIsMadeInTheUserFolderAndTakesStdoutAndStderr)
{
    std::string home = MakeTemporaryFolderForTest();
    ChildProcessResult child = RunInChildProcess([home] {
        setenv("HOME", home.c_str(), 1);
        unsetenv("ZANTH_LOG_FILE");
        g_PlayerLogAnswer = kPlayerLogEnabled;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        EmitLogMessage("entry", 0, "f.cpp", 3, kLogModeError, 0, 0, 0);
        printf("stdout\n");
        fflush(stdout);
        fprintf(stderr, "stderr\n");
        ConsolePrintf("path %s\n", GetConsoleFilePath());
        ConsolePrintf("asked %d\n", g_PlayerLogQueryCount);
        RestoreConsoleOutput();
        printf("back\n");
    });
    std::string path = home + "/.config/zanth3d/Player.log";
    EXPECT_EQ("back\n", child.standardOutput);
    EXPECT_EQ("entry\n \n(Filename: f.cpp Line: 3)\n\nstdout\nstderr\npath " + path + "\nasked 1\n",
              ReadWholeFileForTest(path));
}

TEST_F(LogTest, DefaultConsoleFileFollowsTheLogFileVariable)
{
    std::string home = MakeTemporaryFolderForTest();
    std::string chosen = home + "/chosen.log";
    ChildProcessResult child = RunInChildProcess([home, chosen] {
        setenv("HOME", home.c_str(), 1);
        setenv("ZANTH_LOG_FILE", chosen.c_str(), 1);
        g_PlayerLogAnswer = kPlayerLogEnabled;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        ConsolePrintf("to the chosen file\n");
    });
    EXPECT_EQ("", child.standardOutput);
    EXPECT_EQ("to the chosen file\n", ReadWholeFileForTest(chosen));
    // The folder in the user's configuration folder is made all the same.
    EXPECT_TRUE(FileExistsForTest(home + "/.config/zanth3d"));
    EXPECT_FALSE(FileExistsForTest(home + "/.config/zanth3d/Player.log"));
}

TEST_F(LogTest, DefaultConsoleWithoutHomeDropsOutputAndTriesAgain)
{
    ChildProcessResult child = RunInChildProcess([] {
        unsetenv("HOME");
        g_PlayerLogAnswer = kPlayerLogEnabled;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        ConsolePrintf("lost\n");
        ConsolePrintf("lost too\n");
        fprintf(stderr, "asked %d, path '%s', stored %d\n", g_PlayerLogQueryCount, GetConsoleFilePath(),
                HasConsoleFilePath() ? 1 : 0);
    });
    EXPECT_EQ("", child.standardOutput);
    EXPECT_EQ("asked 2, path '', stored 1\n", child.standardError);
}

bool g_DirectoryMakerCalled = false;
bool RefuseToMakeDirectory(const char*)
{
    g_DirectoryMakerCalled = true;
    return false;
}

TEST_F(LogTest, InstalledDirectoryMakerReplacesTheLogsOwn)
{
    std::string home = MakeTemporaryFolderForTest();
    ChildProcessResult child = RunInChildProcess([home] {
        setenv("HOME", home.c_str(), 1);
        unsetenv("ZANTH_LOG_FILE");
        SetLogDirectoryMaker(RefuseToMakeDirectory);
        g_PlayerLogAnswer = kPlayerLogEnabled;
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        ConsolePrintf("dropped\n");
        fprintf(stderr, "maker %d\n", g_DirectoryMakerCalled ? 1 : 0);
    });
    EXPECT_EQ("", child.standardOutput);
    EXPECT_EQ("maker 1\n", child.standardError);
    EXPECT_FALSE(FileExistsForTest(home + "/.config"));
}

TEST_F(LogTest, LongTextIsPrintedInPiecesWithoutEmptyLines)
{
    struct Case
    {
        const char* label;
        std::string text;
        int limit;
        std::vector<std::string> expected;
    };
    const std::string a1024(1024, 'a');
    const std::string b1023(1023, 'b');
    const Case cases[] = {
        {"1024 characters", a1024, -1, {std::string(1023, 'a') + "\n", "a\n"}},
        {"1023 characters", b1023, -1, {b1023 + "\n"}},
        {"runs of CR and LF", "\r\n\n\rA\r\n\r\n\nB\n\r\r", -1, {"A\n", "B\n"}},
        {"empty text", "", -1, {}},
        {"only line breaks", "\n\r\n", -1, {}},
        {"small limit", "abcdefg\nhi", 3, {"abc\n", "def\n", "g\n", "hi\n"}},
        {"limit that cannot progress", "xy", 0, {"xy\n"}},
    };
    for (const Case& c : cases)
    {
        ConsoleRecorder recorder;
        ConsolePrintLongText(c.text.c_str(), c.limit);
        std::vector<std::string> printed;
        for (const ConsoleCall& call : recorder.Calls())
        {
            EXPECT_EQ("%s\n", call.format) << c.label;
            EXPECT_EQ(5, call.channel) << c.label;
            printed.push_back(call.text);
        }
        EXPECT_EQ(c.expected, printed) << c.label;
    }
}

TEST_F(LogTest, FixedChannelPrintersUseTheirChannels)
{
    ConsoleRecorder recorder;
    ConsoleErrorPrintf("e");
    ConsoleAssertPrintf("a");
    ConsoleWarningPrintf("w");
    ConsoleLogPrintf("l");
    ConsolePrintf("p");
    ASSERT_EQ(5u, recorder.Calls().size());
    const int expected[] = {0, 1, 2, 3, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], recorder.Calls()[i].channel);
}

int g_RemovedIdentifier = 0;
int g_NotifyCount = 0;

TEST_F(LogTest, RemovalAndNotifyHooksAreCalledOnlyWhenInstalled)
{
    g_RemovedIdentifier = 0;
    g_NotifyCount = 0;
    RemoveLogEntriesWithIdentifier(4);
    CallLogNotifyHook();
    SetRemoveLogEntriesHook([](int identifier) { g_RemovedIdentifier = identifier; });
    SetLogNotifyHook([] { ++g_NotifyCount; });
    RemoveLogEntriesWithIdentifier(42);
    CallLogNotifyHook();
    SetRemoveLogEntriesHook(nullptr);
    SetLogNotifyHook(nullptr);
    RemoveLogEntriesWithIdentifier(7);
    CallLogNotifyHook();
    EXPECT_EQ(42, g_RemovedIdentifier);
    EXPECT_EQ(1, g_NotifyCount);
}

TEST_F(LogTest, ConsoleFilePathIsAnOwnedCopy)
{
    ClearConsoleFilePath();
    EXPECT_FALSE(HasConsoleFilePath());
    EXPECT_STREQ("", GetConsoleFilePath());
    char path[] = "/tmp/a.log";
    SetConsoleFilePath(path);
    path[5] = 'b';
    EXPECT_TRUE(HasConsoleFilePath());
    EXPECT_STREQ("/tmp/a.log", GetConsoleFilePath());
    ClearConsoleFilePath();
    EXPECT_FALSE(HasConsoleFilePath());
}

TEST_F(LogTest, OpenConsoleFileReportsThatItIsUnsupported)
{
    ConsoleRecorder recorder;
    LogCapture capture;
    OpenConsoleFile();
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Opening Console File is not supported on this platform.", entries[0].message);
    EXPECT_EQ(kLogModeError, entries[0].mode);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(1470, entries[0].line);
    EXPECT_FALSE(IsBreakOnErrorEnabled());
}

// The test tool itself: a capture inside another still hands each entry on once, to what the outer
// one replaced, and the outer one captures again once the inner one has ended.
TEST_F(LogTest, ACaptureInsideAnotherHandsEachEntryOnOnce)
{
    ConsoleRecorder recorder;
    LogCapture outer;
    {
        LogCapture inner;
        OpenConsoleFile();
        EXPECT_EQ(1, inner.Count("Opening Console File is not supported on this platform."));
    }
    OpenConsoleFile();
    EXPECT_EQ(1, outer.Count("Opening Console File is not supported on this platform."));
    const std::string printed = recorder.Text();
    int lines = 0;
    for (size_t at = printed.find("Opening Console File"); at != std::string::npos; at = printed.find("Opening Console File", at + 1))
        ++lines;
    EXPECT_EQ(2, lines) << printed;
}

TEST_F(LogTest, EnvironmentTextIsEmptyForUnsetAndEmptyVariables)
{
    ChildProcessResult child = RunInChildProcess([] {
        unsetenv("ZANTH_LOG_FILE");
        setenv("ZANTH_CLEANED_LOG_FILE", "", 1);
        setenv("ZANTH_TEST_VARIABLE", "value", 1);
        printf("[%s][%s][%s][%s]", GetLogFileEnvironmentText(), GetCleanedLogFileEnvironmentText(),
               GetEnvironmentText("ZANTH_TEST_VARIABLE"), GetEnvironmentText(nullptr));
    });
    EXPECT_EQ("[][][value][]", child.standardOutput);
}
}
