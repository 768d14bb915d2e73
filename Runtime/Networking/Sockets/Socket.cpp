#include "Runtime/Networking/Sockets/Socket.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Networking/Sockets/SocketMessages.h"
#include "Runtime/Utilities/Crc32.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

using namespace SocketMessages;

namespace
{
SocketInterfaceQuery g_InterfaceQuery = nullptr;

int QueryInterface(int descriptor, unsigned long request, void* argument)
{
    if (g_InterfaceQuery != nullptr)
        return g_InterfaceQuery(descriptor, request, argument);
    return ioctl(descriptor, request, argument);
}

void LogSocketError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogSocketErrorWithIdentifier(const char* message, int identifier)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, identifier, 0);
}

timeval TimeoutFromMilliseconds(int milliseconds)
{
    timeval timeout;
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    return timeout;
}

// One readiness wait over select, or over poll for a descriptor that a select set cannot hold
// (FD_SET past FD_SETSIZE writes outside the set). The result has select's meaning: the number of
// ready descriptors (0 or 1), or -1 with errno.
int WaitOnce(int descriptor, bool forWriting, int milliseconds)
{
    if (descriptor >= FD_SETSIZE)
    {
        pollfd entry;
        entry.fd = descriptor;
        entry.events = forWriting ? POLLOUT : POLLIN;
        entry.revents = 0;
        int result = poll(&entry, 1, milliseconds);
        if (result <= 0)
            return result;
        return 1;
    }
    timeval timeout = TimeoutFromMilliseconds(milliseconds);
    fd_set set;
    FD_ZERO(&set);
    if (descriptor >= 0)
        FD_SET(descriptor, &set);
    return select(descriptor + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &timeout);
}

bool WaitForReadiness(int descriptor, bool forWriting, int milliseconds)
{
    for (;;)
    {
        timeval start;
        gettimeofday(&start, nullptr);
        int result = WaitOnce(descriptor, forWriting, milliseconds);
        if (result >= 0)
            return result == 1;
        if (errno != EINTR)
            return false;
        timeval now;
        gettimeofday(&now, nullptr);
        milliseconds = RemainingWaitMilliseconds(milliseconds, start, now);
    }
}

// select's count for a connect wait: the descriptor in the write set and in the exception set.
int WaitForConnectReadiness(int descriptor, int timeoutMs)
{
    if (descriptor >= FD_SETSIZE)
    {
        pollfd entry;
        entry.fd = descriptor;
        entry.events = POLLOUT | POLLPRI;
        entry.revents = 0;
        int timeout = timeoutMs == 0 ? 1 : timeoutMs;
        int result = poll(&entry, 1, timeout);
        if (result <= 0)
            return result;
        int count = (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0 ? 1 : 0;
        count += (entry.revents & POLLPRI) != 0 ? 1 : 0;
        return count;
    }
    timeval timeout = TimeoutFromMilliseconds(timeoutMs);
    if (timeoutMs == 0)
        timeout.tv_usec = 10;
    fd_set writeSet;
    fd_set exceptionSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptionSet);
    if (descriptor >= 0)
    {
        FD_SET(descriptor, &writeSet);
        FD_SET(descriptor, &exceptionSet);
    }
    return select(descriptor + 1, nullptr, &writeSet, &exceptionSet, &timeout);
}

// Opens a candidate of getaddrinfo; IPv6 ones are switched to dual mode. -1 when either fails.
int OpenBindCandidate(const addrinfo* candidate)
{
    int descriptor = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
    if (descriptor < 0)
        return -1;
    if (candidate->ai_family == AF_INET6)
    {
        int off = 0;
        if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0)
        {
            ConsolePrintf("%s", kCannotSwitchDualMode);
            close(descriptor);
            return -1;
        }
    }
    return descriptor;
}
} // namespace

bool ReportSocketError(const char* message, int identifier)
{
    int errorNumber = errno;
    char text[1024];
    snprintf(text, sizeof(text), kReportFormat, message != nullptr ? message : "", strerror(errorNumber), errorNumber);
    LogSocketErrorWithIdentifier(text, identifier);
    return true;
}

bool CheckSocketError(int result, const char* message, int toleratedErrorNumber, int identifier)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    if (errno == toleratedErrorNumber)
        return false;
    if (message != nullptr)
        ReportSocketError(message, identifier);
    return true;
}

LabelledString SocketErrorString(int errorNumber)
{
    return LabelledString(strerror(errorNumber));
}

Socket::Socket(int family, int type, int protocol) : m_Descriptor(-1), m_Flags(0)
{
    m_Descriptor = socket(family, type, protocol);
    if (m_Descriptor < 0)
    {
        m_Descriptor = -1;
        if (errno != 0)
            ReportSocketError(kUnableToCreateSocket, 0);
        return;
    }
    errno = 0;
    m_Flags = MSG_NOSIGNAL;
}

Socket::Socket(int descriptor) : m_Descriptor(descriptor), m_Flags(MSG_NOSIGNAL) {}

Socket::~Socket()
{
    if (m_Descriptor != -1)
        close(m_Descriptor);
}

bool Socket::SetBlocking(bool blocking)
{
    if (fcntl(m_Descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) == -1)
    {
        LogSocketError(kFailedToSetBlockingMode);
        return false;
    }
    return true;
}

bool Socket::SetReuseAddress(bool reuse)
{
    int value = reuse ? 1 : 0;
    if (setsockopt(m_Descriptor, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) != 0)
    {
        ReportSocketError(kSetReusableAddrFailed, 0);
        return false;
    }
    return true;
}

int Socket::SetOption(int level, int name, const void* value, int length)
{
    return setsockopt(m_Descriptor, level, name, value, static_cast<socklen_t>(length));
}

int Socket::SetOptionInt(int level, int name, uint8_t value)
{
    int wide = value;
    return setsockopt(m_Descriptor, level, name, &wide, sizeof(wide));
}

int Socket::Send(const void* data, size_t length, SocketEndpoint* endpoint)
{
    ssize_t result;
    if (endpoint != nullptr)
        result = sendto(m_Descriptor, data, length, m_Flags | endpoint->extraFlags, endpoint->address,
                        endpoint->addressLength);
    else
        result = send(m_Descriptor, data, length, m_Flags);
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

int Socket::Receive(void* buffer, size_t size, SocketEndpoint* endpoint)
{
    ssize_t result;
    if (endpoint != nullptr)
        result = recvfrom(m_Descriptor, buffer, size, m_Flags | endpoint->extraFlags, endpoint->address,
                          &endpoint->addressLength);
    else
        result = recvfrom(m_Descriptor, buffer, size, m_Flags, nullptr, nullptr);
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

int RemainingWaitMilliseconds(int milliseconds, const timeval& start, const timeval& now)
{
    // Whole milliseconds since the wait began, in the unsigned arithmetic of the clock's parts.
    const uint64_t startNanoseconds =
        static_cast<uint64_t>(start.tv_sec) * 1000000000ull + static_cast<uint64_t>(start.tv_usec) * 1000ull;
    const uint64_t nowNanoseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_usec) * 1000ull;
    const uint64_t elapsed = (nowNanoseconds - startNanoseconds) / 1000000ull;
    return elapsed >= static_cast<uint64_t>(milliseconds) ? 0 : milliseconds - static_cast<int>(elapsed);
}

bool Socket::WaitForWritable(int milliseconds)
{
    return WaitForReadiness(m_Descriptor, true, milliseconds);
}

bool Socket::WaitForReadable(int milliseconds)
{
    return WaitForReadiness(m_Descriptor, false, milliseconds);
}

bool Socket::WouldBlock()
{
    return errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
}

bool Socket::WasInterrupted()
{
    return errno == EINTR;
}

int Socket::GetLastError()
{
    return errno;
}

void Socket::SetLastError(int errorNumber)
{
    errno = errorNumber;
}

bool Socket::SetNoSignalFlags()
{
    m_Flags = MSG_NOSIGNAL;
    return true;
}

int BindUdpSocket(const char* host, uint16_t port, int* family)
{
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* candidates = nullptr;
    int status = getaddrinfo(host, service, &hints, &candidates);
    if (status != 0)
    {
        ConsolePrintf(kGetAddrInfoFormat, gai_strerror(status));
        return -1;
    }

    int descriptor = -1;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* candidate = candidates; candidate != nullptr && chosen == nullptr;
         candidate = candidate->ai_next)
    {
        if (candidate->ai_family != AF_INET6)
            continue;
        descriptor = OpenBindCandidate(candidate);
        if (descriptor >= 0)
            chosen = candidate;
    }
    for (const addrinfo* candidate = candidates; candidate != nullptr && chosen == nullptr;
         candidate = candidate->ai_next)
    {
        descriptor = OpenBindCandidate(candidate);
        if (descriptor >= 0)
            chosen = candidate;
    }
    if (chosen == nullptr)
    {
        ConsolePrintf("%s", kCannotBindSocket);
        freeaddrinfo(candidates);
        return -1;
    }

    // The family is stored before the bind: a caller that sees -1 still learns what was tried.
    *family = chosen->ai_family;
    if (bind(descriptor, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        ConsolePrintf("%s", kBindFailedInUse);
        close(descriptor);
        freeaddrinfo(candidates);
        return -1;
    }
    freeaddrinfo(candidates);
    return descriptor;
}

int ResolveSocketAddress(const char* host, uint16_t port, void* address, int bufferSize, int family)
{
    if (host == nullptr)
        return -1;
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    if (family != AF_INET && family != AF_INET6)
    {
        ConsolePrintf(kInvalidAddressFormat, host, static_cast<int>(port));
        return -1;
    }

    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    int status = getaddrinfo(host, service, &hints, &result);
    if (status != 0 && family == AF_INET6)
    {
        char mapped[46];
        snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
        status = getaddrinfo(mapped, service, &hints, &result);
    }
    if (status != 0)
    {
        ConsolePrintf(kGetAddrInfoFormat, gai_strerror(status));
        return -1;
    }
    int length = static_cast<int>(result->ai_addrlen);
    if (length > bufferSize)
    {
        // A buffer too small for the address is a caller's fault; nothing is written past it.
        freeaddrinfo(result);
        return -1;
    }
    memset(address, 0, static_cast<size_t>(bufferSize));
    memcpy(address, result->ai_addr, static_cast<size_t>(length));
    freeaddrinfo(result);
    return length;
}

LabelledString SocketAddressToString(const sockaddr* address, int length)
{
    char host[1024];
    char service[20];
    int status = getnameinfo(address, static_cast<socklen_t>(length), host, sizeof(host), service, sizeof(service),
                             NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        ConsolePrintf(kGetNameInfoFormat, gai_strerror(status));
        return LabelledString(kUnconvertibleAddress);
    }
    LabelledString text(host);
    text += ":";
    text += service;
    return text;
}

void SocketAddressToHostAndPort(const sockaddr* address, int length, char* host, int hostSize, int* port)
{
    char service[20];
    int status = getnameinfo(address, static_cast<socklen_t>(length), host, static_cast<socklen_t>(hostSize), service,
                             sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        ConsolePrintf(kGetNameInfoFormat, gai_strerror(status));
        *port = -1;
        return;
    }
    *port = atoi(service);
}

int GetSocketLocalPort(int descriptor)
{
    alignas(sockaddr_storage) unsigned char buffer[128];
    socklen_t length = sizeof(buffer);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(buffer), &length) != 0)
        return -1;
    // The port lies at the same place in IPv4 and IPv6 addresses.
    static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port), "port fields coincide");
    uint16_t port;
    memcpy(&port, buffer + offsetof(sockaddr_in, sin_port), sizeof(port));
    return ntohs(port);
}

int GetBroadcastAddresses(uint32_t* addresses, int maximum)
{
    Socket probe(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe.GetDescriptor() == -1)
        return -1;
    if (maximum <= 0)
        return 0;

    const size_t bufferSize = static_cast<size_t>(maximum) * sizeof(ifreq);
    ifreq* records = static_cast<ifreq*>(MallocWithLabel(bufferSize, 16, kMemZnet, 0, __FILE__, __LINE__));
    if (records == nullptr)
        return -1;
    ifconf listing;
    listing.ifc_len = static_cast<int>(bufferSize);
    listing.ifc_req = records;
    if (QueryInterface(probe.GetDescriptor(), SIOCGIFCONF, &listing) != 0)
    {
        FreeWithLabel(records, kMemZnet);
        return -1;
    }

    // An ascending set without duplicates, kept in place: at most `maximum` records were listed.
    uint32_t* found = static_cast<uint32_t*>(
        MallocWithLabel(static_cast<size_t>(maximum) * sizeof(uint32_t), 16, kMemZnet, 0, __FILE__, __LINE__));
    if (found == nullptr)
    {
        FreeWithLabel(records, kMemZnet);
        return -1;
    }
    int count = 0;
    int recordCount = listing.ifc_len > 0 ? listing.ifc_len / static_cast<int>(sizeof(ifreq)) : 0;
    if (recordCount > maximum)
        recordCount = maximum;
    for (int i = 0; i < recordCount; ++i)
    {
        ifreq& record = records[i];
        if (record.ifr_addr.sa_family != AF_INET)
            continue;
        ifreq query = record;
        if (QueryInterface(probe.GetDescriptor(), SIOCGIFFLAGS, &query) != 0)
        {
            count = -1;
            break;
        }
        if ((query.ifr_flags & IFF_UP) == 0 || (query.ifr_flags & IFF_BROADCAST) == 0)
            continue;
        query = record;
        if (QueryInterface(probe.GetDescriptor(), SIOCGIFBRDADDR, &query) != 0)
        {
            count = -1;
            break;
        }
        sockaddr_in broadcast;
        memcpy(&broadcast, &query.ifr_broadaddr, sizeof(broadcast));
        uint32_t value = broadcast.sin_addr.s_addr;
        int position = 0;
        while (position < count && found[position] < value)
            ++position;
        if (position < count && found[position] == value)
            continue;
        memmove(found + position + 1, found + position, static_cast<size_t>(count - position) * sizeof(uint32_t));
        found[position] = value;
        ++count;
    }
    if (count > 0)
        memcpy(addresses, found, static_cast<size_t>(count) * sizeof(uint32_t));
    FreeWithLabel(found, kMemZnet);
    FreeWithLabel(records, kMemZnet);
    return count;
}

int ConnectTcpSocket(const char* address, uint16_t port, int timeoutMs, bool silent, bool reportConnectFailures)
{
    sockaddr_in target;
    memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = inet_addr(address);
    return ConnectTcpSocketToAddress(&target, sizeof(target), timeoutMs, silent, reportConnectFailures);
}

int ConnectTcpSocketToAddress(const sockaddr_in* address, int length, int timeoutMs, bool silent,
                              bool reportConnectFailures)
{
    const int identifier = static_cast<int>(SocketAddressIdentifier(address));
    const bool report = reportConnectFailures && !silent;

    int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor >= 0)
        errno = 0;
    else if (errno != 0 && !silent)
        ReportSocketError(kFailedToCreateSocket, identifier);

    if (!SetDescriptorBlocking(descriptor, false) && !silent)
        LogSocketError(kUnableToSetBlockingMode);

    bool failed = false;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0)
        errno = 0;
    else if (errno != EINPROGRESS)
    {
        if (report)
            ReportSocketError(kConnectFailed, identifier);
        failed = true;
    }

    if (!failed && timeoutMs != -1)
    {
        if (WaitForSocketConnect(descriptor, timeoutMs) == 0)
            errno = 0;
        else if (errno != 0)
        {
            if (report)
                ReportSocketError(kConnectFailed, identifier);
            failed = true;
        }
    }

    if (failed)
    {
        if (report)
            LogSocketErrorWithIdentifier(kConnectFailed, identifier);
        CloseSocketDescriptor(descriptor);
        return -1;
    }
    RemoveLogEntriesWithIdentifier(identifier);
    return descriptor;
}

int WaitForSocketConnect(int descriptor, int timeoutMs)
{
    int result = WaitForConnectReadiness(descriptor, timeoutMs);
    if (result == 1)
    {
        int socketError = 0;
        socklen_t length = sizeof(socketError);
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0)
            return -1;
        errno = socketError;
        return socketError == 0 ? 0 : -1;
    }
    if (result == 0)
    {
        errno = EINPROGRESS;
        return -1;
    }
    return -1;
}

bool SetDescriptorBlocking(int descriptor, bool blocking)
{
    return fcntl(descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) != -1;
}

void CloseSocketDescriptor(int descriptor)
{
    close(descriptor);
}

uint32_t SocketAddressIdentifier(const sockaddr_in* address)
{
    if (address == nullptr)
        return 0;
    uint32_t crc = Crc32Init();
    crc = Crc32Update(crc, &address->sin_addr.s_addr, 4);
    crc = Crc32Update(crc, &address->sin_port, 2);
    return Crc32Finish(crc);
}

void SetSocketInterfaceQueryForTests(SocketInterfaceQuery query)
{
    g_InterfaceQuery = query;
}
