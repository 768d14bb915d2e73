#include "Runtime/Serialize/NamedFieldReads.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Reads under the stored root "Base" of type "NamedFields" with the routine, swapped when asked.
void ReadUnderRoot(const StoredObject& stored, bool swapped, const std::function<void(SafeBinaryReader&)>& routine)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u, kMemTest)
        .InitRead(cache, stored.start, stored.size);
    ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "NamedFields", nullptr, true));
    routine(reader);
    reader.EndField();
    reader.GetCachedReader().End();
    EXPECT_FALSE(reader.IsDamaged());
}

// "m_Flags" unsigned int, "m_Depth" float, "m_Index" int, "m_On" bool (padded), "m_PathID" SInt64.
StoredObject StoreFields(bool swapped)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "NamedFields");
    tree.Add(0, "m_Flags", "unsigned int", 4);
    tree.Add(0, "m_Depth", "float", 4);
    tree.Add(0, "m_Index", "int", 4);
    tree.Add(0, "m_On", "bool", 1, kMetaFlagAlignAfter);
    tree.Add(0, "m_PathID", "SInt64", 8);
    ByteWriter(swapped)
        .Put<uint32_t>(0xA0B0C0D0u)
        .Put(1.0f)
        .Put<int32_t>(-7)
        .Put<uint8_t>(1)
        .Align()
        .Put<int64_t>(42)
        .Into(stored);
    return stored;
}

TEST(NamedFieldReadsTest, EachHelperReadsItsFieldInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const StoredObject stored = StoreFields(swapped);
        ReadUnderRoot(stored, swapped, [](SafeBinaryReader& reader) {
            // Asked out of the stored order, so each is found by name and not by position.
            int64_t pathID = 0;
            ReadPathIDChecked(reader, pathID);
            EXPECT_EQ(42, pathID);
            float depth = 0.0f;
            ReadNamedFloatChecked(reader, depth, "m_Depth", 0x4000);
            EXPECT_EQ(1.0f, depth);
            uint32_t flags = 0;
            ReadNamedUIntChecked(reader, flags, "m_Flags");
            EXPECT_EQ(0xA0B0C0D0u, flags);
            int32_t index = 0;
            ReadNamedIntChecked(reader, index, "m_Index");
            EXPECT_EQ(-7, index);
            bool on = false;
            ReadNamedBoolChecked(reader, on, "m_On");
            EXPECT_TRUE(on);
        });
    }
}

TEST(NamedFieldReadsTest, SwappedStreamBytesGiveTheValuesOfTheOtherOrder)
{
    // 3F 80 00 00 is 1.0 and 00 .. 00 2A is 42 when read in the other byte order.
    StoredObject stored;
    TreeBuilder tree(stored.tree, "NamedFields");
    tree.Add(0, "m_Depth", "float", 4);
    tree.Add(0, "m_PathID", "SInt64", 8);
    const uint8_t raw[] = {0x3F, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x2A};
    stored.stream.assign(kStoredObjectLead, 0xCD);
    stored.stream.insert(stored.stream.end(), raw, raw + sizeof(raw));
    stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
    stored.start = kStoredObjectLead;
    stored.size = sizeof(raw);
    ReadUnderRoot(stored, true, [](SafeBinaryReader& reader) {
        float depth = 0.0f;
        ReadNamedFloatChecked(reader, depth, "m_Depth");
        EXPECT_EQ(1.0f, depth);
        int64_t pathID = 0;
        ReadPathIDChecked(reader, pathID);
        EXPECT_EQ(42, pathID);
    });
}

TEST(NamedFieldReadsTest, AbsentFieldKeepsTheDestinationAndLeavesTheCursor)
{
    const StoredObject stored = StoreFields(false);
    ReadUnderRoot(stored, false, [](SafeBinaryReader& reader) {
        float missing = 12.5f;
        ReadNamedFloatChecked(reader, missing, "m_Missing");
        EXPECT_EQ(12.5f, missing);
        uint32_t missingBits = 9;
        ReadNamedUIntChecked(reader, missingBits, "m_NoBits");
        EXPECT_EQ(9u, missingBits);
        int64_t pathID = -3;
        ReadPathIDChecked(reader, pathID);
        EXPECT_EQ(42, pathID);
        // Nothing was opened by the misses: the next field under the root is still found.
        int32_t index = 0;
        ReadNamedIntChecked(reader, index, "m_Index");
        EXPECT_EQ(-7, index);
    });
    // A stored object without the field: the position does not move for the miss.
    StoredObject empty;
    TreeBuilder tree(empty.tree, "NamedFields");
    tree.Add(0, "m_Other", "int", 4);
    ByteWriter().Put<int32_t>(5).Into(empty);
    ReadUnderRoot(empty, false, [](SafeBinaryReader& reader) {
        const uint32_t before = reader.GetCachedReader().GetPosition();
        float depth = -1.0f;
        ReadNamedFloatChecked(reader, depth, "m_Depth");
        EXPECT_EQ(-1.0f, depth);
        EXPECT_EQ(before, reader.GetCachedReader().GetPosition());
    });
}

TEST(NamedFieldReadsTest, FieldStraddlingACacheBlockIsReadWhole)
{
    // The memory cache's blocks are 256 bytes: with the object at 244 and a 2-byte field first,
    // "m_Index" lies at 254, 2 bytes before the end of the first block.
    static_assert(MemoryCacheReader::kBlockSize == 256, "the layout below assumes 256-byte blocks");
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        StoredObject stored;
        TreeBuilder tree(stored.tree, "NamedFields");
        tree.Add(0, "m_Short", "SInt16", 2);
        tree.Add(0, "m_Depth", "float", 4);
        tree.Add(0, "m_Flags", "unsigned int", 4);
        tree.Add(0, "m_Index", "int", 4);
        tree.Add(0, "m_PathID", "SInt64", 8);
        ByteWriter(swapped)
            .Put<int16_t>(3)
            .Put(1.0f)
            .Put<uint32_t>(0xA0B0C0D0u)
            .Put<int32_t>(-7)
            .Put<int64_t>(42)
            .Into(stored, 244);
        ReadUnderRoot(stored, swapped, [](SafeBinaryReader& reader) {
            int32_t index = 0;
            ReadNamedIntChecked(reader, index, "m_Index");
            EXPECT_EQ(-7, index);
            // Back into the first block, then past the boundary again.
            float depth = 0.0f;
            ReadNamedFloatChecked(reader, depth, "m_Depth");
            EXPECT_EQ(1.0f, depth);
            int64_t pathID = 0;
            ReadPathIDChecked(reader, pathID);
            EXPECT_EQ(42, pathID);
        });
    }
}

class NamedFieldConversionTest : public SafeReadConversionTest
{
};

TEST_F(NamedFieldConversionTest, RetypedFieldGoesThroughTheConverterOrStays)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "NamedFields");
    tree.Add(0, "m_Depth", "int", 4);
    tree.Add(0, "m_Odd", "OddType", 4);
    // 0x40400000 is 3.0 as a float: a raw read would give 3 too, so the stored int is 1077936128.
    ByteWriter().Put<int32_t>(0x40400000).Put<uint32_t>(0x3F800000u).Into(stored);
    ReadUnderRoot(stored, false, [](SafeBinaryReader& reader) {
        float depth = 0.0f;
        ReadNamedFloatChecked(reader, depth, "m_Depth");
        EXPECT_EQ(static_cast<float>(0x40400000), depth);
        // No converter from the stored type: the value stays.
        float odd = 7.0f;
        ReadNamedFloatChecked(reader, odd, "m_Odd");
        EXPECT_EQ(7.0f, odd);
    });
}
} // namespace
