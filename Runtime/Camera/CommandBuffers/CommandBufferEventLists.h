#pragma once
// The command buffers of one camera (23 events) or one light's shared render data (4 events): one
// ordered list per event, each entry holding one reference to its buffer. The same buffer may be
// listed several times, each time with its own reference; lists never hold null. The rendering code
// reads an event's list and runs its buffers in order.
//
// Scripts pass the event value unchanged, so every operation checks it: an event outside
// 0..count-1 adds, removes and clears nothing, takes no reference and logs
// "Invalid command buffer event %d". Lists change on the main thread; references atomically.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderingCommandBuffer;

enum
{
    kCameraCommandBufferEventCount = 23,
    kLightCommandBufferEventCount = 4,
};

class CommandBufferEventLists
{
public:
    typedef dynamic_array<RenderingCommandBuffer*> List;

    CommandBufferEventLists() = default;
    ~CommandBufferEventLists() { Destroy(); }
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    // count empty lists (label DynamicArray, allocated with the first buffer); lists made before are
    // destroyed first.
    void Init(int count);
    // Takes over the source's buffers with the references the source held (same order), and gives
    // the source fresh copies of each in their place; no reference count changes.
    void CopyFrom(CommandBufferEventLists& source);
    // Appends the buffer (not null) to the event's list and takes one reference.
    void Add(int event, RenderingCommandBuffer* buffer);
    // Removes every entry of the buffer from the event's list, releasing one reference each; the
    // others keep their order. Null removes nothing.
    void Remove(int event, RenderingCommandBuffer* buffer);
    // Releases every buffer of the event in order and frees the list's storage.
    void ClearEvent(int event);
    // ClearEvent for every event; the lists stay.
    void ClearAll();
    // ClearAll, then the lists go.
    void Destroy();

    // The rendering code runs an event's buffers (RenderingCommandBufferExecution.h); the execution
    // resources of every list go once the camera's render is over, lists in event order.
    void ReleaseAllExecutionResources();

    int GetCount() const { return m_Count; }
    // No buffer in any list; answered without touching the lists.
    bool IsEmpty() const { return m_EntryCount == 0; }
    // Entries over every list, not distinct buffers.
    int GetTotalCount() const { return m_EntryCount; }
    // The event's list; null for an event outside 0..count-1, and while no buffer was ever added.
    const List* GetList(int event) const;

private:
    bool IsValidEvent(int event) const;
    // False when the lists cannot be made (no events).
    bool EnsureLists();

    List* m_Lists = nullptr;
    int32_t m_Count = 0;
    // Entries over all lists.
    int32_t m_EntryCount = 0;
};
