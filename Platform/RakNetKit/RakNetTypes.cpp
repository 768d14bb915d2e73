#include "Platform/RakNetKit/RakNetTypes.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

namespace RakNetKit
{
namespace
{
// Monotonic milliseconds of the clock's first use, plus one: 0 means not started yet.
std::atomic<uint64_t> g_ClockStartPlusOne{0};

uint64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000ull + static_cast<uint64_t>(now.tv_nsec) / 1000000ull;
}

// The IPv4 address of a dotted text or a host name, in network order.
bool ResolveIPv4(const char* host, uint32_t& address)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    in_addr parsed;
    if (inet_pton(AF_INET, host, &parsed) == 1)
    {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

// Splits "host:port" into the host part (into `host`) and the port; false when the text is too long
// or the port is no number up to 65535.
bool SplitHostAndPort(const char* text, char* host, size_t hostSize, bool& hasPort, uint16_t& port)
{
    hasPort = false;
    const char* colon = strrchr(text, ':');
    size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - text) : strlen(text);
    if (hostLength + 1 > hostSize)
        return false;
    memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    if (colon == nullptr)
        return true;
    char* end = nullptr;
    errno = 0;
    unsigned long value = strtoul(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0' || errno != 0 || value > 0xFFFFu)
        return false;
    hasPort = true;
    port = static_cast<uint16_t>(value);
    return true;
}
} // namespace

void SystemAddress::ToString(bool writePort, char* buffer, size_t size) const
{
    if (size == 0)
        return;
    if (*this == UNASSIGNED_SYSTEM_ADDRESS)
    {
        snprintf(buffer, size, "UNASSIGNED_SYSTEM_ADDRESS");
        return;
    }
    uint8_t bytes[4];
    memcpy(bytes, &address, 4);
    if (writePort)
        snprintf(buffer, size, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3], static_cast<unsigned>(port));
    else
        snprintf(buffer, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool SystemAddress::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    char host[256];
    bool hasPort = false;
    uint16_t parsedPort = 0;
    if (!SplitHostAndPort(text, host, sizeof(host), hasPort, parsedPort))
        return false;
    uint32_t resolved = 0;
    if (!ResolveIPv4(host, resolved))
        return false;
    address = resolved;
    if (hasPort)
        port = parsedPort;
    return true;
}

bool SystemAddress::FromStringAndPort(const char* text, uint16_t newPort)
{
    if (!FromString(text))
        return false;
    port = newPort;
    return true;
}

void RakNetGUID::ToString(char* buffer, size_t size) const
{
    if (size > 0)
        snprintf(buffer, size, "%" PRIu64, value);
}

uint64_t GetTimeMS()
{
    uint64_t start = g_ClockStartPlusOne.load(std::memory_order_acquire);
    const uint64_t now = MonotonicMilliseconds();
    if (start == 0)
    {
        uint64_t expected = 0;
        g_ClockStartPlusOne.compare_exchange_strong(expected, now + 1, std::memory_order_acq_rel);
        start = g_ClockStartPlusOne.load(std::memory_order_acquire);
    }
    const uint64_t origin = start - 1;
    return now > origin ? now - origin : 0;
}

void SleepMilliseconds(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

bool ResolveHostToIPv4(const char* host, char* buffer, size_t size)
{
    uint32_t address = 0;
    if (size < 16 || !ResolveIPv4(host, address))
        return false;
    SystemAddress resolved = {address, 0, 0};
    resolved.ToString(false, buffer, size);
    return true;
}
} // namespace RakNetKit
