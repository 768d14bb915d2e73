#pragma once
// Console output in tests: QuietConsole keeps it off standard output while it lives, ConsoleCapture
// also collects the text so that tests can assert on the exact bytes. One of either at a time; they
// put back whatever override was there before.

#include "Runtime/Logging/Log.h"

#include <string>

class QuietConsole
{
public:
    QuietConsole();
    ~QuietConsole();
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    ConsolePrintfOverride m_Previous;
};

class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything printed (from any thread) since the capture began.
    std::string Output() const;

private:
    ConsolePrintfOverride m_Previous;
};
