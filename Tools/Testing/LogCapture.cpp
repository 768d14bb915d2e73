#include "Tools/Testing/LogCapture.h"

#include "Runtime/Logging/Log.h"

#include <mutex>

namespace
{
std::mutex& CaptureMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CapturedLogEntry>& CapturedEntries()
{
    static std::vector<CapturedLogEntry> entries;
    return entries;
}

void CaptureEntry(const char* messageAndStackTrace, int, const char* file, int line, uint32_t mode, int, int, int)
{
    std::string message(messageAndStackTrace);
    // The hook receives the message and the stack trace joined by a line break; tests run without
    // stack traces, so the text ends in that one line break.
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::lock_guard<std::mutex> lock(CaptureMutex());
    CapturedEntries().push_back({message, mode, file, line});
}
}

LogCapture::LogCapture()
{
    Clear();
    SetLogEntryHook(CaptureEntry);
}

LogCapture::~LogCapture()
{
    ClearLogEntryHook(CaptureEntry);
    Clear();
}

std::vector<CapturedLogEntry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(CaptureMutex());
    return CapturedEntries();
}

int LogCapture::Count(const std::string& message) const
{
    std::lock_guard<std::mutex> lock(CaptureMutex());
    int count = 0;
    for (const CapturedLogEntry& entry : CapturedEntries())
        count += entry.message == message ? 1 : 0;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(CaptureMutex());
    CapturedEntries().clear();
}
