#pragma once

// The process's command line for one test: the given arguments are parsed as the entry point
// parses them, with the device switches read from them, and the command line from before is put
// back (and the device selection reset) when the object goes.

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Logging/CommandLine.h"

class CommandLineForTest
{
public:
    // The arguments must outlive the object.
    template <int N>
    explicit CommandLineForTest(const char* const (&arguments)[N])
        : m_SavedCount(GetArgumentCount()), m_SavedArguments(GetArguments())
    {
        ParseCommandLine(N, arguments);
        ParseGfxDeviceSwitches();
    }
    ~CommandLineForTest()
    {
        ParseCommandLine(m_SavedCount, m_SavedArguments);
        ResetGfxDeviceSelection();
    }
    CommandLineForTest(const CommandLineForTest&) = delete;
    CommandLineForTest& operator=(const CommandLineForTest&) = delete;

private:
    int m_SavedCount;
    const char* const* m_SavedArguments;
};
