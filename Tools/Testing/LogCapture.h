#pragma once
// Collects the log entries emitted while it lives, so that tests can assert on messages and modes.
// It takes the entry point of the log (LogCore.h) and hands each entry on to the one it replaced,
// so it works the same below the log and above it, where the log still prints and delivers every
// entry. Entries from every thread are collected. A capture made while another lives shares its
// entries (and clears them when it begins and ends).

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdint>
#include <string>
#include <vector>

struct CapturedLogEntry
{
    std::string message;
    uint32_t mode;
    std::string file;
    int line;
    int instanceID;
    int identifier;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLogEntry> Entries() const;
    // How many entries have exactly this message.
    int Count(const std::string& message) const;
    bool Contains(const std::string& message) const { return Count(message) > 0; }
    void Clear();

private:
    LogEntryPoints m_Previous;
    LogEmitFunction m_PreviousForward;
};
