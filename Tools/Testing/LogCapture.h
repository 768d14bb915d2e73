#pragma once
// Collects the log entries emitted while it lives, so that tests can assert on messages and modes.
// One capture at a time; entries from every thread are collected.

#include <cstdint>
#include <string>
#include <vector>

struct CapturedLogEntry
{
    std::string message;
    uint32_t mode;
    std::string file;
    int line;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    std::vector<CapturedLogEntry> Entries() const;
    // How many entries have exactly this message.
    int Count(const std::string& message) const;
    bool Contains(const std::string& message) const { return Count(message) > 0; }
    void Clear();
};
