#include "Runtime/Serialize/SafeBinaryReader.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>

// A class whose routine is compiled once per kind by the instantiation macro, as engine classes are.
struct SafeReadOutOfLineRecord
{
    int32_t value = 0;
    InlineString label;
    static const char* GetTypeName() { return "SafeReadOutOfLineRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void SafeReadOutOfLineRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(label, "label");
    transfer.Transfer(value, "value");
}

ZANTH_INSTANTIATE_TRANSFER(SafeReadOutOfLineRecord);

namespace
{
// ---- An older and the current layout of one class, "SafeReadSettings". ----

struct StoredInnerV1
{
    InlineString c;
    float b = 0.0f;
    int16_t a = 0;

    static const char* GetTypeName() { return "SafeReadInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
        transfer.Align();
    }
};

struct CurrentInner
{
    int32_t a = 0;
    double b = 0.0;
    InlineString c;
    int32_t d = 5;

    static const char* GetTypeName() { return "SafeReadInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
    }
    bool operator==(const CurrentInner& other) const
    {
        return a == other.a && b == other.b && c == other.c && d == other.d;
    }
};

// Fields in another order, "m_OldTitle" since renamed, narrower and other types, a field since
// dropped, and no "m_Absent".
struct StoredSettingsV1
{
    InlineString m_Name;
    int16_t m_Count = 0;
    int32_t m_Legacy = 0;
    float m_Speed = 0.0f;
    uint8_t m_Enabled = 0;
    dynamic_array<int16_t> m_Points{kMemTest};
    StoredInnerV1 m_Inner;
    double m_Scale = 0.0;
    InlineString m_OldTitle;
    dynamic_array<StoredInnerV1> m_Inners{kMemTest};
    uint32_t m_Id = 0;
    dynamic_array<float> m_Weights{kMemTest};

    static const char* GetTypeName() { return "SafeReadSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Count, "m_Count");
        transfer.Align();
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Points, "m_Points");
        transfer.Align();
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_OldTitle, "m_OldTitle");
        transfer.Transfer(m_Inners, "m_Inners");
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weights, "m_Weights");
    }
};

struct CurrentSettings
{
    InlineString m_Title;
    float m_Speed = 0.0f;
    int32_t m_Count = 0;
    dynamic_array<int32_t> m_Points{kMemTest};
    CurrentInner m_Inner;
    bool m_Enabled = false;
    InlineString m_Name;
    float m_Scale = 0.0f;
    dynamic_array<CurrentInner> m_Inners{kMemTest};
    uint64_t m_Id = 0;
    std::vector<double> m_Weights;
    int32_t m_Absent = 77;

    static const char* GetTypeName() { return "SafeReadSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Title, "m_Title");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Inners, "m_Inners");
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_Absent, "m_Absent");
    }
};

void ExpectSameSettings(const CurrentSettings& expected, const CurrentSettings& actual)
{
    EXPECT_STREQ(expected.m_Title.c_str(), actual.m_Title.c_str());
    EXPECT_EQ(expected.m_Speed, actual.m_Speed);
    EXPECT_EQ(expected.m_Count, actual.m_Count);
    EXPECT_EQ(std::vector<int32_t>(expected.m_Points.begin(), expected.m_Points.end()),
              std::vector<int32_t>(actual.m_Points.begin(), actual.m_Points.end()));
    EXPECT_TRUE(expected.m_Inner == actual.m_Inner);
    EXPECT_EQ(expected.m_Enabled, actual.m_Enabled);
    EXPECT_STREQ(expected.m_Name.c_str(), actual.m_Name.c_str());
    EXPECT_EQ(expected.m_Scale, actual.m_Scale);
    ASSERT_EQ(expected.m_Inners.size(), actual.m_Inners.size());
    for (size_t i = 0; i < expected.m_Inners.size(); ++i)
        EXPECT_TRUE(expected.m_Inners[i] == actual.m_Inners[i]) << i;
    EXPECT_EQ(expected.m_Id, actual.m_Id);
    EXPECT_EQ(expected.m_Weights, actual.m_Weights);
    EXPECT_EQ(expected.m_Absent, actual.m_Absent);
}

StoredInnerV1 MakeStoredInner(const char* c, float b, int16_t a)
{
    StoredInnerV1 inner;
    inner.c = c;
    inner.b = b;
    inner.a = a;
    return inner;
}

StoredSettingsV1 MakeStoredSettings()
{
    StoredSettingsV1 stored;
    stored.m_Name = "stored name";
    stored.m_Count = -2;
    stored.m_Legacy = 0x11223344;
    stored.m_Speed = 1.5f;
    stored.m_Enabled = 7;
    stored.m_Points = {-1, 300, -32768};
    stored.m_Inner = MakeStoredInner("cee", 0.25f, -3);
    stored.m_Scale = 0.1;
    stored.m_OldTitle = "old title";
    stored.m_Inners.push_back(MakeStoredInner("first element", -1.0f, 1));
    stored.m_Inners.push_back(MakeStoredInner("", 2.0f, 2));
    stored.m_Inners.push_back(MakeStoredInner("third", 0.5f, -32000));
    stored.m_Id = 0xFFFFFFFFu;
    stored.m_Weights = {0.5f, -0.125f, 3.0f};
    return stored;
}

CurrentInner MakeCurrentInner(int32_t a, double b, const char* c)
{
    CurrentInner inner;
    inner.a = a;
    inner.b = b;
    inner.c = c;
    return inner;
}

// What the stored settings mean in the current layout, worked out by hand from MakeStoredSettings.
CurrentSettings ExpectedCurrentSettings()
{
    CurrentSettings expected;
    expected.m_Title = "old title";
    expected.m_Speed = 1.5f;
    expected.m_Count = -2;
    expected.m_Points = {-1, 300, -32768};
    expected.m_Inner = MakeCurrentInner(-3, 0.25, "cee");
    expected.m_Enabled = true;
    expected.m_Name = "stored name";
    expected.m_Scale = 0.1f;
    expected.m_Inners.push_back(MakeCurrentInner(1, -1.0, "first element"));
    expected.m_Inners.push_back(MakeCurrentInner(2, 2.0, ""));
    expected.m_Inners.push_back(MakeCurrentInner(-32000, 0.5, "third"));
    expected.m_Id = 4294967295ull;
    expected.m_Weights = {0.5, -0.125, 3.0};
    expected.m_Absent = 77;
    return expected;
}

class SafeBinaryReaderTest : public SafeReadConversionTest
{
protected:
    void SetUp() override
    {
        SafeReadConversionTest::SetUp();
        RegisterRenamedField("SafeReadSettings", "m_OldTitle", "m_Title");
    }
};

TEST_F(SafeBinaryReaderTest, OlderLayoutReadsByNameIntoTheValuesOfThePlainReadOfTheCurrentLayout)
{
    for (bool swapped : {false, true})
    {
        StoredSettingsV1 old = MakeStoredSettings();
        StoredObject stored = StoreLikeAFile(old, swapped);
        CurrentSettings safe;
        EXPECT_TRUE(SafeReadStored(safe, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u)) << swapped;

        // The same values written in the current layout and read back plainly.
        CurrentSettings expected = ExpectedCurrentSettings();
        StoredObject current = StoreLikeAFile(expected);
        CurrentSettings plain;
        StreamedReadStored(plain, current);
        SCOPED_TRACE(swapped ? "swapped" : "native");
        ExpectSameSettings(expected, plain);
        ExpectSameSettings(plain, safe);
    }
}

TEST_F(SafeBinaryReaderTest, OwnLayoutOfEveryFieldKindReadsAsThePlainReaderReadsIt)
{
    for (bool swapped : {false, true})
    {
        TestRecord record = MakeFilledTestRecord();
        StoredObject stored = StoreLikeAFile(record, swapped);
        TestRecord safe;
        EXPECT_TRUE(SafeReadStored(safe, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u)) << swapped;
        EXPECT_TRUE(TestRecordsEqual(record, safe)) << swapped;
    }
}

// The out-of-line record as it was stored, its two fields the other way round.
struct OutOfLineRecordAsStored
{
    int32_t value = 41;
    InlineString label = "out of line";
    static const char* GetTypeName() { return "SafeReadOutOfLineRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(label, "label");
    }
};

TEST_F(SafeBinaryReaderTest, InstantiationMacroGivesClassesTheCheckedRead)
{
    OutOfLineRecordAsStored old;
    StoredObject stored = StoreLikeAFile(old);
    SafeReadOutOfLineRecord read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    EXPECT_EQ(41, read.value);
    EXPECT_STREQ("out of line", read.label.c_str());
}

// Stored a, b, c (of variable size, so that every skip reads a length); asked c, a, b.
struct ThreeStrings
{
    InlineString a, b, c;
    static const char* GetTypeName() { return "SafeReadThree"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};
struct ThreeStringsAskedCab : ThreeStrings
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

TEST_F(SafeBinaryReaderTest, FieldsAskedOutOfStoredOrderAreEachFound)
{
    ThreeStrings old;
    old.a = "x";
    old.b = "four";
    old.c = "fived";
    StoredObject stored = StoreLikeAFile(old);
    ThreeStringsAskedCab read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    EXPECT_STREQ("x", read.a.c_str());
    EXPECT_STREQ("four", read.b.c_str());
    EXPECT_STREQ("fived", read.c.c_str());
}

// The low-level protocol on one hand-written layout: {m_Enabled UInt8, pad, m_Small SInt16, pad,
// m_Wide SInt64, m_Floats vector of float, m_Names vector of string, x int}.
struct LowLevelLayout
{
    StoredObject stored;
    LowLevelLayout()
    {
        TreeBuilder tree(stored.tree, "SafeReadLowLevel");
        tree.Add(0, "m_Enabled", "UInt8", 1, kMetaFlagAlignAfter);
        tree.Add(0, "m_Small", "SInt16", 2, kMetaFlagAlignAfter);
        tree.Add(0, "m_Wide", "SInt64", 8);
        tree.AddArray(0, "m_Floats", "vector", "float", 4);
        int names = tree.Add(0, "m_Names", "vector", -1, kMetaFlagChildAligns);
        int namesArray = tree.Add(names, "Array", "Array", -1, kMetaFlagChildAligns, true);
        tree.Add(namesArray, "size", "int", 4);
        tree.AddString(namesArray, "data");
        tree.Add(0, "x", "int", 4);
        ByteWriter()
            .Put<uint8_t>(7)
            .Align()
            .Put<int16_t>(-2)
            .Align()
            .Put<int64_t>(1234567890123ll)
            .Put<int32_t>(2)
            .Put(1.5f)
            .Put(-2.5f)
            .Put<int32_t>(3)
            .PutString("a")
            .PutString("four")
            .PutString("fived")
            .Put<int32_t>(99)
            .Into(stored);
    }
};

// Runs the routine over the layout with a bound reader.
template<class Routine>
bool ReadLowLevel(const LowLevelLayout& layout, Routine routine)
{
    dynamic_array<uint8_t> bytes(layout.stored.stream.begin(), layout.stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(layout.stored.tree.Root(), layout.stored.start, layout.stored.size, 0, kMemTest)
        .InitRead(cache, layout.stored.start, layout.stored.size);
    EXPECT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "SafeReadLowLevel", nullptr, true));
    routine(reader);
    reader.EndField();
    reader.GetCachedReader().End();
    return !reader.IsDamaged();
}

TEST_F(SafeBinaryReaderTest, StoredTypeThatDiffersIsConvertedOrLeft)
{
    LowLevelLayout layout;
    EXPECT_TRUE(ReadLowLevel(layout, [](SafeBinaryReader& reader) {
        ConversionFunction converter = nullptr;
        bool enabled = false;
        EXPECT_EQ(int(kSafeReadConvert), reader.BeginField("m_Enabled", "bool", &converter, false));
        ASSERT_NE(nullptr, converter);
        converter(&enabled, reader);
        reader.EndField();
        EXPECT_TRUE(enabled);

        int32_t small = 0;
        reader.Transfer(small, "m_Small");
        EXPECT_EQ(-2, small);

        // No conversion from a stored 64-bit integer: found, but the value stays.
        int32_t wide = 55;
        EXPECT_EQ(int(kSafeReadConvert), reader.BeginField("m_Wide", "int", &converter, false));
        EXPECT_EQ(nullptr, converter);
        reader.EndField();
        reader.Transfer(wide, "m_Wide");
        EXPECT_EQ(55, wide);
        EXPECT_TRUE(reader.DidReadLastField());
    }));
}

TEST_F(SafeBinaryReaderTest, ArraysOfFixedSizeElementsAnswerAsOneBlockAndOthersByParts)
{
    LowLevelLayout layout;
    EXPECT_TRUE(ReadLowLevel(layout, [](SafeBinaryReader& reader) {
        // The container field itself has no "size": the count stays as given.
        int32_t count = -1;
        ASSERT_TRUE(reader.BeginArray("m_Floats", "vector", count));
        EXPECT_EQ(-1, count);
        reader.EndArray();

        ASSERT_NE(int(kSafeReadNotFound), reader.BeginField("m_Floats", "vector", nullptr, true));
        ASSERT_TRUE(reader.BeginArray("Array", "Array", count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(int(kSafeReadFixedSize), reader.BeginField("data", "float", nullptr, false));
        float first = 0.0f;
        reader.TransferBasicData(first);
        EXPECT_EQ(1.5f, first);
        reader.EndField();
        reader.EndArray();
        reader.EndField();

        ASSERT_NE(int(kSafeReadNotFound), reader.BeginField("m_Names", "vector", nullptr, true));
        ASSERT_TRUE(reader.BeginArray("Array", "Array", count));
        EXPECT_EQ(3, count);
        EXPECT_EQ(int(kSafeReadByParts), reader.BeginField("data", "string", nullptr, true));
        reader.EndField();
        reader.EndArray();
        reader.EndField();
    }));
}

// Three elements of an int "i" and a float "f", then "m_After". The element node has one fixed
// size, or carries the align-after flag (the same bytes: an element is 8 bytes) so that each element
// is found by walking past the ones before it.
StoredObject StoredPairs(uint32_t elementFlags)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadPairs");
    int field = tree.Add(0, "m_Pairs", "vector", -1);
    int array = tree.Add(field, "Array", "Array", -1, 0, true);
    tree.Add(array, "size", "int", 4);
    int element = tree.Add(array, "data", "Pair", 8, elementFlags);
    tree.Add(element, "i", "int", 4);
    tree.Add(element, "f", "float", 4);
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes;
    bytes.Put<int32_t>(3);
    for (int i = 0; i < 3; ++i)
        bytes.Put<int32_t>(10 + i).Put(0.5f * float(i));
    bytes.Put<int32_t>(77).Into(stored);
    return stored;
}

TEST_F(SafeBinaryReaderTest, ElementsPlacedByIndexLieWhereTheWalkFindsThem)
{
    for (const uint32_t elementFlags : {0u, uint32_t(kMetaFlagAlignAfter)})
    {
        SCOPED_TRACE(elementFlags);
        const StoredObject stored = StoredPairs(elementFlags);
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        SafeBinaryReader reader;
        reader.Setup(stored.tree.Root(), stored.start, stored.size, 0, kMemTest).InitRead(cache, stored.start, stored.size);
        ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "SafeReadPairs", nullptr, true));
        EXPECT_FALSE(reader.SeekFixedSizeElement(0)) << "no array element is open";
        ASSERT_NE(int(kSafeReadNotFound), reader.BeginField("m_Pairs", "vector", nullptr, true));
        int32_t storedCount = 0;
        uint32_t count = 0;
        ASSERT_TRUE(reader.BeginArray("Array", "Array", storedCount));
        ASSERT_TRUE(reader.AcceptStoredCount(storedCount, count));
        ASSERT_EQ(3u, count);
        const int probe = reader.ProbeArrayElements("Pair", true);
        EXPECT_EQ(elementFlags == 0 ? int(kSafeReadFixedSize) : int(kSafeReadByParts), probe);
        // The members are asked for in the other order than stored, so that each element's search
        // starts again from its first part.
        for (uint32_t i = 0; i < count; ++i)
        {
            if (probe == kSafeReadFixedSize)
                ASSERT_TRUE(reader.SeekFixedSizeElement(i));
            else
                ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("data", "Pair", nullptr, true));
            int32_t integer = -1;
            float number = -1.0f;
            reader.Transfer(number, "f");
            reader.Transfer(integer, "i");
            EXPECT_EQ(int32_t(10 + i), integer) << i;
            EXPECT_EQ(0.5f * float(i), number) << i;
            if (probe != kSafeReadFixedSize)
                reader.EndField();
        }
        if (probe == kSafeReadFixedSize)
            reader.EndField();
        reader.EndArray();
        reader.EndField();
        int32_t after = -1;
        reader.Transfer(after, "m_After");
        EXPECT_EQ(77, after);
        reader.EndField();
        reader.GetCachedReader().End();
        EXPECT_FALSE(reader.IsDamaged());
    }
}

TEST_F(SafeBinaryReaderTest, AnElementPlacedPastTheObjectIsDamage)
{
    const StoredObject stored = StoredPairs(0);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    LogCapture log;
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, 0, kMemTest).InitRead(cache, stored.start, stored.size);
    ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "SafeReadPairs", nullptr, true));
    ASSERT_NE(int(kSafeReadNotFound), reader.BeginField("m_Pairs", "vector", nullptr, true));
    int32_t storedCount = 0;
    ASSERT_TRUE(reader.BeginArray("Array", "Array", storedCount));
    ASSERT_EQ(int(kSafeReadFixedSize), reader.ProbeArrayElements("Pair", true));
    // Element 3 would end 4 bytes past the object (its last 4 bytes hold "m_After").
    EXPECT_TRUE(reader.SeekFixedSizeElement(2));
    EXPECT_FALSE(reader.SeekFixedSizeElement(3));
    EXPECT_TRUE(reader.IsDamaged());
    reader.EndField();
    reader.EndArray();
    reader.EndField();
    reader.EndField();
    reader.GetCachedReader().End();
    EXPECT_TRUE(log.Contains(kSafeReadMemoryCorruption));
}

TEST_F(SafeBinaryReaderTest, FieldAfterAnArrayOfStringsIsFoundBySkippingEachString)
{
    LowLevelLayout layout;
    EXPECT_TRUE(ReadLowLevel(layout, [](SafeBinaryReader& reader) {
        int32_t x = 0;
        reader.Transfer(x, "x");
        EXPECT_EQ(99, x);
        // Then the strings, each element located from the one before it.
        dynamic_array<InlineString> names(kMemTest);
        reader.Transfer(names, "m_Names");
        ASSERT_EQ(3u, names.size());
        EXPECT_STREQ("a", names[0].c_str());
        EXPECT_STREQ("four", names[1].c_str());
        EXPECT_STREQ("fived", names[2].c_str());
    }));
}

TEST_F(SafeBinaryReaderTest, AbsentFieldsKeepTheirValuesAndReportThatTheyWereNotRead)
{
    LowLevelLayout layout;
    EXPECT_TRUE(ReadLowLevel(layout, [](SafeBinaryReader& reader) {
        int32_t missing = 1234;
        reader.Transfer(missing, "m_NotStored");
        EXPECT_EQ(1234, missing);
        EXPECT_FALSE(reader.DidReadLastField());

        dynamic_array<int32_t> kept(kMemTest);
        kept = {4, 5, 6};
        reader.Transfer(kept, "m_NoSuchArray");
        EXPECT_EQ(3u, kept.size());
        EXPECT_EQ(6, kept[2]);

        InlineString text("unchanged", kMemTest);
        reader.Transfer(text, "m_NoSuchText");
        EXPECT_STREQ("unchanged", text.c_str());

        uint32_t rawCount = 17;
        reader.TransferTypeless(&rawCount, "m_NoSuchBlock");
        EXPECT_EQ(0u, rawCount);

        int32_t x = 0;
        reader.Transfer(x, "x");
        EXPECT_EQ(99, x);
        EXPECT_TRUE(reader.DidReadLastField());
    }));
}

// Arrays whose element type changed, and nested structs inside array elements.
struct StoredElementChanges
{
    dynamic_array<uint8_t> m_Bytes{kMemTest};
    std::vector<double> m_Doubles;
    std::map<InlineString, int16_t> m_Map;
    dynamic_array<dynamic_array<int16_t>> m_Rows{kMemTest};

    static const char* GetTypeName() { return "SafeReadElements"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(m_Doubles, "m_Doubles");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Rows, "m_Rows");
    }
};
struct CurrentElementChanges
{
    dynamic_array<int32_t> m_Bytes{kMemTest};
    std::vector<float> m_Doubles;
    std::map<InlineString, int64_t> m_Map;
    dynamic_array<dynamic_array<int32_t>> m_Rows{kMemTest};

    static const char* GetTypeName() { return "SafeReadElements"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Rows, "m_Rows");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Doubles, "m_Doubles");
        transfer.Transfer(m_Bytes, "m_Bytes");
    }
};

TEST_F(SafeBinaryReaderTest, ArrayElementsOfAChangedTypeAreConvertedOneByOne)
{
    StoredElementChanges old;
    old.m_Bytes = {0, 200, 255};
    old.m_Doubles = {0.1, -2.0, 1e300};
    old.m_Map[InlineString("minus")] = -5;
    old.m_Map[InlineString("plus")] = 32767;
    dynamic_array<int16_t> row(kMemTest);
    row = {-1, 2};
    old.m_Rows.push_back(row);
    row.clear();
    old.m_Rows.push_back(row);
    row = {-32768};
    old.m_Rows.push_back(row);
    for (bool swapped : {false, true})
    {
        StoredObject stored = StoreLikeAFile(old, swapped);
        CurrentElementChanges read;
        EXPECT_TRUE(SafeReadStored(read, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        EXPECT_EQ(std::vector<int32_t>({0, 200, 255}), std::vector<int32_t>(read.m_Bytes.begin(), read.m_Bytes.end()));
        ASSERT_EQ(3u, read.m_Doubles.size());
        EXPECT_EQ(0.1f, read.m_Doubles[0]);
        EXPECT_EQ(-2.0f, read.m_Doubles[1]);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), read.m_Doubles[2]);
        ASSERT_EQ(2u, read.m_Map.size());
        EXPECT_EQ(-5, read.m_Map[InlineString("minus")]);
        EXPECT_EQ(32767, read.m_Map[InlineString("plus")]);
        ASSERT_EQ(3u, read.m_Rows.size());
        EXPECT_EQ(std::vector<int32_t>({-1, 2}), std::vector<int32_t>(read.m_Rows[0].begin(), read.m_Rows[0].end()));
        EXPECT_TRUE(read.m_Rows[1].empty());
        EXPECT_EQ(std::vector<int32_t>({-32768}), std::vector<int32_t>(read.m_Rows[2].begin(), read.m_Rows[2].end()));
        // Containers filled by the reader take the reader's label.
        EXPECT_EQ(kMemTest, read.m_Rows.get_memory_label());
    }
}

// Structs three deep, the innermost with reordered fields, inside array elements.
struct StoredLeaf
{
    int32_t x = 0;
    InlineString tag;
    int32_t y = 0;
    static const char* GetTypeName() { return "SafeReadLeaf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(tag, "tag");
        transfer.Transfer(y, "y");
    }
};
struct CurrentLeaf
{
    int32_t y = 0;
    int32_t x = 0;
    InlineString tag;
    static const char* GetTypeName() { return "SafeReadLeaf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(y, "y");
        transfer.Transfer(x, "x");
        transfer.Transfer(tag, "tag");
    }
};
template<class Leaf>
struct SafeReadBranch
{
    Leaf leaf;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    static const char* GetTypeName() { return "SafeReadBranch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(leaf, "leaf");
        transfer.Transfer(position, "position");
    }
};
template<class Leaf>
struct SafeReadTree
{
    dynamic_array<SafeReadBranch<Leaf>> branches{kMemTest};
    static const char* GetTypeName() { return "SafeReadTree"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(branches, "branches");
    }
};

TEST_F(SafeBinaryReaderTest, NestedStructsInsideArrayElementsAreReadByName)
{
    SafeReadTree<StoredLeaf> old;
    for (int i = 0; i < 4; ++i)
    {
        SafeReadBranch<StoredLeaf> branch;
        branch.leaf.x = i;
        branch.leaf.y = -10 * i;
        branch.leaf.tag = std::string(static_cast<size_t>(i) * 3, 'k').c_str();
        branch.position = Vector3f(float(i), 0.5f, -1.0f);
        old.branches.push_back(branch);
    }
    StoredObject stored = StoreLikeAFile(old);
    SafeReadTree<CurrentLeaf> read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    ASSERT_EQ(4u, read.branches.size());
    const char* const kTags[] = {"", "kkk", "kkkkkk", "kkkkkkkkk"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(i, read.branches[i].leaf.x);
        EXPECT_EQ(-10 * i, read.branches[i].leaf.y);
        EXPECT_STREQ(kTags[i], read.branches[i].leaf.tag.c_str());
        EXPECT_EQ(Vector3f(float(i), 0.5f, -1.0f), read.branches[i].position);
    }
}

// Fixed-size elements: the first element's requests are replayed for the others, unless a routine
// asks for other fields in another element.
struct StoredPoint
{
    float w = 0.0f;
    int32_t kind = 0;
    float extra = 0.0f;
    struct Zyx
    {
        float z = 0.0f, y = 0.0f, x = 0.0f;
        static const char* GetTypeName() { return "Vector3f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(z, "z");
            transfer.Transfer(y, "y");
            transfer.Transfer(x, "x");
        }
    } position;
    static const char* GetTypeName() { return "SafeReadPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(w, "w");
        transfer.Transfer(kind, "kind");
        transfer.Transfer(extra, "extra");
        transfer.Transfer(position, "position");
    }
};
struct CurrentPoint
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t kind = 0;
    // Requested with the same type name as "w", so that only the names tell the two apart.
    double extra = -1.0;
    double w = 0.0;
    static const char* GetTypeName() { return "SafeReadPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(kind, "kind");
        if (kind == 1)
            transfer.Transfer(extra, "extra");
        transfer.Transfer(w, "w");
    }
};
template<class Point>
struct PointList
{
    dynamic_array<Point> points{kMemTest};
    static const char* GetTypeName() { return "SafeReadPoints"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(points, "points");
    }
};

TEST_F(SafeBinaryReaderTest, FixedSizeElementsReadAlikeWhetherTheirRequestsRepeatOrNot)
{
    PointList<StoredPoint> old;
    const int32_t kKinds[] = {1, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 7; ++i)
    {
        StoredPoint point;
        point.w = 0.25f * i;
        point.kind = kKinds[i];
        point.extra = 100.0f + i;
        point.position.x = float(i);
        point.position.y = float(-i);
        point.position.z = 0.5f;
        old.points.push_back(point);
    }
    for (bool swapped : {false, true})
    {
        StoredObject stored = StoreLikeAFile(old, swapped);
        PointList<CurrentPoint> read;
        EXPECT_TRUE(SafeReadStored(read, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ASSERT_EQ(7u, read.points.size());
        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(Vector3f(float(i), float(-i), 0.5f), read.points[i].position);
            EXPECT_EQ(kKinds[i], read.points[i].kind);
            EXPECT_EQ(kKinds[i] == 1 ? 100.0 + i : -1.0, read.points[i].extra);
            EXPECT_EQ(0.25 * i, read.points[i].w);
        }
    }
}

// Version 1 kept an angle in degrees; version 2 keeps radians and converts what it finds stored.
struct AngleV1
{
    float m_Angle = 0.0f;
    static const char* GetTypeName() { return "SafeReadAngle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Angle, "m_Angle");
    }
};
struct AngleV2
{
    float m_Angle = 0.0f;
    bool current = false;
    bool storedTwo = false;
    bool atMostOne = false;
    static const char* GetTypeName() { return "SafeReadAngle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        current = transfer.IsCurrentVersion();
        storedTwo = transfer.IsStoredVersion(2);
        atMostOne = transfer.IsStoredVersionAtMost(1);
        transfer.Transfer(m_Angle, "m_Angle");
        if (atMostOne)
            m_Angle *= 0.5f;
    }
};

TEST_F(SafeBinaryReaderTest, VersionQueriesAnswerFromTheStoredNode)
{
    AngleV1 old;
    old.m_Angle = 180.0f;
    StoredObject fromOld = StoreLikeAFile(old);
    AngleV2 read;
    EXPECT_TRUE(SafeReadStored(read, fromOld));
    EXPECT_FALSE(read.current);
    EXPECT_FALSE(read.storedTwo);
    EXPECT_TRUE(read.atMostOne);
    EXPECT_EQ(90.0f, read.m_Angle);

    AngleV2 now;
    now.m_Angle = 3.0f;
    StoredObject fromNow = StoreLikeAFile(now);
    AngleV2 again;
    EXPECT_TRUE(SafeReadStored(again, fromNow));
    EXPECT_TRUE(again.current);
    EXPECT_TRUE(again.storedTwo);
    EXPECT_FALSE(again.atMostOne);
    EXPECT_EQ(3.0f, again.m_Angle);
}

TEST_F(SafeBinaryReaderTest, RootOfAnotherNameIsReportedAndReadAnyway)
{
    AngleV1 old;
    old.m_Angle = 2.0f;
    StoredObject stored = StoreLikeAFile(old);
    stored.tree.SetName(0, "NotBase");
    LogCapture capture;
    AngleV1 read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    EXPECT_EQ(2.0f, read.m_Angle);
    ASSERT_EQ(1, capture.Count("name != m_OldBaseType.Name ()"));
    EXPECT_EQ(uint32_t(kSerializeLogModeAssertion), capture.Entries()[0].mode);
}

// The reference's parts and a raw block.
struct ReferenceAndBlock
{
    TestReference m_Ref;
    dynamic_array<uint8_t> m_Raw{kMemTest};
    StreamingInfo m_Stream;
    static const char* GetTypeName() { return "SafeReadReference"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Ref, "m_Ref");
        uint32_t count = static_cast<uint32_t>(m_Raw.size());
        transfer.TransferTypeless(&count, "m_Raw");
        if constexpr (TransferFunction::kIsReading)
            m_Raw.resize(count);
        transfer.TransferTypelessData(count, m_Raw.data());
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            transfer.TransferStreamingInfo("m_Stream", m_Stream);
        else
            transfer.Transfer(m_Stream, "m_Stream");
    }
};

TEST_F(SafeBinaryReaderTest, ReferencesRawBlocksAndStreamedDataReferences)
{
    // An old layout: the path id was an int, the streamed offset an "int" too.
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadReference");
    int ref = tree.Add(0, "m_Ref", "PPtr<GameObject>", 8);
    tree.Add(ref, "m_FileID", "int", 4, kMetaFlagHidden);
    tree.Add(ref, "m_PathID", "int", 4, kMetaFlagHidden);
    int raw = tree.Add(0, "m_Raw", "TypelessData", -1, kMetaFlagAlignAfter, true);
    tree.Add(raw, "size", "int", 4);
    tree.Add(raw, "data", "UInt8", 1);
    int info = tree.Add(0, "m_Stream", "StreamingInfo", -1, kMetaFlagChildAligns);
    tree.AddString(info, "path");
    tree.Add(info, "offset", "int", 4);
    tree.Add(info, "size", "unsigned int", 4);
    ByteWriter()
        .Put<int32_t>(-42)
        .Put<int32_t>(0)
        .Put<int32_t>(5)
        .Put<uint8_t>(9).Put<uint8_t>(8).Put<uint8_t>(7).Put<uint8_t>(6).Put<uint8_t>(5)
        .Align()
        .PutString("archive:/x.resS")
        .Put<int32_t>(4096)
        .Put<uint32_t>(100)
        .Into(stored);

    ReferenceAndBlock read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    EXPECT_EQ(-42, read.m_Ref.instanceID);
    EXPECT_EQ(std::vector<uint8_t>({9, 8, 7, 6, 5}), std::vector<uint8_t>(read.m_Raw.begin(), read.m_Raw.end()));
    EXPECT_EQ(4096u, read.m_Stream.offset);
    EXPECT_EQ(100u, read.m_Stream.size);
    EXPECT_STREQ("archive:/x.resS", read.m_Stream.path.c_str());
}

// ---- Damaged trees and data. ----

struct DamageTarget
{
    int32_t before = 0;
    dynamic_array<int32_t> values{kMemTest};
    InlineString text{"kept", kMemTest};
    int32_t after = 0;
    static const char* GetTypeName() { return "SafeReadDamage"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(before, "before");
        transfer.Transfer(values, "values");
        transfer.Transfer(text, "text");
        transfer.Transfer(after, "after");
    }
};

TEST_F(SafeBinaryReaderTest, DamagedTreesAndDataAreReportedAndLeaveTheRestUntouched)
{
    struct Case
    {
        const char* what;
        void (*build)(StoredObject& stored, uint32_t lead);
        bool textKept;
        bool valuesKept;
    };
    const Case cases[] = {
        {"an array count far beyond the data",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             tree.AddArray(0, "values", "vector", "int", 4);
             tree.AddString(0, "text");
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(0x7FFFFFFF).Put<int32_t>(3).PutString("new").Put<int32_t>(2).Into(stored, lead);
         },
         true, true},
        {"a negative array count",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             tree.AddArray(0, "values", "vector", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(-1).Put<int32_t>(3).Into(stored, lead);
         },
         true, true},
        {"a string length beyond the data",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             tree.AddString(0, "text");
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(1000).Put<uint32_t>(0x64636261).Put<int32_t>(2).Into(stored, lead);
         },
         true, true},
        {"an array node without its element, skipped on the way to a later field",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             int broken = tree.Add(0, "broken", "vector", -1);
             int array = tree.Add(broken, "Array", "Array", -1, 0, true);
             tree.Add(array, "size", "int", 4);
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(5).Put<int32_t>(6).Put<int32_t>(2).Into(stored, lead);
         },
         true, true},
        {"data shorter than the tree",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             tree.AddString(0, "text");
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).PutString("new").Into(stored, lead);
         },
         false, true},
        {"an element byte size beyond the data",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             tree.AddArray(0, "huge", "vector", "int", 0x7FFFFFF0);
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(2).Into(stored, lead);
         },
         true, true},
        {"variable-size elements counted beyond the data",
         [](StoredObject& stored, uint32_t lead) {
             TreeBuilder tree(stored.tree, "SafeReadDamage");
             tree.Add(0, "before", "int", 4);
             int names = tree.Add(0, "names", "vector", -1, kMetaFlagChildAligns);
             int array = tree.Add(names, "Array", "Array", -1, kMetaFlagChildAligns, true);
             tree.Add(array, "size", "int", 4);
             tree.AddString(array, "data");
             tree.Add(0, "after", "int", 4);
             ByteWriter().Put<int32_t>(1).Put<int32_t>(6).PutString("ab").Put<int32_t>(2).Into(stored, lead);
         },
         true, true},
    };
    // Inside the memory cache's first block, and across into the next one, where only the object's own
    // bounds hold.
    for (uint32_t lead : {16u, 252u})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.what << ", object at " << lead);
        StoredObject stored;
        c.build(stored, lead);
        DamageTarget target;
        target.values = {9, 9};
        target.after = -5;
        LogCapture capture;
        EXPECT_FALSE(SafeReadStored(target, stored));
        EXPECT_EQ(1, target.before);
        EXPECT_EQ(-5, target.after);
        if (c.textKept)
        {
            EXPECT_STREQ("kept", target.text.c_str());
        }
        if (c.valuesKept)
        {
            EXPECT_EQ(std::vector<int32_t>({9, 9}), std::vector<int32_t>(target.values.begin(), target.values.end()));
        }
        EXPECT_TRUE(capture.Contains(kSafeReadMemoryCorruption));
    }
}

struct BeforeAndAfter
{
    int32_t before = 0;
    int32_t after = -5;
    static const char* GetTypeName() { return "SafeReadDamage"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(before, "before");
        transfer.Transfer(after, "after");
    }
};

TEST_F(SafeBinaryReaderTest, ValueThatTheTreePlacesPastTheObjectIsNotRead)
{
    // The object ends in the cache's second block, whose bytes run on past it.
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadDamage");
    tree.Add(0, "before", "int", 4);
    tree.Add(0, "after", "int", 4);
    ByteWriter().Put<int32_t>(1).Into(stored, 252);
    BeforeAndAfter read;
    LogCapture capture;
    EXPECT_FALSE(SafeReadStored(read, stored));
    EXPECT_EQ(1, read.before);
    EXPECT_EQ(-5, read.after);
    EXPECT_TRUE(capture.Contains(kSafeReadMemoryCorruption));
}

TEST_F(SafeBinaryReaderTest, ObjectRangeReachingPastTheStreamReadsNothingThere)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadDamage");
    tree.Add(0, "before", "int", 4);
    tree.Add(0, "unread", "SafeReadPadding", 12);
    tree.Add(0, "after", "int", 4);
    ByteWriter().Put<int32_t>(1).Into(stored);
    // The object is said to reach 4 bytes past the stream's last byte; "after" lies there.
    stored.size = static_cast<uint32_t>(stored.stream.size()) - stored.start + 4;
    BeforeAndAfter read;
    LogCapture capture;
    EXPECT_FALSE(SafeReadStored(read, stored));
    EXPECT_EQ(1, read.before);
    EXPECT_EQ(-5, read.after);
    EXPECT_TRUE(capture.Contains(kSafeReadMemoryCorruption));
}

// Passed over on the way to later fields, a negative count is an empty array; read as the array
// itself it is damage (the damaged cases above).
TEST_F(SafeBinaryReaderTest, NegativeCountOfASkippedArrayCountsAsEmpty)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadDamage");
    tree.Add(0, "before", "int", 4);
    tree.AddArray(0, "skipped", "vector", "int", 4);
    tree.AddArray(0, "values", "vector", "int", 4);
    tree.Add(0, "after", "int", 4);
    ByteWriter().Put<int32_t>(1).Put<int32_t>(-3).Put<int32_t>(1).Put<int32_t>(8).Put<int32_t>(2).Into(stored);
    DamageTarget target;
    EXPECT_TRUE(SafeReadStored(target, stored));
    EXPECT_EQ(std::vector<int32_t>({8}), std::vector<int32_t>(target.values.begin(), target.values.end()));
    EXPECT_EQ(2, target.after);
}

TEST_F(SafeBinaryReaderTest, RawBlockCountBeyondTheDataReadsAsEmpty)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadReference");
    int raw = tree.Add(0, "m_Raw", "TypelessData", -1, kMetaFlagAlignAfter, true);
    tree.Add(raw, "size", "int", 4);
    tree.Add(raw, "data", "UInt8", 1);
    ByteWriter().Put<int32_t>(64).Put<uint32_t>(0x01020304).Into(stored);
    ReferenceAndBlock read;
    read.m_Raw = {1, 2, 3};
    LogCapture capture;
    EXPECT_FALSE(SafeReadStored(read, stored));
    EXPECT_TRUE(read.m_Raw.empty());
    EXPECT_TRUE(capture.Contains(kSafeReadMemoryCorruption));
}

// A raw block alone, so that its count is first met by the block's own read, not by a search that
// skips over it.
struct RawBlockOnly
{
    dynamic_array<uint8_t> m_Raw{kMemTest};
    static const char* GetTypeName() { return "SafeReadReference"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t count = static_cast<uint32_t>(m_Raw.size());
        transfer.TransferTypeless(&count, "m_Raw");
        m_Raw.resize(count);
        transfer.TransferTypelessData(count, m_Raw.data());
    }
};

// A raw block may end at the object's last byte, not one past it.
TEST_F(SafeBinaryReaderTest, RawBlockEndingAtTheObjectsLastByteIsReadWhole)
{
    for (int32_t count : {4, 5})
    {
        StoredObject stored;
        TreeBuilder tree(stored.tree, "SafeReadReference");
        int raw = tree.Add(0, "m_Raw", "TypelessData", -1, kMetaFlagAlignAfter, true);
        tree.Add(raw, "size", "int", 4);
        tree.Add(raw, "data", "UInt8", 1);
        ByteWriter().Put<int32_t>(count).Put<uint32_t>(0x04030201).Into(stored);
        RawBlockOnly read;
        read.m_Raw = {9};
        LogCapture capture;
        const bool fits = count == 4;
        EXPECT_EQ(fits, SafeReadStored(read, stored)) << count;
        EXPECT_EQ(fits ? std::vector<uint8_t>({1, 2, 3, 4}) : std::vector<uint8_t>(),
                  std::vector<uint8_t>(read.m_Raw.begin(), read.m_Raw.end()))
            << count;
        EXPECT_EQ(!fits, capture.Contains(kSafeReadMemoryCorruption)) << count;
    }
}

TEST(SafeBinaryReaderConverters, RegistrationReplacesAndClearingEmpties)
{
    bool registeredBefore = FindTypeConverter("int", "float") != nullptr;
    ConversionFunction first = [](void*, SafeBinaryReader&) { return true; };
    ConversionFunction second = [](void*, SafeBinaryReader&) { return false; };
    std::string stored = "SafeReadStoredName";
    std::string requested = "SafeReadRequestedName";
    RegisterTypeConverter("SafeReadStoredName", "SafeReadRequestedName", first);
    RegisterTypeConverter("SafeReadStoredName", "SafeReadRequestedName", second);
    // Keys compare by content, not by address.
    EXPECT_EQ(second, FindTypeConverter(stored.c_str(), requested.c_str()));
    EXPECT_EQ(nullptr, FindTypeConverter(requested.c_str(), stored.c_str()));
    ClearTypeConverters();
    EXPECT_EQ(nullptr, FindTypeConverter(stored.c_str(), requested.c_str()));
    if (registeredBefore)
        RegisterSafeReadConversions();
}
} // namespace
