#pragma once
// The argument items of a threaded device command, and the one generic writer and reader every
// command is made of. A command is its id followed by a fixed list of items; each item is one
// reservation of the stream (a group), so a group never straddles the end of a ring and both sides
// wrap at the same places. The client writes a command with GfxCommand<...>::WriteItems and the
// worker reads it back with ReadItems from the same item list, so the writer and the reader cannot
// disagree on groups, wrap points or the streamed form.
//
// Items:
// - Word<T>: one 4-byte group holding a value of at most 4 bytes (a bool as a whole word 0 or 1);
// - Pointer<T>: one group of the host's pointer size;
// - Record<T>: one group of sizeof(T) rounded up to 4, copied by value;
// - Array<T, Count>: one group of count x sizeof(T) (rounded up to 4);
// - Blob<Count>: one group of count bytes rounded up to 4;
// - Data<Count>: the ring's data form: copied whole, or streamed in 4096-byte chunks when larger
//   than half the ring outside display lists (the writer's and reader's own rule);
// - Streamed<Count>: always the streamed-chunk form;
// - DataOrPointer<Count, Cond>: a pointer to the caller's data when Cond holds, else Data;
// - Optional<Item, Cond>: the item only when Cond holds.
// Counts and conditions read items written earlier in the same command (by index), so the reader
// finds them in the values it has already read and the writer in its own arguments.
//
// Values are read by copy (memcpy): items start at 4-byte offsets, and records holding pointers
// need 8-byte alignment on this host.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace GfxCommandItems
{
constexpr uint32_t RoundUpTo4(uint64_t value)
{
    return static_cast<uint32_t>((value + 3u) & ~static_cast<uint64_t>(3u));
}

// What the writer is given for a variable item.
template<class T>
struct Span
{
    const T* data;
    uint32_t count;
};

struct Bytes
{
    const void* data;
    uint32_t size;
};

// An array read in place; elements are copied out one by one.
template<class T>
class ArrayView
{
public:
    ArrayView() = default;
    ArrayView(const uint8_t* bytes, uint32_t count) : m_Bytes(bytes), m_Count(count) {}
    T operator[](uint32_t index) const
    {
        T value;
        memcpy(&value, m_Bytes + static_cast<size_t>(index) * sizeof(T), sizeof(T));
        return value;
    }
    uint32_t size() const { return m_Count; }
    const uint8_t* bytes() const { return m_Bytes; }

private:
    const uint8_t* m_Bytes = nullptr;
    uint32_t m_Count = 0;
};

// --- Count sources ---

template<size_t Index>
struct CountIs
{
    template<class Tuple>
    static uint32_t Get(const Tuple& items)
    {
        return static_cast<uint32_t>(std::get<Index>(items));
    }
};

template<size_t Index, auto Member>
struct CountField
{
    template<class Tuple>
    static uint32_t Get(const Tuple& items)
    {
        return static_cast<uint32_t>(std::get<Index>(items).*Member);
    }
};

template<class Count, uint32_t Factor>
struct CountTimes
{
    template<class Tuple>
    static uint32_t Get(const Tuple& items)
    {
        return Count::Get(items) * Factor;
    }
};

template<class First, class Second>
struct CountProduct
{
    template<class Tuple>
    static uint32_t Get(const Tuple& items)
    {
        return First::Get(items) * Second::Get(items);
    }
};

// --- Conditions ---

template<class Count>
struct WhenNonZero
{
    template<class Tuple>
    static bool Holds(const Tuple& items)
    {
        return Count::Get(items) != 0;
    }
};

template<class Count, uint32_t Bit>
struct WhenBit
{
    template<class Tuple>
    static bool Holds(const Tuple& items)
    {
        return (Count::Get(items) & Bit) != 0;
    }
};

// --- Items ---

template<class T>
struct Word
{
    static_assert(sizeof(T) <= 4 && std::is_trivially_copyable_v<T>, "a word holds at most 4 bytes");
    using WriteArg = T;
    using Value = T;
    static constexpr uint32_t kFixedSize = 4;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const T& value)
    {
        uint32_t word = 0;
        if constexpr (std::is_same_v<T, bool>)
            word = value ? 1u : 0u;
        else
            memcpy(&word, &value, sizeof(T));
        if (uint8_t* destination = writer.Reserve(4))
            memcpy(destination, &word, 4);
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple&, T& value)
    {
        uint32_t word = 0;
        if (const uint8_t* source = reader.Take(4))
            memcpy(&word, source, 4);
        if constexpr (std::is_same_v<T, bool>)
            value = (word & 0xFFu) != 0;
        else
            memcpy(&value, &word, sizeof(T));
    }
};

template<class T>
struct Pointer
{
    using WriteArg = T*;
    using Value = T*;
    static constexpr uint32_t kSize = RoundUpTo4(sizeof(void*));
    static constexpr uint32_t kFixedSize = kSize;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, T* const& value)
    {
        if (uint8_t* destination = writer.Reserve(kSize))
            memcpy(destination, &value, sizeof(value));
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple&, T*& value)
    {
        value = nullptr;
        if (const uint8_t* source = reader.Take(kSize))
            memcpy(&value, source, sizeof(value));
    }
};

// Copies a small record one 4-byte word at a time. Callers build such records (rectangles,
// vectors) field by field just before the call: one wide load of the record cannot take its
// bytes from those narrower stores still in flight and waits until they have all reached the
// cache, which costs more than the whole call. A word load takes its word from its own store.
template<size_t Offset>
inline void CopyRecordWord(uint8_t* to, const uint8_t* from)
{
    uint32_t word;
    memcpy(&word, from + Offset, 4);
    // Keeps the loads apart: merged, they would be the one wide load again.
    __asm__("" : "+r"(word));
    memcpy(to + Offset, &word, 4);
}

template<size_t... Words>
inline void CopyRecordWords(uint8_t* to, const uint8_t* from, std::index_sequence<Words...>)
{
    (CopyRecordWord<Words * 4>(to, from), ...);
}

template<size_t Size>
inline void CopySmallRecord(void* destination, const void* source)
{
    static_assert(Size % 4 == 0, "whole words");
    CopyRecordWords(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source),
                    std::make_index_sequence<Size / 4>());
}

template<class T>
struct Record
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied by value");
    using WriteArg = T;
    using Value = T;
    static constexpr uint32_t kSize = RoundUpTo4(sizeof(T));
    static constexpr uint32_t kFixedSize = kSize;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const T& value)
    {
        if (uint8_t* destination = writer.Reserve(kSize))
        {
            if constexpr (sizeof(T) <= 16 && sizeof(T) % 4 == 0)
                CopySmallRecord<sizeof(T)>(destination, &value);
            else
                memcpy(destination, &value, sizeof(T));
            memset(destination + sizeof(T), 0, kSize - sizeof(T));
        }
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple&, T& value)
    {
        if (const uint8_t* source = reader.Take(kSize))
            memcpy(&value, source, sizeof(T));
        else
            memset(&value, 0, sizeof(T));
    }
};

template<class T, class Count>
struct Array
{
    using WriteArg = Span<T>;
    using Value = ArrayView<T>;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const Span<T>& span)
    {
        const size_t bytes = static_cast<size_t>(span.count) * sizeof(T);
        uint8_t* destination = writer.Reserve(RoundUpTo4(bytes));
        if (destination != nullptr && bytes != 0)
        {
            memcpy(destination, span.data, bytes);
            memset(destination + bytes, 0, RoundUpTo4(bytes) - bytes);
        }
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, ArrayView<T>& value)
    {
        const uint32_t count = Count::Get(items);
        const uint8_t* source = reader.Take(RoundUpTo4(static_cast<uint64_t>(count) * sizeof(T)));
        value = ArrayView<T>(source, source != nullptr ? count : 0);
    }
};

template<class Count>
struct Blob
{
    using WriteArg = Bytes;
    using Value = const uint8_t*;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const Bytes& bytes)
    {
        uint8_t* destination = writer.Reserve(RoundUpTo4(bytes.size));
        if (destination != nullptr && bytes.size != 0)
        {
            memcpy(destination, bytes.data, bytes.size);
            memset(destination + bytes.size, 0, RoundUpTo4(bytes.size) - bytes.size);
        }
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, const uint8_t*& value)
    {
        value = reader.Take(RoundUpTo4(Count::Get(items)));
    }
};

template<class Count>
struct Data
{
    using WriteArg = Bytes;
    using Value = const uint8_t*;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const Bytes& bytes)
    {
        writer.WriteData(bytes.data, bytes.size);
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, const uint8_t*& value)
    {
        value = reader.ReadData(Count::Get(items));
    }
};

template<class Count>
struct Streamed
{
    using WriteArg = Bytes;
    using Value = const uint8_t*;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple&, const Bytes& bytes)
    {
        writer.WriteStreamed(bytes.data, bytes.size);
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, const uint8_t*& value)
    {
        value = reader.ReadStreamed(Count::Get(items));
    }
};

template<class Count, class ByPointer>
struct DataOrPointer
{
    using WriteArg = Bytes;
    using Value = const uint8_t*;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple& items, const Bytes& bytes)
    {
        if (ByPointer::Holds(items))
        {
            const void* address = bytes.data;
            Pointer<const void>::Write(writer, items, address);
        }
        else
            writer.WriteData(bytes.data, bytes.size);
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, const uint8_t*& value)
    {
        if (ByPointer::Holds(items))
        {
            const void* address = nullptr;
            Pointer<const void>::Read(reader, items, address);
            value = static_cast<const uint8_t*>(address);
            reader.ReleaseConsumed();
        }
        else
            value = reader.ReadData(Count::Get(items));
    }
};

template<class Item, class Condition>
struct Optional
{
    using WriteArg = typename Item::WriteArg;
    using Value = typename Item::Value;

    template<class Writer, class Tuple>
    static void Write(Writer& writer, const Tuple& items, const WriteArg& value)
    {
        if (Condition::Holds(items))
            Item::Write(writer, items, value);
    }
    template<class Reader, class Tuple>
    static void Read(Reader& reader, const Tuple& items, Value& value)
    {
        value = Value{};
        if (Condition::Holds(items))
            Item::Read(reader, items, value);
    }
};

// --- Commands ---

// When the client encodes instead of forwarding: S while it serializes, T while it is threaded,
// E in either case.
enum GfxCommandTest : uint32_t
{
    kTestSerialize = 0,
    kTestThreaded = 1,
    kTestEither = 2,
};

// What follows a command on each side.
enum GfxCommandFlags : uint32_t
{
    kPublish = 1 << 0,     // the client publishes after writing it
    kWaitReply = 1 << 1,   // the client then waits for the worker's reply
    kRelease = 1 << 2,     // the worker hands the space back after executing it
    kReply = 1 << 3,       // the worker posts the reply semaphore as its last step
    kFreeScratch = 1 << 4, // the worker frees its scratch block afterwards
};

// The bytes of an item that always takes the same room (a word, a pointer, a record); 0 for the
// others, whose size depends on the values.
template<class Item, class = void>
struct FixedItemSize
{
    static constexpr uint32_t value = 0;
};
template<class Item>
struct FixedItemSize<Item, std::void_t<decltype(Item::kFixedSize)>>
{
    static constexpr uint32_t value = Item::kFixedSize;
};

// Hands out the room of one item inside a command's first group, already reserved.
struct CommandHeadPart
{
    uint8_t* at;
    uint8_t* Reserve(uint32_t) const { return at; }
    const uint8_t* Take(uint32_t) const { return at; }
};

// The fixed sizes of a command's items lead up to the first 0 (an item of another kind, or the end
// the list carries). Outside the command so that its constants can use them while the class is
// still being defined.
template<size_t Count>
constexpr size_t CountFixedHeadItems(const uint32_t (&sizes)[Count])
{
    size_t count = 0;
    while (sizes[count] != 0)
        ++count;
    return count;
}

// Where item index starts in the first group: after the id word and the items before it.
template<size_t Count>
constexpr uint32_t FixedHeadOffset(const uint32_t (&sizes)[Count], size_t index)
{
    uint32_t offset = 4;
    for (size_t item = 0; item < index; ++item)
        offset += sizes[item];
    return offset;
}

// A command's first group is its id word and every fixed-size item before the first item of
// another kind: one reservation on each side instead of one per item.
template<uint32_t Id, GfxCommandTest Test, uint32_t Flags, class... Items>
struct GfxCommand
{
    static constexpr uint32_t kId = Id;
    static constexpr GfxCommandTest kTest = Test;
    static constexpr uint32_t kFlags = Flags;
    using ItemList = std::tuple<Items...>;
    using Values = std::tuple<typename Items::Value...>;

private:
    static constexpr uint32_t kItemSizes[] = {FixedItemSize<Items>::value..., 0u};
    static constexpr uint32_t HeadOffset(size_t index) { return FixedHeadOffset(kItemSizes, index); }

public:
    static constexpr size_t kHeadItems = CountFixedHeadItems(kItemSizes);
    // The first group's bytes, id word included.
    static constexpr uint32_t kHeadSize = FixedHeadOffset(kItemSizes, kHeadItems);

    // Every item, each in a reservation of its own (after an id written apart).
    template<class Writer>
    static void WriteItems(Writer& writer, const typename Items::WriteArg&... arguments)
    {
        [[maybe_unused]] const auto items = std::forward_as_tuple(arguments...);
        (Items::Write(writer, items, arguments), ...);
    }

    // The whole command: the id and the fixed-size items into `head` (kHeadSize bytes reserved
    // by the caller, or null when the reservation failed), the other items through the writer.
    template<class Writer>
    static void WriteCommand(Writer& writer, uint8_t* head, const typename Items::WriteArg&... arguments)
    {
        if (head != nullptr)
        {
            const uint32_t id = Id;
            memcpy(head, &id, sizeof(id));
        }
        [[maybe_unused]] const auto items = std::forward_as_tuple(arguments...);
        WriteInOrder(writer, head, items, std::index_sequence_for<Items...>{});
    }

    // Every item, each from a reservation of its own.
    template<class Reader>
    static void ReadItems(Reader& reader, Values& values)
    {
        ReadInOrder<false>(reader, nullptr, values, std::index_sequence_for<Items...>{});
    }

    // The items after an id read apart: `head` is the rest of the first group (kHeadSize - 4
    // bytes, or null when it could not be had), the other items come through the reader.
    template<class Reader>
    static void ReadCommand(Reader& reader, const uint8_t* head, Values& values)
    {
        ReadInOrder<true>(reader, head, values, std::index_sequence_for<Items...>{});
    }

private:
    template<class Writer, class Tuple, size_t... Index>
    static void WriteInOrder([[maybe_unused]] Writer& writer, [[maybe_unused]] uint8_t* head,
                             [[maybe_unused]] const Tuple& items, std::index_sequence<Index...>)
    {
        (WriteOne<Index>(writer, head, items), ...);
    }
    template<size_t Index, class Writer, class Tuple>
    static void WriteOne(Writer& writer, uint8_t* head, const Tuple& items)
    {
        using Item = std::tuple_element_t<Index, ItemList>;
        if constexpr (Index < kHeadItems)
        {
            CommandHeadPart part{head != nullptr ? head + HeadOffset(Index) : nullptr};
            Item::Write(part, items, std::get<Index>(items));
        }
        else
            Item::Write(writer, items, std::get<Index>(items));
    }

    template<bool UseHead, class Reader, size_t... Index>
    static void ReadInOrder([[maybe_unused]] Reader& reader, [[maybe_unused]] const uint8_t* head,
                            [[maybe_unused]] Values& values, std::index_sequence<Index...>)
    {
        (ReadOne<UseHead, Index>(reader, head, values), ...);
    }
    template<bool UseHead, size_t Index, class Reader>
    static void ReadOne(Reader& reader, [[maybe_unused]] const uint8_t* head, Values& values)
    {
        using Item = std::tuple_element_t<Index, ItemList>;
        if constexpr (UseHead && Index < kHeadItems)
        {
            // The rest of the group starts after the id word the caller took.
            CommandHeadPart part{head != nullptr ? const_cast<uint8_t*>(head) + (HeadOffset(Index) - 4) : nullptr};
            Item::Read(part, values, std::get<Index>(values));
        }
        else
            Item::Read(reader, values, std::get<Index>(values));
    }
};
} // namespace GfxCommandItems
