#include "Runtime/Serialize/BlobArray.h"

#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/CountingLabelAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
struct BlobTestItem
{
    uint32_t id = 7;
    float weight = 0.5f;

    static const char* GetTypeName() { return "BlobTestItem"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
    }
};

// A runtime record of each array kind and one single link, counts before their links.
struct BlobTestRecord
{
    uint32_t valueCount = 0;
    OffsetPtr<uint32_t> values;
    uint32_t weightCount = 0;
    OffsetPtr<float> weights;
    uint32_t itemCount = 0;
    OffsetPtr<BlobTestItem> items;
    OffsetPtr<BlobTestItem> single;

    static const char* GetTypeName() { return "BlobTestRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, valueCount, "valueCount");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, values, valueCount), "values");
        TransferBlobCount(transfer, weightCount, "weightCount");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, weights, weightCount), "weights");
        TransferBlobCount(transfer, itemCount, "itemCount");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, items, itemCount), "items");
        TransferBlobOffsetPtr(transfer, single, "single");
    }
};

struct BlobTestSource
{
    uint32_t values[3] = {10, 20, 30};
    float weights[2] = {0.25f, -4.0f};
    BlobTestItem items[2] = {{1, 1.5f}, {2, 2.5f}};
    BlobTestItem single = {99, 9.0f};
    BlobTestRecord record;

    BlobTestSource()
    {
        record.valueCount = 3;
        record.values.Set(values);
        record.weightCount = 2;
        record.weights.Set(weights);
        record.itemCount = 2;
        record.items.Set(items);
        record.single.Set(&single);
    }
};

void ExpectSameContents(const BlobTestRecord& expected, const BlobTestRecord& actual)
{
    ASSERT_EQ(expected.valueCount, actual.valueCount);
    for (uint32_t i = 0; i < expected.valueCount; ++i)
        EXPECT_EQ(expected.values[i], actual.values[i]);
    ASSERT_EQ(expected.weightCount, actual.weightCount);
    for (uint32_t i = 0; i < expected.weightCount; ++i)
        EXPECT_EQ(expected.weights[i], actual.weights[i]);
    ASSERT_EQ(expected.itemCount, actual.itemCount);
    for (uint32_t i = 0; i < expected.itemCount; ++i)
    {
        EXPECT_EQ(expected.items[i].id, actual.items[i].id);
        EXPECT_EQ(expected.items[i].weight, actual.items[i].weight);
    }
    ASSERT_FALSE(actual.single.IsNull());
    EXPECT_EQ(expected.single->id, actual.single->id);
    EXPECT_EQ(expected.single->weight, actual.single->weight);
}

template<class Writer>
dynamic_array<uint8_t> WriteStream(BlobTestRecord& record)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    Writer writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    record.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads the stream into the record; the position where the read ended.
template<class Reader>
uint32_t ReadStream(BlobTestRecord& record, const dynamic_array<uint8_t>& bytes, RuntimeAllocator* allocator)
{
    MemoryCacheReader cache(bytes);
    Reader reader(0, kMemTest);
    reader.SetTransferAllocator(allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    record.Transfer(reader);
    return reader.GetCachedReader().End();
}

TEST(BlobArray, TypeTreeDescribesArraysAsVectorsAndLinksAsTheirTarget)
{
    BlobTestRecord record;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(record, tree, 0);
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator values = root.FindChildByPath("values");
    ASSERT_FALSE(values.IsNull());
    EXPECT_STREQ("vector", values.Type());
    TypeTreeIterator array = values.FirstChild();
    EXPECT_STREQ("Array", array.Type());
    EXPECT_EQ(1, array.GetNode().m_IsArray);
    EXPECT_STREQ("size", array.FirstChild().Name());
    EXPECT_STREQ("data", array.FirstChild().NextSibling().Name());
    EXPECT_STREQ("unsigned int", array.FirstChild().NextSibling().Type());
    EXPECT_STREQ("float", root.FindChildByPath("weights.Array.data").Type());
    EXPECT_STREQ("BlobTestItem", root.FindChildByPath("items.Array.data").Type());

    TypeTreeIterator single = root.FindChildByPath("single");
    EXPECT_STREQ("OffsetPtr", single.Type());
    TypeTreeIterator data = single.FirstChild();
    EXPECT_STREQ("data", data.Name());
    EXPECT_STREQ("BlobTestItem", data.Type());
    EXPECT_EQ(8, data.GetNode().m_ByteSize);
    EXPECT_EQ(8, single.GetNode().m_ByteSize);
    // Counts are no fields of their own.
    EXPECT_EQ(4, root.ChildCount());
}

TEST(BlobArray, StreamedFormsReadBackInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        BlobTestSource source;
        dynamic_array<uint8_t> bytes = swapped ? WriteStream<StreamedBinaryWriterSwapped>(source.record)
                                               : WriteStream<StreamedBinaryWriter>(source.record);
        // Each array's count and its elements, then the single record's two words.
        ASSERT_EQ(4u * ((1 + 3) + (1 + 2) + (1 + 2 * 2) + 2), bytes.size());
        uint32_t firstCount;
        memcpy(&firstCount, bytes.data(), 4);
        EXPECT_EQ(3u, swapped ? SwapEndianBytes(firstCount) : firstCount);

        RecordingRuntimeAllocator allocator;
        BlobTestRecord read;
        uint32_t end = swapped ? ReadStream<StreamedBinaryReaderSwapped>(read, bytes, &allocator)
                               : ReadStream<StreamedBinaryReader>(read, bytes, &allocator);
        EXPECT_EQ(bytes.size(), end);
        ExpectSameContents(source.record, read);
        // Three arrays and the null link's new record.
        EXPECT_EQ(4u, allocator.LiveBlocks());
        EXPECT_TRUE(allocator.Owns(read.values.Get()));
        EXPECT_TRUE(allocator.Owns(read.single.Get()));
    }
}

TEST(BlobArray, EmptyArraysReadAsNullAndAllocateNothing)
{
    BlobTestRecord empty;
    // The writer describes the null link by a default record, and leaves the link null.
    dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(empty);
    EXPECT_TRUE(empty.single.IsNull());
    EXPECT_EQ(4u * 5, bytes.size());

    RecordingRuntimeAllocator allocator;
    BlobTestRecord read;
    read.valueCount = 5;
    EXPECT_EQ(bytes.size(), ReadStream<StreamedBinaryReader>(read, bytes, &allocator));
    EXPECT_EQ(0u, read.valueCount);
    EXPECT_TRUE(read.values.IsNull());
    EXPECT_TRUE(read.items.IsNull());
    ASSERT_FALSE(read.single.IsNull());
    EXPECT_EQ(7u, read.single->id);
    // Only the link's record.
    ASSERT_EQ(1u, allocator.Requests().size());
    EXPECT_EQ(sizeof(BlobTestItem), allocator.Requests()[0].first);
}

TEST(BlobArray, StreamedCountBeyondTheDataIsReportedWithoutAllocating)
{
    ByteWriter data;
    data.Put(uint32_t(0x7FFFFFFF)).Put(uint32_t(1)).Put(uint32_t(2));
    StoredObject stored;
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin() + stored.start, stored.stream.begin() + stored.start + stored.size,
                                 kMemTest);

    LogCapture log;
    RecordingRuntimeAllocator allocator;
    BlobTestRecord read;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    read.Transfer(reader);
    reader.GetCachedReader().End();
    EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
    EXPECT_EQ(0u, read.valueCount);
    EXPECT_TRUE(read.values.IsNull());
    EXPECT_LT(allocator.LargestRequest(), 64u);
    EXPECT_FALSE(log.Entries().empty());
}

TEST(BlobArray, ArraysAreSkippedWhenTheAllocatorHasNoBlock)
{
    BlobTestSource source;
    dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(source.record);
    RecordingRuntimeAllocator allocator;
    allocator.RefuseAll(true);
    BlobTestRecord read;
    // Every stored byte is passed over, so the stream stays in step.
    EXPECT_EQ(bytes.size(), ReadStream<StreamedBinaryReader>(read, bytes, &allocator));
    EXPECT_EQ(0u, read.valueCount);
    EXPECT_EQ(0u, read.itemCount);
    EXPECT_TRUE(read.values.IsNull());
    EXPECT_TRUE(read.single.IsNull());
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(BlobArray, CheckedReadFindsArraysAndLinksByName)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        BlobTestSource source;
        StoredObject stored = StoreLikeAFile(source.record, swapped);
        RecordingRuntimeAllocator allocator;
        BlobTestRecord read;
        EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, &allocator, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameContents(source.record, read);
        EXPECT_EQ(4u, allocator.LiveBlocks());
    }
}

TEST(BlobArray, CheckedReadLeavesWhatIsNotStored)
{
    // Only "weights" is stored.
    StoredObject stored;
    TreeBuilder tree(stored.tree, "BlobTestRecord");
    tree.AddArray(0, "weights", "vector", "float", 4);
    ByteWriter data;
    data.Put(uint32_t(2)).Put(1.0f).Put(2.0f).Into(stored);

    BlobTestSource held;
    RecordingRuntimeAllocator allocator;
    EXPECT_TRUE(SafeReadStoredWithAllocator(held.record, stored, &allocator));
    EXPECT_EQ(3u, held.record.valueCount);
    EXPECT_EQ(held.values, held.record.values.Get());
    EXPECT_EQ(held.items, held.record.items.Get());
    EXPECT_EQ(&held.single, held.record.single.Get());
    ASSERT_EQ(2u, held.record.weightCount);
    EXPECT_EQ(1.0f, held.record.weights[0]);
    EXPECT_EQ(2.0f, held.record.weights[1]);
    EXPECT_EQ(1u, allocator.LiveBlocks());
}

class BlobArrayConversion : public SafeReadConversionTest
{
};

TEST_F(BlobArrayConversion, StoredIntElementsConvertIntoAFloatArray)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "BlobTestRecord");
    tree.AddArray(0, "weights", "vector", "int", 4);
    ByteWriter data;
    data.Put(int32_t(3)).Put(int32_t(-2)).Put(int32_t(5)).Put(int32_t(40)).Into(stored);

    RecordingRuntimeAllocator allocator;
    BlobTestRecord read;
    EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, &allocator));
    ASSERT_EQ(3u, read.weightCount);
    EXPECT_EQ(-2.0f, read.weights[0]);
    EXPECT_EQ(5.0f, read.weights[1]);
    EXPECT_EQ(40.0f, read.weights[2]);
}

TEST(BlobArray, CheckedCountBeyondTheObjectAllocatesNothing)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "BlobTestRecord");
    tree.AddArray(0, "values", "vector", "unsigned int", 4);
    ByteWriter data;
    data.Put(uint32_t(0x7FFFFFFF)).Put(uint32_t(1)).Into(stored);

    LogCapture log;
    RecordingRuntimeAllocator allocator;
    BlobTestRecord read;
    EXPECT_FALSE(SafeReadStoredWithAllocator(read, stored, &allocator));
    EXPECT_EQ(0u, read.valueCount);
    EXPECT_TRUE(allocator.Requests().empty());
}

struct CountAndLink
{
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;
    static const char* GetTypeName() { return "CountAndLink"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, count, "count");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, values, count), "values");
    }
};

TEST(BlobArray, BlobWriterLaysTheArrayBehindItsRecord)
{
    // A record of a count and a link holding three values: pushed at 0 at its own size, the values
    // right after it, the link holding the distance to them.
    uint32_t values[3] = {5, 6, 7};
    CountAndLink record;
    record.count = 3;
    record.values.Set(values);
    dynamic_array<uint8_t> image(kMemTest);
    BlobWriter writer(image, 0);
    writer.Transfer(record, "Base");

    const size_t valuesAt = sizeof(CountAndLink);
    ASSERT_EQ(valuesAt + 12, image.size());
    const CountAndLink* copy = reinterpret_cast<const CountAndLink*>(image.data());
    EXPECT_EQ(3u, copy->count);
    EXPECT_EQ(int64_t(valuesAt - offsetof(CountAndLink, values)), int64_t(copy->values.GetOffset()));
    EXPECT_EQ(7u, copy->values[2]);
}

class LabelRuntimeAllocatorTest : public CountingLabelTest
{
};

TEST_F(LabelRuntimeAllocatorTest, BlocksGoToItsLabelAtTheirAlignment)
{
    LabelRuntimeAllocator allocator(m_Label);
    RuntimeAllocator& runtime = allocator;
    void* block = runtime.Allocate(48, 64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    EXPECT_EQ(1u, m_Counter.LiveBlocks());
    runtime.Deallocate(block);
    runtime.Deallocate(nullptr);
    EXPECT_EQ(0u, m_Counter.LiveBlocks());
}
}
