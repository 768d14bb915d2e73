#include "Runtime/Networking/Sockets/ServerSocket.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/Testing/SocketTestSupport.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
sockaddr_in IPv4Address(const char* text, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(text);
    return address;
}

// A datagram socket bound on 127.0.0.1 at a port the system picks.
int BoundLoopbackSocket(uint16_t* port = nullptr)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = IPv4Address("127.0.0.1", 0);
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    if (port != nullptr)
        *port = static_cast<uint16_t>(GetSocketLocalPort(descriptor));
    return descriptor;
}

bool HasIPv6()
{
    return access("/proc/net/if_inet6", F_OK) == 0;
}

// The port of a received datagram's source, IPv4 or IPv6; -1 for another family.
int SourcePort(const unsigned char* source, int length)
{
    const sockaddr* address = reinterpret_cast<const sockaddr*>(source);
    if (address->sa_family == AF_INET && length >= static_cast<int>(sizeof(sockaddr_in)))
        return ntohs(reinterpret_cast<const sockaddr_in*>(source)->sin_port);
    if (address->sa_family == AF_INET6 && length >= static_cast<int>(sizeof(sockaddr_in6)))
        return ntohs(reinterpret_cast<const sockaddr_in6*>(source)->sin6_port);
    return -1;
}

TEST(SocketErrors, ReportAndCheckFollowTheErrorNumber)
{
    LogCapture log;
    errno = ECONNREFUSED;
    EXPECT_TRUE(ReportSocketError("connect failed", 77));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Socket: connect failed, error: Connection refused(111)");
    EXPECT_EQ(log.Entries()[0].identifier, 77);
    EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
    EXPECT_EQ(SocketErrorString(ENOTCONN), LabelledString(strerror(ENOTCONN)));

    struct Case
    {
        int result;
        int errorNumber;
        const char* message;
        int tolerated;
        bool failed;
        bool logged;
    };
    const Case cases[] = {
        {5, EAGAIN, "m", 0, false, false},       // success clears errno
        {-1, EAGAIN, "m", EAGAIN, false, false}, // tolerated
        {-1, EBADF, "m", EAGAIN, true, true},
        {-1, EBADF, nullptr, EAGAIN, true, false},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        errno = c.errorNumber;
        EXPECT_EQ(CheckSocketError(c.result, c.message, c.tolerated, 3), c.failed) << c.result;
        EXPECT_EQ(!log.Entries().empty(), c.logged);
        if (c.result >= 0)
        {
            EXPECT_EQ(errno, 0);
        }
    }
}

TEST(Socket, FailedCreationLeavesAUsableObjectWithoutDescriptor)
{
    LogCapture log;
    Socket failed(12345, SOCK_DGRAM, 0);
    EXPECT_EQ(failed.GetDescriptor(), -1);
    EXPECT_EQ(failed.GetFlags(), 0);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message.rfind("Socket: unable to create socket, error: ", 0), 0u);
    EXPECT_TRUE(failed.SetNoSignalFlags());
    EXPECT_EQ(failed.GetFlags(), MSG_NOSIGNAL);

    log.Clear();
    Socket made(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(made.GetDescriptor(), 0);
    EXPECT_EQ(made.GetFlags(), MSG_NOSIGNAL);
    EXPECT_EQ(errno, 0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(made.SetBlocking(false));
    EXPECT_EQ(fcntl(made.GetDescriptor(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_TRUE(made.SetReuseAddress(true));
    EXPECT_FALSE(failed.SetBlocking(true));
    EXPECT_TRUE(log.Contains("failed to set blocking mode"));
}

// A wait that a signal interrupts goes on: signalled five times while it waits (each signal sent
// once the handler has seen the one before), it still answers the datagram that comes after them.
TEST(Socket, InterruptedWaitGoesOn)
{
    // A signal handler is process state: the wait runs in a child, which prints what it saw.
    ChildProcessResult result = RunInChildProcess(
        []
        {
            static std::atomic<int> signals{0};
            struct sigaction action
            {
            };
            action.sa_handler = [](int) { ++signals; };
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0; // no restart: select sees EINTR
            sigaction(SIGUSR1, &action, nullptr);
            // Connected to the one sender, the socket hears no other program's datagrams.
            uint16_t senderPort = 0;
            const int sender = BoundLoopbackSocket(&senderPort);
            UdpSocket socket;
            sockaddr_in address = IPv4Address("127.0.0.1", 0);
            bind(socket.GetDescriptor(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
            socklen_t length = sizeof(address);
            getsockname(socket.GetDescriptor(), reinterpret_cast<sockaddr*>(&address), &length);
            const sockaddr_in senderAddress = IPv4Address("127.0.0.1", senderPort);
            connect(socket.GetDescriptor(), reinterpret_cast<const sockaddr*>(&senderAddress), sizeof(senderAddress));
            const pthread_t waiter = pthread_self();
            std::thread interrupter(
                [waiter, address, sender]
                {
                    for (int sent = 0; sent < 5; ++sent)
                    {
                        pthread_kill(waiter, SIGUSR1);
                        SocketTestSupport::WaitUntil([sent] { return signals.load() > sent; });
                    }
                    const uint8_t byte = 1;
                    sendto(sender, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
                });
            const bool readable = socket.WaitForReadable(kTestAnswerMs);
            interrupter.join();
            close(sender);
            printf("%d %d\n", readable ? 1 : 0, signals.load());
        });
    ASSERT_TRUE(result.exited);
    int readable = -1;
    int signals = -1;
    ASSERT_EQ(sscanf(result.standardOutput.c_str(), "%d %d", &readable, &signals), 2) << result.standardOutput;
    EXPECT_EQ(readable, 1);
    EXPECT_EQ(signals, 5);
}

// What is left of an interrupted wait, on clock readings the test gives: the whole time less the
// whole milliseconds gone, across a second's edge too; nothing once the time is up or past, or when
// the clock went back.
TEST(Socket, AnInterruptedWaitGoesOnWithWhatIsLeftOfItsTime)
{
    struct Case
    {
        const char* what;
        int milliseconds;
        timeval start;
        timeval now;
        int left;
    };
    const Case cases[] = {
        {"at once", 2000, {100, 0}, {100, 0}, 2000},
        {"after 1000.9 ms", 2000, {100, 0}, {101, 900}, 1000},
        {"across a second's edge", 2000, {100, 999000}, {101, 1000}, 1998},
        {"one millisecond before the end", 2000, {100, 0}, {101, 999999}, 1},
        {"at the end", 2000, {100, 0}, {102, 0}, 0},
        {"past the end", 2000, {100, 0}, {150, 0}, 0},
        {"the clock went back", 2000, {100, 0}, {99, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingWaitMilliseconds(c.milliseconds, c.start, c.now), c.left) << c.what;
}

// A wait that ends with nothing ready answers false whatever errno held before it, an interruption
// of an earlier call among them; one with a datagram waiting answers true. On a descriptor within
// the select set and on one past it.
TEST(Socket, AWaitOfNoTimeAnswersWhatIsReadyWhateverErrnoHeldBefore)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int high = FD_SETSIZE + 100;
    for (const bool pastTheSelectSet : {false, true})
    {
        SCOPED_TRACE(pastTheSelectSet ? "past the select set" : "within the select set");
        if (pastTheSelectSet && limit.rlim_cur <= static_cast<rlim_t>(high))
            continue;
        uint16_t port = 0;
        int descriptor = BoundLoopbackSocket(&port);
        uint16_t senderPort = 0;
        const int sender = BoundLoopbackSocket(&senderPort);
        const sockaddr_in senderAddress = IPv4Address("127.0.0.1", senderPort);
        connect(descriptor, reinterpret_cast<const sockaddr*>(&senderAddress), sizeof(senderAddress));
        if (pastTheSelectSet)
        {
            const int moved = fcntl(descriptor, F_DUPFD, high);
            close(descriptor);
            descriptor = moved;
        }
        ASSERT_GE(descriptor, 0);
        Socket socket(descriptor);
        for (const int before : {0, EINTR, EAGAIN})
        {
            errno = before;
            EXPECT_FALSE(socket.WaitForReadable(0)) << "errno " << before;
        }
        sockaddr_in target = IPv4Address("127.0.0.1", port);
        sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        ASSERT_TRUE(socket.WaitForReadable(kTestAnswerMs));
        errno = EINTR;
        EXPECT_TRUE(socket.WaitForReadable(0));
        close(sender);
    }
}

TEST(Socket, WaitsOnDescriptorsPastTheSelectSetKeepTheirMeaning)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int high = FD_SETSIZE + 100;
    if (limit.rlim_cur <= static_cast<rlim_t>(high))
        GTEST_SKIP() << "the descriptor limit is below " << high;
    uint16_t port = 0;
    const int low = BoundLoopbackSocket(&port);
    // Connected to the one sender, the socket hears no other program's datagrams: before the
    // sender's it is not readable, which a wait of no time shows.
    uint16_t senderPort = 0;
    const int sender = BoundLoopbackSocket(&senderPort);
    const sockaddr_in senderAddress = IPv4Address("127.0.0.1", senderPort);
    connect(low, reinterpret_cast<const sockaddr*>(&senderAddress), sizeof(senderAddress));
    const int descriptor = fcntl(low, F_DUPFD, high);
    close(low);
    ASSERT_GE(descriptor, FD_SETSIZE);
    {
        Socket socket(descriptor);
        EXPECT_FALSE(socket.WaitForReadable(0));
        EXPECT_TRUE(socket.WaitForWritable(0));
        sockaddr_in target = IPv4Address("127.0.0.1", port);
        sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        EXPECT_TRUE(socket.WaitForReadable(kTestAnswerMs));
    }
    close(sender);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the socket closed its descriptor";
}

TEST(SocketAddresses, ResolveMapsIPv4TextOntoIPv6Sockets)
{
    ConsoleCapture console;
    alignas(sockaddr_in6) unsigned char buffer[128];
    memset(buffer, 0xCC, sizeof(buffer));
    ASSERT_EQ(ResolveSocketAddress("192.168.1.5", 7777, buffer, sizeof(buffer), AF_INET6), 28);
    const sockaddr_in6* mapped = reinterpret_cast<const sockaddr_in6*>(buffer);
    EXPECT_EQ(mapped->sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(mapped->sin6_port), 7777);
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 1, 5};
    EXPECT_EQ(memcmp(&mapped->sin6_addr, expected, 16), 0);
    EXPECT_EQ(buffer[127], 0) << "the buffer is zeroed for its whole size";
    EXPECT_EQ(SocketAddressToString(reinterpret_cast<sockaddr*>(buffer), 28), "::ffff:192.168.1.5:7777");

    ASSERT_EQ(ResolveSocketAddress("10.0.0.2", 7777, buffer, sizeof(buffer), AF_INET), 16);
    EXPECT_EQ(SocketAddressToString(reinterpret_cast<sockaddr*>(buffer), 16), "10.0.0.2:7777");
    char host[64];
    int port = 0;
    SocketAddressToHostAndPort(reinterpret_cast<sockaddr*>(buffer), 16, host, sizeof(host), &port);
    EXPECT_STREQ(host, "10.0.0.2");
    EXPECT_EQ(port, 7777);
    EXPECT_EQ(console.Output(), "");

    EXPECT_EQ(ResolveSocketAddress(nullptr, 7777, buffer, sizeof(buffer), AF_INET), -1);
    EXPECT_EQ(console.Output(), "") << "a null host is refused silently";
    EXPECT_EQ(ResolveSocketAddress("10.0.0.2", 7777, buffer, sizeof(buffer), 7), -1);
    EXPECT_EQ(console.Output(), "invalid address {10.0.0.2} or port {7777}\n");
    EXPECT_EQ(ResolveSocketAddress("not-a-number", 1, buffer, sizeof(buffer), AF_INET), -1);
    EXPECT_NE(console.Output().find("getaddrinfo: "), std::string::npos);
}

TEST(SocketAddresses, UnconvertibleAddressGivesThePlaceholder)
{
    ConsoleCapture console;
    sockaddr unknown{};
    unknown.sa_family = 0xFF;
    EXPECT_EQ(SocketAddressToString(&unknown, sizeof(unknown)), "xxxx:xx");
    EXPECT_EQ(console.Output().rfind("getnameinfo: ", 0), 0u);
    char host[64];
    int port = 0;
    SocketAddressToHostAndPort(&unknown, sizeof(unknown), host, sizeof(host), &port);
    EXPECT_EQ(port, -1);
}

TEST(SocketAddresses, IdentifierIsTheCrcOfAddressAndPortBytes)
{
    // zlib's CRC-32 of 7F 00 00 01 1E 61 and of 0A 00 00 02 1E 61.
    const sockaddr_in loopback = IPv4Address("127.0.0.1", 7777);
    const sockaddr_in other = IPv4Address("10.0.0.2", 7777);
    EXPECT_EQ(SocketAddressIdentifier(&loopback), 0xA4801A91u);
    EXPECT_EQ(SocketAddressIdentifier(&other), 0xFD2938BAu);
    EXPECT_EQ(SocketAddressIdentifier(nullptr), 0u);
}

TEST(UdpSocketBinding, DualModeBindTakesIPv4TrafficAndASecondBindOnThePortFails)
{
    ConsoleCapture console;
    int family = -1;
    const int descriptor = BindUdpSocket(nullptr, 0, &family);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(family, HasIPv6() ? AF_INET6 : AF_INET);
    const int port = GetSocketLocalPort(descriptor);
    EXPECT_GT(port, 0);

    alignas(UdpSocket) unsigned char storage[sizeof(UdpSocket)];
    UdpSocket* socket = AttachNonBlockingSocket(storage, descriptor);
    socket->SetFamily(family);
    EXPECT_TRUE(socket->OwnsDescriptor());
    unsigned char received[16];
    alignas(sockaddr_in6) unsigned char source[128];
    int sourceLength = sizeof(source);
    // Whatever another program sent the port is read first: once nothing is left, a read answers -1
    // with EAGAIN.
    int got = 0;
    while ((got = UdpSocketRecvFrom(socket, received, sizeof(received), reinterpret_cast<sockaddr*>(source),
                                    &sourceLength)) >= 0)
        sourceLength = sizeof(source);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errno, EAGAIN);

    // The test's sender, connected to the socket, hears only the socket's answers.
    uint16_t senderPort = 0;
    const int sender = BoundLoopbackSocket(&senderPort);
    sockaddr_in target = IPv4Address("127.0.0.1", static_cast<uint16_t>(port));
    connect(sender, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    sendto(sender, "dual", 4, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    // The sender's datagram, past any other program's.
    const auto fromSender = [&] { return SourcePort(source, sourceLength) == senderPort; };
    got = -1;
    ASSERT_TRUE(SocketTestSupport::WaitUntil([&] {
        sourceLength = sizeof(source);
        got = UdpSocketWaitReadable(socket, 0)
                  ? UdpSocketRecvFrom(socket, received, sizeof(received), reinterpret_cast<sockaddr*>(source), &sourceLength)
                  : -1;
        return got >= 0 && fromSender();
    }));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(memcmp(received, "dual", 4), 0);
    EXPECT_EQ(sourceLength, family == AF_INET6 ? 28 : 16) << "IPv4 senders arrive as mapped addresses";
    EXPECT_EQ(socket->GetReceiveSource().addressLength, static_cast<socklen_t>(sourceLength));

    // Answer through the transport's send, to the mapped source: a send that went out clears an
    // earlier error, and a refused one keeps its own.
    errno = EAGAIN;
    EXPECT_EQ(UdpSocketSendTo(socket, "back", 4, reinterpret_cast<sockaddr*>(source), sourceLength), 4);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(UdpSocketSendTo(socket, "back", 4, reinterpret_cast<sockaddr*>(source), 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(recv(sender, received, sizeof(received), 0), 4);
    // An empty datagram is a successful send too: it clears an earlier error.
    errno = EAGAIN;
    EXPECT_EQ(UdpSocketSendTo(socket, "", 0, reinterpret_cast<sockaddr*>(source), sourceLength), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(recv(sender, received, sizeof(received), 0), 0);
    close(sender);

    int secondFamily = -1;
    EXPECT_EQ(BindUdpSocket(nullptr, static_cast<uint16_t>(port), &secondFamily), -1);
    EXPECT_EQ(console.Output(),
              "Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is "
              "normally permitted.\n");
    EXPECT_EQ(secondFamily, family);
    socket->~UdpSocket();
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}

// Without a standard input the first descriptor a process makes is 0: a bind on an IPv4 address
// and one on the IPv6 loopback each answer it as their socket, bound to a port, and it takes
// datagrams. When no descriptor can be made at all the bind answers -1 and says it cannot bind.
TEST(UdpSocketBinding, DescriptorZeroIsASocketAndNoDescriptorIsNone)
{
    struct Case
    {
        const char* host;
        int family;
    };
    const Case cases[] = {{"127.0.0.1", AF_INET}, {"::1", AF_INET6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        if (c.family == AF_INET6 && !HasIPv6())
            continue;
        ConsoleCapture console;
        int family = -1;
        int bound = -1;
        int socket = -1;
        {
            SocketTestSupport::WithoutStandardInput noInput;
            bound = BindUdpSocket(c.host, 0, &family);
            // The socket moves off 0 for standard input to come back there.
            socket = bound >= 0 ? fcntl(bound, F_DUPFD_CLOEXEC, 3) : -1;
            if (bound >= 0)
                close(bound);
        }
        EXPECT_EQ(bound, 0) << console.Output();
        ASSERT_GE(socket, 0);
        EXPECT_EQ(family, c.family);
        EXPECT_GT(GetSocketLocalPort(socket), 0);
        EXPECT_EQ(console.Output(), "");
        close(socket);
    }

    ConsoleCapture console;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    int family = -1;
    int descriptor = 0;
    {
        SocketTestSupport::WithoutStandardInput noInput;
        rlimit none = limit;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        descriptor = BindUdpSocket("127.0.0.1", 0, &family);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    EXPECT_EQ(descriptor, -1);
    EXPECT_EQ(console.Output(), "Error: cannot bind socket\n");
}

TEST(UdpSocketBinding, OwnershipDecidesWhetherTheDescriptorIsClosed)
{
    LogCapture log;
    ConsoleCapture console;
    alignas(UdpSocket) unsigned char storage[sizeof(UdpSocket)];
    UdpSocket* nonOwning = UdpSocket::CreateNonOwning(storage);
    const int kept = nonOwning->GetDescriptor();
    ASSERT_GE(kept, 0);
    EXPECT_FALSE(nonOwning->OwnsDescriptor());
    EXPECT_EQ(nonOwning->GetFamily(), AF_INET);
    nonOwning->~UdpSocket();
    EXPECT_NE(fcntl(kept, F_GETFD), -1);
    close(kept);

    // A descriptor that cannot be made non-blocking is given up.
    UdpSocket* broken = AttachNonBlockingSocket(storage, kept);
    EXPECT_FALSE(broken->OwnsDescriptor());
    EXPECT_EQ(broken->GetDescriptor(), kept);
    EXPECT_EQ(broken->GetFamily(), 0);
    EXPECT_TRUE(log.Contains("failed to set blocking mode"));
    EXPECT_EQ(console.Output(), "Error: cannot set socket in non block mode\n");
    broken->~UdpSocket();

    UdpSocket created;
    EXPECT_TRUE(EnableSocketBroadcast(&created));
    EXPECT_TRUE(created.BindIPv4("127.0.0.1", 0));
    EXPECT_TRUE(created.OwnsDescriptor());
    EXPECT_EQ(fcntl(created.GetDescriptor(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    // A bound descriptor is the socket's own even when it was made without ownership.
    UdpSocket* boundLater = UdpSocket::CreateNonOwning(storage);
    const int bound = boundLater->GetDescriptor();
    EXPECT_TRUE(boundLater->BindIPv4("127.0.0.1", 0));
    EXPECT_TRUE(boundLater->OwnsDescriptor());
    boundLater->~UdpSocket();
    EXPECT_EQ(fcntl(bound, F_GETFD), -1);
    UdpSocket wrong;
    log.Clear();
    EXPECT_FALSE(wrong.BindIPv4("300.1.2.3", 0));
    EXPECT_TRUE(log.Contains("Wrong ip address {300.1.2.3}"));
    EXPECT_FALSE(wrong.OwnsDescriptor());
    UdpSocket* absent = AttachNonBlockingSocket(storage, -1);
    log.Clear();
    EXPECT_FALSE(absent->BindIPv4(nullptr, 0));
    EXPECT_TRUE(log.Contains("Socket doesn't exist"));
    absent->~UdpSocket();
}

// Interface queries answered from a table: records in listing order with their flags and
// broadcast addresses.
struct FakeInterface
{
    const char* name;
    short family;
    short flags;
    const char* broadcast;
};
const FakeInterface* g_FakeInterfaces = nullptr;
int g_FakeInterfaceCount = 0;
bool g_FailFlagsQuery = false;

int AnswerInterfaceQuery(int, unsigned long request, void* argument)
{
    if (request == SIOCGIFCONF)
    {
        ifconf& listing = *static_cast<ifconf*>(argument);
        const int room = listing.ifc_len / static_cast<int>(sizeof(ifreq));
        const int count = g_FakeInterfaceCount < room ? g_FakeInterfaceCount : room;
        for (int i = 0; i < count; ++i)
        {
            ifreq& record = listing.ifc_req[i];
            memset(&record, 0, sizeof(record));
            strncpy(record.ifr_name, g_FakeInterfaces[i].name, IFNAMSIZ - 1);
            record.ifr_addr.sa_family = static_cast<sa_family_t>(g_FakeInterfaces[i].family);
        }
        listing.ifc_len = count * static_cast<int>(sizeof(ifreq));
        return 0;
    }
    ifreq& query = *static_cast<ifreq*>(argument);
    for (int i = 0; i < g_FakeInterfaceCount; ++i)
    {
        if (strcmp(query.ifr_name, g_FakeInterfaces[i].name) != 0)
            continue;
        if (request == SIOCGIFFLAGS)
        {
            if (g_FailFlagsQuery)
                return -1;
            query.ifr_flags = g_FakeInterfaces[i].flags;
            return 0;
        }
        sockaddr_in broadcast = IPv4Address(g_FakeInterfaces[i].broadcast, 0);
        memcpy(&query.ifr_broadaddr, &broadcast, sizeof(broadcast));
        return 0;
    }
    return -1;
}

TEST(BroadcastAddresses, DistinctBroadcastAddressesOfUpBroadcastInterfacesInAscendingOrder)
{
    const FakeInterface interfaces[] = {
        {"lo", AF_INET, IFF_UP | IFF_LOOPBACK, "0.0.0.0"},
        {"wlan0", AF_INET, IFF_UP | IFF_BROADCAST, "192.168.1.255"},
        {"eth0", AF_INET, IFF_UP | IFF_BROADCAST, "10.0.0.255"},
        {"eth1", AF_INET, IFF_UP | IFF_BROADCAST, "10.0.0.255"},
        {"eth2", AF_INET, IFF_BROADCAST, "172.16.0.255"},
        {"six", AF_INET6, IFF_UP | IFF_BROADCAST, "172.17.0.255"},
    };
    g_FakeInterfaces = interfaces;
    g_FakeInterfaceCount = 6;
    SetSocketInterfaceQueryForTests(AnswerInterfaceQuery);
    uint32_t addresses[8] = {};
    ASSERT_EQ(GetBroadcastAddresses(addresses, 8), 2);
    // Ascending as native integers of the network-order values.
    EXPECT_EQ(addresses[0], inet_addr("10.0.0.255"));
    EXPECT_EQ(addresses[1], inet_addr("192.168.1.255"));
    // At most as many interfaces as the maximum are listed.
    EXPECT_EQ(GetBroadcastAddresses(addresses, 2), 1);
    EXPECT_EQ(addresses[0], inet_addr("192.168.1.255"));
    g_FailFlagsQuery = true;
    EXPECT_EQ(GetBroadcastAddresses(addresses, 8), -1);
    g_FailFlagsQuery = false;
    SetSocketInterfaceQueryForTests(nullptr);

    // The machine's own interfaces: loopback is never among them.
    const int count = GetBroadcastAddresses(addresses, 8);
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(ntohl(addresses[i]) >> 24, 127u);
}

TEST(TcpConnect, ConnectsToAListenerAndReportsRefusalsUnderTheAddressIdentifier)
{
    static int removedIdentifier = 0;
    SetRemoveLogEntriesHook([](int identifier) { removedIdentifier = identifier; });
    ServerSocket listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, false));
    const uint16_t port = static_cast<uint16_t>(listener.GetPort());
    const sockaddr_in listening = IPv4Address("127.0.0.1", port);

    int descriptor = ConnectTcpSocket("127.0.0.1", port, 2000, false, true);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_NONBLOCK, O_NONBLOCK) << "the descriptor stays non-blocking";
    EXPECT_EQ(removedIdentifier, static_cast<int>(SocketAddressIdentifier(&listening)));
    EXPECT_EQ(WaitForSocketConnect(descriptor, 0), 0);
    close(descriptor);
    descriptor = ConnectTcpSocket("127.0.0.1", port, -1, false, true);
    EXPECT_GE(descriptor, 0) << "without a wait the descriptor comes back at once";
    close(descriptor);

    // A port nobody listens on: the reserved port of a socket that is bound but not listening.
    const int reserved = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = IPv4Address("127.0.0.1", 0);
    bind(reserved, reinterpret_cast<sockaddr*>(&any), sizeof(any));
    const uint16_t closedPort = static_cast<uint16_t>(GetSocketLocalPort(reserved));
    const sockaddr_in closed = IPv4Address("127.0.0.1", closedPort);
    const int identifier = static_cast<int>(SocketAddressIdentifier(&closed));
    LogCapture log;
    EXPECT_EQ(ConnectTcpSocket("127.0.0.1", closedPort, 2000, false, true), -1);
    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Socket: connect failed, error: Connection refused(111)");
    EXPECT_EQ(entries[1].message, "connect failed");
    EXPECT_EQ(entries[0].identifier, identifier);
    EXPECT_EQ(entries[1].identifier, identifier);
    log.Clear();
    EXPECT_EQ(ConnectTcpSocket("127.0.0.1", closedPort, 2000, true, true), -1);
    EXPECT_EQ(ConnectTcpSocket("127.0.0.1", closedPort, 2000, false, false), -1);
    EXPECT_TRUE(log.Entries().empty()) << "silent, or not reporting connect failures";
    close(reserved);
    SetRemoveLogEntriesHook(nullptr);
}

TEST(ServerSocket, ListensOnceAndAcceptsWithoutNoiseWhenNothingWaits)
{
    LogCapture log;
    ServerSocket listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, false));
    EXPECT_TRUE(listener.IsListening());
    EXPECT_GT(listener.GetPort(), 0);
    EXPECT_FALSE(listener.Listen(static_cast<uint16_t>(0), false));
    EXPECT_TRUE(log.Contains("already listening"));
    log.Clear();
    EXPECT_EQ(listener.Accept(), -1);
    EXPECT_TRUE(log.Entries().empty());

    const int client = ConnectTcpSocket("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), 2000, false, true);
    ASSERT_GE(client, 0);
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    int accepted = -1;
    ASSERT_TRUE(SocketTestSupport::WaitUntil([&] {
        accepted = listener.Accept(reinterpret_cast<sockaddr*>(&peer), &length);
        return accepted >= 0;
    }));
    EXPECT_EQ(ntohs(peer.sin_port), GetSocketLocalPort(client));
    close(accepted);
    close(client);

    // A port in use cannot be listened on twice.
    ServerSocket second;
    EXPECT_FALSE(second.Listen("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), false));
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(log.Contains("Socket: bind failed, error: Address already in use(98)"));
}

TEST(MulticastSocket, JoiningTwiceBindsOnce)
{
    LogCapture log;
    MulticastSocket multicast;
    ASSERT_TRUE(multicast.SetGroup("239.255.42.99", 0, false));
    EXPECT_FALSE(multicast.IsBound());
    multicast.Join();
    EXPECT_TRUE(multicast.IsBound());
    const int port = GetSocketLocalPort(multicast.GetDescriptor());
    EXPECT_GT(port, 0);
    multicast.Join();
    EXPECT_EQ(GetSocketLocalPort(multicast.GetDescriptor()), port);
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.message.find("bind failed"), std::string::npos) << entry.message;
    EXPECT_TRUE(multicast.SetTTL(1));
    EXPECT_TRUE(multicast.SetLoop(true));
    EXPECT_TRUE(multicast.SetBroadcast(true));
}
} // namespace
