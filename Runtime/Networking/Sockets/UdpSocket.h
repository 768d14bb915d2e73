#pragma once
// The datagram socket the ZNET transport builds its hosts and broadcast sender on. The transport
// allocates the object with label "Znet", constructs it in place over the descriptor that
// `BindUdpSocket` gave (`AttachNonBlockingSocket`), stores the family `BindUdpSocket` returned, and
// destroys it through its virtual destructor, which closes the descriptor when the socket owns it.
// The broadcast sender is made with `CreateUdpSocket` and `EnableSocketBroadcast`.
//
// Threads: as every socket object, unguarded; one user at a time.

#include "Runtime/Networking/Sockets/Socket.h"

class UdpSocket : public Socket
{
public:
    // socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), owned, family AF_INET. A failure leaves descriptor
    // -1 (reported as "unable to create socket"), flags 0, the object complete.
    UdpSocket();
    // Adopts the descriptor (owned unless it is -1), family 0, and switches it to non-blocking.
    // When that fails: "failed to set blocking mode" is logged, an owned descriptor is closed, the
    // console gets "Error: cannot set socket in non block mode\n" and the socket owns nothing.
    explicit UdpSocket(int descriptor);
    ~UdpSocket() override;
    // As the first constructor in the caller's storage, but the socket never closes the descriptor.
    static UdpSocket* CreateNonOwning(void* storage);

    bool OwnsDescriptor() const { return m_OwnsDescriptor; }
    int GetFamily() const { return m_Family; }
    void SetFamily(int family) { m_Family = family; }
    const SocketEndpoint& GetSendTarget() const { return m_SendTarget; }
    const SocketEndpoint& GetReceiveSource() const { return m_ReceiveSource; }

    // Binds the IPv4 address text (null: any address) and port, non-blocking. Every failure closes
    // an owned descriptor, clears ownership and gives false: "Socket doesn't exist" for descriptor
    // -1, "Wrong ip address {%s}" for a text inet_addr rejects, the two blocking-mode lines.
    bool BindIPv4(const char* address, uint16_t port);
    // Closes an owned descriptor and clears ownership.
    void Close();

    int SendTo(const void* data, int length, const sockaddr* address, int addressLength);
    int RecvFrom(void* buffer, int size, sockaddr* address, int* addressLength);

private:
    struct NonOwning
    {
    };
    explicit UdpSocket(NonOwning);
    void ResetEndpoints();

    bool m_OwnsDescriptor;
    SocketEndpoint m_SendTarget;    // the endpoint of the last send-to
    SocketEndpoint m_ReceiveSource; // the endpoint of the last receive-from
    int m_Family;                   // family of the bound address, for ResolveSocketAddress
};

// The transport's entry points. The two constructors build a socket in the caller's storage of
// sizeof(UdpSocket) bytes and return it.
UdpSocket* CreateUdpSocket(void* storage);
UdpSocket* AttachNonBlockingSocket(void* storage, int descriptor);
// Remembers the target as the send target; the bytes sent or -1 (errno 0 on success).
int UdpSocketSendTo(UdpSocket* socket, const void* data, int length, const sockaddr* address, int addressLength);
// The datagram's length, 0 or -1 (errno EAGAIN when a non-blocking socket has nothing); the
// source's length is written back to `addressLength`.
int UdpSocketRecvFrom(UdpSocket* socket, void* buffer, int size, sockaddr* address, int* addressLength);
bool UdpSocketWaitReadable(UdpSocket* socket, int milliseconds);
bool EnableSocketBroadcast(UdpSocket* socket);
