#pragma once
// Test support: what the games that talk over 127.0.0.1 share. A two-player game's players must
// name one port on their command lines before either starts, so the test asks the system for a
// free one at the moment it declares the game; and the players meet through a folder
// of the test's in which the server leaves a file once it listens, so that the client never
// knocks before the door is there. A "closed" TCP port is one bound here and never listened on:
// a connection to it is refused at once, and no other program can take it while the tests run.
// Test support: sockets, no engine code.

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/FreeUdpPort.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gametest
{
// The switches of one side of a two-player game: its port, its meeting folder, and for the
// server "-gameServer".
inline std::vector<std::string> TwoPlayerSwitches(int port, const std::string& rendezvous, bool server)
{
    std::vector<std::string> switches = {"-gamePort", std::to_string(port), "-gameRendezvous", rendezvous};
    if (server)
        switches.push_back("-gameServer");
    return switches;
}

// A socket of the given type bound on 127.0.0.1 (or another loopback address, host order) at a
// port the system picks (0 when none could be had), closed with the object.
class LoopbackSocket
{
public:
    explicit LoopbackSocket(int type, uint32_t loopbackAddress = INADDR_LOOPBACK)
    {
        m_Descriptor = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopbackAddress);
        socklen_t length = sizeof(address);
        if (m_Descriptor >= 0 && bind(m_Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_Port = ntohs(address.sin_port);
    }
    ~LoopbackSocket()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int Descriptor() const { return m_Descriptor; }
    int Port() const { return m_Port; }

private:
    int m_Descriptor = -1;
    int m_Port = 0;
};

// A UDP socket bound on 127.0.0.1 at a port the system picks, held while the program runs: the
// test's own end of a conversation with a player.
class HeldUdpSocket
{
public:
    // On another loopback address (host order) for a test that plays requesters from many.
    explicit HeldUdpSocket(uint32_t loopbackAddress = INADDR_LOOPBACK) : m_Socket(SOCK_DGRAM, loopbackAddress) {}

    int Port() const { return m_Socket.Port(); }
    void SendTo(int port, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        sendto(m_Socket.Descriptor(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
               sizeof(address));
    }
    // A datagram from 127.0.0.1:port that is already here, or empty; whatever else came (any
    // program may send to a port of the loopback) is dropped unread.
    std::vector<uint8_t> ReceiveNowFrom(int port) const
    {
        for (;;)
        {
            uint8_t bytes[2048];
            sockaddr_in source{};
            socklen_t sourceLength = sizeof(source);
            const ssize_t got = recvfrom(m_Socket.Descriptor(), bytes, sizeof(bytes), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&source), &sourceLength);
            if (got < 0)
                return {};
            if (source.sin_family == AF_INET && source.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
                ntohs(source.sin_port) == port)
                return std::vector<uint8_t>(bytes, bytes + got);
        }
    }

private:
    LoopbackSocket m_Socket;
};

// The bound of a wait of the test's for a player's mark: minutes on a loaded machine where players
// wait for their slots, as a game's own bound.
constexpr unsigned kMarkSeconds = 480;

// Whether the condition came true, polled every 100 ms while `going` holds, within the marks' bound.
// The condition is asked once a poll and never again after it held: it may act (send a request and
// take its answer).
inline bool PollWhile(const std::atomic<bool>& going, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kMarkSeconds);
    while (going)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The clock of a stranger that sends at a rate or after a delay: milliseconds since it was made,
// and a pause between sends. It never measures a player.
class PacingClock
{
public:
    int64_t ElapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start).count();
    }
    static void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};

// A TCP port on 127.0.0.1 held bound but never listened on while the program runs.
class ClosedTcpPort
{
public:
    ClosedTcpPort() : m_Socket(SOCK_STREAM) {}

    int Port() const { return m_Socket.Port(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }

private:
    LoopbackSocket m_Socket;
};
} // namespace gametest
