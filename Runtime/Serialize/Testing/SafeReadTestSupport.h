#pragma once
// Test-only helpers for the checked reader's tests: objects stored as a serialized file stores them
// (data at an offset inside a larger stream, the type tree taken back from its blob form), trees and
// data written by hand for damaged and unusual layouts, and a fixture that registers the conversions.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline const char kSafeReadMemoryCorruption[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch zanth again!\n[Position out of bounds!]";

// An object's bytes inside a stream and the tree it was stored with.
struct StoredObject
{
    TypeTree tree{kMemTypeTree};
    std::vector<uint8_t> stream;
    uint32_t start = 0;
    uint32_t size = 0;
};

// Bytes before and after the object, so that positions are absolute and reads past the object are
// caught by its bounds rather than by the stream's end.
enum
{
    kStoredObjectLead = 16,
    kStoredObjectTrail = 12,
};

// Stores the value with the streamed writer (the other byte order when swapped) and its generated
// tree, passed through the blob form a file holds.
template<class T>
StoredObject StoreLikeAFile(T& value, bool swapped = false, uint32_t flags = 0)
{
    StoredObject stored;
    TypeTree generated(kMemTypeTree);
    GenerateValueTypeTree(value, generated, flags);
    dynamic_array<uint8_t> blob(kMemTest);
    WriteTypeTreeBlob(generated, blob, swapped);
    const uint8_t* cursor = blob.data();
    EXPECT_TRUE(ReadTypeTree(stored.tree, cursor, blob.data() + blob.size(), 17, swapped));

    dynamic_array<uint8_t> data(kMemTest);
    MemoryCacheWriter cache(data);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        SerializeTraits<T>::Transfer(value, writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        SerializeTraits<T>::Transfer(value, writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    stored.stream.assign(kStoredObjectLead, 0xCD);
    stored.stream.insert(stored.stream.end(), data.begin(), data.end());
    stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
    stored.start = kStoredObjectLead;
    stored.size = static_cast<uint32_t>(data.size());
    return stored;
}

template<class T>
bool SafeReadStored(T& value, const StoredObject& stored, uint32_t flags = 0, MemoryLabel label = kMemTest)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadValue(value, stored.tree.Root(), cache, stored.start, stored.size, flags, label);
}

// The checked read of a runtime data record, its arrays and link targets allocated from the
// allocator (RuntimeAllocator.h). False when the tree or the data proved damaged.
template<class T>
bool SafeReadStoredWithAllocator(T& value, const StoredObject& stored, RuntimeAllocator* allocator, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, flags, kMemTest).InitRead(cache, stored.start, stored.size);
    reader.SetTransferAllocator(allocator);
    SafeReadRootFields(reader, value, SerializeTraits<T>::GetTypeName());
    reader.GetCachedReader().End();
    return !reader.IsDamaged();
}

// The plain read of data stored in the value's own layout (with the allocator of a runtime data
// record, when it is one).
template<class T>
void StreamedReadStored(T& value, const StoredObject& stored, RuntimeAllocator* allocator = nullptr)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(allocator);
    reader.GetCachedReader().InitRead(cache, stored.start, stored.size);
    SerializeTraits<T>::Transfer(value, reader);
    EXPECT_EQ(stored.start + stored.size, reader.GetCachedReader().End());
}

// A tree written node by node: Add returns the node's position.
class TreeBuilder
{
public:
    explicit TreeBuilder(TypeTree& tree, const char* rootType) : m_Tree(tree)
    {
        m_Tree.Reset();
        m_Tree.SetName(0, "Base");
        m_Tree.SetType(0, rootType);
    }
    int Add(int parent, const char* name, const char* type, int32_t byteSize, uint32_t metaFlags = 0, bool isArray = false)
    {
        int position = m_Tree.AddChild(parent).GetPosition();
        m_Tree.SetName(position, name);
        m_Tree.SetType(position, type);
        TypeTreeNode& node = m_Tree.GetNode(position);
        node.m_ByteSize = byteSize;
        node.m_MetaFlag = metaFlags;
        node.m_IsArray = isArray ? 1 : 0;
        return position;
    }
    // "name" of the container type over "Array" with "size" and an element "data".
    int AddArray(int parent, const char* name, const char* containerType, const char* elementType, int32_t elementSize,
                 uint32_t arrayMetaFlags = 0)
    {
        int field = Add(parent, name, containerType, -1, arrayMetaFlags & kMetaFlagChildAligns);
        int array = Add(field, "Array", "Array", -1, arrayMetaFlags, true);
        Add(array, "size", "int", 4);
        Add(array, "data", elementType, elementSize);
        return field;
    }
    int AddString(int parent, const char* name)
    {
        int field = Add(parent, name, "string", -1, kMetaFlagChildAligns);
        int array = Add(field, "Array", "Array", -1, kMetaFlagHidden | kMetaFlagAlignAfter, true);
        Add(array, "size", "int", 4);
        Add(array, "data", "char", 1, kMetaFlagHidden);
        return field;
    }

private:
    TypeTree& m_Tree;
};

// Data written value by value in the host's order or swapped, with strings padded to 4.
class ByteWriter
{
public:
    explicit ByteWriter(bool swapped = false) : m_Swapped(swapped) {}
    template<class T>
    ByteWriter& Put(T value)
    {
        if (m_Swapped)
            SwapEndianBytesInPlace(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    ByteWriter& PutString(const char* text)
    {
        int32_t length = static_cast<int32_t>(strlen(text));
        Put(length);
        m_Bytes.insert(m_Bytes.end(), text, text + length);
        return Align();
    }
    ByteWriter& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // The data as a stored object behind lead bytes and before the usual trail bytes. An object that
    // crosses into a later block of the cache is bounded by the checked reader alone there.
    void Into(StoredObject& stored, uint32_t lead = kStoredObjectLead) const
    {
        stored.stream.assign(lead, 0xCD);
        stored.stream.insert(stored.stream.end(), m_Bytes.begin(), m_Bytes.end());
        stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
        stored.start = lead;
        stored.size = static_cast<uint32_t>(m_Bytes.size());
    }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Swapped;
};

// One stored field "v" of the stored type holding the value's low `width` bytes (swapped for a
// file of the other byte order); the routine runs with the field's parent open.
template<class Routine>
inline void WithStoredValue(const char* storedType, uint32_t width, uint64_t value, bool swapped, Routine routine)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadConvert");
    tree.Add(0, "v", storedType, static_cast<int32_t>(width));
    ByteWriter data(swapped);
    switch (width)
    {
        case 1: data.Put(static_cast<uint8_t>(value)); break;
        case 2: data.Put(static_cast<uint16_t>(value)); break;
        case 4: data.Put(static_cast<uint32_t>(value)); break;
        default: data.Put(value); break;
    }
    data.Align().Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u, kMemTest)
        .InitRead(cache, stored.start, stored.size);
    ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "SafeReadConvert", nullptr, true));
    routine(reader);
    reader.EndField();
    reader.GetCachedReader().End();
    EXPECT_FALSE(reader.IsDamaged());
}

// For its lifetime, every block of the test label of exactly the given size is refused as by an
// exhausted allocator (and reported): an array that would grow to that size cannot.
class RefusedTestBlocks
{
public:
    explicit RefusedTestBlocks(size_t size)
    {
        s_Size = size;
        SetAllocationFailureInjection(&Refuse);
    }
    ~RefusedTestBlocks() { SetAllocationFailureInjection(nullptr); }
    RefusedTestBlocks(const RefusedTestBlocks&) = delete;
    RefusedTestBlocks& operator=(const RefusedTestBlocks&) = delete;

private:
    static bool Refuse(size_t size, MemoryLabel label) { return label == kMemTest && size == s_Size; }
    static inline size_t s_Size = 0;
};

// Tests that read converted fields: the conversions are registered as the persistent object manager
// registers them, and removed afterwards unless something else had registered them before.
class SafeReadConversionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_WereRegistered = FindTypeConverter("int", "float") != nullptr;
        if (!m_WereRegistered)
            RegisterSafeReadConversions();
    }
    void TearDown() override
    {
        if (!m_WereRegistered)
            UnregisterSafeReadConversions();
    }

private:
    bool m_WereRegistered = false;
};

