#pragma once
// A last-in first-out allocator over one block of system memory: the per-thread temporary
// allocator behind label 1 (`TempAlloc`). The memory manager makes one per engine thread in
// `ThreadInitialize` and hands it to the TLS allocator; only its own thread touches it, so it has
// no lock. Blocks may be freed in any order: a block freed below the top is marked and its space
// comes back once everything above it is gone. What does not fit goes to the allocator of the
// overflow label (job memory on the main thread, the default heap elsewhere).

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class StackAllocator final : public BaseAllocator
{
public:
    // The block comes from the system, not from the manager; when the system refuses it the stack
    // stays empty with block size 0 and every request overflows until a resize succeeds.
    StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    // Null only when the overflow allocator fails too. Alignments below the header's (a pointer's)
    // are raised to it.
    void* Allocate(size_t size, size_t alignment) override;
    // Grows or shrinks in place where it can, else moves the block (possibly to the overflow
    // allocator); null when no new block can be had, the old block then untouched.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    // Always true: a pointer outside the stack goes to the overflow allocator.
    bool TryDeallocate(void* p) override;
    // The top block, or any address inside the block while the stack holds something.
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Applies a requested size that had to wait for the stack to empty.
    void FrameMaintenance(bool cleanup) override;

    // Resizes now when the stack is empty, else at the first frame maintenance that finds it empty.
    void SetRequestedSize(size_t size);
    // Resizes now. False, with the block unchanged, while the stack holds blocks or when the system
    // refuses the new block (the requested size then falls back to the block size).
    bool Resize(size_t size);
    // Marks every live block freed and empties the stack.
    void FreeAll();

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetRequestedSize() const { return m_RequestedSize; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

    // The bytes of the header below every pointer: the previous top and the size word
    // (size * 2 + freed bit). Also the bookkeeping each live allocation costs.
    static constexpr size_t kHeaderSize = sizeof(void*) + sizeof(size_t);

private:
    bool InBlock(const void* p) const;
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_BlockSize;
    // Differs from the block size only while a resize waits for the stack to empty.
    size_t m_RequestedSize;
    MemoryLabel m_OverflowLabel;
    // The last allocation still on the stack; null when the stack is empty.
    char* m_Top;
};
