#include "Runtime/GI/EcmGrid.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <new>

EcmGrid* EcmGrid::Create(int32_t width, int32_t height)
{
    void* memory = MallocWithLabel(sizeof(EcmGrid), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    EcmGrid* grid = new (memory) EcmGrid{nullptr, width, height};
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width > 0 && height > 0)
    {
        grid->data = static_cast<uint32_t*>(MallocWithLabel(static_cast<size_t>(count) * 4, 16, kMemGI,
                                                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (grid->data == nullptr)
        {
            FreeWithLabel(grid, kMemGI);
            return nullptr;
        }
    }
    return grid;
}

void EcmGrid::Destroy(EcmGrid* grid)
{
    if (grid == nullptr)
        return;
    if (grid->data != nullptr)
        FreeWithLabel(grid->data, kMemGI);
    FreeWithLabel(grid, kMemGI);
}

bool EcmGrid::Read(GIKit::IGeoStream& stream)
{
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    // Taken in 64 bits: two stored counts can overflow 32.
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || count <= 0)
        return true;
    // A count the file cannot hold fails before the values are allocated.
    if (static_cast<uint64_t>(count) > stream.GetRemainingBytes() / 4)
        return false;
    if (data != nullptr)
        FreeWithLabel(data, kMemGI);
    data = static_cast<uint32_t*>(MallocWithLabel(static_cast<size_t>(count) * 4, 16, kMemGI,
                                                  kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    return stream.Read(data, 4, static_cast<size_t>(count)) == static_cast<size_t>(count);
}

bool EcmGrid::Write(GIKit::IGeoStream& stream) const
{
    if (stream.Write(&width, 4, 1) != 1 || stream.Write(&height, 4, 1) != 1)
        return false;
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || data == nullptr)
        return true;
    return stream.Write(data, 4, static_cast<size_t>(count)) == static_cast<size_t>(count);
}
