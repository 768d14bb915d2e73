#pragma once
// Test support: connection requests of the kit's protocol that never complete, sent to a server on
// 127.0.0.1. A plain requester never confirms; a blind one sends its confirmation right after its
// request without reading the accept, guessing what the accept holds.
//   RequestFlood: each requester from a port of its own on a loopback address other than the
//   server's (127.0.0.2 unless given). A burst waits for the server's answer to each of its
//   requests, so that the server has taken them all in before the test goes on; a trickle sends
//   rounds of them on a thread of its own until it is stopped or its rounds are done.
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
} // namespace RakNetKitTesting
