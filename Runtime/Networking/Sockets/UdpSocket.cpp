#include "Runtime/Networking/Sockets/UdpSocket.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/Sockets/SocketMessages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <new>
#include <unistd.h>

using namespace SocketMessages;

namespace
{
void LogUdpSocketError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace

UdpSocket::UdpSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_OwnsDescriptor(true), m_Family(AF_INET)
{
    ResetEndpoints();
}

UdpSocket::UdpSocket(int descriptor) : Socket(descriptor), m_OwnsDescriptor(descriptor != -1), m_Family(0)
{
    ResetEndpoints();
    if (fcntl(m_Descriptor, F_SETFL, O_NONBLOCK) == -1)
    {
        LogUdpSocketError(kFailedToSetBlockingMode);
        if (m_OwnsDescriptor)
            close(m_Descriptor);
        ConsolePrintf("%s", kCannotSetNonBlockFormat);
        // The descriptor's value stays in the object; it is no longer ours to close.
        m_OwnsDescriptor = false;
    }
}

UdpSocket::UdpSocket(NonOwning) : UdpSocket()
{
    m_OwnsDescriptor = false;
}

UdpSocket::~UdpSocket()
{
    if (!m_OwnsDescriptor)
        m_Descriptor = -1;
}

UdpSocket* UdpSocket::CreateNonOwning(void* storage)
{
    return new (storage) UdpSocket(NonOwning());
}

void UdpSocket::ResetEndpoints()
{
    memset(&m_SendTarget, 0, sizeof(m_SendTarget));
    memset(&m_ReceiveSource, 0, sizeof(m_ReceiveSource));
}

bool UdpSocket::BindIPv4(const char* address, uint16_t port)
{
    if (m_Descriptor == -1)
    {
        LogUdpSocketError(kSocketDoesntExist);
        m_OwnsDescriptor = false;
        return false;
    }

    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = true;
    if (address != nullptr)
    {
        local.sin_addr.s_addr = inet_addr(address);
        if (local.sin_addr.s_addr == INADDR_NONE)
        {
            char text[1100];
            snprintf(text, sizeof(text), kWrongIpAddressFormat, address);
            LogUdpSocketError(text);
            ok = false;
        }
    }
    if (ok && !SetDescriptorBlocking(m_Descriptor, false))
    {
        LogUdpSocketError(kFailedToSetBlockingMode);
        LogUdpSocketError(kCannotSwitchToUnblock);
        ok = false;
    }
    if (ok && bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0)
    {
        m_OwnsDescriptor = true;
        return true;
    }
    Close();
    return false;
}

void UdpSocket::Close()
{
    if (!m_OwnsDescriptor)
        return;
    close(m_Descriptor);
    m_OwnsDescriptor = false;
}

int UdpSocket::SendTo(const void* data, int length, const sockaddr* address, int addressLength)
{
    m_SendTarget.address = const_cast<sockaddr*>(address);
    m_SendTarget.addressLength = static_cast<socklen_t>(addressLength);
    ssize_t result = sendto(m_Descriptor, data, static_cast<size_t>(length), m_Flags | m_SendTarget.extraFlags, address,
                            static_cast<socklen_t>(addressLength));
    if (result >= 0)
        errno = 0;
    return static_cast<int>(result);
}

int UdpSocket::RecvFrom(void* buffer, int size, sockaddr* address, int* addressLength)
{
    m_ReceiveSource.address = address;
    m_ReceiveSource.addressLength = static_cast<socklen_t>(*addressLength);
    int result = Receive(buffer, static_cast<size_t>(size), &m_ReceiveSource);
    *addressLength = static_cast<int>(m_ReceiveSource.addressLength);
    return result;
}

UdpSocket* CreateUdpSocket(void* storage)
{
    return new (storage) UdpSocket();
}

UdpSocket* AttachNonBlockingSocket(void* storage, int descriptor)
{
    return new (storage) UdpSocket(descriptor);
}

int UdpSocketSendTo(UdpSocket* socket, const void* data, int length, const sockaddr* address, int addressLength)
{
    return socket->SendTo(data, length, address, addressLength);
}

int UdpSocketRecvFrom(UdpSocket* socket, void* buffer, int size, sockaddr* address, int* addressLength)
{
    return socket->RecvFrom(buffer, size, address, addressLength);
}

bool UdpSocketWaitReadable(UdpSocket* socket, int milliseconds)
{
    return socket->WaitForReadable(milliseconds);
}

bool EnableSocketBroadcast(UdpSocket* socket)
{
    int on = 1;
    return setsockopt(socket->GetDescriptor(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}
