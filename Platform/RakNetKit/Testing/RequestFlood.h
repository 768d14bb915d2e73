#pragma once
// Test support: connection requests of the kit's protocol that never complete, sent to a server on
// 127.0.0.1. A plain requester never confirms; a blind one sends its confirmation right after its
// request without reading the accept, guessing what the accept holds.
//   RequestFlood: each requester from a port of its own on a loopback address other than the
//   server's (127.0.0.2 unless given). A burst waits for the server's answer to each of its
//   requests, so that the server has taken them all in before the test goes on; a trickle sends
//   rounds of them on a thread of its own until it is stopped or its rounds are done.
//   NewRequesterFlood: new requesters at a steady rate from sockets held on the loopback addresses
//   127.0.0.2 to 127.0.0.254, as a crowd of machines would send them: each request under a GUID no
//   request before had.
// Sockets only, no engine code.

#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/Testing/PeerTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace RakNetKitTesting
{
// A trickle's rounds: so many plain requests and blind pairs each, one round every so often.
struct TricklePace
{
    int requests = 4;
    int blindPairs = 0;
    int roundMs = 20;
    int rounds = 1000;
};

class RequestFlood
{
public:
    explicit RequestFlood(uint16_t serverPort, uint32_t sourceAddress = 0x7F000002u)
        : m_ServerPort(serverPort), m_SourceAddress(sourceAddress)
    {
    }
    ~RequestFlood() { StopTrickle(); }
    RequestFlood(const RequestFlood&) = delete;
    RequestFlood& operator=(const RequestFlood&) = delete;

    // The 21 bytes of a request without a password.
    static std::vector<uint8_t> Request(uint64_t guid)
    {
        uint8_t bytes[32];
        RakNetKit::KitProtocol::ByteWriter writer(bytes, sizeof(bytes));
        writer.Header(RakNetKit::KitProtocol::kConnectionRequest);
        writer.U8(RakNetKit::KitProtocol::kVersion);
        writer.U64(guid);
        writer.U64(0);
        writer.U8(0);
        return std::vector<uint8_t>(bytes, bytes + writer.Size());
    }

    // A confirmation that echoes the given accept time and token, having seen its server at
    // 127.0.0.1:port.
    static std::vector<uint8_t> Confirmation(uint64_t guid, uint16_t serverPort, uint64_t acceptTime, uint64_t token)
    {
        uint8_t bytes[64];
        RakNetKit::KitProtocol::ByteWriter writer(bytes, sizeof(bytes));
        writer.Header(RakNetKit::KitProtocol::kConnectionConfirmed);
        writer.U64(guid);
        writer.U64(acceptTime);
        writer.U64(0);
        writer.U32(0x7F000001u);
        writer.U16(serverPort);
        writer.U64(token);
        return std::vector<uint8_t>(bytes, bytes + writer.Size());
    }

    // Sends `count` requests (each followed at once by a guessed confirmation when `blind`) and
    // answers how many the server accepted. Each requester waits for its server's answer, up to the
    // answer time; what other sources send its port is passed over.
    int Burst(int count, bool blind = false)
    {
        std::vector<int> senders;
        for (int i = 0; i < count; ++i)
        {
            const int descriptor = SendOne(blind);
            if (descriptor >= 0)
                senders.push_back(descriptor);
        }
        int accepted = 0;
        for (int descriptor : senders)
        {
            std::vector<uint8_t> reply;
            const bool answered = ReceiveDatagramFrom(descriptor, htonl(INADDR_LOOPBACK), m_ServerPort, reply);
            accepted += answered && reply.size() >= 3 && reply[2] == RakNetKit::KitProtocol::kConnectionAccepted ? 1 : 0;
            close(descriptor);
        }
        return accepted;
    }

    void StartTrickle(TricklePace pace = TricklePace())
    {
        if (m_Trickle.joinable())
            return;
        m_Trickle = std::thread([this, pace] {
            for (int round = 0; round < pace.rounds && !m_Stop.load(); ++round)
            {
                for (int i = 0; i < pace.requests + pace.blindPairs; ++i)
                {
                    const int descriptor = SendOne(i >= pace.requests);
                    if (descriptor >= 0)
                        close(descriptor);
                }
                m_TrickleSent.fetch_add(pace.requests + pace.blindPairs);
                std::this_thread::sleep_for(std::chrono::milliseconds(pace.roundMs));
            }
        });
        // What comes next happens beside a flood already under way, not before a thread that a busy
        // machine has not run yet.
        if (pace.rounds > 0 && pace.requests + pace.blindPairs > 0)
            WaitUntil([this] { return m_TrickleSent.load() > 0; });
    }
    void StopTrickle()
    {
        m_Stop.store(true);
        if (m_Trickle.joinable())
            m_Trickle.join();
    }
    // Requesters the trickle has sent so far.
    int TrickleSent() const { return m_TrickleSent.load(); }

private:
    // A fresh socket that has sent one request (and a guessed confirmation when `blind`); -1 when
    // none could be had.
    int SendOne(bool blind)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return -1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(m_SourceAddress);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(m_ServerPort);
        const uint64_t guid = 0xF100D00000000000ull + m_Guids.fetch_add(1);
        std::vector<std::vector<uint8_t>> datagrams = {Request(guid)};
        if (blind)
            datagrams.push_back(Confirmation(guid, m_ServerPort, 0, 0));
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        {
            close(descriptor);
            return -1;
        }
        for (const std::vector<uint8_t>& datagram : datagrams)
        {
            if (sendto(descriptor, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&server),
                       sizeof(server)) != static_cast<ssize_t>(datagram.size()))
            {
                close(descriptor);
                return -1;
            }
        }
        return descriptor;
    }

    uint16_t m_ServerPort;
    uint32_t m_SourceAddress;
    std::atomic<uint64_t> m_Guids{1};
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_TrickleSent{0};
    std::thread m_Trickle;
};

class NewRequesterFlood
{
public:
    NewRequesterFlood(uint16_t serverPort, int perSecond) : m_ServerPort(serverPort), m_PerSecond(perSecond) {}
    ~NewRequesterFlood() { Stop(); }
    NewRequesterFlood(const NewRequesterFlood&) = delete;
    NewRequesterFlood& operator=(const NewRequesterFlood&) = delete;

    // Opens one socket on each of 127.0.0.2 to 127.0.0.254 and starts sending; false (nothing sent)
    // when a socket could not be had.
    bool Start()
    {
        if (m_Thread.joinable())
            return true;
        for (uint32_t address = 0x7F000002u; address <= 0x7F0000FEu; ++address)
        {
            const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(address);
            if (descriptor < 0 || bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
            {
                if (descriptor >= 0)
                    close(descriptor);
                CloseSockets();
                return false;
            }
            m_Sockets.push_back(descriptor);
        }
        m_Thread = std::thread([this] { Send(); });
        return true;
    }
    void Stop()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        CloseSockets();
    }
    uint64_t Sent() const { return m_Sent.load(); }
    // Waits until the flood has sent `count` requests, up to the answer time; false when it has not.
    bool WaitUntilSent(uint64_t count) const
    {
        return WaitUntil([this, count] { return m_Sent.load() >= count; });
    }

private:
    // As many requests as the time since the start asks for at the rate; a stall of the machine is
    // made up by a tenth of a second's worth at most.
    void Send()
    {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(m_ServerPort);
        std::vector<uint8_t> request = RequestFlood::Request(0);
        const auto start = std::chrono::steady_clock::now();
        uint64_t sent = 0;
        const uint64_t mostAtOnce = static_cast<uint64_t>(m_PerSecond) / 10 + 1;
        while (!m_Stop.load())
        {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            uint64_t due = static_cast<uint64_t>(elapsed.count()) * static_cast<uint64_t>(m_PerSecond) / 1000;
            if (due > sent + mostAtOnce)
                due = sent + mostAtOnce;
            for (; sent < due; ++sent)
            {
                // The GUID's bytes follow the header and the version.
                RakNetKit::KitProtocol::WriteBigEndian64(request.data() + RakNetKit::KitProtocol::kHeaderSize + 1,
                                                         0xF100D00000000000ull + sent);
                sendto(m_Sockets[sent % m_Sockets.size()], request.data(), request.size(), MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&server), sizeof(server));
            }
            m_Sent.store(sent);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void CloseSockets()
    {
        for (int descriptor : m_Sockets)
            close(descriptor);
        m_Sockets.clear();
    }

    uint16_t m_ServerPort;
    int m_PerSecond;
    std::vector<int> m_Sockets;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint64_t> m_Sent{0};
    std::thread m_Thread;
};
} // namespace RakNetKitTesting
