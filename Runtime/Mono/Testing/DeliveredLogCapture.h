#pragma once
// Test support: collects the log entries the log delivers through its entry hook while it lives,
// also those handed to the log with their stack traces already filled (managed exceptions), which
// never pass the entry point that LogCapture (Tools/Testing) watches. One at a time; it puts the
// previous hook back. Main thread.

#include "Runtime/Logging/Log.h"

#include <cstdint>
#include <string>
#include <vector>

struct DeliveredLogEntry
{
    std::string messageAndStackTrace;
    std::string file;
    int line;
    uint32_t mode;
    int instanceID;
};

class DeliveredLogCapture
{
public:
    DeliveredLogCapture()
    {
        Entries().clear();
        SetLogEntryHook(&Collect);
    }
    ~DeliveredLogCapture() { ClearLogEntryHook(&Collect); }
    DeliveredLogCapture(const DeliveredLogCapture&) = delete;
    DeliveredLogCapture& operator=(const DeliveredLogCapture&) = delete;

    static std::vector<DeliveredLogEntry>& Entries()
    {
        static std::vector<DeliveredLogEntry> entries;
        return entries;
    }

private:
    static void Collect(const char* messageAndStackTrace, int, const char* file, int line, uint32_t mode, int instanceID,
                        int, int)
    {
        Entries().push_back(DeliveredLogEntry{messageAndStackTrace, file, line, mode, instanceID});
    }
};
