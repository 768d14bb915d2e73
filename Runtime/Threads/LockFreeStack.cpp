#include "Runtime/Threads/LockFreeStack.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

static_assert(alignof(LockFreeStack) == sizeof(TaggedWord), "the head is aligned to its double word");

static_assert(sizeof(LockFreeStack) <= kCacheLineSize, "a head fits one cache line");

LockFreeStack* LockFreeStack::Create()
{
    // A whole line: the heads of the job system's stacks are its most contended words, and two of
    // them on one line would make every push on one stall the pops on the other.
    void* block = MallocWithLabel(kCacheLineSize, kCacheLineSize, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    LockFreeStack* stack = new (block) LockFreeStack();
    stack->Clear();
    return stack;
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushChain(node, node);
}

void LockFreeStack::PushChain(LockFreeNode* first, LockFreeNode* last)
{
    TaggedWord head = AtomicLoadTaggedForExchange(&m_Head);
    CompareExchangeBackoff backoff;
    for (;;)
    {
        last->SetNext(reinterpret_cast<LockFreeNode*>(head.value));
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(first, TaggedWordTag(head) + 1)))
            return;
        backoff.Pause();
    }
}

LockFreeNode* LockFreeStack::Pop()
{
    TaggedWord head = AtomicLoadTaggedForExchange(&m_Head);
    CompareExchangeBackoff backoff;
    while (head.value != 0)
    {
        LockFreeNode* top = reinterpret_cast<LockFreeNode*>(head.value);
        // The node may have been popped by another thread meanwhile; it stays allocated on a free
        // list, and the compare-and-swap below throws the stale link away.
        LockFreeNode* next = top->GetNext();
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(next, TaggedWordTag(head) + 1)))
            return top;
        backoff.Pause();
    }
    return nullptr;
}

LockFreeNode* LockFreeStack::PopAll()
{
    TaggedWord head = AtomicLoadTaggedForExchange(&m_Head);
    while (head.value != 0)
    {
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(nullptr, TaggedWordTag(head) + 1)))
            return reinterpret_cast<LockFreeNode*>(head.value);
    }
    return nullptr;
}

void FreeLockFreeNode(void* node)
{
    FreeWithLabel(node, kMemThread);
}

LockFreeNode* TryReleaseWord(VersionedWord* word, LockFreeNode* value, uint32_t version)
{
    TaggedWord expected = MakeTaggedWord(value, version);
    if (AtomicCompareExchangeTagged(word, expected, MakeTaggedWord(nullptr, version + 1)))
        return value;
    return nullptr;
}

TaggedWord ExchangeWord(VersionedWord* word, uint32_t version)
{
    TaggedWord desired = MakeTaggedWord(nullptr, version);
    // The usual case is a running group without waiters.
    TaggedWord expected = MakeTaggedWord(nullptr, version - 1);
    while (!AtomicCompareExchangeTagged(word, expected, desired))
    {
    }
    return expected;
}

bool AppendIfVersion(VersionedWord* word, LockFreeNode* first, LockFreeNode* last, uint32_t version)
{
    TaggedWord current = AtomicLoadTagged(word);
    while (TaggedWordTag(current) == version)
    {
        last->SetNext(reinterpret_cast<LockFreeNode*>(current.value));
        if (AtomicCompareExchangeTagged(word, current, MakeTaggedWord(first, version)))
            return true;
    }
    return false;
}
