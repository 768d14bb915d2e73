#pragma once
// The record that travels through the log, for the few callers that deliver entries themselves:
// the scripting runtime hands managed exceptions to `ProcessLogEntry` with its own stack traces,
// and installs the provider of script stack traces.

#include "Runtime/Logging/Log.h"

#include <string>

struct LogEntry
{
    std::string message;
    // Handed to the listeners and the entry hook.
    std::string stackTrace;
    // Printed on the console.
    std::string consoleStackTrace;
    int errorNumber = 0;
    std::string file;
    int line = 0;
    uint32_t mode = 0;
    int instanceID = 0;
    // A key under which the entry can be withdrawn later; 0 for none.
    int identifier = 0;
    int extra = 0;
};

// Fills both stack traces by the type's setting, then delivers the entry.
void DispatchLogEntry(LogEntry& entry);
// Delivers an entry whose stack traces are already filled: listeners, output callbacks, the
// console line, the entry hook. Dropped when the calling thread is already inside the log.
void ProcessLogEntry(const LogEntry& entry);

// Fills both stack traces for a ScriptOnly setting and may replace the entry's file and line.
typedef void (*ScriptStackTraceProvider)(const std::string& message, std::string& stackTrace,
                                         std::string& consoleStackTrace, int errorNumber, std::string& file,
                                         int& line, uint32_t mode, int instanceID);
// Null clears it (the scripting runtime does so when it shuts down).
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);
