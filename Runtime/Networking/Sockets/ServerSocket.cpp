#include "Runtime/Networking/Sockets/ServerSocket.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/Sockets/SocketMessages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>

using namespace SocketMessages;

namespace
{
sockaddr_in ListenAddress(in_addr_t address, uint16_t port)
{
    sockaddr_in result;
    memset(&result, 0, sizeof(result));
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = address;
    return result;
}

constexpr int kListenBacklog = 5;
// errno is never negative: a check with this tolerates no failure.
constexpr int kNothingTolerated = -1;
} // namespace

ServerSocket::ServerSocket(int family, int type, int protocol) : Socket(family, type, protocol), m_Listening(false)
{
    SetReuseAddress(true);
}

bool ServerSocket::Listen(uint16_t port, bool blocking)
{
    const sockaddr_in address = ListenAddress(htonl(INADDR_ANY), port);
    return Listen(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::Listen(const char* text, uint16_t port, bool blocking)
{
    const sockaddr_in address = ListenAddress(inet_addr(text), port);
    return Listen(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::Listen(const sockaddr* address, int length, bool blocking)
{
    if (m_Listening)
    {
        EmitLogMessage(kAlreadyListening, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    if (!SetBlocking(blocking))
        return false;
    if (CheckSocketError(bind(m_Descriptor, address, static_cast<socklen_t>(length)), kBindFailed, kNothingTolerated,
                         0))
        return false;
    if (CheckSocketError(listen(m_Descriptor, kListenBacklog), kListenFailed, kNothingTolerated, 0))
        return false;
    m_Listening = true;
    return true;
}

int ServerSocket::GetPort() const
{
    sockaddr_in address;
    socklen_t length = sizeof(address);
    if (getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

int ServerSocket::Accept()
{
    return Accept(nullptr, nullptr);
}

int ServerSocket::Accept(sockaddr* address, socklen_t* length)
{
    int descriptor = accept(m_Descriptor, address, length);
    CheckSocketError(descriptor, kAcceptFailed, EAGAIN, 0);
    return descriptor;
}

MulticastSocket::MulticastSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Bound(false)
{
    memset(&m_Group, 0, sizeof(m_Group));
    SetReuseAddress(true);
}

bool MulticastSocket::SetGroup(const char* group, uint16_t port, bool blocking)
{
    if (!SetBlocking(blocking))
        return false;
    memset(&m_Group, 0, sizeof(m_Group));
    m_Group.sin_family = AF_INET;
    m_Group.sin_port = htons(port);
    m_Group.sin_addr.s_addr = inet_addr(group);
    return true;
}

ip_mreq MulticastSocket::MembershipRequest() const
{
    ip_mreq request;
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return request;
}

bool MulticastSocket::Join()
{
    if (!m_Bound)
    {
        sockaddr_in local;
        memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_port = m_Group.sin_port;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CheckSocketError(bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)), kBindFailed,
                             kNothingTolerated, 0))
            return false;
        m_Bound = true;
    }
    ip_mreq request = MembershipRequest();
    return !CheckSocketError(SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)), kJoinMulticastFailed,
                             kNothingTolerated, 0);
}

bool MulticastSocket::Leave()
{
    ip_mreq request = MembershipRequest();
    return !CheckSocketError(SetOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof(request)),
                             kLeaveMulticastFailed, kNothingTolerated, 0);
}

bool MulticastSocket::SetTTL(uint8_t ttl)
{
    return !CheckSocketError(SetOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)), kSetTTLFailed,
                             kNothingTolerated, 0);
}

bool MulticastSocket::SetLoop(bool loop)
{
    int value = loop ? 1 : 0;
    return !CheckSocketError(SetOption(IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof(value)), kSetLoopFailed,
                             kNothingTolerated, 0);
}

bool MulticastSocket::SetBroadcast(bool broadcast)
{
    int value = broadcast ? 1 : 0;
    return !CheckSocketError(SetOption(SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)), kSetBroadcastFailed,
                             kNothingTolerated, 0);
}

int MulticastSocket::Send(const void* data, int length)
{
    SocketEndpoint endpoint;
    endpoint.extraFlags = 0;
    endpoint.address = reinterpret_cast<sockaddr*>(&m_Group);
    endpoint.addressLength = sizeof(m_Group);
    return Socket::Send(data, static_cast<size_t>(length), &endpoint);
}

int MulticastSocket::Receive(void* buffer, int size, SocketEndpoint* endpoint)
{
    return Socket::Receive(buffer, static_cast<size_t>(size), endpoint);
}
