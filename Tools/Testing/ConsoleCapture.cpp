#include "Tools/Testing/ConsoleCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
void SwallowConsoleText(int, const char*, va_list)
{
}

std::string& CapturedConsoleText()
{
    static std::string text;
    return text;
}

std::mutex& CapturedConsoleLock()
{
    static std::mutex mutex;
    return mutex;
}

void CaptureConsoleText(int, const char* format, va_list arguments)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    std::lock_guard<std::mutex> lock(CapturedConsoleLock());
    CapturedConsoleText() += buffer;
}
} // namespace

QuietConsole::QuietConsole() : m_Previous(GetLogEntryPoints())
{
    SetLogEntryPoints({m_Previous.emit, SwallowConsoleText});
}

QuietConsole::~QuietConsole()
{
    SetLogEntryPoints(m_Previous);
}

ConsoleCapture::ConsoleCapture() : m_Previous(GetLogEntryPoints())
{
    {
        std::lock_guard<std::mutex> lock(CapturedConsoleLock());
        CapturedConsoleText().clear();
    }
    SetLogEntryPoints({m_Previous.emit, CaptureConsoleText});
}

ConsoleCapture::~ConsoleCapture()
{
    SetLogEntryPoints(m_Previous);
}

std::string ConsoleCapture::Output() const
{
    std::lock_guard<std::mutex> lock(CapturedConsoleLock());
    return CapturedConsoleText();
}
