#pragma once
// Console output in tests: QuietConsole keeps it off standard output while it lives, ConsoleCapture
// also collects the text so that tests can assert on the exact bytes. Both take the console entry
// point (LogCore.h), so they see what ConsolePrintf and its forms print, also without the log; the
// console lines the log prints for its entries are the log's own. One of either at a time; they put
// back whatever entry point was there before.

#include "Runtime/Logging/Core/LogCore.h"

#include <string>

class QuietConsole
{
public:
    QuietConsole();
    ~QuietConsole();
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    LogEntryPoints m_Previous;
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
    LogEntryPoints m_Previous;
};
