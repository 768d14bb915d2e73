#include "Runtime/SceneManager/AsyncOperation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <ctime>

namespace
{
constinit Mutex g_PriorityLock;
} // namespace

AsyncOperation::AsyncOperation(MemoryLabel label)
    : startTimeNs(0), sliceIntegrationTimeNs(0), executeTimeNs(0), m_ReferenceCount(1),
      m_CompletionCallback{nullptr, nullptr, nullptr, 0}, m_State(kStateQueued), m_Priority(0), m_Progress(0.0f),
      m_Label(label)
{
}

AsyncOperation::~AsyncOperation() = default;

int32_t AsyncOperation::GetPriority() const
{
    Mutex::AutoLock guard(g_PriorityLock);
    return m_Priority;
}

void AsyncOperation::SetPriority(int32_t priority)
{
    Mutex::AutoLock guard(g_PriorityLock);
    m_Priority = priority;
}

Mutex& AsyncOperation::GetPriorityLock()
{
    return g_PriorityLock;
}

void AsyncOperation::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemoryLabel label = m_Label;
        ZANTH_DELETE(this, label);
    }
}

void AsyncOperation::SetState(int32_t state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_State.store(state, std::memory_order_seq_cst);
}

void AsyncOperation::InvokeCompletionCallback()
{
    AsyncCompletionCallback callback = m_CompletionCallback;
    m_CompletionCallback = AsyncCompletionCallback{nullptr, nullptr, nullptr, 0};
    if (callback.callback != nullptr && callback.instanceID != 0)
    {
        if (Object* object = Object::FindByInstanceID(callback.instanceID))
            callback.callback(object, callback.userData);
    }
    if (callback.cleanup != nullptr)
        callback.cleanup(callback.userData);
}

void AsyncOperation::CleanupCompletionCallback()
{
    AsyncCompletionCallback callback = m_CompletionCallback;
    m_CompletionCallback = AsyncCompletionCallback{nullptr, nullptr, nullptr, 0};
    if (callback.cleanup != nullptr)
        callback.cleanup(callback.userData);
}

int64_t LoadingClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
