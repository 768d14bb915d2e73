#include "Runtime/Networking/Ping.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char kDefaultPingProgram[] = "/bin/ping";
constinit const char* g_PingProgram = kDefaultPingProgram;
constinit std::atomic<PingCheckPause> g_CheckPause{nullptr};

constexpr size_t kMaximumAddressLength = 255;
constexpr int kExitChecks = 12;
// A child found ended at one of the first 11 checks (within 5 seconds) ended in time.
constexpr int kChecksInTime = 11;
constexpr uint32_t kCheckIntervalMs = 500;
constexpr size_t kReadChunk = 256;

// Appends what the pipe holds, 256 bytes a read.
void ReadAvailable(int descriptor, TempLabelledString& output)
{
    char chunk[kReadChunk];
    for (;;)
    {
        const ssize_t got = read(descriptor, chunk, sizeof(chunk));
        if (got <= 0)
            return;
        output.append(chunk, static_cast<size_t>(got));
    }
}

void LogSystemError(const char* format, int error)
{
    LogNetworkErrorAlways(nullptr, format, strerror(error), error);
}

// The child: the pipe becomes its output, then the ping program replaces it. Only what is safe
// between fork and exec runs here.
[[noreturn]] void RunPingProgram(int readEnd, int writeEnd, const char* program, char* const* arguments)
{
    dup2(writeEnd, STDOUT_FILENO);
    dup2(writeEnd, STDERR_FILENO);
    close(readEnd);
    if (writeEnd != STDOUT_FILENO && writeEnd != STDERR_FILENO)
        close(writeEnd);
    execv(program, arguments);
    const int error = errno;
    char text[512];
    const int length = snprintf(text, sizeof(text), NetworkMessages::kSpawnFailedFormat, program, strerror(error), error);
    if (length > 0)
    {
        const size_t size = static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length) : sizeof(text) - 1;
        ssize_t written = write(STDOUT_FILENO, text, size);
        (void)written;
    }
    _exit(1);
}

// The first figure after the last " = ": the summary's minimum round trip in ms.
bool ParsePingTime(const TempLabelledString& output, float& milliseconds)
{
    const size_t at = output.rfind(" = ");
    if (at == TempLabelledString::npos)
        return false;
    return sscanf(output.c_str() + at, "%*s%f", &milliseconds) == 1;
}

void Measure(Ping& ping)
{
    ping.SetTime(-1);
    ping.SetIsDone(false);
    LabelledString ip = ping.GetIP();
    if (ip.size() > kMaximumAddressLength)
        ip.resize(kMaximumAddressLength);
    // The address goes into the program's arguments: one that starts with '-' would be read as an
    // option.
    if (!ip.empty() && ip[0] == '-')
    {
        LogNetworkErrorAlways(nullptr, NetworkMessages::kPingAddressRefusedFormat, ip.c_str());
        ping.SetIsDone(true);
        return;
    }

    int descriptors[2];
    if (pipe(descriptors) != 0)
    {
        LogSystemError(NetworkMessages::kPipeFailedFormat, errno);
        ping.SetIsDone(true);
        return;
    }
    const int readEnd = descriptors[0];
    const int writeEnd = descriptors[1];
    if (fcntl(readEnd, F_SETFL, O_NONBLOCK) != 0 || fcntl(writeEnd, F_SETFL, O_NONBLOCK) != 0)
    {
        LogSystemError(NetworkMessages::kNonBlockingPipeFailedFormat, errno);
        close(readEnd);
        close(writeEnd);
        ping.SetIsDone(true);
        return;
    }

    // Everything the child needs is made before the fork: it allocates nothing.
    const char* program = g_PingProgram;
    char quietNumericOnce[] = "-qnc";
    char count[] = "1";
    char* arguments[] = {const_cast<char*>(program), quietNumericOnce, count, ip.data(), nullptr};
    const pid_t child = fork();
    if (child < 0)
    {
        LogSystemError(NetworkMessages::kForkFailedFormat, errno);
        close(readEnd);
        close(writeEnd);
        ping.SetIsDone(true);
        return;
    }
    if (child == 0)
        RunPingProgram(readEnd, writeEnd, program, arguments);
    close(writeEnd);

    TempLabelledString output;
    int status = 0;
    bool ended = false;
    bool inTime = false;
    int waitError = 0;
    for (int check = 1; check <= kExitChecks; ++check)
    {
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child || waited < 0)
        {
            waitError = waited < 0 ? errno : 0;
            ended = true;
            inTime = check <= kChecksInTime;
            break;
        }
        ReadAvailable(readEnd, output);
        if (PingCheckPause pause = g_CheckPause.load(std::memory_order_acquire))
            pause(kCheckIntervalMs);
        else
            ThreadSleep(kCheckIntervalMs / 1000.0);
    }
    ReadAvailable(readEnd, output);
    close(readEnd);

    if (!ended)
    {
        // A child already reaped is not killed: its process id may be another's by now. The killed
        // one is reaped so that it leaves no zombie behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const bool exitedWell = ended && inTime && waitError == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Where the system reaps children itself no status is had: the output decides.
    const bool noStatus = ended && inTime && waitError == ECHILD;
    if (!exitedWell && !noStatus)
    {
        LogNetworkErrorAlways(nullptr, "%s", output.c_str());
        ping.SetIsDone(true);
        return;
    }
    float milliseconds = 0.0f;
    if (!ParsePingTime(output, milliseconds))
    {
        LogNetworkErrorAlways(nullptr, NetworkMessages::kPingParseFailedFormat, output.c_str());
        ping.SetIsDone(true);
        return;
    }
    ping.SetTime(static_cast<int>(milliseconds));
    ping.SetIsDone(true);
}
} // namespace

Ping* Ping::Create(const char* ip)
{
    return ZANTH_NEW(Ping, kMemNetwork)(ip);
}

Ping::Ping(const char* ip) : m_Time(-1), m_IsDone(false), m_IP(ip != nullptr ? ip : ""), m_ReferenceCount(1)
{
}

int Ping::GetTime()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Time;
}

void Ping::SetTime(int milliseconds)
{
    Mutex::AutoLock lock(m_Lock);
    m_Time = milliseconds;
}

bool Ping::GetIsDone()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IsDone;
}

void Ping::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Lock);
    m_IsDone = done;
}

LabelledString Ping::GetIP()
{
    Mutex::AutoLock lock(m_Lock);
    return m_IP;
}

void Ping::Retain()
{
    Mutex::AutoLock lock(m_Lock);
    m_ReferenceCount.fetch_add(1, std::memory_order_acq_rel);
}

void Ping::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemNetwork);
}

void* PingWorker(void* ping)
{
    Ping* measured = static_cast<Ping*>(ping);
    Measure(*measured);
    measured->Release();
    return nullptr;
}

void SetPingProgramPath(const char* path)
{
    g_PingProgram = path != nullptr ? path : kDefaultPingProgram;
}

void SetPingCheckPause(PingCheckPause pause)
{
    g_CheckPause.store(pause, std::memory_order_release);
}
