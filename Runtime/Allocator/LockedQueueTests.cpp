#include "Runtime/Allocator/LockedQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

TEST(LockedQueue, ItemsComeOutFirstInFirstOut)
{
    LockedQueue* queue = LockedQueue::Create();
    ASSERT_NE(nullptr, queue);
    int values[3] = {1, 2, 3};
    void* item = nullptr;
    EXPECT_FALSE(queue->Pop(&item));
    for (int& value : values)
        EXPECT_TRUE(queue->Push(&value));
    ASSERT_TRUE(queue->Pop(&item));
    EXPECT_EQ(&values[0], item);
    ASSERT_TRUE(queue->Pop(&item));
    EXPECT_EQ(&values[1], item);
    // One item is left for Destroy to release with its node.
    LockedQueue::Destroy(queue);
    LockedQueue::Destroy(nullptr);
}

TEST(LockedQueue, ThreadsPushAndPopEveryItemOnce)
{
    LockedQueue* queue = LockedQueue::Create();
    ASSERT_NE(nullptr, queue);
    const uintptr_t kItemsEach = 20000;
    std::vector<std::thread> producers;
    for (uintptr_t p = 0; p < 3; ++p)
    {
        producers.emplace_back([queue, p]() {
            for (uintptr_t i = 1; i <= kItemsEach; ++i)
                queue->Push(reinterpret_cast<void*>(p * kItemsEach + i));
        });
    }
    uintptr_t sum = 0;
    uintptr_t count = 0;
    while (count < 3 * kItemsEach)
    {
        void* item = nullptr;
        if (queue->Pop(&item))
        {
            sum += reinterpret_cast<uintptr_t>(item);
            ++count;
        }
    }
    for (std::thread& producer : producers)
        producer.join();
    const uintptr_t n = 3 * kItemsEach;
    EXPECT_EQ(n * (n + 1) / 2, sum);
    void* item = nullptr;
    EXPECT_FALSE(queue->Pop(&item));
    LockedQueue::Destroy(queue);
}
