#pragma once
// A pointer inside a blob: the distance from the pointer's own address to its target, 0 for null, so
// that a whole blob can be copied to any address (or into another allocator) and used at once. The
// offset is as wide as a pointer of the build: blobs written for the running platform (BlobWriter
// target -2) store offsets of this width.

#include <cstddef>
#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    typedef intptr_t offset_type;

    OffsetPtr() : m_Offset(0) {}
    explicit OffsetPtr(T* target) { Set(target); }
    // A copy points at the same target, which needs a new distance from its new address.
    OffsetPtr(const OffsetPtr& other) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }

    void Set(T* target)
    {
        m_Offset = target != nullptr ? static_cast<offset_type>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this)) : 0;
    }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + static_cast<uintptr_t>(m_Offset));
    }
    bool IsNull() const { return m_Offset == 0; }
    offset_type GetOffset() const { return m_Offset; }

    T& operator*() const { return *Get(); }
    T* operator->() const { return Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

private:
    offset_type m_Offset;
};
