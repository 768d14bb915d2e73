#include "Runtime/Serialize/ConversionTable.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const char* const kIntegerRequests[9] = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
const uint32_t kIntegerRequestWidths[9] = {8, 8, 4, 4, 2, 2, 1, 1, 1};

// The requested value's bytes after converting; bytes beyond its width must stay as they were.
uint64_t ConvertBits(const char* storedType, uint32_t width, uint64_t value, const char* requestedType,
                     uint32_t requestedWidth, bool swapped)
{
    const uint64_t kUntouched = 0xAAAAAAAAAAAAAAAAull;
    uint64_t destination = kUntouched;
    WithStoredValue(storedType, width, value, swapped, [&](SafeBinaryReader& reader) {
        ConversionFunction found = nullptr;
        int result = reader.BeginField("v", requestedType, &found, false);
        ASSERT_NE(int(kSafeReadNotFound), result);
        // The identical pairs are registered but never offered; they are called directly here.
        ConversionFunction converter = FindTypeConverter(storedType, requestedType);
        ASSERT_NE(nullptr, converter) << storedType << " -> " << requestedType;
        if (strcmp(storedType, requestedType) != 0)
        {
            EXPECT_EQ(converter, found);
        }
        EXPECT_TRUE(converter(&destination, reader));
        reader.EndField();
    });
    uint64_t mask = requestedWidth == 8 ? ~0ull : (1ull << (requestedWidth * 8)) - 1;
    EXPECT_EQ(kUntouched & ~mask, destination & ~mask) << storedType << " -> " << requestedType << " wrote past its width";
    return destination & mask;
}

class ConversionTable : public SafeReadConversionTest
{
};

TEST_F(ConversionTable, IntegersExtendByTheirStoredSignThenKeepTheRequestedLowBits)
{
    struct Row
    {
        const char* stored;
        uint32_t width;
        uint64_t value;
        // For "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool".
        uint64_t expected[9];
    };
    const Row rows[] = {
        {"UInt64", 8, 0xF0E1D2C3B4A59687ull,
         {0xF0E1D2C3B4A59687ull, 0xF0E1D2C3B4A59687ull, 0xB4A59687, 0xB4A59687, 0x9687, 0x9687, 0x87, 0x87, 1}},
        {"int", 4, 0x80000081,
         {0xFFFFFFFF80000081ull, 0xFFFFFFFF80000081ull, 0x80000081, 0x80000081, 0x0081, 0x0081, 0x81, 0x81, 1}},
        {"unsigned int", 4, 0x80000081,
         {0x0000000080000081ull, 0x0000000080000081ull, 0x80000081, 0x80000081, 0x0081, 0x0081, 0x81, 0x81, 1}},
        {"UInt16", 2, 0x8081, {0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x81, 0x81, 1}},
        {"SInt16", 2, 0x8081,
         {0xFFFFFFFFFFFF8081ull, 0xFFFFFFFFFFFF8081ull, 0xFFFF8081, 0xFFFF8081, 0x8081, 0x8081, 0x81, 0x81, 1}},
        {"UInt8", 1, 0x81, {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 1}},
        {"SInt8", 1, 0x81,
         {0xFFFFFFFFFFFFFF81ull, 0xFFFFFFFFFFFFFF81ull, 0xFFFFFF81, 0xFFFFFF81, 0xFF81, 0xFF81, 0x81, 0x81, 1}},
        // A stored bool is its byte: 2 reads as 2, and as true.
        {"bool", 1, 0x02, {2, 2, 2, 2, 2, 2, 2, 2, 1}},
    };
    for (bool swapped : {false, true})
        for (const Row& row : rows)
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(row.expected[i], ConvertBits(row.stored, row.width, row.value, kIntegerRequests[i],
                                                       kIntegerRequestWidths[i], swapped))
                    << row.stored << " -> " << kIntegerRequests[i] << (swapped ? " swapped" : "");
}

TEST_F(ConversionTable, CornerCasesOfSignWidthAndTruth)
{
    struct Case
    {
        const char* stored;
        uint32_t width;
        uint64_t value;
        const char* requested;
        uint32_t requestedWidth;
        uint64_t expected;
    };
    const Case cases[] = {
        {"int", 4, 0xFFFFFFFF, "UInt16", 2, 65535},
        {"int", 4, 0xFFFFFFFF, "UInt64", 8, 0xFFFFFFFFFFFFFFFFull},
        {"unsigned int", 4, 0xFFFFFFFF, "SInt64", 8, 4294967295ull},
        {"SInt8", 1, 0xFE, "UInt16", 2, 65534},
        {"UInt8", 1, 254, "SInt16", 2, 254},
        {"int", 4, 2, "bool", 1, 1},
        {"int", 4, 0, "bool", 1, 0},
        {"UInt64", 8, 0x100000000ull, "bool", 1, 1},
        {"UInt64", 8, 0x100000000ull, "int", 4, 0},
        {"bool", 1, 0, "int", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConvertBits(c.stored, c.width, c.value, c.requested, c.requestedWidth, false))
            << c.stored << " " << c.value << " -> " << c.requested;
}

TEST_F(ConversionTable, BigEndianValueOfASwappedFileIsReversedBeforeConverting)
{
    // The file holds 01 02; as a big-endian UInt16 that is 0x0102.
    int32_t read = 0;
    WithStoredValue("UInt16", 2, 0x0102, true, [&](SafeBinaryReader& reader) { reader.Transfer(read, "v"); });
    EXPECT_EQ(258, read);
}

TEST_F(ConversionTable, FloatingPointConversionsRoundToNearest)
{
    struct Case
    {
        const char* stored;
        uint32_t width;
        uint64_t bits;
        const char* requested;
        uint32_t requestedWidth;
        uint64_t expectedBits;
    };
    const Case cases[] = {
        // 0.1f widens exactly to 0.100000001490116119384765625.
        {"float", 4, 0x3DCCCCCD, "double", 8, 0x3FB99999A0000000ull},
        // 0.1 narrows to the nearest float, 0x3DCCCCCD.
        {"double", 8, 0x3FB999999999999Aull, "float", 4, 0x3DCCCCCD},
        // 1 + 2^-24 lies halfway between 1 and the next float: ties go to the even one, 1.
        {"double", 8, 0x3FF0000010000000ull, "float", 4, 0x3F800000},
        // 1e300 is beyond every float.
        {"double", 8, 0x7E37E43C8800759Cull, "float", 4, 0x7F800000},
        // 2^24 + 1 has no float: the even neighbour 2^24.
        {"int", 4, 16777217, "float", 4, 0x4B800000},
        {"int", 4, 0xFFFFFFFF, "float", 4, 0xBF800000},
        {"int", 4, 0x7FFFFFFF, "float", 4, 0x4F000000},
    };
    for (bool swapped : {false, true})
        for (const Case& c : cases)
            EXPECT_EQ(c.expectedBits, ConvertBits(c.stored, c.width, c.bits, c.requested, c.requestedWidth, swapped))
                << c.stored << " -> " << c.requested;
}

TEST_F(ConversionTable, OnlyTheListedPairsHaveAConversion)
{
    const char* const kIntegerStored[8] = {"UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    for (const char* stored : kIntegerStored)
        for (const char* requested : kIntegerRequests)
            EXPECT_NE(nullptr, FindTypeConverter(stored, requested)) << stored << " -> " << requested;
    const char* const kOthers[][2] = {
        {"float", "double"}, {"double", "float"}, {"int", "float"},
    };
    for (const auto& pair : kOthers)
        EXPECT_NE(nullptr, FindTypeConverter(pair[0], pair[1])) << pair[0] << " -> " << pair[1];
    const char* const kAbsent[][2] = {
        {"SInt64", "int"}, {"SInt64", "UInt64"}, {"SInt64", "SInt64"}, {"float", "int"}, {"double", "int"},
        {"int", "double"}, {"UInt64", "float"}, {"unsigned int", "float"}, {"UInt8", "Type*"}, {"float", "float"},
    };
    for (const auto& pair : kAbsent)
        EXPECT_EQ(nullptr, FindTypeConverter(pair[0], pair[1])) << pair[0] << " -> " << pair[1];
}

TEST_F(ConversionTable, AStoredSInt64RequestedAsIntKeepsTheValue)
{
    int32_t read = 17;
    WithStoredValue("SInt64", 8, 5, false, [&](SafeBinaryReader& reader) { reader.Transfer(read, "v"); });
    EXPECT_EQ(17, read);
}

TEST(ConversionTableRegistration, UnregisteringEmptiesTheRegistry)
{
    bool registeredBefore = FindTypeConverter("int", "float") != nullptr;
    RegisterSafeReadConversions();
    EXPECT_NE(nullptr, FindTypeConverter("SInt16", "int"));
    UnregisterSafeReadConversions();
    EXPECT_EQ(nullptr, FindTypeConverter("SInt16", "int"));
    EXPECT_EQ(nullptr, FindTypeConverter("float", "double"));
    if (registeredBefore)
        RegisterSafeReadConversions();
}
} // namespace
