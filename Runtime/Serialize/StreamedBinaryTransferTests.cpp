#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

// A class whose routine is defined out of line and compiled once per kind, as engine classes do.
struct OutOfLineTransferRecord
{
    int32_t value = 0;
    InlineString label;
    static const char* GetTypeName() { return "OutOfLineTransferRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void OutOfLineTransferRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(label, "label");
}

ZANTH_INSTANTIATE_TRANSFER(OutOfLineTransferRecord);

namespace
{
const char kMemoryCorruption[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch zanth again!\n[Position out of bounds!]";

template<class Writer, class T>
std::vector<uint8_t> WriteWith(T& value, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    Writer writer(flags);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<T>::Transfer(value, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class Reader, class T>
uint32_t ReadWith(T& value, const std::vector<uint8_t>& stored, uint32_t flags = 0, MemoryLabel label = kMemTest)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, label);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    SerializeTraits<T>::Transfer(value, reader);
    return reader.GetCachedReader().End();
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

struct BoolThenAlign
{
    bool value = false;
    static const char* GetTypeName() { return "BoolThenAlign"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Align();
    }
};

// A small record whose stored bytes are written out below by hand.
struct SmallRecord
{
    uint8_t kind = 0;
    int16_t delta = 0;
    int32_t count = 0;
    InlineString name;
    dynamic_array<uint16_t> codes;
    double scale = 0.0;

    static const char* GetTypeName() { return "SmallRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(kind, "kind");
        transfer.Transfer(delta, "delta");
        transfer.Align();
        transfer.Transfer(count, "count");
        transfer.Transfer(name, "name");
        transfer.Transfer(codes, "codes");
        transfer.Align();
        transfer.Transfer(scale, "scale");
    }
};

SmallRecord MakeSmallRecord()
{
    SmallRecord record;
    record.kind = 0x7F;
    record.delta = -2;
    record.count = 0x01020304;
    record.name = "abcde";
    record.codes = {0x1122, 0x3344, 0x5566};
    record.scale = 1.0;
    return record;
}

// The stored form of MakeSmallRecord in little-endian order.
std::vector<uint8_t> SmallRecordLittleEndianBytes()
{
    return Bytes({
        0x7F, 0xFE, 0xFF, 0x00,                          // kind, delta, padding
        0x04, 0x03, 0x02, 0x01,                          // count
        0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', // name: length 5 and its bytes
        0x00, 0x00, 0x00,                                // string padding
        0x03, 0x00, 0x00, 0x00, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, // codes
        0x00, 0x00,                                      // padding after the array
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // scale 1.0
    });
}

// The same in the opposite byte order: every multi-byte value reversed, strings and padding as they are.
std::vector<uint8_t> SmallRecordBigEndianBytes()
{
    return Bytes({
        0x7F, 0xFF, 0xFE, 0x00,
        0x01, 0x02, 0x03, 0x04,
        0x00, 0x00, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e',
        0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x03, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
        0x00, 0x00,
        0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    });
}

TEST(StreamedBinaryWriter, BoolThenAlignIsOneByteAndThreeZeros)
{
    BoolThenAlign value;
    value.value = true;
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(value);
    EXPECT_EQ(Bytes({1, 0, 0, 0}), stored);

    BoolThenAlign read;
    EXPECT_EQ(4u, ReadWith<StreamedBinaryReader>(read, stored));
    EXPECT_TRUE(read.value);
}

TEST(StreamedBinaryReader, AnyNonZeroByteReadsAsTrue)
{
    BoolThenAlign read;
    EXPECT_EQ(4u, ReadWith<StreamedBinaryReader>(read, Bytes({0x80, 0, 0, 0})));
    EXPECT_TRUE(read.value);
    read.value = true;
    ReadWith<StreamedBinaryReader>(read, Bytes({0, 0, 0, 0}));
    EXPECT_FALSE(read.value);
}

TEST(StreamedBinaryWriter, StringsAreLengthBytesAndPaddingToFour)
{
    struct Case
    {
        const char* text;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {
        {"", Bytes({0, 0, 0, 0})},
        {"abcd", Bytes({4, 0, 0, 0, 'a', 'b', 'c', 'd'})},
        {"abcde", Bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0})},
        {"abcdefg", Bytes({7, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0})},
    };
    for (const Case& c : cases)
    {
        InlineString text(c.text);
        EXPECT_EQ(c.stored, WriteWith<StreamedBinaryWriter>(text)) << c.text;
        InlineString read("previous contents");
        EXPECT_EQ(c.stored.size(), ReadWith<StreamedBinaryReader>(read, c.stored)) << c.text;
        EXPECT_EQ(InlineString(c.text), read);

        std::string standard(c.text);
        EXPECT_EQ(c.stored, WriteWith<StreamedBinaryWriter>(standard)) << c.text;
    }
}

TEST(StreamedBinaryWriter, SmallRecordHasTheStoredLayoutInBothByteOrders)
{
    SmallRecord record = MakeSmallRecord();
    EXPECT_EQ(SmallRecordLittleEndianBytes(), WriteWith<StreamedBinaryWriter>(record));
    EXPECT_EQ(SmallRecordBigEndianBytes(), WriteWith<StreamedBinaryWriterSwapped>(record));
}

TEST(StreamedBinaryReader, SmallRecordReadsBackFromBothByteOrders)
{
    const SmallRecord expected = MakeSmallRecord();
    struct Case
    {
        bool swapped;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {{false, SmallRecordLittleEndianBytes()}, {true, SmallRecordBigEndianBytes()}};
    for (const Case& c : cases)
    {
        SmallRecord read;
        uint32_t end = c.swapped ? ReadWith<StreamedBinaryReaderSwapped>(read, c.stored) : ReadWith<StreamedBinaryReader>(read, c.stored);
        EXPECT_EQ(c.stored.size(), end);
        EXPECT_EQ(expected.kind, read.kind);
        EXPECT_EQ(expected.delta, read.delta);
        EXPECT_EQ(expected.count, read.count);
        EXPECT_EQ(expected.name, read.name);
        ASSERT_EQ(3u, read.codes.size());
        EXPECT_EQ(0x1122, read.codes[0]);
        EXPECT_EQ(0x5566, read.codes[2]);
        EXPECT_EQ(1.0, read.scale);
    }
}

TEST(StreamedBinaryReaderSwapped, ReadsReversedBytesAsTheHostValue)
{
    int32_t value = 0;
    ReadWith<StreamedBinaryReaderSwapped>(value, Bytes({0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(256, value);
    ReadWith<StreamedBinaryReader>(value, Bytes({0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(0x10000, value);
}

TEST(StreamedBinaryReader, ReadBytesAlignedOfZeroDoesNotMove)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 1, 7);
    reader.ReadBytesAligned(0, nullptr);
    EXPECT_EQ(1u, reader.GetCachedReader().GetPosition());
    uint8_t two[2];
    reader.ReadBytesAligned(2, two);
    EXPECT_EQ(2, two[0]);
    EXPECT_EQ(3, two[1]);
    EXPECT_EQ(4u, reader.GetCachedReader().GetPosition());
    // A null destination skips.
    reader.ReadBytesAligned(1, nullptr);
    EXPECT_EQ(8u, reader.GetCachedReader().End());
}

TEST(StreamedBinaryWriter, EveryKindOfFieldRoundTripsInBothByteOrders)
{
    TestRecord record = MakeFilledTestRecord();
    std::vector<uint8_t> native = WriteWith<StreamedBinaryWriter>(record);
    std::vector<uint8_t> swapped = WriteWith<StreamedBinaryWriterSwapped>(record);
    EXPECT_EQ(native.size(), swapped.size());
    EXPECT_NE(native, swapped);

    LogCapture log;
    TestRecord fromNative;
    EXPECT_EQ(native.size(), ReadWith<StreamedBinaryReader>(fromNative, native));
    EXPECT_TRUE(TestRecordsEqual(record, fromNative));
    TestRecord fromSwapped;
    EXPECT_EQ(swapped.size(), ReadWith<StreamedBinaryReaderSwapped>(fromSwapped, swapped));
    EXPECT_TRUE(TestRecordsEqual(record, fromSwapped));
    EXPECT_EQ(0u, log.Entries().size());
}

TEST(StreamedBinaryTransfer, ColourBytesKeepTheirStoredOrderInBothByteOrders)
{
    ColorRGBA32 colour(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(Bytes({0x11, 0x22, 0x33, 0x44}), WriteWith<StreamedBinaryWriter>(colour));
    EXPECT_EQ(Bytes({0x11, 0x22, 0x33, 0x44}), WriteWith<StreamedBinaryWriterSwapped>(colour));
    ColorRGBA32 read(0, 0, 0, 0);
    ReadWith<StreamedBinaryReaderSwapped>(read, Bytes({0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(colour, read);

    // The float colour is four floats, each reversed in the swapped form.
    ColorRGBA floats(1.0f, 0.0f, 0.0f, 0.0f);
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriterSwapped>(floats);
    ASSERT_EQ(16u, stored.size());
    EXPECT_EQ(Bytes({0x3F, 0x80, 0x00, 0x00}), std::vector<uint8_t>(stored.begin(), stored.begin() + 4));
}

TEST(StreamedBinaryTransfer, MatrixIsStoredRowByRow)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(matrix);
    ASSERT_EQ(64u, stored.size());
    // e01 (row 0, column 1) is the second stored float and element 4 of the column-major storage.
    float second;
    memcpy(&second, stored.data() + 4, 4);
    EXPECT_EQ(4.0f, second);
    float last;
    memcpy(&last, stored.data() + 60, 4);
    EXPECT_EQ(15.0f, last);
}

TEST(StreamedBinaryTransfer, ReferencesWithoutFileFlagStoreTheInstanceIDAndAZeroPathID)
{
    TestReference reference;
    reference.instanceID = -8;
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(reference);
    EXPECT_EQ(Bytes({0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), stored);

    // The path id is read and ignored.
    std::vector<uint8_t> withPath = stored;
    withPath[4] = 0x55;
    TestReference read;
    EXPECT_EQ(12u, ReadWith<StreamedBinaryReader>(read, withPath));
    EXPECT_EQ(-8, read.instanceID);

    std::vector<uint8_t> swapped = WriteWith<StreamedBinaryWriterSwapped>(reference);
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0}), swapped);
    read.instanceID = 0;
    ReadWith<StreamedBinaryReaderSwapped>(read, swapped);
    EXPECT_EQ(-8, read.instanceID);
}

TEST(StreamedBinaryTransfer, ReferencesWithFileFlagGoThroughTheFileReferenceTranslation)
{
    // No serialized file is open for writing or reading, so an instance id has no stored reference
    // and a stored reference names no object.
    TestReference reference;
    reference.instanceID = 1234;
    EXPECT_EQ(std::vector<uint8_t>(12, 0), WriteWith<StreamedBinaryWriter>(reference, kTransferFlagFileReferences));
    TestReference read;
    read.instanceID = 99;
    ReadWith<StreamedBinaryReader>(read, Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}), kTransferFlagFileReferences);
    EXPECT_EQ(0, read.instanceID);
}

TEST(StreamedBinaryReader, StoredCountsLargerThanTheDataAreReportedAndReadAsEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> stored;
    };
    const Case cases[] = {
        {"a million ints behind eight bytes", Bytes({0x40, 0x42, 0x0F, 0x00, 1, 0, 0, 0, 2, 0, 0, 0})},
        {"a negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0})},
        {"three ints behind eight bytes", Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        dynamic_array<int32_t> values(kMemTest);
        values = {5, 6};
        ReadWith<StreamedBinaryReader>(values, c.stored);
        EXPECT_TRUE(values.empty()) << c.what;
        EXPECT_GE(log.Count(kMemoryCorruption), 1) << c.what;
    }

    // Strings, struct arrays and maps are bounded the same way.
    LogCapture log;
    InlineString text("kept?");
    ReadWith<StreamedBinaryReader>(text, Bytes({0x00, 0x00, 0x00, 0x40, 'a', 'b', 'c', 'd'}));
    EXPECT_TRUE(text.empty());
    dynamic_array<TestElement> elements(kMemTest);
    ReadWith<StreamedBinaryReader>(elements, Bytes({0x00, 0xE1, 0xF5, 0x05, 0, 0, 0, 0}));
    EXPECT_TRUE(elements.empty());
    std::map<InlineString, int32_t> map;
    ReadWith<StreamedBinaryReader>(map, Bytes({0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_TRUE(map.empty());
    EXPECT_GE(log.Count(kMemoryCorruption), 3);
}

TEST(StreamedBinaryReader, TruncatedDataYieldsZerosForTheMissingFields)
{
    SmallRecord record = MakeSmallRecord();
    std::vector<uint8_t> stored = SmallRecordLittleEndianBytes();
    // Cut inside the codes array: its count still fits the data that remains only partly.
    stored.resize(26);
    LogCapture log;
    SmallRecord read;
    read.scale = 5.0;
    ReadWith<StreamedBinaryReader>(read, stored);
    EXPECT_EQ(record.count, read.count);
    EXPECT_EQ(record.name, read.name);
    EXPECT_TRUE(read.codes.empty());
    EXPECT_EQ(0.0, read.scale);
    EXPECT_GE(log.Count(kMemoryCorruption), 1);
}

TEST(StreamedBinaryReader, ArraysTakeTheReadersMemoryLabelWhileTheyHaveNoStorage)
{
    dynamic_array<int32_t> values = {1, 2, 3};
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(values);

    dynamic_array<int32_t> empty(kMemDefault);
    ReadWith<StreamedBinaryReader>(empty, stored, 0, kMemSerialization);
    EXPECT_EQ(kMemSerialization, empty.get_memory_label());
    EXPECT_EQ(3u, empty.size());

    dynamic_array<int32_t> holding(kMemDefault);
    holding.reserve(8);
    ReadWith<StreamedBinaryReader>(holding, stored, 0, kMemSerialization);
    EXPECT_EQ(kMemDefault, holding.get_memory_label());
    EXPECT_EQ(3, holding[2]);
}

TEST(StreamedBinaryTransfer, TypelessDataIsCountBytesAndPadding)
{
    dynamic_array<uint8_t> raw(kMemTest);
    raw = {1, 2, 3, 4, 5};
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    uint32_t count = 5;
    writer.TransferTypeless(&count, "raw");
    writer.TransferTypelessData(count, raw.data());
    writer.WriteInt32(-1);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    EXPECT_EQ(Bytes({5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
              std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // A stored count beyond the data is reported and read as 0.
    bytes[0] = 0xFF;
    bytes[1] = 0x7F;
    LogCapture log;
    MemoryCacheReader source(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(source, 0, static_cast<uint32_t>(bytes.size()));
    uint32_t readCount = 1;
    reader.TransferTypeless(&readCount, "raw");
    EXPECT_EQ(0u, readCount);
    EXPECT_GE(log.Count(kMemoryCorruption), 1);
    reader.GetCachedReader().End();
}

// An empty array's raw block has no storage: the count alone is stored, and reading it back
// leaves the field that follows in place.
TEST(StreamedBinaryTransfer, EmptyTypelessDataWithoutStorageIsTheCountAlone)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    uint32_t count = 0;
    writer.TransferTypeless(&count, "raw");
    writer.TransferTypelessData(count, nullptr);
    writer.WriteInt32(-2);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    EXPECT_EQ(Bytes({0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    MemoryCacheReader source(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(source, 0, static_cast<uint32_t>(bytes.size()));
    uint32_t readCount = 7;
    reader.TransferTypeless(&readCount, "raw");
    reader.TransferTypelessData(readCount, nullptr);
    int32_t after = 0;
    reader.ReadInt32(after);
    EXPECT_EQ(0u, readCount);
    EXPECT_EQ(-2, after);
    EXPECT_EQ(8u, reader.GetCachedReader().End());
}

struct VersionedQueries
{
    bool storedIsTwo = false;
    bool storedAtMostOne = true;
    bool storedAtMostTwo = false;
    bool innerIsOne = false;
    bool afterInnerIsTwo = false;

    struct Inner
    {
        bool* isOne;
        static const char* GetTypeName() { return "Inner"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            *isOne = transfer.IsStoredVersion(1);
        }
    };

    static const char* GetTypeName() { return "VersionedQueries"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        storedIsTwo = transfer.IsStoredVersion(2) && transfer.IsCurrentVersion();
        storedAtMostOne = transfer.IsStoredVersionAtMost(1);
        storedAtMostTwo = transfer.IsStoredVersionAtMost(2);
        Inner inner{&innerIsOne};
        transfer.Transfer(inner, "inner");
        afterInnerIsTwo = transfer.IsStoredVersion(2);
    }
};

TEST(StreamedBinaryTransfer, VersionQueriesAnswerAsIfTheStoredVersionWereTheDeclaredOne)
{
    VersionedQueries written;
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(written);
    VersionedQueries read;
    ReadWith<StreamedBinaryReader>(read, stored);
    for (const VersionedQueries* queries : {&written, &read})
    {
        EXPECT_TRUE(queries->storedIsTwo);
        EXPECT_FALSE(queries->storedAtMostOne);
        EXPECT_TRUE(queries->storedAtMostTwo);
        EXPECT_TRUE(queries->innerIsOne);
        EXPECT_TRUE(queries->afterInnerIsTwo);
    }
}

TEST(StreamedBinaryTransfer, OutOfLineRoutinesServeEveryKind)
{
    OutOfLineTransferRecord record;
    record.value = 3;
    record.label = "xy";
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(record);
    EXPECT_EQ(Bytes({3, 0, 0, 0, 2, 0, 0, 0, 'x', 'y', 0, 0}), stored);
    std::vector<uint8_t> swapped = WriteWith<StreamedBinaryWriterSwapped>(record);
    EXPECT_EQ(Bytes({0, 0, 0, 3, 0, 0, 0, 2, 'x', 'y', 0, 0}), swapped);
    OutOfLineTransferRecord read;
    ReadWith<StreamedBinaryReaderSwapped>(read, swapped);
    EXPECT_EQ(3, read.value);
    EXPECT_EQ(InlineString("xy"), read.label);
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0);
    generator.Transfer(record, "Base");
    EXPECT_EQ(6, tree.GetNodeCount());
    EXPECT_STREQ("label", tree.Root().FindChildByPath("label").Name());
}

TEST(StreamedBinaryTransfer, MapsStoreTheirPairsInKeyOrder)
{
    std::map<int32_t, InlineString> map;
    map[2] = "b";
    map[1] = "a";
    std::vector<uint8_t> stored = WriteWith<StreamedBinaryWriter>(map);
    EXPECT_EQ(Bytes({2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'b', 0, 0, 0}), stored);
    std::map<int32_t, InlineString> read;
    read[7] = "dropped";
    ReadWith<StreamedBinaryReader>(read, stored);
    EXPECT_EQ(map, read);
}
} // namespace
