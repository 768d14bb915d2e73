#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
StreamedResource ResourceRange(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}

dynamic_array<uint8_t> ResourceBytes(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    return data;
}

// The low `width` bytes of a stored integer.
void PutStoredInteger(ByteWriter& writer, uint64_t bits, int width)
{
    switch (width)
    {
        case 1: writer.Put(static_cast<uint8_t>(bits)); break;
        case 2: writer.Put(static_cast<uint16_t>(bits)); break;
        case 4: writer.Put(static_cast<uint32_t>(bits)); break;
        default: writer.Put(bits); break;
    }
}

const char* ByteOrderName(bool swapped)
{
    return swapped ? "big-endian" : "host order";
}

uint32_t ByteOrderFlags(bool swapped)
{
    return swapped ? uint32_t(kTransferFlagSwapEndian) : 0u;
}
} // namespace

class StreamedResourceTransferTest : public SafeReadConversionTest
{
};

TEST(StreamedResourceTransfer, WritesTheLengthTheTextPaddingAndBothValues)
{
    StreamedResource resource = ResourceRange("abc", 0x0102030405060708ull, 9);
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

TEST(StreamedResourceTransfer, ByteSwappedReadReversesTheLengthAndEachValue)
{
    dynamic_array<uint8_t> data = ResourceBytes({0, 0, 0, 4, 'd', 'a', 't', 'a',                 //
                                                 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, //
                                                 0, 0, 0, 0, 0, 0, 0x10, 0x00});
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    StreamedResource read;
    read.Transfer(reader);
    EXPECT_EQ(reader.GetCachedReader().End(), data.size());
    EXPECT_EQ(read, ResourceRange("data", 0x0102030405060708ull, 0x1000));
}

TEST(StreamedResourceTransfer, AStoredLengthBeyondTheDataIsNotBelieved)
{
    // The length says 1000 characters; four bytes follow.
    dynamic_array<uint8_t> data = ResourceBytes({0xE8, 0x03, 0, 0, 'a', 'b', 'c', 'd'});
    LogCapture capture;
    StreamedResource read = ResourceRange("before", 1, 2);
    EXPECT_FALSE(ReadValueFromVector(read, data));
    EXPECT_LT(read.m_Source.size(), 1000u);
}

TEST(StreamedResourceTransfer, TypeTreeNamesEveryField)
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

TEST_F(StreamedResourceTransferTest, CheckedReadOfItsOwnTreeGivesBackTheRecordInEitherByteOrder)
{
    // Paths that need 0 to 3 bytes of padding, so that a misplaced alignment moves the numbers.
    const StreamedResource records[] = {
        ResourceRange("", 0, 0),
        ResourceRange("abc", 0x0102030405060708ull, 9),
        ResourceRange("data.resS", 0x123456789ull, 77),
        ResourceRange("sharedassets0.resource", 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull),
    };
    for (bool swapped : {false, true})
    {
        for (const StreamedResource& record : records)
        {
            SCOPED_TRACE(testing::Message() << ByteOrderName(swapped) << " \"" << record.m_Source.c_str() << "\"");
            StreamedResource written = record;
            // The tree as a file of that byte order stores it, and the data beside it.
            StoredObject stored = StoreLikeAFile(written, swapped);
            const uint32_t length = static_cast<uint32_t>(record.m_Source.size());
            const std::vector<uint8_t> lengthBytes = swapped ? std::vector<uint8_t>{0, 0, 0, uint8_t(length)}
                                                             : std::vector<uint8_t>{uint8_t(length), 0, 0, 0};
            ASSERT_EQ(std::vector<uint8_t>(stored.stream.begin() + stored.start, stored.stream.begin() + stored.start + 4),
                      lengthBytes);

            StreamedResource read = ResourceRange("before", 11, 22);
            EXPECT_TRUE(SafeReadStored(read, stored, ByteOrderFlags(swapped)));
            EXPECT_EQ(read, record);
        }
    }
}

TEST_F(StreamedResourceTransferTest, CheckedReadConvertsAnOffsetAndSizeStoredAsOtherIntegers)
{
    struct Case
    {
        const char* storedType;
        int width;
        uint64_t storedOffset;
        uint64_t storedSize;
        // What the record holds afterwards; it held offset 11 and size 22 before.
        uint64_t offset;
        uint64_t size;
    };
    const Case cases[] = {
        {"UInt64", 8, 0x0102030405060708ull, 0x1000, 0x0102030405060708ull, 0x1000},
        // Unsigned stored types widen with zeros, signed ones with their sign.
        {"unsigned int", 4, 0xFFFFFFF0u, 0x10, 0xFFFFFFF0ull, 0x10},
        {"int", 4, 0xFFFFFFFFu, 0x7FFFFFFF, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF},
        {"UInt16", 2, 0xBEEF, 0x0102, 0xBEEF, 0x0102},
        {"SInt16", 2, 0xFFFE, 300, 0xFFFFFFFFFFFFFFFEull, 300},
        {"UInt8", 1, 200, 7, 200, 7},
        {"SInt8", 1, 0xFF, 5, 0xFFFFFFFFFFFFFFFFull, 5},
        // Nothing converts a stored 64-bit signed integer, nor a type name the table does not know:
        // both fields keep their values.
        {"SInt64", 8, 5, 6, 11, 22},
        {"UInt32", 4, 5, 6, 11, 22},
    };
    for (bool swapped : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << ByteOrderName(swapped) << " " << c.storedType);
            StoredObject stored;
            TreeBuilder tree(stored.tree, "StreamedResource");
            tree.AddString(0, "m_Source");
            tree.Add(0, "m_Offset", c.storedType, c.width);
            tree.Add(0, "m_Size", c.storedType, c.width);
            ByteWriter data(swapped);
            data.PutString("abc");
            PutStoredInteger(data, c.storedOffset, c.width);
            PutStoredInteger(data, c.storedSize, c.width);
            data.Into(stored);

            StreamedResource read = ResourceRange("before", 11, 22);
            EXPECT_TRUE(SafeReadStored(read, stored, ByteOrderFlags(swapped)));
            EXPECT_EQ(read, ResourceRange("abc", c.offset, c.size));
        }
    }
}

TEST_F(StreamedResourceTransferTest, CheckedReadFindsTheFieldsOfAnOlderLayoutByName)
{
    // The two numbers first and 32 bits wide, the path last; stored big-endian.
    StoredObject stored;
    TreeBuilder tree(stored.tree, "StreamedResource");
    tree.Add(0, "m_Size", "int", 4);
    tree.Add(0, "m_Offset", "unsigned int", 4);
    tree.AddString(0, "m_Source");
    stored.stream = {0, 0, 0x10, 0, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 3, 'a', 'b', 'c', 0};
    stored.start = 0;
    stored.size = static_cast<uint32_t>(stored.stream.size());

    StreamedResource read = ResourceRange("before", 1, 2);
    EXPECT_TRUE(SafeReadStored(read, stored, kTransferFlagSwapEndian));
    EXPECT_EQ(read, ResourceRange("abc", 0x01020304, 0x1000));
}

TEST_F(StreamedResourceTransferTest, CheckedReadLeavesAFieldTheTreeLacksAsItWas)
{
    struct Case
    {
        const char* missing;
        StreamedResource expected;
    };
    const Case cases[] = {
        {"m_Source", ResourceRange("before", 0x1122334455667788ull, 0x99)},
        {"m_Offset", ResourceRange("path", 11, 0x99)},
        {"m_Size", ResourceRange("path", 0x1122334455667788ull, 22)},
    };
    for (bool swapped : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << ByteOrderName(swapped) << " without " << c.missing);
            StoredObject stored;
            TreeBuilder tree(stored.tree, "StreamedResource");
            ByteWriter data(swapped);
            if (strcmp(c.missing, "m_Source") != 0)
            {
                tree.AddString(0, "m_Source");
                data.PutString("path");
            }
            if (strcmp(c.missing, "m_Offset") != 0)
            {
                tree.Add(0, "m_Offset", "UInt64", 8);
                data.Put(uint64_t(0x1122334455667788ull));
            }
            if (strcmp(c.missing, "m_Size") != 0)
            {
                tree.Add(0, "m_Size", "UInt64", 8);
                data.Put(uint64_t(0x99));
            }
            data.Into(stored);

            StreamedResource read = ResourceRange("before", 11, 22);
            EXPECT_TRUE(SafeReadStored(read, stored, ByteOrderFlags(swapped)));
            EXPECT_EQ(read, c.expected);
        }
    }
}
