#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace
{
struct TestStackNode : LockFreeNode
{
    std::atomic<int> holders{0};
    int value = 0;
};

// Test nodes come from the same label as the queue's own dummy, so that whichever node the queue
// ends up holding, Destroy frees it like the others.
LockFreeQueueNode* NewQueueNode()
{
    void* block = MallocWithLabel(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                  kAllocateOptionNone, __FILE__, __LINE__);
    return new (block) LockFreeQueueNode();
}
}

TEST(LockFreeStack, PoppingAnEmptyStackAnswersNoneAndChangesNothing)
{
    LockFreeStack* stack = LockFreeStack::Create();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);
    EXPECT_EQ(stack->GetTagForTesting(), 0u);
    FreeLockFreeNode(stack);
}

TEST(LockFreeStack, PushesPopsAndChainsInLastInFirstOutOrder)
{
    LockFreeStack* stack = LockFreeStack::Create();
    TestStackNode nodes[5];
    stack->Push(&nodes[0]);
    stack->Push(&nodes[1]);
    // A chain 2 -> 3 -> 4 goes on top as it is linked.
    nodes[2].SetNext(&nodes[3]);
    nodes[3].SetNext(&nodes[4]);
    stack->PushChain(&nodes[2], &nodes[4]);
    EXPECT_EQ(stack->GetTagForTesting(), 3u);

    const int expected[] = {2, 3, 4, 1, 0};
    for (int index : expected)
        EXPECT_EQ(stack->Pop(), &nodes[index]);
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->GetTagForTesting(), 8u);

    stack->Push(&nodes[0]);
    stack->Push(&nodes[1]);
    LockFreeNode* chain = stack->PopAll();
    EXPECT_EQ(chain, &nodes[1]);
    EXPECT_EQ(chain->GetNext(), &nodes[0]);
    EXPECT_EQ(nodes[0].GetNext(), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    FreeLockFreeNode(stack);
}

TEST(LockFreeStack, OneNodeBouncedBetweenTwoThreadsIsNeverLostOrDuplicated)
{
    LockFreeStack* stack = LockFreeStack::Create();
    TestStackNode node;
    stack->Push(&node);
    std::atomic<int> duplicates{0};
    std::atomic<long> pops{0};
    const int kIterations = 200000;
    auto bounce = [&] {
        for (int i = 0; i < kIterations; ++i)
        {
            TestStackNode* popped = static_cast<TestStackNode*>(stack->Pop());
            if (popped == nullptr)
                continue;
            if (popped->holders.fetch_add(1) != 0)
                duplicates.fetch_add(1);
            pops.fetch_add(1);
            popped->holders.fetch_sub(1);
            stack->Push(popped);
        }
    };
    std::thread other(bounce);
    bounce();
    other.join();
    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_GT(pops.load(), 0);
    EXPECT_EQ(stack->Pop(), &node);
    EXPECT_EQ(stack->Pop(), nullptr);
    FreeLockFreeNode(stack);
}

TEST(LockFreeStack, EightThreadsShufflingNodesKeepEachExactlyOnce)
{
    LockFreeStack* stack = LockFreeStack::Create();
    const int kNodes = 64;
    std::vector<TestStackNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].value = i;
        stack->Push(&nodes[i]);
    }
    std::atomic<int> duplicates{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            LockFreeNode* held[3] = {};
            for (int i = 0; i < 50000; ++i)
            {
                int slot = (i + t) % 3;
                if (held[slot] == nullptr)
                {
                    held[slot] = stack->Pop();
                    if (held[slot] != nullptr && static_cast<TestStackNode*>(held[slot])->holders.fetch_add(1) != 0)
                        duplicates.fetch_add(1);
                }
                else
                {
                    static_cast<TestStackNode*>(held[slot])->holders.fetch_sub(1);
                    stack->Push(held[slot]);
                    held[slot] = nullptr;
                }
            }
            for (LockFreeNode*& node : held)
                if (node != nullptr)
                {
                    static_cast<TestStackNode*>(node)->holders.fetch_sub(1);
                    stack->Push(node);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(duplicates.load(), 0);
    std::vector<int> seen(kNodes, 0);
    while (LockFreeNode* node = stack->Pop())
        ++seen[static_cast<TestStackNode*>(node)->value];
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(seen[i], 1) << "node " << i;
    FreeLockFreeNode(stack);
}

namespace
{
// A node that records where the chain it heads ends, as job nodes do.
struct RecordingNode : LockFreeNode
{
    std::atomic<LockFreeNode*> chainLast{nullptr};
    std::atomic<uint32_t> chainCount{1};
    std::atomic<int> holders{0};
    int value = 0;
};

LockFreeNode* RecordedChainLast(LockFreeNode* top, uint32_t& count)
{
    RecordingNode* node = static_cast<RecordingNode*>(top);
    count = node->chainCount.load(std::memory_order_relaxed);
    return node->chainLast.load(std::memory_order_relaxed);
}

// Links nodes[first .. first + count - 1] and records in each the end of the chain from it.
void LinkRecordedChain(std::vector<RecordingNode>& nodes, size_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        RecordingNode& node = nodes[first + i];
        if (i + 1 < count)
            node.SetNext(&nodes[first + i + 1]);
        node.chainLast = &nodes[first + count - 1];
        node.chainCount = count - i;
    }
}
}

TEST(LockFreeStack, PopChainTakesTheChainThatTheTopRecords)
{
    LockFreeStack* stack = LockFreeStack::Create();
    // Chains of 3 and 2 nodes, the shorter one pushed last, then the first node of the longer one
    // popped alone: its successor heads a chain of two.
    std::vector<RecordingNode> nodes(5);
    LinkRecordedChain(nodes, 0, 3);
    LinkRecordedChain(nodes, 3, 2);
    stack->PushChain(&nodes[0], &nodes[2]);
    stack->PushChain(&nodes[3], &nodes[4]);
    uint32_t tagBefore = stack->GetTagForTesting();

    struct Expected
    {
        int first, last;
        uint32_t count;
    };
    const Expected expected[] = {{3, 4, 2}, {0, 0, 1}, {1, 2, 2}};
    for (const Expected& e : expected)
    {
        LockFreeNode* last = nullptr;
        uint32_t count = 0;
        LockFreeNode* first = e.count == 1 ? stack->Pop() : stack->PopChain(&RecordedChainLast, last, count);
        if (e.count == 1)
        {
            last = first;
            count = 1;
        }
        EXPECT_EQ(first, &nodes[e.first]);
        EXPECT_EQ(last, &nodes[e.last]);
        EXPECT_EQ(count, e.count);
    }
    EXPECT_EQ(stack->GetTagForTesting(), tagBefore + 3);
    EXPECT_TRUE(stack->IsEmpty());
    FreeLockFreeNode(stack);
}

TEST(LockFreeStack, PopChainOfAnEmptyStackAnswersNoneAndChangesNothing)
{
    LockFreeStack* stack = LockFreeStack::Create();
    TestStackNode sentinel;
    LockFreeNode* last = &sentinel;
    uint32_t count = 7;
    EXPECT_EQ(stack->PopChain(&RecordedChainLast, last, count), nullptr);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stack->GetTagForTesting(), 0u);
    FreeLockFreeNode(stack);
}

TEST(LockFreeStack, EightThreadsMovingChainsKeepEveryNodeExactlyOnce)
{
    // Walked chains of any length given back as they came or relinked in reverse (so that the links
    // a stale walker reads keep changing under it), and recorded chains that always go back whole.
    enum Mode
    {
        kWalkedKept,
        kWalkedReversed,
        kRecorded,
    };
    const char* const modeNames[] = {"walked", "walked and reversed", "recorded"};
    for (int mode = kWalkedKept; mode <= kRecorded; ++mode)
    {
        LockFreeStack* stack = LockFreeStack::Create();
        const int kChainLength = 4;
        const int kNodes = 256;
        std::vector<RecordingNode> nodes(kNodes);
        for (int i = 0; i < kNodes; i += kChainLength)
        {
            for (int n = 0; n < kChainLength; ++n)
                nodes[i + n].value = i + n;
            LinkRecordedChain(nodes, i, kChainLength);
            stack->PushChain(&nodes[i], &nodes[i + kChainLength - 1]);
        }
        std::atomic<int> duplicates{0};
        std::atomic<int> wrongChains{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                const uint32_t kMaxTaken = 9;
                LockFreeNode* taken[kMaxTaken];
                for (int i = 0; i < 20000; ++i)
                {
                    LockFreeNode* last;
                    uint32_t count;
                    // The walk follows links that other threads may be changing: the limit bounds it.
                    uint32_t limit = 1 + (i + t) % kMaxTaken;
                    auto walkUpToLimit = [limit](LockFreeNode* top, uint32_t& walked) {
                        LockFreeNode* end = top;
                        for (walked = 1; walked < limit; ++walked)
                        {
                            LockFreeNode* below = end->GetNext();
                            if (below == nullptr)
                                break;
                            end = below;
                        }
                        return end;
                    };
                    LockFreeNode* first = mode == kRecorded ? stack->PopChain(&RecordedChainLast, last, count)
                                                            : stack->PopChain(walkUpToLimit, last, count);
                    if (first == nullptr)
                        continue;
                    if (mode == kRecorded && count != kChainLength)
                        wrongChains.fetch_add(1);
                    if (count > kMaxTaken)
                    {
                        wrongChains.fetch_add(1);
                        continue;
                    }
                    // Claim every node of the chain, then give the chain back.
                    LockFreeNode* node = first;
                    for (uint32_t n = 0; n < count; ++n, node = node->GetNext())
                    {
                        taken[n] = node;
                        if (static_cast<RecordingNode*>(node)->holders.fetch_add(1) != 0)
                            duplicates.fetch_add(1);
                    }
                    if (taken[count - 1] != last)
                        wrongChains.fetch_add(1);
                    for (uint32_t n = 0; n < count; ++n)
                        static_cast<RecordingNode*>(taken[n])->holders.fetch_sub(1);
                    if (mode == kWalkedReversed)
                    {
                        for (uint32_t n = count - 1; n > 0; --n)
                            taken[n]->SetNext(taken[n - 1]);
                        stack->PushChain(taken[count - 1], taken[0]);
                    }
                    else
                    {
                        stack->PushChain(first, last);
                    }
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(duplicates.load(), 0) << modeNames[mode];
        EXPECT_EQ(wrongChains.load(), 0) << modeNames[mode];
        std::vector<int> seen(kNodes, 0);
        while (LockFreeNode* node = stack->Pop())
            ++seen[static_cast<RecordingNode*>(node)->value];
        for (int i = 0; i < kNodes; ++i)
            EXPECT_EQ(seen[i], 1) << "node " << i << ", " << modeNames[mode];
        FreeLockFreeNode(stack);
    }
}

TEST(LockFreeQueue, DequeueHandsOutTheFormerDummyCarryingThePayload)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    LockFreeQueueNode* first = NewQueueNode();
    first->SetPayload(0, 7);
    first->SetPayload(1, 8);
    first->SetPayload(2, 9);
    queue->Enqueue(first);
    EXPECT_FALSE(queue->IsEmpty());

    LockFreeQueueNode* out = queue->Dequeue();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, first);
    EXPECT_EQ(out->GetPayload(0), 7u);
    EXPECT_EQ(out->GetPayload(1), 8u);
    EXPECT_EQ(out->GetPayload(2), 9u);
    EXPECT_TRUE(queue->IsEmpty());

    // The node that went in is now the queue's only node: the next dequeue hands it out.
    LockFreeQueueNode* second = NewQueueNode();
    second->SetPayload(0, 11);
    queue->Enqueue(second);
    EXPECT_EQ(queue->Dequeue(), first);
    EXPECT_EQ(first->GetPayload(0), 11u);

    FreeLockFreeNode(out);
    FreeLockFreeNode(first);
    LockFreeQueue::Destroy(queue);
}

TEST(LockFreeQueue, ChainOfThreeComesOutInOrder)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    LockFreeQueueNode* chain[3];
    for (int i = 0; i < 3; ++i)
    {
        chain[i] = NewQueueNode();
        chain[i]->SetPayload(0, 100 + i);
    }
    chain[0]->SetNext(chain[1]);
    chain[1]->SetNext(chain[2]);
    queue->EnqueueChain(chain[0], chain[2]);
    std::vector<LockFreeQueueNode*> handedOut;
    for (int i = 0; i < 3; ++i)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetPayload(0), 100u + i);
        handedOut.push_back(node);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    // Handed out: the original dummy, then nodes 0 and 1; node 2 stays as the dummy.
    EXPECT_EQ(handedOut[1], chain[0]);
    EXPECT_EQ(handedOut[2], chain[1]);
    for (LockFreeQueueNode* node : handedOut)
        FreeLockFreeNode(node);
    LockFreeQueue::Destroy(queue);
}

TEST(LockFreeQueue, ManyProducersAndConsumersDeliverEveryItemOnce)
{
    LockFreeQueue* queue = LockFreeQueue::Create();
    LockFreeStack* freeNodes = LockFreeStack::Create();
    const int kProducers = 4;
    const int kConsumers = 4;
    const int kPerProducer = 50000;
    const int kNodes = 256;
    // Nodes circulate: producers take them from the free stack, consumers give back what they get.
    for (int i = 0; i < kNodes; ++i)
        freeNodes->Push(NewQueueNode());
    std::vector<std::atomic<uint8_t>> seen(kProducers * kPerProducer);
    std::atomic<int> consumed{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                LockFreeNode* node;
                while ((node = freeNodes->Pop()) == nullptr)
                    std::this_thread::yield();
                LockFreeQueueNode* queueNode = static_cast<LockFreeQueueNode*>(node);
                queueNode->SetPayload(0, static_cast<uintptr_t>(p * kPerProducer + i));
                queueNode->SetPayload(1, static_cast<uintptr_t>(p));
                queue->Enqueue(queueNode);
            }
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            while (consumed.load() < kProducers * kPerProducer)
            {
                LockFreeQueueNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                uintptr_t item = node->GetPayload(0);
                if (item >= seen.size() || seen[item].fetch_add(1) != 0 || node->GetPayload(1) != item / kPerProducer)
                    wrong.fetch_add(1);
                consumed.fetch_add(1);
                freeNodes->Push(node);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    int missing = 0;
    for (std::atomic<uint8_t>& count : seen)
        missing += count.load() == 1 ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(queue->IsEmpty());
    // Every node is accounted for: kNodes circulate, one is the queue's dummy.
    int circulating = 0;
    while (LockFreeNode* node = freeNodes->Pop())
    {
        ++circulating;
        FreeLockFreeNode(node);
    }
    EXPECT_EQ(circulating, kNodes);
    LockFreeQueue::Destroy(queue);
    FreeLockFreeNode(freeNodes);
}

TEST(VersionedWord, ReleaseExchangeAndAppendFollowTheVersion)
{
    alignas(16) VersionedWord word;
    TestStackNode jobs[2];
    TestStackNode waiters[3];

    StoreWord(&word, &jobs[0], 6);
    EXPECT_EQ(ReadWordVersion(&word), 6u);
    // Release needs the exact {value, version}.
    EXPECT_EQ(TryReleaseWord(&word, &jobs[1], 6), nullptr);
    EXPECT_EQ(TryReleaseWord(&word, &jobs[0], 5), nullptr);
    EXPECT_EQ(TryReleaseWord(&word, &jobs[0], 6), &jobs[0]);
    uint32_t version = 0;
    EXPECT_EQ(ReadWord(&word, version), nullptr);
    EXPECT_EQ(version, 7u);

    // Appending puts the chain in front of the list and keeps the version.
    EXPECT_TRUE(AppendIfVersion(&word, &waiters[0], &waiters[0], 7));
    waiters[1].SetNext(&waiters[2]);
    EXPECT_TRUE(AppendIfVersion(&word, &waiters[1], &waiters[2], 7));
    EXPECT_EQ(ReadWord(&word, version), &waiters[1]);
    EXPECT_EQ(waiters[2].GetNext(), &waiters[0]);
    EXPECT_EQ(waiters[0].GetNext(), nullptr);
    EXPECT_EQ(version, 7u);

    // A version that moved on refuses the append and changes nothing.
    TestStackNode late;
    late.SetNext(&jobs[1]);
    EXPECT_FALSE(AppendIfVersion(&word, &late, &late, 6));
    EXPECT_EQ(late.GetNext(), &jobs[1]);
    EXPECT_EQ(ReadWord(&word, version), &waiters[1]);

    // Completion takes the whole list and leaves {none, version}.
    TaggedWord old = ExchangeWord(&word, 8);
    EXPECT_EQ(WordList(old), &waiters[1]);
    EXPECT_EQ(TaggedWordTag(old), 7u);
    EXPECT_EQ(ReadWord(&word, version), nullptr);
    EXPECT_EQ(version, 8u);
    EXPECT_FALSE(AppendIfVersion(&word, &late, &late, 7));

    ClearWord(&word);
    EXPECT_EQ(ReadWord(&word, version), nullptr);
    EXPECT_EQ(version, 0u);
}
