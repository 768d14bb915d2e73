#include "Runtime/Serialize/RuntimeAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

void* LabelRuntimeAllocator::Allocate(size_t size, size_t alignment)
{
    return MallocWithLabel(size, alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LabelRuntimeAllocator::Deallocate(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, m_Label);
}
