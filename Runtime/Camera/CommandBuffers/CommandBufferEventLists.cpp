#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <new>

namespace
{
const char kInvalidEventMessage[] = "Invalid command buffer event %d";

CommandBufferEventLists::List* NewLists(int count)
{
    if (count <= 0)
        return nullptr;
    void* storage = MallocWithLabel(sizeof(CommandBufferEventLists::List) * static_cast<size_t>(count),
                                    alignof(CommandBufferEventLists::List), kMemDynamicArray, 0, __FILE__, __LINE__);
    CommandBufferEventLists::List* lists = static_cast<CommandBufferEventLists::List*>(storage);
    for (int i = 0; i < count; ++i)
        new (&lists[i]) CommandBufferEventLists::List(kMemDynamicArray);
    return lists;
}

void DeleteLists(CommandBufferEventLists::List* lists, int count)
{
    if (lists == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        lists[i].~dynamic_array();
    FreeWithLabel(lists, kMemDynamicArray);
}
} // namespace

void CommandBufferEventLists::Init(int count)
{
    Destroy();
    // The lists' storage waits for the first buffer: most lights and cameras never get one, and
    // their records are copied and freed without it.
    m_Count = count > 0 ? count : 0;
}

bool CommandBufferEventLists::EnsureLists()
{
    if (m_Lists == nullptr)
        m_Lists = NewLists(m_Count);
    return m_Lists != nullptr;
}

void CommandBufferEventLists::CopyFrom(CommandBufferEventLists& source)
{
    Init(source.m_Count);
    if (source.m_Lists == nullptr || !EnsureLists())
        return;
    m_EntryCount = source.m_EntryCount;
    for (int event = 0; event < m_Count; ++event)
    {
        List& mine = m_Lists[event];
        List& theirs = source.m_Lists[event];
        mine.assign(theirs.begin(), theirs.end());
        for (RenderingCommandBuffer*& entry : theirs)
        {
            if (entry != nullptr)
                entry = RenderingCommandBuffer::CreateCopy(*entry);
        }
    }
}

void CommandBufferEventLists::Add(int event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event) || buffer == nullptr || !EnsureLists())
        return;
    m_Lists[event].push_back(buffer);
    ++m_EntryCount;
    buffer->AddRef();
}

void CommandBufferEventLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event) || buffer == nullptr || m_Lists == nullptr)
        return;
    List& list = m_Lists[event];
    size_t kept = 0;
    size_t removed = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            ++removed;
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
    m_EntryCount -= static_cast<int32_t>(removed);
    for (size_t i = 0; i < removed; ++i)
        buffer->Release();
}

void CommandBufferEventLists::ClearEvent(int event)
{
    if (!IsValidEvent(event) || m_Lists == nullptr)
        return;
    List& list = m_Lists[event];
    // Detached first: a buffer's destruction may reach back into these lists.
    List released(kMemDynamicArray);
    released.swap(list);
    m_EntryCount -= static_cast<int32_t>(released.size());
    for (RenderingCommandBuffer* buffer : released)
        buffer->Release();
    released.free_memory();
    list.free_memory();
}

void CommandBufferEventLists::ClearAll()
{
    for (int event = 0; event < m_Count; ++event)
        ClearEvent(event);
}

void CommandBufferEventLists::Destroy()
{
    // Lists without entries hold no references: deleting them frees their storage.
    if (m_EntryCount != 0)
        ClearAll();
    DeleteLists(m_Lists, m_Count);
    m_Lists = nullptr;
    m_Count = 0;
}

const CommandBufferEventLists::List* CommandBufferEventLists::GetList(int event) const
{
    return event >= 0 && event < m_Count && m_Lists != nullptr ? &m_Lists[event] : nullptr;
}

bool CommandBufferEventLists::IsValidEvent(int event) const
{
    if (event >= 0 && event < m_Count)
        return true;
    char message[64];
    snprintf(message, sizeof(message), kInvalidEventMessage, event);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}

void CommandBufferEventLists::ReleaseAllExecutionResources()
{
    if (m_Lists == nullptr)
        return;
    for (int event = 0; event < m_Count; ++event)
    {
        for (RenderingCommandBuffer* buffer : m_Lists[event])
            buffer->ReleaseExecutionResources();
    }
}

