#include "Runtime/Serialize/BlobWriter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
struct alignas(16) BlobVector
{
    float x, y, z, w;
    static const char* GetTypeName() { return "BlobVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct BlobRoot
{
    uint32_t a = 0;
    OffsetPtr<BlobVector> vector;
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;

    static const char* GetTypeName() { return "BlobRoot"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.TransferOffsetPtr(vector, "vector");
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(values, count, "values");
    }
};

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

template<class T>
T ReadAt(const dynamic_array<uint8_t>& bytes, size_t position)
{
    T value;
    memcpy(&value, bytes.data() + position, sizeof(T));
    return value;
}

int64_t ReadOffset(const dynamic_array<uint8_t>& bytes, size_t position)
{
    if (sizeof(OffsetPtr<int>) == 8)
        return ReadAt<int64_t>(bytes, position);
    return ReadAt<int32_t>(bytes, position);
}

TEST(BlobWriter, RootPointeeAndArrayAreLaidOutAtTheirAlignments)
{
    BlobVector vector = {1.0f, 2.0f, 3.0f, 4.0f};
    uint32_t values[3] = {7, 8, 9};
    BlobRoot root;
    root.a = 0x11;
    root.vector.Set(&vector);
    root.count = 3;
    root.values.Set(values);

    dynamic_array<uint8_t> bytes(kMemTest);
    BlobWriter writer(bytes, 0);
    EXPECT_TRUE(writer.IsPushPending());
    writer.Transfer(root, "Base");
    EXPECT_FALSE(writer.HasOpenBlock());

    // The root block, then the vector's block at 16, then the array's block right after it.
    const uint32_t vectorAt = AlignUp(sizeof(BlobRoot), 16);
    const uint32_t valuesAt = AlignUp(vectorAt + 16, 4);
    ASSERT_EQ(valuesAt + 12, bytes.size());
    EXPECT_EQ(0x11u, ReadAt<uint32_t>(bytes, offsetof(BlobRoot, a)));
    EXPECT_EQ(3u, ReadAt<uint32_t>(bytes, offsetof(BlobRoot, count)));
    EXPECT_EQ(int64_t(vectorAt) - int64_t(offsetof(BlobRoot, vector)), ReadOffset(bytes, offsetof(BlobRoot, vector)));
    EXPECT_EQ(int64_t(valuesAt) - int64_t(offsetof(BlobRoot, values)), ReadOffset(bytes, offsetof(BlobRoot, values)));
    EXPECT_EQ(3.0f, ReadAt<float>(bytes, vectorAt + 8));
    EXPECT_EQ(9u, ReadAt<uint32_t>(bytes, valuesAt + 8));
    // Every byte that no field holds (padding in the root, the gap before the vector) is zero.
    for (uint32_t i = offsetof(BlobRoot, a) + 4; i < offsetof(BlobRoot, vector); ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    for (uint32_t i = sizeof(BlobRoot); i < vectorAt; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    // The blob holds nothing more than it needs.
    EXPECT_EQ(bytes.size(), bytes.capacity());
}

TEST(BlobWriter, NullPointerWritesZeroAndOpensNoBlock)
{
    BlobRoot root;
    root.a = 5;
    dynamic_array<uint8_t> bytes(kMemTest);
    BlobWriter writer(bytes, 0);
    writer.SetReduceCopies(true);
    writer.Transfer(root, "Base");
    ASSERT_EQ(sizeof(BlobRoot), bytes.size());
    EXPECT_EQ(0, ReadOffset(bytes, offsetof(BlobRoot, vector)));
    EXPECT_EQ(0, ReadOffset(bytes, offsetof(BlobRoot, values)));

    ReduceCopyData data = {1, 2, 3};
    dynamic_array<uint8_t> other(kMemTest);
    BlobWriter direct(other, 0);
    direct.Push(8, nullptr, 4);
    direct.TransferPointer(false, &data, 4);
    EXPECT_EQ(kReduceCopyNull, data.pointerPosition);
    EXPECT_EQ(kReduceCopyNull, data.targetPosition);
    EXPECT_EQ(kReduceCopyNull, data.sizeBeforeTarget);
    EXPECT_FALSE(direct.IsPushPending());
    direct.ReduceCopy(data, 4);
    EXPECT_EQ(8u, other.size());
}

struct BlobNode
{
    uint32_t value = 0;
    OffsetPtr<uint32_t> next;
    static const char* GetTypeName() { return "BlobNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.TransferOffsetPtr(next, "next");
    }
};

struct BlobTree
{
    OffsetPtr<BlobNode> node;
    static const char* GetTypeName() { return "BlobTree"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetPtr(node, "node");
    }
};

TEST(BlobWriter, PointerInsideAPointeeIsRelativeToItsOwnPosition)
{
    uint32_t leaf = 0xABCD;
    BlobNode node;
    node.value = 1;
    node.next.Set(&leaf);
    BlobTree tree;
    tree.node.Set(&node);
    dynamic_array<uint8_t> bytes(kMemTest);
    BlobWriter writer(bytes, 0);
    writer.Transfer(tree, "Base");

    const uint32_t nodeAt = AlignUp(sizeof(BlobTree), alignof(BlobNode));
    const uint32_t leafAt = AlignUp(nodeAt + sizeof(BlobNode), 4);
    ASSERT_EQ(leafAt + 4, bytes.size());
    const uint32_t nextAt = nodeAt + offsetof(BlobNode, next);
    EXPECT_EQ(int64_t(leafAt) - int64_t(nextAt), ReadOffset(bytes, nextAt));
    EXPECT_EQ(0xABCDu, ReadAt<uint32_t>(bytes, leafAt));
}

struct TwoArrays
{
    uint32_t countA = 0;
    OffsetPtr<uint32_t> a;
    uint32_t countB = 0;
    OffsetPtr<uint32_t> b;
    static const char* GetTypeName() { return "TwoArrays"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(countA, "countA");
        transfer.TransferBlobArray(a, countA, "a");
        transfer.Transfer(countB, "countB");
        transfer.TransferBlobArray(b, countB, "b");
    }
};

TEST(BlobWriter, ReducedCopiesShareIdenticalArrays)
{
    uint32_t first[3] = {1, 2, 3};
    uint32_t second[3] = {1, 2, 3};
    TwoArrays arrays;
    arrays.countA = 3;
    arrays.a.Set(first);
    arrays.countB = 3;
    arrays.b.Set(second);

    dynamic_array<uint8_t> plain(kMemTest);
    BlobWriter plainWriter(plain, 0);
    plainWriter.Transfer(arrays, "Base");
    EXPECT_EQ(sizeof(TwoArrays) + 24, plain.size());

    dynamic_array<uint8_t> reduced(kMemTest);
    BlobWriter reducedWriter(reduced, 0);
    reducedWriter.SetReduceCopies(true);
    reducedWriter.Transfer(arrays, "Base");
    ASSERT_EQ(sizeof(TwoArrays) + 12, reduced.size());
    const int64_t arrayAt = sizeof(TwoArrays);
    EXPECT_EQ(arrayAt - int64_t(offsetof(TwoArrays, a)), ReadOffset(reduced, offsetof(TwoArrays, a)));
    EXPECT_EQ(arrayAt - int64_t(offsetof(TwoArrays, b)), ReadOffset(reduced, offsetof(TwoArrays, b)));
}

struct ValuesLikeTheHead
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;
    static const char* GetTypeName() { return "ValuesLikeTheHead"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(values, count, "values");
    }
};

TEST(BlobWriter, ReducedCopyMayPointBackwards)
{
    uint32_t values[2] = {1, 2};
    ValuesLikeTheHead head;
    head.x = 1;
    head.y = 2;
    head.count = 2;
    head.values.Set(values);
    dynamic_array<uint8_t> bytes(kMemTest);
    BlobWriter writer(bytes, 0);
    writer.SetReduceCopies(true);
    writer.Transfer(head, "Base");
    // The array's bytes equal the root's first eight: the pointer reaches back to position 0.
    ASSERT_EQ(sizeof(ValuesLikeTheHead), bytes.size());
    EXPECT_EQ(-int64_t(offsetof(ValuesLikeTheHead, values)), ReadOffset(bytes, offsetof(ValuesLikeTheHead, values)));
}

struct UnalignedLookalike
{
    uint16_t a = 0, b = 0, c = 0, d = 0;
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;
    static const char* GetTypeName() { return "UnalignedLookalike"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(values, count, "values");
    }
};

TEST(BlobWriter, IdenticalBytesOffTheAlignmentAreNotShared)
{
    // The array's four bytes 11 11 22 22 appear at position 2 of the root, which is no multiple of 4.
    uint32_t value = 0x22221111u;
    UnalignedLookalike root;
    root.b = 0x1111;
    root.c = 0x2222;
    root.count = 1;
    root.values.Set(&value);
    dynamic_array<uint8_t> bytes(kMemTest);
    BlobWriter writer(bytes, 0);
    writer.SetReduceCopies(true);
    writer.Transfer(root, "Base");
    EXPECT_EQ(sizeof(UnalignedLookalike) + 4, bytes.size());
    EXPECT_EQ(0x22221111u, ReadAt<uint32_t>(bytes, sizeof(UnalignedLookalike)));
}

TEST(BlobWriter, OffsetWidthFollowsTheTarget)
{
    struct Case
    {
        int32_t target;
        bool eightBytes;
    };
    const Case cases[] = {
        {19, true}, {24, true}, {25, true}, {0, false}, {13, false}, {-1, false},
        {kBlobTargetRunningPlatform, sizeof(void*) == 8},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.eightBytes, TargetUsesEightByteOffsets(c.target)) << c.target;
        dynamic_array<uint8_t> bytes(kMemTest);
        BlobWriter writer(bytes, 0, c.target);
        EXPECT_EQ(!c.eightBytes, writer.HasFourByteOffsets()) << c.target;
        writer.Push(32, nullptr, 8);
        writer.TransferPointer(true, nullptr, 16);
        EXPECT_EQ(c.eightBytes ? 8u : 4u, writer.GetTopBlock().offset) << c.target;
        EXPECT_EQ(32u, ReadAt<uint32_t>(bytes, 0)) << c.target;
    }
}

// A pointer that ends the output is written; one that would run past it leaves the output as it was.
TEST(BlobWriter, APointerInTheLastBytesOfTheOutputIsWrittenAndOnePastItIsNot)
{
    for (int32_t target : {24, 0})
    {
        const uint32_t width = TargetUsesEightByteOffsets(target) ? 8 : 4;
        for (uint32_t size : {width, width - 1})
        {
            dynamic_array<uint8_t> bytes(kMemTest);
            BlobWriter writer(bytes, 0, target);
            writer.Push(size, nullptr, 8);
            writer.TransferPointer(true, nullptr, 16);
            ASSERT_EQ(size, bytes.size()) << target;
            std::vector<uint8_t> expected(size, 0);
            if (size == width)
                expected[0] = 16;
            EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end())) << target << " " << size;
        }
    }
}

TEST(BlobWriter, SwappedOffsetsAndValuesAreBigEndian)
{
    const std::vector<uint8_t> eight = {0, 0, 0, 0, 0, 0, 0, 0x20};
    const std::vector<uint8_t> four = {0, 0, 0, 0x20};
    for (int32_t target : {24, 0})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        BlobWriter writer(bytes, kTransferFlagSwapEndian, target);
        EXPECT_TRUE(writer.ConvertsByteOrder());
        writer.Push(32, nullptr, 8);
        writer.TransferPointer(true, nullptr, 16);
        const std::vector<uint8_t>& expected = target == 24 ? eight : four;
        EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size())) << target;
        // Push is pending for the pointee now, so the next value goes in as a plain write.
        uint32_t value = 0x01020304u;
        writer.AlignTopBlock(4);
        uint32_t at = writer.GetTopBlock().position + writer.GetTopBlock().offset;
        writer.WriteValue(value);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4));
    }
}

TEST(BlobWriter, OutputThatDoesNotOwnItsStorageIsCopiedFirst)
{
    uint8_t external[4] = {9, 9, 9, 9};
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes.assign_external(external, 4, 4);
    BlobWriter writer(bytes, 0);
    writer.Push(8, nullptr, 4);
    EXPECT_TRUE(bytes.owns_data());
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ(9, bytes[0]);
    EXPECT_EQ(0, bytes[4]);
    EXPECT_EQ(4u, writer.GetTopBlock().position);
    EXPECT_EQ(9, external[3]);
}
} // namespace
