// The stack allocator's allocate/free pair beside its anchor, a plain bump pointer over the same
// kind of block; the goal is within twice the anchor's time.

// goal BM_StackAllocator_AllocateFree/64 <= 2 x BM_BumpPointer_AllocateFree/64
// goal BM_StackAllocator_AllocateFree/1024 <= 2 x BM_BumpPointer_AllocateFree/1024
// goal BM_StackAllocator_NestedFour <= 2 x BM_BumpPointer_NestedFour

#include "Runtime/Allocator/StackAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace
{
const size_t kStackBenchBlockSize = 1024 * 1024;

// The least a LIFO allocator can do: align, bump, and move back on free. Kept out of line like the
// engine's allocator, which callers always reach through a call.
class StackBenchBumpPointer
{
public:
    explicit StackBenchBumpPointer(size_t size)
        : m_Base(static_cast<char*>(aligned_alloc(16, size))), m_Used(0), m_Size(size) {}
    ~StackBenchBumpPointer() { free(m_Base); }

    __attribute__((noinline)) void* Allocate(size_t size, size_t alignment)
    {
        size_t aligned = (m_Used + alignment - 1) & ~(alignment - 1);
        if (aligned + size > m_Size)
            return nullptr;
        m_Used = aligned + size;
        return m_Base + aligned;
    }
    __attribute__((noinline)) void Free(void* p) { m_Used = static_cast<size_t>(static_cast<char*>(p) - m_Base); }

private:
    char* m_Base;
    size_t m_Used;
    size_t m_Size;
};

void BM_StackAllocator_AllocateFree(benchmark::State& state)
{
    StackAllocator stack(kStackBenchBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = stack.Allocate(size, 16);
        benchmark::DoNotOptimize(p);
        stack.Deallocate(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StackAllocator_AllocateFree)->Arg(64)->Arg(1024);

void BM_BumpPointer_AllocateFree(benchmark::State& state)
{
    StackBenchBumpPointer bump(kStackBenchBlockSize);
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = bump.Allocate(size, 16);
        benchmark::DoNotOptimize(p);
        bump.Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BumpPointer_AllocateFree)->Arg(64)->Arg(1024);

// Four nested scopes, freed in reverse: the shape of temporary buffers in a call chain.
void BM_StackAllocator_NestedFour(benchmark::State& state)
{
    StackAllocator stack(kStackBenchBlockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    for (auto _ : state)
    {
        void* a = stack.Allocate(64, 16);
        void* b = stack.Allocate(256, 16);
        void* c = stack.Allocate(32, 16);
        void* d = stack.Allocate(512, 16);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
        stack.Deallocate(d);
        stack.Deallocate(c);
        stack.Deallocate(b);
        stack.Deallocate(a);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_StackAllocator_NestedFour);

void BM_BumpPointer_NestedFour(benchmark::State& state)
{
    StackBenchBumpPointer bump(kStackBenchBlockSize);
    for (auto _ : state)
    {
        void* a = bump.Allocate(64, 16);
        void* b = bump.Allocate(256, 16);
        void* c = bump.Allocate(32, 16);
        void* d = bump.Allocate(512, 16);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
        bump.Free(d);
        bump.Free(c);
        bump.Free(b);
        bump.Free(a);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_BumpPointer_NestedFour);
}
