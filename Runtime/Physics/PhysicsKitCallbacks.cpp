#include "Runtime/Physics/PhysicsKitCallbacks.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <atomic>
#include <cstring>

namespace
{
// Each kit block carries its size in front of it, so that the label's kit bytes can be counted.
constexpr size_t kPhysicsBlockHeader = 16;

std::atomic<int64_t> g_PhysicsKitBytes{0};
std::atomic<int32_t> g_WorkerCountOverride{-1};

class PhysicsAllocator final : public PhysicsKit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char* file, int line) override
    {
        char* block = static_cast<char*>(MallocWithLabel(size + kPhysicsBlockHeader, 16, kMemPhysics, 0, file, line));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &size, sizeof(size));
        g_PhysicsKitBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
        return block + kPhysicsBlockHeader;
    }
    void deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        char* block = static_cast<char*>(pointer) - kPhysicsBlockHeader;
        size_t size = 0;
        std::memcpy(&size, block, sizeof(size));
        g_PhysicsKitBytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
        FreeWithLabel(block, kMemPhysics);
    }
};

class PhysicsErrors final : public PhysicsKit::ErrorCallback
{
public:
    void reportError(int code, const char* message, const char* file, int line) override
    {
        if (code == PhysicsKit::kErrorDebugWarning || code == PhysicsKit::kErrorPerformanceWarning)
            return;
        // Debug information reaches the log twice: plainly, then as an error with its source.
        if (code == PhysicsKit::kErrorDebugInfo)
            EmitLogMessage(message, 0, "", 0, kLogModeLog, 0, 0, 0);
        EmitLogMessage(message, 0, file, line, kLogModeError, 0, 0, 0);
    }
};

std::atomic<PhysicsKitTaskObserver> g_PhysicsKitTaskObserver{nullptr};

void RunKitTask(void* userData)
{
    PhysicsKit::LightCpuTask& task = *static_cast<PhysicsKit::LightCpuTask*>(userData);
    if (const PhysicsKitTaskObserver observer = g_PhysicsKitTaskObserver.load(std::memory_order_relaxed))
        observer(task);
    task.run();
    task.release();
}

class PhysicsDispatcher final : public PhysicsKit::CpuDispatcher
{
public:
    void submitTask(PhysicsKit::LightCpuTask& task) override
    {
        if (!HasJobWorkerPool())
        {
            RunKitTask(&task);
            return;
        }
        CreateSingleJobGroup(GetJobWorkerPool(), &RunKitTask, &task, nullptr, 0, 0);
    }
    uint32_t getWorkerCount() const override
    {
        const int32_t forced = g_WorkerCountOverride.load(std::memory_order_relaxed);
        if (forced >= 0)
            return static_cast<uint32_t>(forced);
        return HasJobWorkerPool() ? GetJobWorkerCount() : 0u;
    }
};

PhysicsAllocator* g_PhysicsAllocator = nullptr;
PhysicsErrors* g_PhysicsErrors = nullptr;
PhysicsDispatcher* g_PhysicsDispatcher = nullptr;

void CreateCallbacksEntry(void*)
{
    CreatePhysicsKitCallbacks();
}

void DestroyCallbacksEntry(void*)
{
    DestroyPhysicsKitCallbacks();
}

const RuntimeInitCleanupRegistrar g_PhysicsKitCallbacksRegistrar(&CreateCallbacksEntry, &DestroyCallbacksEntry, 0,
                                                                  nullptr);
} // namespace

PhysicsKit::AllocatorCallback* GetPhysicsAllocatorCallback()
{
    return g_PhysicsAllocator;
}

PhysicsKit::ErrorCallback* GetPhysicsErrorCallback()
{
    return g_PhysicsErrors;
}

PhysicsKit::CpuDispatcher* GetPhysicsCpuDispatcher()
{
    return g_PhysicsDispatcher;
}

int64_t GetPhysicsKitAllocatedBytes()
{
    return g_PhysicsKitBytes.load(std::memory_order_relaxed);
}

void CreatePhysicsKitCallbacks()
{
    if (g_PhysicsAllocator != nullptr)
        return;
    g_PhysicsAllocator = ZANTH_NEW(PhysicsAllocator, kMemPhysics)();
    g_PhysicsErrors = ZANTH_NEW(PhysicsErrors, kMemPhysics)();
    g_PhysicsDispatcher = ZANTH_NEW(PhysicsDispatcher, kMemPhysics)();
}

void DestroyPhysicsKitCallbacks()
{
    ZANTH_DELETE(g_PhysicsDispatcher, kMemPhysics);
    ZANTH_DELETE(g_PhysicsErrors, kMemPhysics);
    ZANTH_DELETE(g_PhysicsAllocator, kMemPhysics);
    g_PhysicsDispatcher = nullptr;
    g_PhysicsErrors = nullptr;
    g_PhysicsAllocator = nullptr;
}

void SetPhysicsDispatcherWorkerCountOverride(int32_t workers)
{
    g_WorkerCountOverride.store(workers, std::memory_order_relaxed);
}

void SetPhysicsKitTaskObserver(PhysicsKitTaskObserver observer)
{
    g_PhysicsKitTaskObserver.store(observer, std::memory_order_relaxed);
}
