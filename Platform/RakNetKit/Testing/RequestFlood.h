#pragma once
// Test support: connection requests of the kit's protocol that are never confirmed, each from a
// port of its own on a loopback address other than the server's (127.0.0.2 unless given), sent to
// a server on 127.0.0.1. A burst waits for the server's answer to each of its requests, so that
// the server has taken them all in before the test goes on; a trickle sends four every 20 ms on a
// thread of its own until it is stopped, 4000 at most. Sockets only, no engine code.

#include "Platform/RakNetKit/KitProtocol.h"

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

    // Sends `count` requests and answers how many the server accepted (within 2 s each).
    int Burst(int count)
    {
        std::vector<int> senders;
        for (int i = 0; i < count; ++i)
        {
            const int descriptor = SendOne();
            if (descriptor >= 0)
                senders.push_back(descriptor);
        }
        int accepted = 0;
        for (int descriptor : senders)
        {
            timeval timeout{2, 0};
            setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            uint8_t reply[2048];
            const ssize_t got = recv(descriptor, reply, sizeof(reply), 0);
            accepted += got >= 3 && reply[2] == RakNetKit::KitProtocol::kConnectionAccepted ? 1 : 0;
            close(descriptor);
        }
        return accepted;
    }

    void StartTrickle()
    {
        if (m_Trickle.joinable())
            return;
        m_Trickle = std::thread([this] {
            for (int round = 0; round < 1000 && !m_Stop.load(); ++round)
            {
                for (int i = 0; i < 4; ++i)
                {
                    const int descriptor = SendOne();
                    if (descriptor >= 0)
                        close(descriptor);
                }
                m_TrickleSent.fetch_add(4);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void StopTrickle()
    {
        m_Stop.store(true);
        if (m_Trickle.joinable())
            m_Trickle.join();
    }
    int TrickleSent() const { return m_TrickleSent.load(); }

private:
    // A fresh socket that has sent one request; -1 when none could be had.
    int SendOne()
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
        const std::vector<uint8_t> request = Request(0xF100D00000000000ull + m_Guids.fetch_add(1));
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            sendto(descriptor, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&server),
                   sizeof(server)) != static_cast<ssize_t>(request.size()))
        {
            close(descriptor);
            return -1;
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
