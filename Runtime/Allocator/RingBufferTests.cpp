#include "Runtime/Allocator/RingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
bool PushMessage(RingBuffer& ring, const void* payload, uint32_t length)
{
    void* slot = ring.Reserve(length);
    if (slot == nullptr)
        return false;
    ring.Commit(slot, payload, length);
    return true;
}
}

TEST(RingBuffer, SixtyFourBytesHoldTwoTwentyByteMessages)
{
    RingBuffer ring;
    ASSERT_TRUE(ring.Init(64));
    char payload[20];
    memset(payload, 'a', sizeof(payload));
    EXPECT_TRUE(PushMessage(ring, payload, 20));
    payload[0] = 'b';
    EXPECT_TRUE(PushMessage(ring, payload, 20));
    EXPECT_EQ(nullptr, ring.Reserve(20));

    char out[21];
    out[20] = '#';
    EXPECT_EQ(20u, ring.PeekLength());
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ('a', out[0]);
    EXPECT_EQ('#', out[20]) << "only the message's own bytes are copied out";

    payload[0] = 'c';
    EXPECT_TRUE(PushMessage(ring, payload, 20)) << "the third message wraps around the end";
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ('b', out[0]);
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ('c', out[0]);
    EXPECT_EQ(0, memcmp(out + 1, payload + 1, 19));
    EXPECT_EQ(0u, ring.PeekLength());
    EXPECT_FALSE(ring.Pop(out));
    ring.Free();
}

TEST(RingBuffer, PopCopiesOutTheMessagesLengthNotItsPaddedLength)
{
    // Lengths off a multiple of 4 are stored with up to 3 bytes of padding that the reader's buffer
    // need not have room for.
    const uint32_t lengths[] = {1, 2, 3, 5, 21, 22, 23};
    RingBuffer ring;
    ASSERT_TRUE(ring.Init(64));
    for (uint32_t length : lengths)
    {
        char payload[24];
        memset(payload, 'm', sizeof(payload));
        ASSERT_TRUE(PushMessage(ring, payload, length)) << length;
        char out[28];
        memset(out, '#', sizeof(out));
        ASSERT_EQ(length, ring.PeekLength());
        ASSERT_TRUE(ring.Pop(out)) << length;
        EXPECT_EQ(0, memcmp(out, payload, length)) << length;
        for (uint32_t i = length; i < sizeof(out); ++i)
            EXPECT_EQ('#', out[i]) << "out[" << i << "] after a message of " << length;
    }
    EXPECT_EQ(0u, ring.PeekLength());
    ring.Free();
}

TEST(RingBuffer, SizeIsAPowerOfTwoAndOversizedMessagesAreRefused)
{
    RingBuffer ring;
    ASSERT_TRUE(ring.Init(100));
    EXPECT_EQ(128u, ring.GetSize());
    EXPECT_EQ(nullptr, ring.Reserve(124)) << "a message may not fill the whole ring";
    EXPECT_EQ(nullptr, ring.Reserve(0xFFFFFFFFu));
    EXPECT_NE(nullptr, ring.Reserve(120));
    ring.Free();
    EXPECT_EQ(0u, ring.GetSize()) << "a freed ring holds nothing";
    EXPECT_EQ(nullptr, ring.Reserve(4));

    // A refused size frees the ring it had first.
    ASSERT_TRUE(ring.Init(8));
    EXPECT_EQ(8u, ring.GetSize());
    EXPECT_FALSE(ring.Init((size_t(1) << 31) + 1));
    EXPECT_EQ(0u, ring.GetSize());
    EXPECT_EQ(nullptr, ring.Reserve(0));

    RingBuffer unused;
    EXPECT_EQ(nullptr, unused.Reserve(4));
    char out[4];
    EXPECT_FALSE(unused.Pop(out));
}

TEST(RingBuffer, MessagesOfEveryLengthSurviveWrapping)
{
    RingBuffer ring;
    ASSERT_TRUE(ring.Init(64));
    std::vector<uint8_t> payload(40);
    std::vector<uint8_t> out(40);
    for (int round = 0; round < 500; ++round)
    {
        uint32_t length = static_cast<uint32_t>(round % 41);
        for (uint32_t i = 0; i < length; ++i)
            payload[i] = static_cast<uint8_t>(round * 31 + i);
        ASSERT_TRUE(PushMessage(ring, payload.data(), length)) << round;
        ASSERT_EQ(length, ring.PeekLength());
        ASSERT_TRUE(ring.Pop(out.data()));
        ASSERT_EQ(0, memcmp(payload.data(), out.data(), length)) << round;
    }
    ring.Free();
}

TEST(RingBuffer, ProducersOnManyThreadsKeepTheirOwnOrder)
{
    const int kProducers = 4;
    const uint32_t kMessagesEach = 5000;
    RingBuffer ring;
    ASSERT_TRUE(ring.Init(256));

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([&ring, p]() {
            for (uint32_t sequence = 0; sequence < kMessagesEach; ++sequence)
            {
                uint32_t message[4] = {static_cast<uint32_t>(p), sequence, sequence * 2654435761u, ~sequence};
                uint32_t length = (sequence % 3 + 2) * 4;
                while (!PushMessage(ring, message, length))
                    std::this_thread::yield();
            }
        });
    }

    std::vector<uint32_t> next(kProducers, 0);
    uint32_t received = 0;
    bool ordered = true;
    while (received < kProducers * kMessagesEach)
    {
        uint32_t length = ring.PeekLength();
        if (length == 0)
        {
            std::this_thread::yield();
            continue;
        }
        uint32_t message[4] = {0, 0, 0, 0};
        ASSERT_TRUE(ring.Pop(message));
        uint32_t producer = message[0];
        ASSERT_LT(producer, static_cast<uint32_t>(kProducers));
        // Lengths 8, 12 and 16 carry the sequence number and then its two check words.
        ordered = ordered && message[1] == next[producer] && length == (message[1] % 3 + 2) * 4;
        if (length >= 12)
            ordered = ordered && message[2] == message[1] * 2654435761u;
        if (length == 16)
            ordered = ordered && message[3] == ~message[1];
        ++next[producer];
        ++received;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(ordered);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(kMessagesEach, next[p]);
    ring.Free();
}
