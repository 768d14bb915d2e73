#pragma once
// Lock-free building blocks shared by the job system, the asynchronous upload queues and the
// threaded device: an intrusive stack whose head carries a tag against the reuse of popped nodes,
// and the versioned word that a job group's state lives in. Any number of threads may use one
// stack at once. Nodes are never given back to the allocator while any container may still touch
// them: their owners keep them on free lists.

#include "Runtime/Threads/Primitives/AtomicOps.h"

#include <atomic>
#include <cstdint>

// The first word of every node of the lock-free containers: the link of whatever list it is on.
// Atomic because a popper may read the link of a node that another thread is relinking; the stale
// value is discarded by the compare-and-swap that follows. Links publish what their writer did to
// the node they name (plain moves on x86): a popper that walks stale links may reach a node just
// made, and must see it whole.
struct LockFreeNode
{
    std::atomic<LockFreeNode*> next;

    LockFreeNode* GetNext() const { return next.load(std::memory_order_acquire); }
    void SetNext(LockFreeNode* node) { next.store(node, std::memory_order_release); }
    // Replaces the link and answers the old one.
    LockFreeNode* ExchangeNext(LockFreeNode* node) { return next.exchange(node, std::memory_order_acq_rel); }
};

class LockFreeStack
{
public:
    // The head alone on its cache line, zeroed, label `Thread`; null when it cannot be had. Freed
    // with FreeLockFreeNode.
    static LockFreeStack* Create();

    void Push(LockFreeNode* node);
    // Pushes the chain first .. last, already linked, in one step.
    void PushChain(LockFreeNode* first, LockFreeNode* last);
    // Null when empty.
    LockFreeNode* Pop();
    // Pops a chain from the top in one step: chooseLast(top, count) answers the last node to take
    // (never null) and sets count to the number of nodes from top to it, from the links below top
    // or from what the nodes record of the chains they head. Answers the top (null when empty) with
    // last and count; the nodes stay linked top .. last, and last's link is stale. chooseLast may be
    // shown nodes that another thread is already reusing: what it answers for them is thrown away
    // with the failing compare-and-swap, so it only reads, and reads through atomics what their new
    // owner may be writing.
    template<class ChooseLast>
    LockFreeNode* PopChain(ChooseLast chooseLast, LockFreeNode*& last, uint32_t& count);
    // The whole chain, still linked; null when empty.
    LockFreeNode* PopAll();
    // A hint: a plain read that a later change corrects.
    bool IsEmpty() const { return __atomic_load_n(&m_Head.value, __ATOMIC_RELAXED) == 0; }
    // Sets the head to {none, 0} in place; only while no other thread uses the stack.
    void Clear() { m_Head = TaggedWord{0, 0}; }

    uint32_t GetTagForTesting() const { return TaggedWordTag(AtomicLoadTagged(&m_Head)); }

private:
    TaggedWord m_Head;
};

template<class ChooseLast>
LockFreeNode* LockFreeStack::PopChain(ChooseLast chooseLast, LockFreeNode*& last, uint32_t& count)
{
    TaggedWord head = AtomicLoadTaggedForExchange(&m_Head);
    CompareExchangeBackoff backoff;
    while (head.value != 0)
    {
        LockFreeNode* top = reinterpret_cast<LockFreeNode*>(head.value);
        // What chooseLast read may be stale; an unchanged tag at the compare-and-swap proves that
        // the chain it chose was the stack's.
        uint32_t taken = 1;
        LockFreeNode* end = chooseLast(top, taken);
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(end->GetNext(), TaggedWordTag(head) + 1)))
        {
            last = end;
            count = taken;
            return top;
        }
        backoff.Pause();
    }
    last = nullptr;
    count = 0;
    return nullptr;
}

// Frees a stack head, a queue, or any pooled node, all of label `Thread`.
void FreeLockFreeNode(void* node);

// The versioned word of a job group: {a node list, a 32-bit version}, read and changed as a whole.
typedef TaggedWord VersionedWord;

inline void StoreWord(VersionedWord* word, LockFreeNode* value, uint32_t version)
{
    AtomicStoreTagged(word, MakeTaggedWord(value, version));
}
inline void ClearWord(VersionedWord* word)
{
    AtomicStoreTagged(word, TaggedWord{0, 0});
}
inline TaggedWord ReadWord(const VersionedWord* word)
{
    return AtomicLoadTagged(word);
}
inline uint32_t ReadWordVersion(const VersionedWord* word)
{
    return AtomicLoadTag(word);
}
inline LockFreeNode* ReadWord(const VersionedWord* word, uint32_t& version)
{
    TaggedWord value = AtomicLoadTagged(word);
    version = TaggedWordTag(value);
    return reinterpret_cast<LockFreeNode*>(value.value);
}
inline LockFreeNode* WordList(const TaggedWord& word)
{
    return reinterpret_cast<LockFreeNode*>(word.value);
}

// {value, version} -> {none, version + 1}: the value when this call made the change, else null.
LockFreeNode* TryReleaseWord(VersionedWord* word, LockFreeNode* value, uint32_t version);
// Sets the word to {none, version} and answers what it held.
TaggedWord ExchangeWord(VersionedWord* word, uint32_t version);
// Puts the chain first .. last in front of the word's list while the version is `version`; false,
// with nothing changed, once the version is another.
bool AppendIfVersion(VersionedWord* word, LockFreeNode* first, LockFreeNode* last, uint32_t version);
