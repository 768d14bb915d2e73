#include "Runtime/SceneManager/IntegrationQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// The fenced queue's item: 12 bytes.
struct FencedItem
{
    uint32_t target;
    uint32_t fence;
    int32_t instanceID;
};

TEST(IntegrationQueue, ItemsComeOutInOrderAcrossChunkBoundaries)
{
    // Chunk sizes that hold 1, 3 and many items; pushes and pops interleaved so that the consumer
    // meets full chunks, the published end of a chunk and an empty queue.
    const size_t chunkSizes[] = {1, 48, 4096};
    for (size_t chunkBytes : chunkSizes)
    {
        IntegrationQueue<FencedItem> queue(chunkBytes);
        EXPECT_TRUE(queue.IsEmpty());
        int32_t next = 0;
        int32_t expected = 0;
        for (int round = 0; round < 50; ++round)
        {
            for (int i = 0; i < round % 7 + 1; ++i, ++next)
                queue.Push({static_cast<uint32_t>(next), static_cast<uint32_t>(next * 3), next});
            for (int i = 0; i < round % 5 + 1; ++i)
            {
                const FencedItem* item = queue.Front();
                if (expected == next)
                {
                    EXPECT_EQ(nullptr, item);
                    break;
                }
                ASSERT_NE(nullptr, item) << chunkBytes;
                EXPECT_EQ(expected, item->instanceID);
                EXPECT_EQ(static_cast<uint32_t>(expected * 3), item->fence);
                queue.PopFront();
                ++expected;
            }
        }
        while (const FencedItem* item = queue.Front())
        {
            EXPECT_EQ(expected++, item->instanceID);
            queue.PopFront();
        }
        EXPECT_EQ(next, expected) << chunkBytes;
        EXPECT_TRUE(queue.IsEmpty());
    }
}

TEST(IntegrationQueue, AChunkHoldsWhatFitsAfterItsHeaderAndAtLeastOneItem)
{
    IntegrationQueue<int32_t> plain(4096);
    IntegrationQueue<FencedItem> fenced(12288);
    IntegrationQueue<FencedItem> tiny(4);
    // The header is two words and a count, rounded up to the item's alignment.
    const size_t plainHeader = (sizeof(void*) + 2 * sizeof(uint32_t) + alignof(int32_t) - 1) / alignof(int32_t) * alignof(int32_t);
    EXPECT_EQ((4096 - plainHeader) / 4, plain.GetItemsPerChunk());
    EXPECT_EQ((12288 - plainHeader) / 12, fenced.GetItemsPerChunk());
    EXPECT_EQ(1u, tiny.GetItemsPerChunk());
}

TEST(IntegrationQueue, OneProducerAndOneConsumerOnTwoThreadsLoseAndReorderNothing)
{
    const int32_t count = 200000;
    IntegrationQueue<int32_t> queue(64);
    std::thread producer([&] {
        for (int32_t i = 0; i < count; ++i)
            queue.Push(i);
    });
    int32_t expected = 0;
    while (expected < count)
    {
        const int32_t* item = queue.Front();
        if (item == nullptr)
            continue;
        ASSERT_EQ(expected, *item);
        queue.PopFront();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(IntegrationQueue, FreeingEverythingStartsAnEmptyQueueThatTakesNewItems)
{
    IntegrationQueue<int32_t> queue(16);
    for (int32_t i = 0; i < 10; ++i)
        queue.Push(i);
    queue.FreeAll();
    EXPECT_TRUE(queue.IsEmpty());
    queue.Push(42);
    ASSERT_NE(nullptr, queue.Front());
    EXPECT_EQ(42, *queue.Front());
}
} // namespace
