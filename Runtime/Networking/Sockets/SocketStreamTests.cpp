#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Networking/Sockets/ServerSocket.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Runtime/Networking/Sockets/Testing/SocketTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Two connected TCP descriptors on 127.0.0.1.
struct TcpPair
{
    int first = -1;
    int second = -1;

    TcpPair()
    {
        ServerSocket listener;
        if (!listener.Listen("127.0.0.1", 0, true))
            return;
        first = ConnectTcpSocket("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), 2000, false, true);
        second = listener.Accept();
    }
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + seed + (i >> 9));
    return bytes;
}

TEST(BufferedSocketStream, SendQueueGrowsByChunksUpToItsMaximum)
{
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    ASSERT_GE(pair.second, 0);
    BufferedSocketStream stream(pair.first, 3000, 4096);
    close(pair.second);
    const std::vector<uint8_t> data = Pattern(5000, 1);

    struct Step
    {
        int taken;
        uint32_t totalCapacity;
        uint32_t size;
    };
    const Step steps[] = {{1024, 2048, 1024}, {1024, 4096, 2048}, {952, 4096, 3000}, {0, 4096, 3000}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(stream.Send(data.data(), 5000), step.taken);
        EXPECT_EQ(stream.GetSendQueue().GetTotalCapacity(), step.totalCapacity);
        EXPECT_EQ(stream.GetSendQueue().GetSize(), step.size);
    }
    EXPECT_FALSE(stream.CanSend(1));
    EXPECT_TRUE(stream.CanSend(0));
    // Poll of 0 ms moves nothing.
    EXPECT_TRUE(stream.Poll(0));
    EXPECT_EQ(stream.GetSendQueue().GetSize(), 3000u);
    EXPECT_EQ(stream.GetSendQueue().GetHead()->capacity, 1024u);
}

// A stream's queues give back every block they took as they grew: the memory manager holds as much
// after the stream as before it.
TEST(BufferedSocketStream, AStreamGivesBackEveryBlockItsQueuesTook)
{
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    ASSERT_GE(pair.second, 0);
    close(pair.second);
    const std::vector<uint8_t> data = Pattern(5000, 1);
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    {
        BufferedSocketStream stream(pair.first, 3000, 4096);
        while (stream.Send(data.data(), 5000) > 0)
        {
        }
        EXPECT_EQ(stream.GetSendQueue().GetTotalCapacity(), 4096u) << "the queue grew by chunks";
        for (const SocketQueueChunk* chunk = stream.GetSendQueue().GetHead(); chunk != nullptr; chunk = chunk->next)
            EXPECT_TRUE(chunk->ownsData) << "a chunk the queue made owns its storage";
    }
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

TEST(BufferedSocketStream, ReceiveWaitsWhileConnectedAndEndsAfterThePeerClosedAndTheDataWasRead)
{
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    BufferedSocketStream stream(pair.first, 4096, 4096);
    uint8_t buffer[64];
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), -1);
    EXPECT_TRUE(stream.WouldBlock());
    EXPECT_FALSE(stream.IsClosing());

    const std::vector<uint8_t> sent = Pattern(100, 7);
    ASSERT_EQ(write(pair.second, sent.data(), sent.size()), 100);
    close(pair.second);
    // The pump reads the bytes and then the end: closing with data, still connected.
    ASSERT_TRUE(SocketTestSupport::WaitUntil([&stream] {
        stream.Poll(5);
        return stream.IsClosing();
    }));
    EXPECT_TRUE(stream.IsConnected());
    std::vector<uint8_t> received(100);
    EXPECT_TRUE(SocketStreamReceiveAll(stream, received.data(), 100, 0));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), 0);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_FALSE(stream.IsClosing());
    EXPECT_EQ(stream.Send(buffer, 1), -1);
}

TEST(SocketStream, PlainStreamSendsAndReceivesAndSeesTheEnd)
{
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    SocketStream sending(pair.first, true);
    SocketStream receiving(pair.second, true);
    EXPECT_TRUE(sending.IsBlocking());
    EXPECT_EQ(sending.Send("", 0), 0);
    const std::vector<uint8_t> sent = Pattern(20000, 3);
    std::thread writer([&] { EXPECT_TRUE(SocketStreamSendAll(sending, sent.data(), 20000, 1000)); });
    std::vector<uint8_t> received(20000);
    EXPECT_TRUE(SocketStreamReceiveAll(receiving, received.data(), 20000, 1000));
    writer.join();
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(sending.Shutdown());
    EXPECT_FALSE(sending.IsConnected());
    uint8_t byte;
    EXPECT_EQ(receiving.Receive(&byte, 1), 0);
    EXPECT_FALSE(receiving.IsConnected()) << "the end shuts the stream down";
    EXPECT_FALSE(SocketStreamReceiveAll(receiving, &byte, 1, 0));
}

TEST(SocketStream, ANonBlockingReceiveWithNothingPendingKeepsTheConnection)
{
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    SocketStream sending(pair.first, true);
    SocketStream receiving(pair.second, false);
    uint8_t byte = 0;
    EXPECT_EQ(receiving.Receive(&byte, 1), -1);
    EXPECT_TRUE(receiving.WouldBlock());
    EXPECT_TRUE(receiving.IsConnected());
    // The byte sent afterwards still arrives on the same stream.
    EXPECT_EQ(sending.Send("x", 1), 1);
    EXPECT_TRUE(SocketStreamReceiveAll(receiving, &byte, 1, 1000));
    EXPECT_EQ('x', byte);
    EXPECT_TRUE(receiving.IsConnected());
}

TEST(ThreadedSocketStream, PumpsAMegabyteBothWaysIntact)
{
    TestWatchdog watchdog("the threaded streams", std::chrono::minutes(5));
    TcpPair pair;
    ASSERT_GE(pair.first, 0);
    ASSERT_GE(pair.second, 0);
    constexpr uint32_t kSize = 1024 * 1024;
    const std::vector<uint8_t> fromFirst = Pattern(kSize, 11);
    const std::vector<uint8_t> fromSecond = Pattern(kSize, 97);
    std::vector<uint8_t> atFirst(kSize);
    std::vector<uint8_t> atSecond(kSize);
    {
        ThreadedSocketStream first(pair.first, 64 * 1024, 64 * 1024);
        ThreadedSocketStream second(pair.second, 64 * 1024, 64 * 1024);
        bool sentFirst = false;
        bool sentSecond = false;
        bool receivedFirst = false;
        bool receivedSecond = false;
        std::thread a([&] { sentFirst = SocketStreamSendAll(first, fromFirst.data(), kSize, 0); });
        std::thread b([&] { sentSecond = SocketStreamSendAll(second, fromSecond.data(), kSize, 0); });
        std::thread c([&] { receivedSecond = SocketStreamReceiveAll(second, atSecond.data(), kSize, 0); });
        std::thread d([&] { receivedFirst = SocketStreamReceiveAll(first, atFirst.data(), kSize, 0); });
        a.join();
        b.join();
        c.join();
        d.join();
        EXPECT_TRUE(sentFirst);
        EXPECT_TRUE(sentSecond);
        EXPECT_TRUE(receivedFirst);
        EXPECT_TRUE(receivedSecond);
        EXPECT_TRUE(first.Poll(0));
        EXPECT_FALSE(first.IsBlocking());
    }
    EXPECT_TRUE(atSecond == fromFirst);
    EXPECT_TRUE(atFirst == fromSecond);
}

TEST(SocketSignal, WaitReturnsOnceRaisedAndWakesASecondWaiter)
{
    SocketSignal signal;
    static bool waiting = true;
    auto stillWaiting = [](const void*) { return waiting; };
    // Signalled from the start: the first wait clears the flag and blocks until a raise, which
    // wakes it only once the flag is cleared (a raise of a signalled signal posts nothing).
    std::thread waiter([&] { signal.Wait(stillWaiting, nullptr); });
    ASSERT_TRUE(SocketTestSupport::WaitUntil([&signal] { return !signal.IsSignalled(); }));
    signal.Raise();
    waiter.join();
    EXPECT_TRUE(signal.IsSignalled());
    // A wait whose condition no longer holds returns at once.
    waiting = false;
    signal.Wait(stillWaiting, nullptr);
    EXPECT_TRUE(signal.IsSignalled());
    waiting = true;
    std::thread released([&] { signal.Wait(stillWaiting, nullptr); });
    ASSERT_TRUE(SocketTestSupport::WaitUntil([&signal] { return !signal.IsSignalled(); }));
    signal.Release();
    released.join();
}
} // namespace
