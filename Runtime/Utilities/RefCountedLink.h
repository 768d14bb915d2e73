#pragma once
// RefCountedLinkBase: the small shared record behind weak handles. An owner makes one link for
// itself (count 1, its own reference) and hands out handles that each hold one more reference; the
// owner clears the link's target when it goes, so handles that outlive it find nothing. Whoever
// drops the last reference frees the link with the label it was made with. The count changes
// atomically (handles may be copied on any thread); the target is the owner's business.

#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <cstdint>

class RefCountedLinkBase
{
public:
    virtual ~RefCountedLinkBase() {}
    // What the link stands for, or null once its owner is gone.
    virtual void* GetTarget() const = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys and frees the link. True when it was freed.
    bool Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return false;
        const MemoryLabel label = m_Label;
        this->~RefCountedLinkBase();
        FreeWithLabel(this, label);
        return true;
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // A new link of the derived type (count 1) in the label's memory, 16-byte aligned; null when the
    // memory cannot be had.
    template<class Link, class... Arguments>
    static Link* Make(MemoryLabel label, Arguments... arguments)
    {
        void* block = NewWithLabel(sizeof(Link), label, alignof(Link) > 16 ? alignof(Link) : 16, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        return new (ZanthNewPlacement(), block) Link(label, arguments...);
    }

protected:
    explicit RefCountedLinkBase(MemoryLabel label) : m_RefCount(1), m_Label(label) {}
    RefCountedLinkBase(const RefCountedLinkBase&) = delete;
    RefCountedLinkBase& operator=(const RefCountedLinkBase&) = delete;

private:
    std::atomic<int32_t> m_RefCount;
    MemoryLabel m_Label;
};

static_assert(std::atomic<int32_t>::is_always_lock_free, "link counts must be lock-free");
