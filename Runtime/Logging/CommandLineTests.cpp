#include "Runtime/Logging/CommandLine.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Logging/Testing/CommandLineArguments.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps the argument texts alive while the command line points at them, and forgets them after.
class StoredCommandLine
{
public:
    explicit StoredCommandLine(std::vector<std::string> arguments) : m_Texts(std::move(arguments))
    {
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        ParseCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    ~StoredCommandLine() { ParseCommandLine(0, nullptr); }

private:
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

std::vector<std::string>& CommandLineConsoleTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

bool RecordCommandLineConsoleText(int, const char* format, va_list arguments)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    CommandLineConsoleTexts().push_back(buffer);
    return false;
}

TEST(CommandLine, BatchModeSwitchMatchesWithOneDashInAnyLetterCase)
{
    struct Case
    {
        const char* argument;
        bool batchmode;
    };
    const Case cases[] = {
        {"-batchmode", true}, {"-BatchMode", true}, {"-BATCHMODE", true}, {"--batchmode", false},
        {"batchmode", false}, {"-batchmod", false}, {"-batchmodex", false}, {"-", false},
    };
    for (const Case& c : cases)
    {
        StoredCommandLine commandLine({"prog", c.argument});
        EXPECT_EQ(c.batchmode, IsBatchmode()) << c.argument;
        EXPECT_EQ(!c.batchmode, IsHumanControllingUs()) << c.argument;
    }
}

TEST(CommandLine, ValuesRunToTheNextSwitchAndALoneDashIsAValue)
{
    StoredCommandLine commandLine({"prog", "-logfile", "a.txt", "b.txt", "-nolog", "-screen-width", "-", "x", "-empty"});
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), GetValuesForARGV("logfile"));
    EXPECT_EQ(std::vector<std::string>{}, GetValuesForARGV("nolog"));
    EXPECT_TRUE(HasARGV("nolog"));
    EXPECT_EQ((std::vector<std::string>{"-", "x"}), GetValuesForARGV("SCREEN-WIDTH"));
    EXPECT_EQ(std::vector<std::string>{}, GetValuesForARGV("empty"));
    EXPECT_EQ(std::vector<std::string>{}, GetValuesForARGV("absent"));
    EXPECT_EQ("a.txt", GetSwitchValue("logfile"));
    EXPECT_EQ("", GetSwitchValue("nolog"));
    EXPECT_EQ("", GetSwitchValue("empty"));
    EXPECT_EQ("", GetSwitchValue("absent"));
    // The program path takes part in the search.
    EXPECT_FALSE(HasARGV("prog"));
    StoredCommandLine switchFirst({"-screen-width", "800"});
    EXPECT_EQ("800", GetSwitchValue("screen-width"));
}

TEST(CommandLine, ASwitchLastInTheCountHasNoValueWhateverIsStoredBehindItAndNoNameFindsNothing)
{
    const char* const arguments[] = {"prog", "-screen-width", "800"};
    ParseCommandLine(2, arguments);
    EXPECT_TRUE(HasARGV("screen-width"));
    EXPECT_EQ("", GetSwitchValue("screen-width"));
    EXPECT_EQ(std::vector<std::string>{}, GetValuesForARGV("screen-width"));
    EXPECT_FALSE(HasARGV(nullptr));
    EXPECT_EQ("", GetSwitchValue(nullptr));
    ParseCommandLine(0, nullptr);
}

TEST(CommandLine, LogfileDashIsItsValue)
{
    StoredCommandLine commandLine({"prog", "-logfile", "-"});
    EXPECT_EQ(std::vector<std::string>{"-"}, GetValuesForARGV("logfile"));
    EXPECT_EQ("-", GetSwitchValue("logfile"));
}

TEST(CommandLine, OnlyTheFirstOccurrenceOfASwitchProvidesValues)
{
    StoredCommandLine commandLine({"prog", "-logfile", "first.txt", "-LOGFILE", "second.txt"});
    EXPECT_EQ(std::vector<std::string>{"first.txt"}, GetValuesForARGV("logfile"));
    EXPECT_EQ("first.txt", GetSwitchValue("LogFile"));
}

TEST(CommandLine, StartupFlagsComeFromTheirSwitches)
{
    {
        StoredCommandLine commandLine({"prog", "-runEditorTests", "-automated"});
        EXPECT_TRUE(IsTestRun());
        EXPECT_FALSE(IsBatchmode());
        EXPECT_FALSE(IsHumanControllingUs());
    }
    {
        StoredCommandLine commandLine({"prog", "-RUNTESTS"});
        EXPECT_TRUE(IsTestRun());
        EXPECT_TRUE(IsHumanControllingUs());
        SetBatchmode(true);
        EXPECT_TRUE(IsBatchmode());
        EXPECT_FALSE(IsHumanControllingUs());
    }
    StoredCommandLine commandLine({"prog"});
    EXPECT_FALSE(IsTestRun());
    EXPECT_FALSE(IsBatchmode());
    EXPECT_EQ(1, GetArgumentCount());
    EXPECT_STREQ("prog", GetArguments()[0]);
    EXPECT_EQ(std::vector<std::string>{}, GetArgumentsAfterProgramPath());
}

TEST(CommandLine, ArgumentsAfterTheProgramPathAreListed)
{
    StoredCommandLine commandLine({"prog", "-a", "b"});
    EXPECT_EQ((std::vector<std::string>{"-a", "b"}), GetArgumentsAfterProgramPath());
    EXPECT_EQ(3, GetArgumentCount());
}

TEST(CommandLine, StackTraceSwitchComparesItsValueWithCase)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int expected;  // the setting every index holds afterwards; -1: unchanged
    };
    const Case cases[] = {
        {{"prog", "-stackTraceLogType", "Full"}, kStackTraceLogFull},
        {{"prog", "-stacktracelogtype", "None"}, kStackTraceLogNone},
        {{"prog", "-stackTraceLogType", "ScriptOnly"}, kStackTraceLogScriptOnly},
        {{"prog", "-stackTraceLogType", "full"}, -1},
        {{"prog", "-stackTraceLogType"}, -1},
        {{"prog", "-stackTraceLogType", "-batchmode"}, -1},
    };
    int saved[kStackTraceLogTypeSettingCount];
    for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
        saved[i] = GetStackTraceLogType(i);
    // A pattern no switch value can produce shows "unchanged".
    const int pattern[kStackTraceLogTypeSettingCount] = {2, 0, 1, 2, 0, 1};
    for (const Case& c : cases)
    {
        for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
            SetStackTraceLogType(i, pattern[i]);
        StoredCommandLine commandLine(c.arguments);
        for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
            EXPECT_EQ(c.expected < 0 ? pattern[i] : c.expected, GetStackTraceLogType(i)) << c.arguments.back() << " " << i;
    }
    for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
        SetStackTraceLogType(i, saved[i]);
}

TEST(CommandLine, LogCommandLineHidesTheValueAfterAPasswordSwitchInAnyCase)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {{"prog", "-password", "x", "-password"}, {"prog\n", "-password\n", "(hidden)\n", "-password\n"}},
        {{"prog", "-PassWord", "secret", "-other", "y"}, {"prog\n", "-PassWord\n", "(hidden)\n", "-other\n", "y\n"}},
        {{"prog", "-password", "-password", "z"}, {"prog\n", "-password\n", "(hidden)\n", "(hidden)\n"}},
    };
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(RecordCommandLineConsoleText);
    for (const Case& c : cases)
    {
        CommandLineConsoleTexts().clear();
        StoredCommandLine commandLine(c.arguments);
        LogCommandLine();
        EXPECT_EQ(c.printed, CommandLineConsoleTexts()) << c.arguments[1];
    }
    SetConsolePrintfOverride(previous);
}

TEST(CommandLine, AbortOutsideBatchModeOnlyLogsAndEmptyMessageDoesNothing)
{
    StoredCommandLine commandLine({"prog"});
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(RecordCommandLineConsoleText);
    LogCapture capture;
    AbortBatchmodeOnFailure("");
    AbortBatchmodeOnFailure(nullptr);
    AbortBatchmodeOnFailure("broken");
    SetConsolePrintfOverride(previous);
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("broken", entries[0].message);
    EXPECT_EQ(kLogModeError, entries[0].mode);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(172, entries[0].line);
}

TEST(CommandLine, BatchModeAbortPrintsOnTheOriginalConsoleAndExitsWithOne)
{
    std::string folder = MakeTemporaryFolderForTest();
    std::string logPath = folder + "/player.log";
    ChildProcessResult child = RunInChildProcess([logPath] {
        static const char* const arguments[] = {"prog", "-batchmode", "-logfile", "x"};
        ParseCommandLine(4, arguments);
        RedirectConsoleToFile(logPath.c_str());
        AbortBatchmodeOnFailure("Scene failed to load");
        printf("not reached\n");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(1, child.exitStatus);
    EXPECT_EQ("\nAborting batchmode due to failure:\nScene failed to load\n\n", child.standardOutput);
    EXPECT_EQ("Scene failed to load\n \n(Filename:  Line: 172)\n\n", ReadWholeFileForTest(logPath));
}
}
