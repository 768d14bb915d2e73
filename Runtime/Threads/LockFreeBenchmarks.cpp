// The lock-free stack and queue beside a mutex-guarded deque, at 1, 4 and 8 threads: each thread
// moves its own nodes through the shared container, so every operation contends for the one head.


// goal BM_LockFreeStack_PushPop/threads:1 <= 1.5 x BM_MutexDeque_PushPopBack/threads:1
// goal BM_LockFreeStack_PushPop/threads:4 <= 1.5 x BM_MutexDeque_PushPopBack/threads:4
// goal BM_LockFreeStack_PushPop/threads:8 <= 1.5 x BM_MutexDeque_PushPopBack/threads:8
// goal BM_LockFreeQueue_EnqueueDequeue/threads:1 <= 1.5 x BM_MutexDeque_PushBackPopFront/threads:1
// goal BM_LockFreeQueue_EnqueueDequeue/threads:4 <= 1.5 x BM_MutexDeque_PushBackPopFront/threads:4
// goal BM_LockFreeQueue_EnqueueDequeue/threads:8 <= 1.5 x BM_MutexDeque_PushBackPopFront/threads:8

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

namespace
{
const int kNodesPerThread = 16;

LockFreeStack* g_BenchStack = nullptr;
LockFreeQueue* g_BenchQueue = nullptr;
std::mutex* g_BenchDequeMutex = nullptr;
std::deque<void*>* g_BenchDeque = nullptr;

LockFreeQueueNode* NewBenchQueueNode()
{
    void* block = MallocWithLabel(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                  kAllocateOptionNone, __FILE__, __LINE__);
    return new (block) LockFreeQueueNode();
}
}

static void BM_LockFreeStack_PushPop(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_BenchStack = LockFreeStack::Create();
    std::vector<LockFreeNode> nodes(kNodesPerThread);
    for (auto _ : state)
    {
        for (LockFreeNode& node : nodes)
            g_BenchStack->Push(&node);
        for (int i = 0; i < kNodesPerThread; ++i)
        {
            // Another thread may take ours and leave us its own; the count is what matters.
            LockFreeNode* node;
            while ((node = g_BenchStack->Pop()) == nullptr)
            {
            }
            benchmark::DoNotOptimize(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
    if (state.thread_index() == 0)
    {
        FreeLockFreeNode(g_BenchStack);
        g_BenchStack = nullptr;
    }
}
BENCHMARK(BM_LockFreeStack_PushPop)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

static void BM_MutexDeque_PushPopBack(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        g_BenchDequeMutex = new std::mutex();
        g_BenchDeque = new std::deque<void*>();
    }
    std::vector<int> items(kNodesPerThread);
    for (auto _ : state)
    {
        for (int& item : items)
        {
            std::lock_guard<std::mutex> lock(*g_BenchDequeMutex);
            g_BenchDeque->push_back(&item);
        }
        for (int i = 0; i < kNodesPerThread; ++i)
        {
            void* item = nullptr;
            while (item == nullptr)
            {
                std::lock_guard<std::mutex> lock(*g_BenchDequeMutex);
                if (!g_BenchDeque->empty())
                {
                    item = g_BenchDeque->back();
                    g_BenchDeque->pop_back();
                }
            }
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
    if (state.thread_index() == 0)
    {
        delete g_BenchDeque;
        delete g_BenchDequeMutex;
        g_BenchDeque = nullptr;
        g_BenchDequeMutex = nullptr;
    }
}
BENCHMARK(BM_MutexDeque_PushPopBack)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

static void BM_LockFreeQueue_EnqueueDequeue(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_BenchQueue = LockFreeQueue::Create();
    std::vector<LockFreeQueueNode*> nodes;
    for (int i = 0; i < kNodesPerThread; ++i)
        nodes.push_back(NewBenchQueueNode());
    for (auto _ : state)
    {
        for (int i = 0; i < kNodesPerThread; ++i)
            g_BenchQueue->Enqueue(nodes[i]);
        // A dequeue hands out some node: keep whatever comes back for the next round.
        for (int i = 0; i < kNodesPerThread; ++i)
        {
            LockFreeQueueNode* node;
            while ((node = g_BenchQueue->Dequeue()) == nullptr)
            {
            }
            nodes[i] = node;
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
    for (LockFreeQueueNode* node : nodes)
        FreeLockFreeNode(node);
    if (state.thread_index() == 0)
    {
        LockFreeQueue::Destroy(g_BenchQueue);
        g_BenchQueue = nullptr;
    }
}
BENCHMARK(BM_LockFreeQueue_EnqueueDequeue)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

static void BM_MutexDeque_PushBackPopFront(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        g_BenchDequeMutex = new std::mutex();
        g_BenchDeque = new std::deque<void*>();
    }
    std::vector<int> items(kNodesPerThread);
    for (auto _ : state)
    {
        for (int& item : items)
        {
            std::lock_guard<std::mutex> lock(*g_BenchDequeMutex);
            g_BenchDeque->push_back(&item);
        }
        for (int i = 0; i < kNodesPerThread; ++i)
        {
            void* item = nullptr;
            while (item == nullptr)
            {
                std::lock_guard<std::mutex> lock(*g_BenchDequeMutex);
                if (!g_BenchDeque->empty())
                {
                    item = g_BenchDeque->front();
                    g_BenchDeque->pop_front();
                }
            }
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
    if (state.thread_index() == 0)
    {
        delete g_BenchDeque;
        delete g_BenchDequeMutex;
        g_BenchDeque = nullptr;
        g_BenchDequeMutex = nullptr;
    }
}
BENCHMARK(BM_MutexDeque_PushBackPopFront)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
