#pragma once
// SerializeTraits of the standard containers: std::vector as "vector", std::basic_string of char as
// "string" and std::map as "map" of "pair" elements. Kept apart from SerializeTraits.h so that only
// the classes that hold standard containers pay for their headers.

#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <string>
#include <vector>

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>>
{
    static_assert(!std::is_same<T, bool>::value, "std::vector<bool> has no element storage to transfer");
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

template<class CharTraits, class Allocator>
struct SerializeTraits<std::basic_string<char, CharTraits, Allocator>>
{
    static const char* GetTypeName() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::basic_string<char, CharTraits, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kMetaFlagHidden);
        transfer.Align();
    }
};

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(std::map<Key, Value, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};
