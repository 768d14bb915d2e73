#include "Runtime/Logging/CommandLine.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kAbortBatchmodeFormat = "\nAborting batchmode due to failure:\n%s\n\n";
constexpr const char* kPasswordSwitch = "-password";

int g_ArgumentCount = 0;
const char* const* g_Arguments = nullptr;
bool g_Batchmode = false;
bool g_TestRun = false;
bool g_Automated = false;

bool IsSwitchNamed(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

// An argument that ends the values of a switch: "-" and at least one more character.
bool IsAnySwitch(const char* argument)
{
    return argument != nullptr && argument[0] == '-' && argument[1] != '\0';
}

int FindSwitch(const char* name)
{
    if (name == nullptr || g_Arguments == nullptr)
        return -1;
    for (int i = 0; i < g_ArgumentCount; ++i)
    {
        if (IsSwitchNamed(g_Arguments[i], name))
            return i;
    }
    return -1;
}
}

void ParseCommandLine(int argc, const char* const* argv)
{
    g_ArgumentCount = argv != nullptr && argc > 0 ? argc : 0;
    g_Arguments = argv;

    g_Batchmode = HasARGV("batchmode");
    g_TestRun = HasARGV("runTests") || HasARGV("runEditorTests");
    g_Automated = HasARGV("automated");
    if (HasARGV("stackTraceLogType"))
    {
        std::string level = GetSwitchValue("stackTraceLogType");
        if (level == "None")
            SetAllStackTraceLogTypes(kStackTraceLogNone);
        else if (level == "ScriptOnly")
            SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
        else if (level == "Full")
            SetAllStackTraceLogTypes(kStackTraceLogFull);
    }
}

bool HasARGV(const char* name)
{
    return FindSwitch(name) >= 0;
}

std::vector<std::string> GetValuesForARGV(const char* name)
{
    std::vector<std::string> values;
    int found = FindSwitch(name);
    if (found < 0)
        return values;
    for (int i = found + 1; i < g_ArgumentCount; ++i)
    {
        const char* argument = g_Arguments[i];
        if (argument == nullptr || IsAnySwitch(argument))
            break;
        values.emplace_back(argument);
    }
    return values;
}

std::string GetSwitchValue(const char* name)
{
    int found = FindSwitch(name);
    if (found < 0 || found + 1 >= g_ArgumentCount)
        return std::string();
    const char* argument = g_Arguments[found + 1];
    if (argument == nullptr || IsAnySwitch(argument))
        return std::string();
    return std::string(argument);
}

bool IsBatchmode()
{
    return g_Batchmode;
}

void SetBatchmode(bool batchmode)
{
    g_Batchmode = batchmode;
}

bool IsTestRun()
{
    return g_TestRun;
}

bool IsHumanControllingUs()
{
    return !(g_Batchmode || g_Automated);
}

int GetArgumentCount()
{
    return g_ArgumentCount;
}

const char* const* GetArguments()
{
    return g_Arguments;
}

void LogCommandLine()
{
    // Switches match in any letter case, so the password switch must be recognised in any case too.
    bool hideNext = false;
    for (int i = 0; i < g_ArgumentCount; ++i)
    {
        const char* argument = g_Arguments[i] != nullptr ? g_Arguments[i] : "";
        if (hideNext)
            ConsolePrintf("(hidden)\n");
        else
            ConsolePrintf("%s\n", argument);
        hideNext = StrICmp(argument, kPasswordSwitch) == 0;
    }
}

void AbortBatchmodeOnFailure(const char* message)
{
    if (message == nullptr || message[0] == '\0')
        return;
    EmitLogMessage(message, 0, "", 172, kLogModeError, 0, 0, 0);
    if (!g_Batchmode)
        return;
    RestoreConsoleOutput();
    printf(kAbortBatchmodeFormat, message);
    fflush(stdout);
    exit(1);
}
