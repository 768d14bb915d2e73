#include "Runtime/Mono/Serialization/ScriptFieldSafeReads.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

class ScriptFieldSafeReadsTest : public SafeReadConversionTest
{
};

TEST_F(ScriptFieldSafeReadsTest, IntAndFloatReadsTakeTheStoredValueConvertOrLeaveTheValue)
{
    const int32_t kBefore = -5;
    const struct
    {
        const char* name;
        const char* storedType;
        uint32_t width;
        uint64_t stored;
        bool swapped;
        const char* requestedName;
        int32_t expected;
    } intCases[] = {
        {"stored int", "int", 4, 42, false, "v", 42},
        {"other byte order", "int", 4, 0x01020304, true, "v", 0x01020304},
        {"converted from SInt16", "SInt16", 2, 0xFFF9, false, "v", -7},
        {"converted from UInt8 of the other byte order", "UInt8", 1, 200, true, "v", 200},
        {"a type without conversion", "GUID", 8, 99, false, "v", kBefore},
        {"not stored", "int", 4, 42, false, "w", kBefore},
    };
    for (const auto& item : intCases)
    {
        SCOPED_TRACE(item.name);
        int32_t value = kBefore;
        WithStoredValue(item.storedType, item.width, item.stored, item.swapped,
                        [&](SafeBinaryReader& reader) { SafeBinaryReaderTransferInt32(reader, &value, item.requestedName); });
        EXPECT_EQ(item.expected, value);
    }

    const struct
    {
        const char* name;
        const char* storedType;
        uint64_t stored;
        bool swapped;
        float expected;
    } floatCases[] = {
        {"stored float", "float", FloatBits(2.5f), false, 2.5f},
        {"other byte order", "float", FloatBits(-0.75f), true, -0.75f},
        {"converted from int", "int", 3, false, 3.0f},
        {"a type without conversion", "GUID", 1, false, 9.0f},
    };
    for (const auto& item : floatCases)
    {
        SCOPED_TRACE(item.name);
        float value = 9.0f;
        WithStoredValue(item.storedType, 4, item.stored, item.swapped,
                        [&](SafeBinaryReader& reader) { SafeBinaryReaderTransferFloat(reader, &value, "v"); });
        EXPECT_EQ(item.expected, value);
    }
}

TEST_F(ScriptFieldSafeReadsTest, AVector3fIsReadByItsPartsAndAMissingPartKeepsItsValue)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "other byte order" : "host byte order");
        StoredObject stored;
        TreeBuilder tree(stored.tree, "Holder");
        const int vector = tree.Add(0, "v", "Vector3f", 8);
        tree.Add(vector, "x", "float", 4);
        tree.Add(vector, "z", "float", 4);
        ByteWriter data(swapped);
        data.Put(1.5f).Put(-2.0f);
        data.Into(stored);
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        SafeBinaryReader reader;
        reader.Setup(stored.tree.Root(), stored.start, stored.size, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u, kMemTest)
            .InitRead(cache, stored.start, stored.size);
        ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "Holder", nullptr, true));
        float value[3] = {7.0f, 8.0f, 9.0f};
        SafeBinaryReaderTransferVector3f(reader, value, "v");
        float untouched[3] = {4.0f, 5.0f, 6.0f};
        SafeBinaryReaderTransferVector3f(reader, untouched, "missing");
        reader.EndField();
        reader.GetCachedReader().End();
        EXPECT_FALSE(reader.IsDamaged());
        EXPECT_EQ(1.5f, value[0]);
        EXPECT_EQ(8.0f, value[1]);
        EXPECT_EQ(-2.0f, value[2]);
        EXPECT_EQ(4.0f, untouched[0]);
        EXPECT_EQ(5.0f, untouched[1]);
        EXPECT_EQ(6.0f, untouched[2]);
    }
}
} // namespace
