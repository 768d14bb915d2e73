#pragma once
// The callbacks the kit's tests and benchmarks start it with: 16-byte aligned blocks, counted so
// that a test can see what the kit still holds and filled with set bits (NaN as floats) so that a
// value the kit reads before writing shows; errors ignored; tasks run at once on the thread that
// submits them; every pair a solid, discretely detected contact.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdlib>
#include <cstring>

namespace PhysicsKitTesting
{
class CountingAllocator final : public PhysicsKit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++m_Blocks;
        const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
        void* block = std::aligned_alloc(16, rounded);
        if (block != nullptr)
            std::memset(block, 0xFF, rounded);
        return block;
    }
    void deallocate(void* block) override
    {
        if (block != nullptr)
            --m_Blocks;
        std::free(block);
    }
    int m_Blocks = 0;
};

class QuietErrors final : public PhysicsKit::ErrorCallback
{
public:
    void reportError(int, const char*, const char*, int) override {}
};

class InlineDispatcher final : public PhysicsKit::CpuDispatcher
{
public:
    void submitTask(PhysicsKit::LightCpuTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

inline uint16_t SolidPairs(uint32_t, PhysicsKit::KitFilterData, uint32_t, PhysicsKit::KitFilterData, uint16_t& pairFlags, const void*,
                           uint32_t)
{
    pairFlags = PhysicsKit::kPairSolveContact | PhysicsKit::kPairDetectDiscreteContact;
    return PhysicsKit::kFilterDefault;
}
} // namespace PhysicsKitTesting
