#pragma once
// The allocator of runtime data records: the plain structures of numbers whose variable parts are
// reached through OffsetPtr links (the audio mixer's constants, the animation runtime's constants
// and evaluation records). The owner of such a record hands one to every routine that creates or
// releases its storage, and sets it on the transfer object before transferring the record
// (TransferBase::SetTransferAllocator), so that readers allocate arrays and link targets from it.
//
// The two operations are the interface's only virtual slots, in this order. Implementations decide
// their own threading; LabelRuntimeAllocator may be used from any thread.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>

class RuntimeAllocator
{
public:
    // A block of at least size bytes at a multiple of alignment (a power of two), or null when none
    // can be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Returns a block of this allocator; null does nothing.
    virtual void Deallocate(void* block) = 0;

protected:
    // Not deleted through the interface: allocators live on the stack or inside their owner.
    ~RuntimeAllocator() = default;
};

// A RuntimeAllocator over the memory manager, every block under one memory label.
class LabelRuntimeAllocator final : public RuntimeAllocator
{
public:
    explicit LabelRuntimeAllocator(MemoryLabel label) : m_Label(label) {}

    // Null (reported by the memory manager) when the label's allocator is exhausted.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;

    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
