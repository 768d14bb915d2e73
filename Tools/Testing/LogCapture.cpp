#include "Tools/Testing/LogCapture.h"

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

// The entry point the capture replaced; entries go on to it after they are recorded.
LogEmitFunction g_ForwardedEmit = nullptr;

void CaptureEntry(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int instanceID,
                  int identifier, int extra)
{
    {
        std::lock_guard<std::mutex> lock(CaptureMutex());
        CapturedEntries().push_back(
            {message != nullptr ? message : "", mode, file != nullptr ? file : "", line, instanceID, identifier});
    }
    if (g_ForwardedEmit != nullptr)
        g_ForwardedEmit(message, errorNumber, file, line, mode, instanceID, identifier, extra);
}
} // namespace

LogCapture::LogCapture() : m_Previous(GetLogEntryPoints()), m_PreviousForward(g_ForwardedEmit)
{
    Clear();
    // A capture inside another shares its entries and forwards where the outer one does: forwarding
    // to the capture's own entry point would call itself without end.
    if (m_Previous.emit != CaptureEntry)
        g_ForwardedEmit = m_Previous.emit;
    SetLogEntryPoints({CaptureEntry, m_Previous.console});
}

LogCapture::~LogCapture()
{
    SetLogEntryPoints(m_Previous);
    g_ForwardedEmit = m_PreviousForward;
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
