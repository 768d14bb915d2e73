#pragma once
// A listening TCP socket that accepts connections, and an IPv4 multicast socket: the rest of the
// socket layer's facility over `Socket`, offered for callers that need them (no part of the player
// creates one). Failures are checked with CheckSocketError, which reports the message given.
//
// Threads: unguarded, one user at a time.

#include "Runtime/Networking/Sockets/Socket.h"

#include <netinet/in.h>

class ServerSocket : public Socket
{
public:
    // Sets SO_REUSEADDR ("set reusable addr failed" when it cannot).
    ServerSocket(int family = AF_INET, int type = SOCK_STREAM, int protocol = IPPROTO_TCP);

    // Applies the blocking mode, binds ("bind failed") and listens with a backlog of 5 ("listen
    // failed"). A second call logs "already listening" and gives false.
    bool Listen(uint16_t port, bool blocking);
    bool Listen(const char* address, uint16_t port, bool blocking);
    bool Listen(const sockaddr* address, int length, bool blocking);
    bool IsListening() const { return m_Listening; }
    // The bound port in host order, or -1 (no message).
    int GetPort() const;
    // A new descriptor, or -1; an empty non-blocking queue (EAGAIN) answers -1 without a message.
    int Accept();
    int Accept(sockaddr* address, socklen_t* length);

private:
    bool m_Listening;
};

class MulticastSocket : public Socket
{
public:
    MulticastSocket();

    // Applies the blocking mode and stores the group address; false when the mode cannot be set.
    bool SetGroup(const char* group, uint16_t port, bool blocking);
    // Binds the any-address with the group's port on the first call, then joins the group.
    bool Join();
    bool Leave();
    bool SetTTL(uint8_t ttl);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);
    int Send(const void* data, int length);
    int Receive(void* buffer, int size, SocketEndpoint* endpoint = nullptr);
    bool IsBound() const { return m_Bound; }

private:
    ip_mreq MembershipRequest() const;

    bool m_Bound;
    sockaddr_in m_Group;
};
