#pragma once
// A static record for a singleton that is created after start-up, not by a static initialiser:
// its runtime initialisation entry (or its first use) creates the object under the holder's label
// and alignment, and its runtime cleanup destroys it and sets the pointer back to null, so a use
// after cleanup is detectable. The record is plain data: declare it constant-initialised and
// register `StaticObjectHolderInit<T>` / `StaticObjectHolderCleanup<T>` with the holder as user data.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstdint>
#include <new>

struct StaticObjectHolder
{
    void* object;
    MemoryLabel label;
    int32_t alignment;
    char areaName[32];
    char objectName[32];
};

// The held object, created on the first call. Null only when the allocation failed.
template<class T>
T* StaticObjectHolderGetOrCreate(StaticObjectHolder& holder)
{
    if (holder.object == nullptr)
    {
        void* storage = NewWithLabel(sizeof(T), holder.label, static_cast<size_t>(holder.alignment), __FILE__, __LINE__);
        if (storage == nullptr)
            return nullptr;
        holder.object = new (storage) T();
    }
    return static_cast<T*>(holder.object);
}

template<class T>
void StaticObjectHolderInit(void* holder)
{
    StaticObjectHolderGetOrCreate<T>(*static_cast<StaticObjectHolder*>(holder));
}

template<class T>
void StaticObjectHolderCleanup(void* holderData)
{
    StaticObjectHolder& holder = *static_cast<StaticObjectHolder*>(holderData);
    T* object = static_cast<T*>(holder.object);
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, holder.label);
    holder.object = nullptr;
}
