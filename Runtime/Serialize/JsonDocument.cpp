#include "Runtime/Serialize/JsonDocument.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kJsonBlockAlignment = 16;
}

void JsonAssertionFailed(const char* condition, const char* file, int line)
{
    char message[512];
    std::snprintf(message, sizeof(message), kJsonAssertionFormat, condition, file, line);
    EmitLogMessage(message, 0, file, line, kSerializeLogModeAssertion, 0, 0, 0);
    std::abort();
}

void* JsonTempAllocator::Malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return AllocateOrEndProcess(size, kJsonBlockAlignment, kMemTempAlloc, __FILE__, __LINE__);
}

void* JsonTempAllocator::Realloc(void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        Free(block);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    if (void* grown = ReallocWithLabel(block, newSize, kJsonBlockAlignment, kMemTempAlloc, 0, __FILE__, __LINE__))
        return grown;
    // The old block is untouched: the last attempt either succeeds or ends with the memory report.
    void* moved = AllocateOrEndProcess(newSize, kJsonBlockAlignment, kMemTempAlloc, __FILE__, __LINE__);
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    Free(block);
    return moved;
}

void JsonTempAllocator::Free(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemTempAlloc);
}

void* JsonAllocateObjectStorage(size_t size, size_t alignment)
{
    return AllocateOrEndProcess(size, alignment > kJsonBlockAlignment ? alignment : kJsonBlockAlignment,
                                kMemTempAlloc, __FILE__, __LINE__);
}

void JsonFreeObjectStorage(void* storage)
{
    FreeWithLabel(storage, kMemTempAlloc);
}
