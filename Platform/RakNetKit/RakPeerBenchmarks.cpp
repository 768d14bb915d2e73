// goal BM_RakPeer_ReliableOrdered1000ByteMessages <= 1.5 x BM_Udp_SendToRecvFrom1000ByteDatagrams

#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/ReliabilityLayer.h"
#include "Platform/RakNetKit/Testing/PeerTestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace RakNetKit;
using namespace RakNetKitTesting;

namespace
{
constexpr uint32_t kMessageSize = 1000;
// Messages sent before the receiver takes them: few enough that the plain sockets below lose none
// from the receiver's socket buffer.
constexpr int kBurst = 32;
// What the kit adds to a lone 1000-byte reliable-ordered message: header, acknowledgement count,
// flags, number, channel and index, length.
constexpr uint32_t kKitOverhead = KitProtocol::kHeaderSize + 1 + 1 + 4 + 5 + 2;

// Reliable-ordered 1000-byte messages from one peer to another over loopback, each burst taken in
// full on the receiving side.
void BM_RakPeer_ReliableOrdered1000ByteMessages(benchmark::State& state)
{
    PeerPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the peers did not connect");
        return;
    }
    std::vector<uint8_t> message(kMessageSize, 0x5A);
    message[0] = 130;
    const SystemAddress server = pair.ServerAddress();
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
            pair.client->Send(message.data(), kMessageSize, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
        int received = 0;
        while (received < kBurst)
        {
            Packet* packet = pair.server->Receive();
            if (packet == nullptr)
                continue;
            benchmark::DoNotOptimize(packet->data[kMessageSize - 1]);
            pair.server->DeallocatePacket(packet);
            ++received;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * kMessageSize);
}
BENCHMARK(BM_RakPeer_ReliableOrdered1000ByteMessages)->UseRealTime();

// The anchor: the same datagrams with plain sendto and recvfrom, without reliability.
void BM_Udp_SendToRecvFrom1000ByteDatagrams(benchmark::State& state)
{
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<uint8_t> datagram(kMessageSize + kKitOverhead, 0x5A);
    std::vector<uint8_t> buffer(2048);
    for (auto _ : state)
    {
        for (int i = 0; i < kBurst; ++i)
            sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        for (int i = 0; i < kBurst; ++i)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            ssize_t got =
                recvfrom(receiver, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            benchmark::DoNotOptimize(got);
        }
    }
    close(sender);
    close(receiver);
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * kMessageSize);
}
BENCHMARK(BM_Udp_SendToRecvFrom1000ByteDatagrams)->UseRealTime();

// An acknowledgement that claims two billion numbers while three messages are out: its cost is that
// of the three, not of the span it claims.
void BM_ReliabilityLayer_AcknowledgementOfTwoBillionNumbers(benchmark::State& state)
{
    struct Discard : ReliabilityLayer::Output
    {
        void SendDatagram(const uint8_t*, uint32_t) override {}
        void DeliverMessage(const uint8_t*, uint32_t, bool) override {}
    } output;
    // The widest range the wrap-around comparison still reads forwards.
    const std::vector<uint8_t> everything = {1, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
    for (auto _ : state)
    {
        state.PauseTiming();
        ReliabilityLayer sender;
        for (uint8_t value = 0; value < 3; ++value)
            sender.Queue(&value, 1, HIGH_PRIORITY, RELIABLE, 0, false, 0);
        sender.Flush(0, output);
        state.ResumeTiming();
        const uint32_t length = static_cast<uint32_t>(everything.size());
        benchmark::DoNotOptimize(sender.HandleDatagram(everything.data(), length, 1, output));
    }
}
BENCHMARK(BM_ReliabilityLayer_AcknowledgementOfTwoBillionNumbers);
} // namespace
