// One cluster frame of a 2 KB sync block on loopback (the master publishes, the slave receives and
// acknowledges, the master collects the acknowledgement) beside the same exchange over two plain
// UDP sockets that poll with the same 1 ms sleeps: once sending at once, and once handing each
// datagram to a thread that sends when its 1 ms wait ends, as the transport's worker must (a
// message waits for the worker's next send half on each side), so that the second shows what the
// transport adds beyond that pacing.

// goal BM_ClusterFrame_2KB <= 1.5 x BM_RawUdpPingPongPacedSends_2KB

#include "Runtime/Cluster/ClusterTransport.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kBlockSize = 2000;

void BM_ClusterFrame_2KB(benchmark::State& state)
{
    QuietConsole quiet;
    ClusterMasterTransport master("127.0.0.1:*", 1, 3500, 3000);
    const int port = master.GetLibrary()->GetHost(master.GetHostId())->GetProtocolEngine()->GetLocalPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ClusterSlaveTransport slave(address.c_str(), "127.0.0.1:*", 3500, 3000);
    std::atomic<bool> running{true};
    std::thread slaveSide([&] {
        slave.Subscribe();
        slave.ListenForStart();
        dynamic_array<uint8_t> block(kMemTempAlloc);
        while (running.load())
        {
            if (slave.ReceiveSyncData(block, 200))
                slave.SendAck();
        }
    });
    master.WaitForSubscribers(1);
    master.SendStart();
    dynamic_array<uint8_t> block(kBlockSize, uint8_t(0x5A), kMemTempAlloc);
    for (auto _ : state)
    {
        master.Publish(block);
        master.WaitForAcks(10000);
    }
    running = false;
    // One block more ends the slave's wait at once: left to its timeout, it logs that the master
    // stopped sending.
    master.Publish(block);
    slaveSide.join();
}
BENCHMARK(BM_ClusterFrame_2KB)->Unit(benchmark::kMillisecond)->UseRealTime();

int BoundUdpSocket(sockaddr_in& address)
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    return descriptor;
}

// Polls the socket with 1 ms sleeps until a datagram arrives or running turns false.
ssize_t ReceivePolling(int descriptor, uint8_t* buffer, size_t size, sockaddr_in* from, const std::atomic<bool>& running)
{
    for (;;)
    {
        socklen_t length = sizeof(sockaddr_in);
        const ssize_t received =
            recvfrom(descriptor, buffer, size, 0, reinterpret_cast<sockaddr*>(from), from != nullptr ? &length : nullptr);
        if (received >= 0 || !running.load())
            return received;
        usleep(1000);
    }
}

// Sends the last datagram it was given each time its 1 ms sleep ends.
class PacedSender
{
public:
    explicit PacedSender(int descriptor) : m_Descriptor(descriptor), m_Thread([this] { Run(); }) {}
    ~PacedSender()
    {
        m_Running = false;
        m_Thread.join();
    }
    void Queue(const uint8_t* bytes, size_t size, const sockaddr_in& to)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.assign(bytes, bytes + size);
        m_To = to;
        m_HasPending = true;
    }

private:
    void Run()
    {
        while (m_Running.load())
        {
            usleep(1000);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_HasPending)
                continue;
            sendto(m_Descriptor, m_Pending.data(), m_Pending.size(), 0, reinterpret_cast<sockaddr*>(&m_To), sizeof(m_To));
            m_HasPending = false;
        }
    }

    int m_Descriptor;
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Pending;
    sockaddr_in m_To{};
    bool m_HasPending = false;
    std::atomic<bool> m_Running{true};
    std::thread m_Thread;
};

void RawUdpPingPong(benchmark::State& state, bool pacedSends)
{
    sockaddr_in masterAddress, slaveAddress;
    const int masterSocket = BoundUdpSocket(masterAddress);
    const int slaveSocket = BoundUdpSocket(slaveAddress);
    std::atomic<bool> running{true};
    {
        std::unique_ptr<PacedSender> masterSender, slaveSender;
        if (pacedSends)
        {
            masterSender = std::make_unique<PacedSender>(masterSocket);
            slaveSender = std::make_unique<PacedSender>(slaveSocket);
        }
        std::thread slaveSide([&] {
            uint8_t buffer[4096];
            while (running.load())
            {
                sockaddr_in from{};
                if (ReceivePolling(slaveSocket, buffer, sizeof(buffer), &from, running) > 0)
                {
                    const uint8_t ack = 1;
                    if (slaveSender != nullptr)
                        slaveSender->Queue(&ack, 1, from);
                    else
                        sendto(slaveSocket, &ack, 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
                }
            }
        });
        uint8_t block[kBlockSize];
        memset(block, 0x5A, sizeof(block));
        for (auto _ : state)
        {
            if (masterSender != nullptr)
                masterSender->Queue(block, sizeof(block), slaveAddress);
            else
                sendto(masterSocket, block, sizeof(block), 0, reinterpret_cast<sockaddr*>(&slaveAddress),
                       sizeof(slaveAddress));
            uint8_t ack = 0;
            ReceivePolling(masterSocket, &ack, 1, nullptr, running);
        }
        running = false;
        slaveSide.join();
    }
    close(masterSocket);
    close(slaveSocket);
}

void BM_RawUdpPingPong_2KB(benchmark::State& state)
{
    RawUdpPingPong(state, false);
}
BENCHMARK(BM_RawUdpPingPong_2KB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawUdpPingPongPacedSends_2KB(benchmark::State& state)
{
    RawUdpPingPong(state, true);
}
BENCHMARK(BM_RawUdpPingPongPacedSends_2KB)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
