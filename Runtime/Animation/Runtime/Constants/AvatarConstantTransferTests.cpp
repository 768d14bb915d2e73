#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace AvatarFixtures;

namespace
{
class AvatarConstantTransfer : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterAvatarConstantRenames(); }

    // A fresh constant to read into, as the Avatar gives its reader.
    AvatarConstant* NewTarget() { return NewBlobRecord<AvatarConstant>(&m_ReadAllocator); }

    RecordingRuntimeAllocator m_BuildAllocator;
    RecordingRuntimeAllocator m_ReadAllocator;
};

template<class Writer>
dynamic_array<uint8_t> WriteStream(AvatarConstant& constant, RuntimeAllocator* allocator = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    Writer writer(0);
    writer.SetTransferAllocator(allocator);
    writer.GetCachedWriter().InitWrite(cache);
    constant.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// True when the read took exactly the stored bytes and met no damage.
template<class Reader>
bool ReadStream(AvatarConstant& constant, const dynamic_array<uint8_t>& bytes, RuntimeAllocator& allocator)
{
    MemoryCacheReader cache(bytes);
    Reader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant.Transfer(reader);
    const bool damaged = reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == bytes.size() && !damaged;
}

TEST_F(AvatarConstantTransfer, TypeTreeFollowsTheStoredShape)
{
    SampleAvatar sample(m_BuildAllocator);
    BuildHumanSample(sample);
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(*sample.constant, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("AvatarConstant", root.Type());
    EXPECT_EQ(3, root.GetNode().m_Version);
    const char* const fields[] = {"m_AvatarSkeleton", "m_AvatarSkeletonPose", "m_DefaultPose", "m_SkeletonNameIDArray",
                                  "m_Human", "m_HumanSkeletonIndexArray", "m_HumanSkeletonReverseIndexArray",
                                  "m_RootMotionBoneIndex", "m_RootMotionBoneX", "m_RootMotionSkeleton",
                                  "m_RootMotionSkeletonPose", "m_RootMotionSkeletonIndexArray"};
    TypeTreeIterator child = root.FirstChild();
    for (const char* field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field;
        EXPECT_STREQ(field, child.Name());
        EXPECT_EQ(1, child.GetNode().m_Version) << field;
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
    EXPECT_NE(0u, root.FindChildByPath("m_RootMotionSkeletonIndexArray").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_STREQ("int", root.FindChildByPath("m_HumanSkeletonIndexArray.Array.data").Type());
    EXPECT_STREQ("unsigned int", root.FindChildByPath("m_SkeletonNameIDArray.Array.data").Type());

    // An xform: thirteen nodes below its field, 40 bytes, vectors flagged down to their components.
    TypeTreeIterator x = root.FindChildByPath("m_RootMotionBoneX");
    EXPECT_STREQ("xform", x.Type());
    EXPECT_EQ(40, x.GetNode().m_ByteSize);
    int below = 0;
    for (int i = x.GetPosition() + 1; i < tree.GetNodeCount() && tree.GetNode(i).m_Depth > x.GetNode().m_Depth; ++i)
        ++below;
    EXPECT_EQ(13, below);
    EXPECT_EQ(12, x.FindChildByPath("t").GetNode().m_ByteSize);
    EXPECT_STREQ("float4", x.FindChildByPath("q").Type());
    EXPECT_NE(0u, x.FindChildByPath("q").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_NE(0u, x.FindChildByPath("s.z").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_EQ(0u, x.GetNode().m_MetaFlag & kMetaFlagVectorValue);

    TypeTreeIterator skeleton = root.FindChildByPath("m_AvatarSkeleton");
    EXPECT_STREQ("OffsetPtr", skeleton.Type());
    TypeTreeIterator data = skeleton.FirstChild();
    EXPECT_STREQ("data", data.Name());
    EXPECT_STREQ("Skeleton", data.Type());
    EXPECT_STREQ("m_Node", data.FirstChild().Name());
    EXPECT_STREQ("m_ID", data.FirstChild().NextSibling().Name());
    EXPECT_STREQ("m_AxesArray", data.FirstChild().NextSibling().NextSibling().Name());
    EXPECT_EQ(76, data.FindChildByPath("m_AxesArray.Array.data").GetNode().m_ByteSize);

    TypeTreeIterator human = root.FindChildByPath("m_Human.data");
    EXPECT_STREQ("Human", human.Type());
    EXPECT_STREQ("staticvector", human.FindChildByPath("m_HumanBoneMass").Type());
    EXPECT_STREQ("float", human.FindChildByPath("m_HumanBoneMass.Array.data").Type());
    EXPECT_STREQ("Hand", human.FindChildByPath("m_LeftHand.data").Type());
    EXPECT_STREQ("int", human.FindChildByPath("m_LeftHand.data.m_HandBoneIndex.Array.data").Type());
    EXPECT_EQ(1, human.FindChildByPath("m_HasTDoF").GetNode().m_ByteSize);
    EXPECT_NE(0u, human.FindChildByPath("m_HasTDoF").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_EQ(0u, human.FindChildByPath("m_HasRightHand").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_EQ(72, human.FindChildByPath("m_ColliderArray.Array.data").GetNode().m_ByteSize);
}

TEST_F(AvatarConstantTransfer, ConstantRoundTripsThroughEveryKind)
{
    for (bool human : {true, false})
    {
        SCOPED_TRACE(human ? "human" : "root motion");
        SampleAvatar sample(m_BuildAllocator);
        if (human)
            BuildHumanSample(sample);
        else
            BuildRootMotionSample(sample);
        const AvatarConstant& expected = *sample.constant;

        AvatarConstant* plain = NewTarget();
        EXPECT_TRUE(ReadStream<StreamedBinaryReader>(*plain, WriteStream<StreamedBinaryWriter>(*sample.constant), m_ReadAllocator));
        ExpectAvatarConstantsEqual(expected, *plain, false);
        EXPECT_EQ(nullptr, ValidateAvatarConstant(*plain));
        // Null links read back as default records: a human without nodes is no human description.
        ASSERT_FALSE(plain->m_Human.IsNull());
        ASSERT_FALSE(plain->m_RootMotionSkeletonPose.IsNull());
        if (!human)
        {
            EXPECT_EQ(0u, plain->m_Human->m_Skeleton->m_Count);
        }

        AvatarConstant* swapped = NewTarget();
        EXPECT_TRUE(ReadStream<StreamedBinaryReaderSwapped>(*swapped, WriteStream<StreamedBinaryWriterSwapped>(*sample.constant),
                                                            m_ReadAllocator));
        ExpectAvatarConstantsEqual(expected, *swapped, false);

        for (bool swappedFile : {false, true})
        {
            StoredObject stored = StoreLikeAFile(*sample.constant, swappedFile);
            AvatarConstant* checked = NewTarget();
            EXPECT_TRUE(SafeReadStoredWithAllocator(*checked, stored, &m_ReadAllocator,
                                                    swappedFile ? uint32_t(kTransferFlagSwapEndian) : 0u));
            ExpectAvatarConstantsEqual(expected, *checked, false);
            EXPECT_EQ(nullptr, ValidateAvatarConstant(*checked));
        }
    }
    // Every read allocates from the reader's allocator only.
    EXPECT_EQ(0u, m_ReadAllocator.ForeignFrees());
}

TEST_F(AvatarConstantTransfer, SwappedStreamReversesEveryWordButNotTheFlags)
{
    SampleAvatar sample(m_BuildAllocator);
    BuildHumanSample(sample);
    dynamic_array<uint8_t> plain = WriteStream<StreamedBinaryWriter>(*sample.constant);
    dynamic_array<uint8_t> swapped = WriteStream<StreamedBinaryWriterSwapped>(*sample.constant);
    ASSERT_EQ(plain.size(), swapped.size());
    // The plain stream starts with the avatar skeleton's node count, 22.
    uint32_t first;
    memcpy(&first, swapped.data(), 4);
    EXPECT_EQ(uint32_t(kAvatarNodeCount), SwapEndianBytes(first));
    EXPECT_NE(0, memcmp(plain.data(), swapped.data(), plain.size()));
}

TEST_F(AvatarConstantTransfer, WritingANullHumanWritesADefaultOneAndChangesNothing)
{
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(),
                                                    m_BuildAllocator);
    const size_t blocks = m_BuildAllocator.LiveBlocks();
    dynamic_array<uint8_t> bytes = WriteStream<StreamedBinaryWriter>(*constant, &m_BuildAllocator);
    // The constant is read by other threads while it is written: its links stay as they were.
    EXPECT_TRUE(constant->m_Human.IsNull());
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(blocks, m_BuildAllocator.LiveBlocks());

    AvatarConstant* read = NewTarget();
    EXPECT_TRUE(ReadStream<StreamedBinaryReader>(*read, bytes, m_ReadAllocator));
    ASSERT_FALSE(read->m_Human.IsNull());
    const Human defaults;
    EXPECT_EQ(defaults.m_HumanBoneMass[kHips], read->m_Human->m_HumanBoneMass[kHips]);
    EXPECT_EQ(-1, read->m_Human->m_HumanBoneIndex[kHead]);
    EXPECT_EQ(0.05f, read->m_Human->m_LegStretch);
    EXPECT_FALSE(read->m_Human->m_HasTDoF);
    ASSERT_FALSE(read->m_Human->m_LeftHand.IsNull());
    EXPECT_EQ(-1, read->m_Human->m_LeftHand->m_HandBoneIndex[14]);
    ASSERT_FALSE(read->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(0u, read->m_AvatarSkeleton->m_Count);
    EXPECT_TRUE(read->m_AvatarSkeleton->m_Node.IsNull());
    EXPECT_EQ(-1, read->m_RootMotionBoneIndex);
}

TEST_F(AvatarConstantTransfer, EmptySkeletonIsThreeZeroCounts)
{
    Skeleton empty;
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        empty.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    ASSERT_EQ(12u, bytes.size());
    for (uint8_t byte : bytes)
        EXPECT_EQ(0, byte);
    Skeleton read;
    read.m_Count = 5;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(&m_ReadAllocator);
    reader.GetCachedReader().InitRead(cache, 0, 12);
    read.Transfer(reader);
    EXPECT_EQ(12u, reader.GetCachedReader().End());
    EXPECT_EQ(0u, read.m_Count);
    EXPECT_TRUE(read.m_Node.IsNull());
    EXPECT_TRUE(read.m_AxesArray.IsNull());
    EXPECT_TRUE(m_ReadAllocator.Requests().empty());
}

TEST_F(AvatarConstantTransfer, VersionOneDataGetsTheWholeSkeletonAsItsRootMotionChain)
{
    for (int32_t boneIndex : {3, -1})
    {
        SCOPED_TRACE(boneIndex);
        SampleAvatar sample(m_BuildAllocator);
        BuildHumanSample(sample);
        sample.constant->m_RootMotionBoneIndex = boneIndex;
        StoredAvatarConstantLayout layout{sample.constant, 1, false, false, false};
        StoredObject stored = StoreLikeAFile(layout);
        EXPECT_EQ(1, stored.tree.Root().GetNode().m_Version);
        EXPECT_TRUE(stored.tree.Root().FindChildByPath("m_RootMotionSkeleton").IsNull());

        AvatarConstant* read = NewTarget();
        EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
        ExpectSkeletonsEqual(sample.avatarSkeleton, read->m_AvatarSkeleton.Get(), false, "avatar skeleton");
        if (boneIndex == -1)
        {
            EXPECT_TRUE(read->m_RootMotionSkeleton.IsNull());
            EXPECT_TRUE(read->m_RootMotionSkeletonIndexArray.IsNull());
        }
        else
        {
            ExpectSkeletonsEqual(sample.avatarSkeleton, read->m_RootMotionSkeleton.Get(), false, "root-motion skeleton");
            ExpectPosesEqual(sample.avatarPose, read->m_RootMotionSkeletonPose.Get(), false, "root-motion pose");
            ASSERT_EQ(uint32_t(kAvatarNodeCount), read->m_RootMotionSkeletonIndexCount);
            for (int32_t n = 0; n < kAvatarNodeCount; ++n)
                EXPECT_EQ(n, read->m_RootMotionSkeletonIndexArray[n]);
        }
        // Version 1 also lacks the reverse array, which is rebuilt.
        ExpectArraysEqual(sample.constant->m_HumanSkeletonReverseIndexCount,
                          sample.constant->m_HumanSkeletonReverseIndexArray.Get(), read->m_HumanSkeletonReverseIndexCount,
                          read->m_HumanSkeletonReverseIndexArray.Get(), "reverse index");
    }
}

TEST_F(AvatarConstantTransfer, VersionTwoRebuildsTheReverseIndexEvenWhenStored)
{
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        SampleAvatar sample(m_BuildAllocator);
        BuildHumanSample(sample);
        // A stored reverse array that is not the inverse.
        for (uint32_t a = 0; a < sample.constant->m_HumanSkeletonReverseIndexCount; ++a)
            sample.constant->m_HumanSkeletonReverseIndexArray[a] = 7;
        StoredAvatarConstantLayout layout{sample.constant, version, false, true, true};
        StoredObject stored = StoreLikeAFile(layout);
        AvatarConstant* read = NewTarget();
        EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
        ASSERT_EQ(uint32_t(kAvatarNodeCount), read->m_HumanSkeletonReverseIndexCount);
        if (version == 2)
        {
            EXPECT_EQ(HumanNodeOfAvatarNode(kRootNode), read->m_HumanSkeletonReverseIndexArray[kRootNode]);
            EXPECT_EQ(HumanNodeOfAvatarNode(kHeadNode), read->m_HumanSkeletonReverseIndexArray[kHeadNode]);
            EXPECT_EQ(nullptr, ValidateAvatarConstant(*read));
        }
        else
        {
            EXPECT_EQ(7, read->m_HumanSkeletonReverseIndexArray[kRootNode]);
            EXPECT_STREQ(AnimationRuntimeMessages::kHumanReverseIndexMismatch, ValidateAvatarConstant(*read));
        }
    }
}

TEST_F(AvatarConstantTransfer, UpgradeOfStoredIndicesPastTheAvatarWritesNothingOutside)
{
    SampleAvatar sample(m_BuildAllocator);
    BuildHumanSample(sample);
    // Stored data that maps human nodes far past the avatar skeleton.
    sample.constant->m_HumanSkeletonIndexArray[1] = 100000;
    sample.constant->m_HumanSkeletonIndexArray[2] = -7;
    StoredAvatarConstantLayout layout{sample.constant, 2, false, true, false};
    StoredObject stored = StoreLikeAFile(layout);
    AvatarConstant* read = NewTarget();
    EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
    ASSERT_EQ(uint32_t(kAvatarNodeCount), read->m_HumanSkeletonReverseIndexCount);
    EXPECT_EQ(-1, read->m_HumanSkeletonReverseIndexArray[2]);
    EXPECT_EQ(HumanNodeOfAvatarNode(4), read->m_HumanSkeletonReverseIndexArray[4]);
    EXPECT_STREQ(AnimationRuntimeMessages::kHumanIndexOutOfRange, ValidateAvatarConstant(*read));
}

TEST_F(AvatarConstantTransfer, OldFieldNamesReadIntoTheNewOnes)
{
    SampleAvatar sample(m_BuildAllocator);
    BuildHumanSample(sample);
    StoredAvatarConstantLayout layout{sample.constant, 3, true, true, true};
    StoredObject stored = StoreLikeAFile(layout);
    EXPECT_FALSE(stored.tree.Root().FindChildByPath("m_Skeleton").IsNull());
    EXPECT_TRUE(stored.tree.Root().FindChildByPath("m_AvatarSkeleton").IsNull());
    AvatarConstant* read = NewTarget();
    EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
    ExpectSkeletonsEqual(sample.avatarSkeleton, read->m_AvatarSkeleton.Get(), false, "m_Skeleton");
    ExpectPosesEqual(sample.avatarPose, read->m_AvatarSkeletonPose.Get(), false, "m_SkeletonPose");
    ExpectAvatarConstantsEqual(*sample.constant, *read, false);
}

TEST_F(AvatarConstantTransfer, DataWithoutAHumanReadsAsNonHuman)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "AvatarConstant");
    stored.tree.GetNode(0).m_Version = 3;
    tree.Add(0, "m_RootMotionBoneIndex", "int", 4);
    ByteWriter data;
    data.Put(int32_t(5)).Into(stored);
    AvatarConstant* read = NewTarget();
    EXPECT_TRUE(SafeReadStoredWithAllocator(*read, stored, &m_ReadAllocator));
    EXPECT_TRUE(read->m_Human.IsNull());
    EXPECT_TRUE(read->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(5, read->m_RootMotionBoneIndex);
}

TEST_F(AvatarConstantTransfer, BadStreamsFailWithoutAllocatingTheirCounts)
{
    SampleAvatar sample(m_BuildAllocator);
    BuildHumanSample(sample);
    const dynamic_array<uint8_t> good = WriteStream<StreamedBinaryWriter>(*sample.constant);
    LogCapture log;

    // Truncated: the read runs out and reports it.
    {
        dynamic_array<uint8_t> truncated(good.begin(), good.begin() + good.size() / 3, kMemTest);
        RecordingRuntimeAllocator allocator;
        AvatarConstant target;
        EXPECT_FALSE(ReadStream<StreamedBinaryReader>(target, truncated, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size());
    }
    // A node count of 0x7FFFFFFF in the first skeleton.
    {
        dynamic_array<uint8_t> huge(good.begin(), good.end(), kMemTest);
        const uint32_t count = 0x7FFFFFFF;
        memcpy(huge.data(), &count, 4);
        RecordingRuntimeAllocator allocator;
        AvatarConstant target;
        EXPECT_FALSE(ReadStream<StreamedBinaryReader>(target, huge, allocator));
        EXPECT_LT(allocator.LargestRequest(), good.size());
    }
    // The same count in the checked kind.
    {
        StoredObject stored = StoreLikeAFile(*sample.constant);
        const uint32_t count = 0x7FFFFFFF;
        memcpy(stored.stream.data() + stored.start, &count, 4);
        RecordingRuntimeAllocator allocator;
        AvatarConstant target;
        EXPECT_FALSE(SafeReadStoredWithAllocator(target, stored, &allocator));
        EXPECT_LT(allocator.LargestRequest(), size_t(stored.size));
    }
    // A parent index past the node count reads, and the validation refuses it.
    {
        sample.avatarSkeleton->m_Node[7].m_ParentId = 1000;
        RecordingRuntimeAllocator allocator;
        AvatarConstant target;
        EXPECT_TRUE(ReadStream<StreamedBinaryReader>(target, WriteStream<StreamedBinaryWriter>(*sample.constant), allocator));
        EXPECT_STREQ(AnimationRuntimeMessages::kSkeletonParentNotBefore, ValidateAvatarConstant(target));
        sample.avatarSkeleton->m_Node[7].m_ParentId = kAvatarParents[7];
    }
    EXPECT_FALSE(log.Entries().empty());
}

// A hand-written stream of one "Hand" inside a skeleton-less human, as the plain reader meets it.
TEST_F(AvatarConstantTransfer, FixedArrayCountAboveItsCapacityKeepsTheCapacityAndSkipsTheRest)
{
    ByteWriter data;
    data.Put(uint32_t(17));
    for (int32_t i = 0; i < 17; ++i)
        data.Put(int32_t(100 + i));
    data.Put(uint32_t(0xABCDEF01u));
    StoredObject stored;
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin() + stored.start, stored.stream.begin() + stored.start + stored.size,
                                 kMemTest);
    Hand hand;
    uint32_t after = 0;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    hand.Transfer(reader);
    reader.Transfer(after, "after");
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_EQ(100, hand.m_HandBoneIndex[0]);
    EXPECT_EQ(114, hand.m_HandBoneIndex[14]);
    EXPECT_EQ(0xABCDEF01u, after);

    // A count below the capacity leaves the rest as it was; the checked reader keeps the capacity too.
    ByteWriter shortData;
    shortData.Put(uint32_t(2)).Put(int32_t(5)).Put(int32_t(6));
    StoredObject shortStored;
    TreeBuilder tree(shortStored.tree, "Hand");
    tree.AddArray(0, "m_HandBoneIndex", "staticvector", "int", 4);
    shortData.Into(shortStored);
    Hand checked;
    EXPECT_TRUE(SafeReadStoredWithAllocator(checked, shortStored, nullptr));
    EXPECT_EQ(5, checked.m_HandBoneIndex[0]);
    EXPECT_EQ(6, checked.m_HandBoneIndex[1]);
    EXPECT_EQ(-1, checked.m_HandBoneIndex[2]);
}

// A fixed array's count that the bytes cannot hold is reported and passes over nothing: the reader
// stays after the values it kept, and what follows reads as zero.
TEST_F(AvatarConstantTransfer, FixedArrayCountPastTheBytesIsReportedAndSkipsNothing)
{
    LogCapture log;
    ByteWriter data;
    data.Put(uint32_t(kHandBoneCount + 1000));
    for (int32_t i = 0; i < kHandBoneCount; ++i)
        data.Put(int32_t(200 + i));
    data.Put(uint32_t(0xABCDEF01u));
    StoredObject stored;
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin() + stored.start,
                                     stored.stream.begin() + stored.start + stored.size, kMemTest);
    Hand hand;
    uint32_t following = 7;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    hand.Transfer(reader);
    reader.Transfer(following, "after");
    EXPECT_EQ(4u + 4u * uint32_t(kHandBoneCount), reader.GetCachedReader().End());
    EXPECT_EQ(200, hand.m_HandBoneIndex[0]);
    EXPECT_EQ(200 + kHandBoneCount - 1, hand.m_HandBoneIndex[kHandBoneCount - 1]);
    EXPECT_EQ(0u, following);
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(AvatarConstantTransfer, SkeletonCountsThatDisagreeKeepTheSmaller)
{
    // m_Node holds 3 nodes, m_ID 5 identifiers, no axes.
    ByteWriter data;
    data.Put(uint32_t(3));
    for (int32_t n = 0; n < 3; ++n)
        data.Put(int32_t(n - 1)).Put(int32_t(-1));
    data.Put(uint32_t(5));
    for (uint32_t n = 0; n < 5; ++n)
        data.Put(uint32_t(40 + n));
    data.Put(uint32_t(0));
    StoredObject stored;
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin() + stored.start, stored.stream.begin() + stored.start + stored.size,
                                 kMemTest);
    Skeleton skeleton;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(&m_ReadAllocator);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    skeleton.Transfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_EQ(3u, skeleton.m_Count);
    EXPECT_EQ(42u, skeleton.m_ID[2]);
    EXPECT_EQ(1, skeleton.m_Node[2].m_ParentId);
}
}
