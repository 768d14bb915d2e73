#pragma once
// The socket layer: a thin layer over the POSIX socket interface. The ZNET transport builds its
// UDP hosts, broadcast discovery and address handling on it, and the socket streams, server
// sockets and multicast sockets (SocketStream.h, ServerSocket.h) are built on `Socket`.
//
// Everything is IPv4 unless stated; only `BindUdpSocket` and `ResolveSocketAddress` handle IPv6.
// Nothing throws: failures come back as -1 or false with the system's `errno` left for the caller,
// and on success the send, receive and create operations set `errno` to 0, so that a caller that
// reads `errno` after a call sees only that call's error.
//
// Messages: errors of the `Socket` operations are log error entries (no source file); the binding,
// resolution and conversion functions print to the console only (`ConsolePrintf`).
//
// Threads: no locks. A socket object is not guarded; its user serialises the calls on one object.
// `errno` is per thread, which the error conventions rely on.

#include "Runtime/Utilities/LabelledString.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <sys/time.h>

struct sockaddr_in;

// Logs "Socket: %s, error: %s(%d)" with the message, strerror(errno) and errno as an error entry
// under the log identifier; always true.
bool ReportSocketError(const char* message, int identifier);
// True when the call that gave `result` failed: a result >= 0 clears errno and gives false, a
// negative one whose errno is the tolerated number gives false, any other reports the message
// (when one is given) and gives true.
bool CheckSocketError(int result, const char* message, int toleratedErrorNumber, int identifier);
LabelledString SocketErrorString(int errorNumber);

// The peer of one send or receive call.
struct SocketEndpoint
{
    int extraFlags;          // OR-ed with the socket's flags for this call
    sockaddr* address;       // destination of a send, buffer for the source of a receive
    socklen_t addressLength; // a receive's buffer capacity on entry, the source's length after it
};

// A descriptor plus the flags OR-ed into every send and receive (MSG_NOSIGNAL, so that writing to
// a closed connection never raises SIGPIPE). The destructor closes the descriptor.
class Socket
{
public:
    // socket(family, type, protocol). On failure the descriptor is -1, "unable to create socket" is
    // reported when errno is set, and the flags stay 0; the object is still complete.
    Socket(int family, int type, int protocol);
    // Adopts an open descriptor.
    explicit Socket(int descriptor);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int GetDescriptor() const { return m_Descriptor; }
    int GetFlags() const { return m_Flags; }

    // Replaces the whole status-flag word with 0 or O_NONBLOCK; logs "failed to set blocking mode".
    bool SetBlocking(bool blocking);
    bool SetReuseAddress(bool reuse);
    int SetOption(int level, int name, const void* value, int length);
    int SetOptionInt(int level, int name, uint8_t value);

    // send, or sendto the endpoint; the result of the call, errno 0 when it is >= 0.
    int Send(const void* data, size_t length, SocketEndpoint* endpoint = nullptr);
    // recvfrom, filling the endpoint's source when one is given.
    int Receive(void* buffer, size_t size, SocketEndpoint* endpoint = nullptr);

    // True when the descriptor became writable (readable) within the time. An interruption by a
    // signal restarts the wait with what is left of the time. Descriptors at or above FD_SETSIZE,
    // which a select set cannot hold, wait through poll with the same meaning.
    bool WaitForWritable(int milliseconds);
    bool WaitForReadable(int milliseconds);

    // errno is EAGAIN, EINPROGRESS or EINTR.
    static bool WouldBlock();
    static bool WasInterrupted();
    static int GetLastError();
    static void SetLastError(int errorNumber);

    bool SetNoSignalFlags();

protected:
    int m_Descriptor;
    int m_Flags;
};

// What is left of a wait of `milliseconds` that began at `start` and was interrupted at `now` (both
// read from gettimeofday), in whole milliseconds: 0 once the whole time has passed, and 0 when the
// clock went back meanwhile (the difference wraps past every time).
int RemainingWaitMilliseconds(int milliseconds, const timeval& start, const timeval& now);

// Binds a datagram socket for `host` (null: any address) and `port`, preferring an IPv6 candidate
// in dual mode so that it also receives IPv4 traffic. The descriptor (blocking), or -1 after the
// console line of the failure. `family` receives the bound family (AF_INET6 or AF_INET).
int BindUdpSocket(const char* host, uint16_t port, int* family);
// A numeric address for a socket of `family`; a dotted IPv4 text on AF_INET6 becomes the mapped
// address "::FFFF:a.b.c.d". The address length (16 or 28), or -1. The buffer is zeroed first and
// must hold the address (callers pass 128 bytes).
int ResolveSocketAddress(const char* host, uint16_t port, void* address, int bufferSize, int family);
// "host:port" with numeric host and service, no brackets for IPv6; "xxxx:xx" when it fails.
LabelledString SocketAddressToString(const sockaddr* address, int length);
// The numeric host into the buffer and the port; the port is -1 when it fails.
void SocketAddressToHostAndPort(const sockaddr* address, int length, char* host, int hostSize, int* port);
// The local port in host order, or -1.
int GetSocketLocalPort(int descriptor);
// The distinct broadcast addresses (network order, ascending as native integers) of the IPv4
// interfaces that are up and broadcast-capable, at most `maximum`; -1 when the query fails.
int GetBroadcastAddresses(uint32_t* addresses, int maximum);

// A non-blocking TCP connection to a dotted IPv4 address. A time-out of -1 returns at once (the
// connection may still be in progress); otherwise waits up to the time-out. The descriptor, or -1.
// Failures are logged under the address's identifier unless `silent`; "connect failed" only when
// `reportConnectFailures`. On success earlier entries under that identifier are withdrawn.
int ConnectTcpSocket(const char* address, uint16_t port, int timeoutMs, bool silent, bool reportConnectFailures);
int ConnectTcpSocketToAddress(const sockaddr_in* address, int length, int timeoutMs, bool silent,
                              bool reportConnectFailures);
// 0 once connected, -1 when it failed or timed out (errno EINPROGRESS); a time-out of 0 waits
// 10 microseconds.
int WaitForSocketConnect(int descriptor, int timeoutMs);
bool SetDescriptorBlocking(int descriptor, bool blocking);
void CloseSocketDescriptor(int descriptor);
// CRC-32 over the 4 address bytes and the 2 port bytes (network order); 0 for null.
uint32_t SocketAddressIdentifier(const sockaddr_in* address);

// Test seam: the interface queries of GetBroadcastAddresses (SIOCGIFCONF, SIOCGIFFLAGS,
// SIOCGIFBRDADDR) go through this function; null puts back the system's ioctl.
typedef int (*SocketInterfaceQuery)(int descriptor, unsigned long request, void* argument);
void SetSocketInterfaceQueryForTests(SocketInterfaceQuery query);
