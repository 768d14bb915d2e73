#pragma once
// The one trait that maps a C++ field type to its stored form: its type name in type trees, whether
// it is a basic value (and its stored width), whether an array of it may be copied as one block of
// bytes, the fewest bytes one stored element can take, and how its parts are transferred. The
// generator, the streamed kinds, the checked reader and the JSON kinds all go through it.
//
// A class or struct becomes transferable by declaring
//     static const char* GetTypeName() { return "MyStruct"; }
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
// and transferring its fields in order inside Transfer. Foreign types (the math and identifier value
// types, the standard containers) get a specialization of SerializeTraits instead; see
// ValueTypeSerializeTraits.h and StdSerializeTraits.h.

#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <type_traits>
#include <utility>

template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeName() { return T::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    // True when an array of T may be read and written natively as its bytes in memory order.
    static constexpr bool kIsBlockCopyable = false;
    // A stored struct is taken to need at least one byte, which bounds stored element counts.
    static constexpr uint32_t kMinimumStoredSize = 1;

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Basic values: a fixed width, stored in the transfer's byte order.
template<class T>
struct BasicSerializeTraits
{
    static_assert(std::is_trivially_copyable<T>::value, "a basic value is plain bytes");
    static constexpr bool kIsBasicType = true;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kStoredByteSize = sizeof(T);
    static constexpr uint32_t kMinimumStoredSize = sizeof(T);

    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

template<> struct SerializeTraits<float> : BasicSerializeTraits<float> { static const char* GetTypeName() { return "float"; } };
template<> struct SerializeTraits<double> : BasicSerializeTraits<double> { static const char* GetTypeName() { return "double"; } };
template<> struct SerializeTraits<char> : BasicSerializeTraits<char> { static const char* GetTypeName() { return "char"; } };
template<> struct SerializeTraits<signed char> : BasicSerializeTraits<signed char> { static const char* GetTypeName() { return "SInt8"; } };
template<> struct SerializeTraits<unsigned char> : BasicSerializeTraits<unsigned char> { static const char* GetTypeName() { return "UInt8"; } };
template<> struct SerializeTraits<short> : BasicSerializeTraits<short> { static const char* GetTypeName() { return "SInt16"; } };
template<> struct SerializeTraits<unsigned short> : BasicSerializeTraits<unsigned short> { static const char* GetTypeName() { return "UInt16"; } };
template<> struct SerializeTraits<int> : BasicSerializeTraits<int> { static const char* GetTypeName() { return "int"; } };
template<> struct SerializeTraits<unsigned int> : BasicSerializeTraits<unsigned int> { static const char* GetTypeName() { return "unsigned int"; } };
template<> struct SerializeTraits<long long> : BasicSerializeTraits<long long> { static const char* GetTypeName() { return "SInt64"; } };
template<> struct SerializeTraits<unsigned long long> : BasicSerializeTraits<unsigned long long> { static const char* GetTypeName() { return "UInt64"; } };
// long is the 64-bit integer of this platform's int64_t; on a 32-bit platform it is stored as int.
template<> struct SerializeTraits<long> : BasicSerializeTraits<long>
{
    static const char* GetTypeName() { return sizeof(long) == 8 ? "SInt64" : "int"; }
};
template<> struct SerializeTraits<unsigned long> : BasicSerializeTraits<unsigned long>
{
    static const char* GetTypeName() { return sizeof(unsigned long) == 8 ? "UInt64" : "unsigned int"; }
};

// A bool is one stored byte, 0 or 1. Readers turn any other byte into true, so an array of bools is
// never copied as raw bytes.
template<> struct SerializeTraits<bool> : BasicSerializeTraits<bool>
{
    static_assert(sizeof(bool) == 1, "a bool is stored as one byte");
    static constexpr bool kIsBlockCopyable = false;
    static const char* GetTypeName() { return "bool"; }
};

// Growable arrays: "vector" of "Array" of the element type.
template<class T>
struct SerializeTraits<dynamic_array<T>>
{
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(dynamic_array<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

// Strings: "string" of an "Array" of "char" (meta flag kMetaFlagHidden), then zero padding to 4.
template<>
struct SerializeTraits<InlineString>
{
    static const char* GetTypeName() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(InlineString& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kMetaFlagHidden);
        transfer.Align();
    }
};

// Pairs, the elements of maps: "pair" with "first" and "second".
template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize =
        SerializeTraits<First>::kMinimumStoredSize + SerializeTraits<Second>::kMinimumStoredSize;

    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// What the transfer kinds need to know of the sequence containers they fill (dynamic_array,
// InlineString and the standard vector and string).
template<class Container>
using SerializedElementType = std::remove_cv_t<std::remove_reference_t<decltype(*std::declval<Container&>().data())>>;

// A container that carries a memory label takes the reader's while it has no storage of its own.
template<class Container>
inline void AdoptTransferMemoryLabel(Container&, MemoryLabel)
{
}
template<class T>
inline void AdoptTransferMemoryLabel(dynamic_array<T>& data, MemoryLabel label)
{
    if (data.capacity() == 0)
        data.set_memory_label(label);
}
inline void AdoptTransferMemoryLabel(InlineString& data, MemoryLabel label)
{
    if (data.is_inline())
        data.set_memory_label(label);
}

// Resizes a container whose elements are about to be overwritten whole.
template<class Container>
inline void ResizeForOverwrite(Container& data, size_t count)
{
    data.resize(count);
}
template<class T>
inline void ResizeForOverwrite(dynamic_array<T>& data, size_t count)
{
    if constexpr (std::is_trivially_copyable<T>::value)
        data.resize_uninitialized(count);
    else
        data.resize(count);
}

// The vector, quaternion and colour types mark their own field in generated type trees.
template<class TransferFunction>
inline void MarkVectorValueField(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kGeneratesTypeTree)
        transfer.AddMetaFlag(kMetaFlagVectorValue);
    else
        (void)transfer;
}
