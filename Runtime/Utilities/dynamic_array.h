#pragma once
// The engine's growable array. Unlike a standard vector it carries the memory label of its buffer,
// so the buffer is always allocated, grown and freed with the right label, and it can wrap memory
// that belongs to someone else (a view of a file's bytes, a managed array) until it first has to
// grow, at which point it copies the elements into a buffer of its own.
//
// Growth: push_back and insert double the capacity (0 grows to 1); resize and reserve grow to
// exactly the size asked for. Trivially copyable elements are moved bytewise by the labelled
// reallocation; other elements are move-constructed into the new buffer.
//
// Allocation failure leaves the array as it was (the memory manager has reported it); reserve
// answers false and an append that cannot grow is dropped. Not thread-safe: one owner at a time.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// The growth step shared by every trivially copyable element type, kept out of line so that each
// element type does not instantiate its own copy. Grows the buffer to exactly newCapacity
// elements: an owned buffer is reallocated with the label, a wrapped one is copied into a new
// owned block. capacityWord carries the wrapped-buffer bit and is rewritten without it. False when
// the new block cannot be had (nothing changes then).
bool DynamicArrayReserve(void*& data, size_t size, size_t& capacityWord, size_t newCapacity, size_t elementSize,
                         size_t alignment, MemoryLabel label);

template<class T>
class dynamic_array
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T& reference;
    typedef const T& const_reference;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T* iterator;
    typedef const T* const_iterator;

    // Set in the capacity word when the buffer belongs to someone else: the top bit of the word,
    // which is bit 31 where the word is 32 bits wide.
    static constexpr size_t kExternalBufferBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    // A function, not a constant, so that an element type may still be incomplete where the array
    // is declared (a node holding an array of its children).
    static constexpr size_t max_capacity() { return (kExternalBufferBit - 1) / sizeof(T); }

    dynamic_array() : m_Data(nullptr), m_Label(kMemDynamicArray), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(MemoryLabel label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    // count value-initialised elements (zero for plain types).
    dynamic_array(size_t count, MemoryLabel label) : dynamic_array(label) { resize(count); }
    dynamic_array(size_t count, const T& value, MemoryLabel label) : dynamic_array(label) { resize(count, value); }
    dynamic_array(std::initializer_list<T> values, MemoryLabel label = kMemDynamicArray) : dynamic_array(label)
    {
        assign(values.begin(), values.end());
    }
    template<class Iterator, class = decltype(*std::declval<Iterator&>(), ++std::declval<Iterator&>())>
    dynamic_array(Iterator first, Iterator last, MemoryLabel label = kMemDynamicArray) : dynamic_array(label)
    {
        assign(first, last);
    }

    // A copy takes the source's label; a copy of a wrapped array owns its elements.
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemoryLabel label) : dynamic_array(label)
    {
        assign(other.begin(), other.end());
    }
    // The buffer travels with its label.
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { free_memory(); }

    // Assignment keeps the destination's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    // Takes the source's buffer and, with it, its label.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            free_memory();
            swap(other);
        }
        return *this;
    }
    dynamic_array& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kExternalBufferBit; }
    bool empty() const { return m_Size == 0; }
    // False while the array wraps a buffer that belongs to someone else.
    bool owns_data() const { return (m_Capacity & kExternalBufferBit) == 0; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    MemoryLabel get_memory_label() const { return m_Label; }
    // An owned buffer moves into a new block under the new label, since a block must be freed with
    // the label it was allocated with.
    void set_memory_label(MemoryLabel label);

    // Grows the buffer to exactly count elements when it holds fewer; never shrinks.
    bool reserve(size_t count)
    {
        if (count <= capacity())
            return true;
        return Reallocate(count);
    }

    void push_back(const T& value)
    {
        if (__builtin_expect(HasOwnRoom(), 1))
        {
            ::new (static_cast<void*>(m_Data + m_Size)) T(value);
            ++m_Size;
            return;
        }
        AppendGrowing(value);
    }
    void push_back(T&& value)
    {
        if (__builtin_expect(HasOwnRoom(), 1))
        {
            ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(value));
            ++m_Size;
            return;
        }
        AppendGrowing(std::move(value));
    }
    // Returns the new element. When the array cannot grow (out of memory, already reported) the
    // element is built in a per-thread scratch slot that is not part of the array, so that callers
    // that fill the result in place write nowhere harmful; size() tells the two apart.
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (__builtin_expect(HasOwnRoom(), 1))
        {
            ::new (static_cast<void*>(m_Data + m_Size)) T(MakeElement(std::forward<Args>(args)...));
            return m_Data[m_Size++];
        }
        T local(MakeElement(std::forward<Args>(args)...));
        if (GrowAndAppend(local))
            return m_Data[m_Size - 1];
        return ScratchElement(std::move(local));
    }
    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }

    // Value-initialises new elements (zero for plain types); grows to exactly count.
    void resize(size_t count)
    {
        if (!ResizeStorage(count))
            return;
        for (size_t i = m_Size; i < count; ++i)
            ::new (static_cast<void*>(m_Data + i)) T();
        m_Size = count;
    }
    void resize(size_t count, const T& value)
    {
        if (count > capacity() && IsInside(&value))
        {
            T copy(value);
            resize(count, copy);
            return;
        }
        if (!ResizeStorage(count))
            return;
        for (size_t i = m_Size; i < count; ++i)
            ::new (static_cast<void*>(m_Data + i)) T(value);
        m_Size = count;
    }
    // New elements keep whatever bytes the buffer holds.
    void resize_uninitialized(size_t count)
    {
        static_assert(std::is_trivially_copyable<T>::value, "only plain elements may stay uninitialised");
        if (ResizeStorage(count))
            m_Size = count;
    }

    // Destroys the elements and keeps the buffer.
    void clear()
    {
        DestroyRange(m_Data, m_Data + m_Size);
        m_Size = 0;
    }
    // Destroys the elements and frees an owned buffer; a wrapped buffer is only let go.
    void free_memory()
    {
        if (owns_data())
        {
            DestroyRange(m_Data, m_Data + m_Size);
            if (m_Data != nullptr)
                FreeWithLabel(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Wraps elements that belong to someone else; the array never frees them and copies them into
    // a buffer of its own on its first growth. Any previous buffer is released first.
    void assign_external(T* externalData, size_t size, size_t capacity)
    {
        static_assert(std::is_trivially_destructible<T>::value, "a wrapped buffer holds plain elements");
        free_memory();
        m_Data = externalData;
        m_Size = size;
        m_Capacity = (capacity < size ? size : capacity) | kExternalBufferBit;
    }
    void assign_external(T* first, T* last) { assign_external(first, last - first, last - first); }

    template<class Iterator>
    void assign(Iterator first, Iterator last)
    {
        if (IsInside(first, last))
        {
            dynamic_array copy(first, last, m_Label);
            swap_elements(copy);
            return;
        }
        clear();
        insert(end(), first, last);
    }
    void assign(size_t count, const T& value)
    {
        T copy(value);
        clear();
        resize(count, copy);
    }

    // Inserts before position; returns the first inserted element (position when nothing fits).
    T* insert(const T* position, const T& value) { return insert(position, size_t(1), value); }
    T* insert(const T* position, T&& value);
    T* insert(const T* position, size_t count, const T& value);
    template<class Iterator, class = decltype(*std::declval<Iterator&>(), ++std::declval<Iterator&>())>
    T* insert(const T* position, Iterator first, Iterator last);

    // Returns the element that follows the erased ones.
    T* erase(const T* position) { return erase(position, position + 1); }
    T* erase(const T* first, const T* last);

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    // Swaps everything but the label; assign from a copy keeps the destination's label this way
    // when both labels are the same, and moves the copy to our label otherwise.
    void swap_elements(dynamic_array& other)
    {
        if (other.m_Label != m_Label)
            other.set_memory_label(m_Label);
        swap(other);
    }

    bool IsInside(const void* p) const
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        return address >= reinterpret_cast<uintptr_t>(m_Data) && address < reinterpret_cast<uintptr_t>(m_Data + m_Size);
    }

    template<class Iterator>
    bool IsInside(Iterator first, Iterator last) const
    {
        if constexpr (std::is_pointer<Iterator>::value)
            return first != last && IsInside(static_cast<const void*>(first));
        else
        {
            (void)first;
            (void)last;
            return false;
        }
    }

    static void DestroyRange(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
        {
            for (; first != last; ++first)
                first->~T();
        }
        else
        {
            (void)first;
            (void)last;
        }
    }

    size_t GrownCapacity(size_t needed) const
    {
        size_t current = capacity();
        size_t doubled = current == 0 ? 1 : (current > max_capacity() / 2 ? max_capacity() : current * 2);
        return doubled > needed ? doubled : needed;
    }

    bool ResizeStorage(size_t count)
    {
        if (count < m_Size)
        {
            DestroyRange(m_Data + count, m_Data + m_Size);
            m_Size = count;
            return true;
        }
        return reserve(count);
    }

    // An aggregate from parentheses where the compiler allows it, else from braces (clang before 16
    // lacks the parenthesised form). The result is a prvalue, so it is built where it is used.
    template<class... Args>
    static T MakeElement(Args&&... args)
    {
        if constexpr (std::is_constructible_v<T, Args&&...>)
            return T(std::forward<Args>(args)...);
        else
            return T{std::forward<Args>(args)...};
    }

    // Growth by push, with the value taken out of the array first in case it lives there.
    template<class U>
    __attribute__((noinline)) void AppendGrowing(U&& value)
    {
        T copy(std::forward<U>(value));
        GrowAndAppend(copy);
    }

    // The appends' test: an owned buffer with room left. A wrapped buffer's capacity word has its
    // top bit set and so compares as negative: its appends take the growing path, which appends in
    // place while the wrapped buffer still has room.
    bool HasOwnRoom() const { return static_cast<ptrdiff_t>(m_Size) < static_cast<ptrdiff_t>(m_Capacity); }

    // Moves local in after growing; local stays as it was when the array cannot grow.
    bool GrowAndAppend(T& local)
    {
        if (m_Size < capacity())
        {
            ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(local));
            ++m_Size;
            return true;
        }
        if (m_Size == max_capacity() || !Reallocate(GrownCapacity(m_Size + 1)))
            return false;
        ::new (static_cast<void*>(m_Data + m_Size)) T(std::move(local));
        ++m_Size;
        return true;
    }

    template<class... Args>
    __attribute__((noinline)) static T& ScratchElement(Args&&... args)
    {
        alignas(T) static thread_local unsigned char s_Storage[sizeof(T)];
        static thread_local bool s_Constructed = false;
        T* element = reinterpret_cast<T*>(s_Storage);
        if (s_Constructed)
            element->~T();
        ::new (static_cast<void*>(element)) T(std::forward<Args>(args)...);
        s_Constructed = true;
        return *element;
    }

    // Growth stays out of line so that the append paths inlined at every call site stay small.
    __attribute__((noinline)) bool Reallocate(size_t newCapacity);
    // Opens a gap of count elements at index; false when the array cannot grow.
    bool OpenGap(size_t index, size_t count);

    // Field order and meaning are part of the contract: other subsystems view raw arrays through
    // this layout.
    T* m_Data;
    MemoryLabel m_Label;
    size_t m_Size;
    // Elements the buffer holds, with kExternalBufferBit set for a wrapped buffer.
    size_t m_Capacity;
};

template<class T>
bool dynamic_array<T>::Reallocate(size_t newCapacity)
{
    if (newCapacity > max_capacity())
        return false;
    if constexpr (std::is_trivially_copyable<T>::value)
    {
        void* data = m_Data;
        if (!DynamicArrayReserve(data, m_Size, m_Capacity, newCapacity, sizeof(T), alignof(T), m_Label))
            return false;
        m_Data = static_cast<T*>(data);
        return true;
    }
    else
    {
        T* fresh = static_cast<T*>(MallocWithLabel(newCapacity * sizeof(T), alignof(T), m_Label, 0, __FILE__, __LINE__));
        if (fresh == nullptr)
            return false;
        if (owns_data())
        {
            for (size_t i = 0; i < m_Size; ++i)
            {
                ::new (static_cast<void*>(fresh + i)) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            if (m_Data != nullptr)
                FreeWithLabel(m_Data, m_Label);
        }
        else
        {
            for (size_t i = 0; i < m_Size; ++i)
                ::new (static_cast<void*>(fresh + i)) T(m_Data[i]);
        }
        m_Data = fresh;
        m_Capacity = newCapacity;
        return true;
    }
}

template<class T>
void dynamic_array<T>::set_memory_label(MemoryLabel label)
{
    if (label == m_Label)
        return;
    if (m_Data == nullptr || !owns_data())
    {
        m_Label = label;
        return;
    }
    dynamic_array moved(label);
    if (!moved.reserve(capacity()))
        return;
    for (size_t i = 0; i < m_Size; ++i)
        ::new (static_cast<void*>(moved.m_Data + i)) T(std::move(m_Data[i]));
    moved.m_Size = m_Size;
    swap(moved);
}

template<class T>
bool dynamic_array<T>::OpenGap(size_t index, size_t count)
{
    if (count > max_capacity() - m_Size)
        return false;
    size_t needed = m_Size + count;
    if (needed > capacity() && !Reallocate(GrownCapacity(needed)))
        return false;
    if constexpr (std::is_trivially_copyable<T>::value)
    {
        if (index < m_Size)
            memmove(static_cast<void*>(m_Data + index + count), m_Data + index, (m_Size - index) * sizeof(T));
    }
    else
    {
        // Move the tail up from the back, constructing into raw slots and destroying what is
        // left behind, so that the gap holds raw storage.
        for (size_t i = m_Size; i > index; --i)
        {
            ::new (static_cast<void*>(m_Data + i - 1 + count)) T(std::move(m_Data[i - 1]));
            m_Data[i - 1].~T();
        }
    }
    return true;
}

template<class T>
T* dynamic_array<T>::insert(const T* position, T&& value)
{
    size_t index = position - m_Data;
    T copy(std::move(value));
    if (!OpenGap(index, 1))
        return m_Data + index;
    ::new (static_cast<void*>(m_Data + index)) T(std::move(copy));
    ++m_Size;
    return m_Data + index;
}

template<class T>
T* dynamic_array<T>::insert(const T* position, size_t count, const T& value)
{
    size_t index = position - m_Data;
    if (count == 0)
        return m_Data + index;
    T copy(value);
    if (!OpenGap(index, count))
        return m_Data + index;
    for (size_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(m_Data + index + i)) T(copy);
    m_Size += count;
    return m_Data + index;
}

template<class T>
template<class Iterator, class>
T* dynamic_array<T>::insert(const T* position, Iterator first, Iterator last)
{
    size_t index = position - m_Data;
    if (IsInside(first, last))
    {
        dynamic_array copy(first, last, m_Label);
        return insert(m_Data + index, copy.begin(), copy.end());
    }
    size_t count = 0;
    for (Iterator it = first; it != last; ++it)
        ++count;
    if (count == 0 || !OpenGap(index, count))
        return m_Data + index;
    T* slot = m_Data + index;
    for (; first != last; ++first, ++slot)
        ::new (static_cast<void*>(slot)) T(*first);
    m_Size += count;
    return m_Data + index;
}

template<class T>
T* dynamic_array<T>::erase(const T* first, const T* last)
{
    size_t index = first - m_Data;
    size_t count = last - first;
    if (count == 0)
        return m_Data + index;
    T* target = m_Data + index;
    if constexpr (std::is_trivially_copyable<T>::value)
    {
        memmove(static_cast<void*>(target), target + count, (m_Size - index - count) * sizeof(T));
    }
    else
    {
        for (T* source = target + count; source != m_Data + m_Size; ++source, ++target)
            *target = std::move(*source);
        DestroyRange(m_Data + m_Size - count, m_Data + m_Size);
    }
    m_Size -= count;
    return m_Data + index;
}
