#include "Tools/Testing/ConsoleCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
bool SwallowConsoleText(int, const char*, va_list)
{
    return false;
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

bool CaptureConsoleText(int, const char* format, va_list arguments)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    std::lock_guard<std::mutex> lock(CapturedConsoleLock());
    CapturedConsoleText() += buffer;
    return false;
}
} // namespace

QuietConsole::QuietConsole() : m_Previous(GetConsolePrintfOverride())
{
    SetConsolePrintfOverride(SwallowConsoleText);
}

QuietConsole::~QuietConsole()
{
    SetConsolePrintfOverride(m_Previous);
}

ConsoleCapture::ConsoleCapture() : m_Previous(GetConsolePrintfOverride())
{
    {
        std::lock_guard<std::mutex> lock(CapturedConsoleLock());
        CapturedConsoleText().clear();
    }
    SetConsolePrintfOverride(CaptureConsoleText);
}

ConsoleCapture::~ConsoleCapture()
{
    SetConsolePrintfOverride(m_Previous);
}

std::string ConsoleCapture::Output() const
{
    std::lock_guard<std::mutex> lock(CapturedConsoleLock());
    return CapturedConsoleText();
}
