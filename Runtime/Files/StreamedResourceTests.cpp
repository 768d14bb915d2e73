#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
StreamedResource MakeStreamedResource(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}

dynamic_array<uint8_t> BytesOf(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    return data;
}
} // namespace

TEST(StreamedResource, WritesTheLengthTheTextPaddingAndBothValues)
{
    StreamedResource resource = MakeStreamedResource("abc", 0x0102030405060708ull, 9);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(resource, data));
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 'a', 'b', 'c', 0,                //
                                           0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, //
                                           9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), expected);

    StreamedResource read;
    ASSERT_TRUE(ReadValueFromVector(read, data));
    EXPECT_EQ(read, resource);
}

TEST(StreamedResource, ByteSwappedReadReversesTheLengthAndEachValue)
{
    dynamic_array<uint8_t> data = BytesOf({0, 0, 0, 4, 'd', 'a', 't', 'a',                         //
                                           0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, //
                                           0, 0, 0, 0, 0, 0, 0x10, 0x00});
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    StreamedResource read;
    read.Transfer(reader);
    EXPECT_EQ(reader.GetCachedReader().End(), data.size());
    EXPECT_EQ(read, MakeStreamedResource("data", 0x0102030405060708ull, 0x1000));
}

TEST(StreamedResource, AStoredLengthBeyondTheDataIsNotBelieved)
{
    // The length says 1000 characters; four bytes follow.
    dynamic_array<uint8_t> data = BytesOf({0xE8, 0x03, 0, 0, 'a', 'b', 'c', 'd'});
    LogCapture capture;
    StreamedResource read = MakeStreamedResource("before", 1, 2);
    EXPECT_FALSE(ReadValueFromVector(read, data));
    EXPECT_LT(read.m_Source.size(), 1000u);
}

TEST(StreamedResource, TypeTreeNamesEveryField)
{
    StreamedResource resource;
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(resource, tree);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "StreamedResource");
    struct Case
    {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"m_Source", "string"},
        {"m_Source.Array", "Array"},
        {"m_Source.Array.size", "int"},
        {"m_Source.Array.data", "char"},
        {"m_Offset", "UInt64"},
        {"m_Size", "UInt64"},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator field = root.FindChildByPath(c.path);
        ASSERT_FALSE(field.IsNull()) << c.path;
        EXPECT_STREQ(field.Type(), c.type) << c.path;
    }
    EXPECT_EQ(root.ChildCount(), 3);
    EXPECT_NE(root.FindChildByPath("m_Source").GetNode().m_MetaFlag & (kMetaFlagAlignAfter | kMetaFlagChildAligns), 0u);
}

TEST(StreamedResource, EqualityComparesTextOffsetAndSize)
{
    const StreamedResource base = MakeStreamedResource("abc", 4, 8);
    struct Case
    {
        StreamedResource other;
        bool equal;
    };
    const Case cases[] = {
        {MakeStreamedResource("abc", 4, 8), true},
        {MakeStreamedResource("ab", 4, 8), false},
        {MakeStreamedResource("abd", 4, 8), false},
        {MakeStreamedResource("abc", 5, 8), false},
        {MakeStreamedResource("abc", 4, 9), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base == c.other, c.equal) << c.other.m_Source.c_str() << " " << c.other.m_Offset << " " << c.other.m_Size;
}

TEST(StreamedResource, CheckedReadFindsFieldsByNameConvertsThemAndSwapsABigEndianFile)
{
    // An older layout: the two numbers first and 32 bits wide, the path last; stored big-endian.
    TypeTree tree(kMemTypeTree);
    tree.SetName(0, "Base");
    tree.SetType(0, "StreamedResource");
    auto add = [&tree](int parent, const char* name, const char* type, int32_t byteSize, uint32_t metaFlags, bool isArray) {
        int position = tree.AddChild(parent).GetPosition();
        tree.SetName(position, name);
        tree.SetType(position, type);
        tree.GetNode(position).m_ByteSize = byteSize;
        tree.GetNode(position).m_MetaFlag = metaFlags;
        tree.GetNode(position).m_IsArray = isArray ? 1 : 0;
        return position;
    };
    add(0, "m_Size", "int", 4, 0, false);
    add(0, "m_Offset", "unsigned int", 4, 0, false);
    int source = add(0, "m_Source", "string", -1, kMetaFlagChildAligns, false);
    int array = add(source, "Array", "Array", -1, kMetaFlagHidden | kMetaFlagAlignAfter, true);
    add(array, "size", "int", 4, 0, false);
    add(array, "data", "char", 1, kMetaFlagHidden, false);
    dynamic_array<uint8_t> data = BytesOf({0, 0, 0x10, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 3, 'a', 'b', 'c', 0});

    bool registered = FindTypeConverter("int", "UInt64") != nullptr;
    if (!registered)
        RegisterSafeReadConversions();
    MemoryCacheReader cache(data);
    StreamedResource read = MakeStreamedResource("before", 1, 2);
    EXPECT_TRUE(SafeReadValue(read, tree.Root(), cache, 0, static_cast<uint32_t>(data.size()), kTransferFlagSwapEndian));
    if (!registered)
        UnregisterSafeReadConversions();
    EXPECT_EQ(read, MakeStreamedResource("abc", 0x01020304, 0x1000));

    // Its own layout, in the host's order, reads as the plain reader reads it.
    StreamedResource resource = MakeStreamedResource("data.resS", 0x123456789ull, 77);
    dynamic_array<uint8_t> own(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(resource, own));
    TypeTree ownTree(kMemTypeTree);
    GenerateValueTypeTree(resource, ownTree);
    MemoryCacheReader ownCache(own);
    StreamedResource again;
    EXPECT_TRUE(SafeReadValue(again, ownTree.Root(), ownCache, 0, static_cast<uint32_t>(own.size()), 0));
    EXPECT_EQ(again, resource);
}
