// The transport's hot paths beside their anchors: the single-producer single-consumer queue
// between two threads beside a mutex-guarded std::deque, and 64-byte unreliable messages from one
// host to another over 127.0.0.1 beside two plain sockets moving the same payloads one datagram
// each with sendto/recvfrom.

// goal BM_EventQueue_TwoThreads <= 1.5 x BM_MutexDeque_TwoThreads
// goal BM_Transport_HostToHost_64ByteUnreliable <= 1.5 x BM_RawSockets_SendRecv_64Byte

#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
const uintptr_t kQueueBatch = 100000;
const uint32_t kMessageBatch = 100000;
const size_t kMessageSize = 64;

// What both consumers do when they find their queue empty: a short spin, so that the producer can
// fill more than one slot before the consumer looks again.
inline void ConsumerBackOff()
{
    for (int i = 0; i < 16; ++i)
        __builtin_ia32_pause();
}

// Results are summed into this sink so that the work cannot be dropped (the compiler's value
// barrier of the benchmark library is not trusted with register values here).
volatile uintptr_t g_TransportBenchmarkSink;

void BM_EventQueue_TwoThreads(benchmark::State& state)
{
    EventQueue<void> queue;
    queue.Init(255);
    for (auto _ : state)
    {
        std::thread producer([&] {
            for (uintptr_t i = 1; i <= kQueueBatch; ++i)
            {
                while (!queue.Push(reinterpret_cast<void*>(i)))
                {
                }
            }
        });
        uintptr_t sum = 0;
        for (uintptr_t taken = 0; taken < kQueueBatch;)
        {
            void* value = nullptr;
            if (queue.Pop(&value))
            {
                sum += reinterpret_cast<uintptr_t>(value);
                ++taken;
            }
            else
            {
                ConsumerBackOff();
            }
        }
        producer.join();
        g_TransportBenchmarkSink = g_TransportBenchmarkSink + sum;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kQueueBatch));
}
BENCHMARK(BM_EventQueue_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexDeque_TwoThreads(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<void*> queue;
    for (auto _ : state)
    {
        std::thread producer([&] {
            for (uintptr_t i = 1; i <= kQueueBatch; ++i)
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(reinterpret_cast<void*>(i));
            }
        });
        uintptr_t sum = 0;
        for (uintptr_t taken = 0; taken < kQueueBatch;)
        {
            bool empty;
            {
                std::lock_guard<std::mutex> lock(mutex);
                empty = queue.empty();
                if (!empty)
                {
                    sum += reinterpret_cast<uintptr_t>(queue.front());
                    queue.pop_front();
                    ++taken;
                }
            }
            if (empty)
                ConsumerBackOff();
        }
        producer.join();
        g_TransportBenchmarkSink = g_TransportBenchmarkSink + sum;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kQueueBatch));
}
BENCHMARK(BM_MutexDeque_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two hosts with their worker threads, connected once, configured for a loopback link; every
// iteration moves one batch.
struct BenchmarkPair
{
    BenchmarkPair()
    {
        const GlobalConfig global = TransportTest::MakeLoopbackBenchmarkGlobal();
        const HostTopology topology = TransportTest::MakeLoopbackBenchmarkTopology();
        a = std::make_unique<TransportTest::TestHost>(global, topology);
        b = std::make_unique<TransportTest::TestHost>(global, topology);
        pair = TransportTest::ConnectHosts(*a, *b);
    }
    std::unique_ptr<TransportTest::TestHost> a, b;
    TransportTest::ConnectedPair pair;
};

void BM_Transport_HostToHost_64ByteUnreliable(benchmark::State& state)
{
    BenchmarkPair hosts;
    if (hosts.pair.fromId == 0)
    {
        state.SkipWithError("the hosts did not connect");
        return;
    }
    uint8_t message[kMessageSize] = {};
    uint8_t buffer[kMessageSize * 2];
    uint64_t delivered = 0, lost = 0;
    for (auto _ : state)
    {
        uint32_t sent = 0, received = 0;
        uintptr_t sum = 0;
        auto quiet = std::chrono::steady_clock::now();
        while (received < kMessageBatch)
        {
            uint8_t error = 0;
            // A full message pool would only refuse (and log) the send: wait for the worker instead.
            MessageBus& pool = hosts.a->Library().GetBuses().m_SentMessages;
            while (sent < kMessageBatch && pool.GetFreeCount() > 0 &&
                   hosts.a->Host().Send(hosts.pair.fromId, 0, message, kMessageSize, &error))
                ++sent;
            uint16_t connection = 0, size = 0;
            uint8_t channel = 0;
            error = 0;
            int type = hosts.b->Host().Receive(&connection, &channel, buffer, sizeof(buffer), &size, &error);
            if (type == kDataEvent)
            {
                sum += size;
                ++received;
                quiet = std::chrono::steady_clock::now();
            }
            else if (sent == kMessageBatch && std::chrono::steady_clock::now() - quiet > std::chrono::milliseconds(200))
            {
                // Unreliable: what has not come 200 ms after the last message is lost.
                break;
            }
        }
        delivered += received;
        lost += kMessageBatch - received;
        g_TransportBenchmarkSink = g_TransportBenchmarkSink + sum;
    }
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_Transport_HostToHost_64ByteUnreliable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSockets_SendRecv_64Byte(benchmark::State& state)
{
    int receiving = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = TransportTest::RawPeer::Address(0);
    bind(receiving, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    sockaddr_in target = TransportTest::RawPeer::Address(static_cast<uint16_t>(GetSocketLocalPort(receiving)));
    int sending = socket(AF_INET, SOCK_DGRAM, 0);
    uint8_t message[kMessageSize] = {};
    uint8_t buffer[kMessageSize * 2];
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (uint32_t i = 0; i < kMessageBatch; ++i)
        {
            sendto(sending, message, kMessageSize, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
            sockaddr_storage from;
            socklen_t fromLength = sizeof(from);
            ssize_t got = recvfrom(receiving, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            sum += static_cast<uintptr_t>(got);
        }
        g_TransportBenchmarkSink = g_TransportBenchmarkSink + sum;
    }
    close(sending);
    close(receiving);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMessageBatch));
}
BENCHMARK(BM_RawSockets_SendRecv_64Byte)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
