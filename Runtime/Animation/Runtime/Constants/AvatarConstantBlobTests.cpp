#include "Runtime/Animation/Runtime/Constants/AvatarConstantBlob.h"

#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

using namespace AvatarFixtures;

namespace
{
// The image copied to a 16-byte aligned place `shift` × 16 bytes into a buffer of its own.
struct PlacedImage
{
    std::vector<uint8_t> storage;
    AvatarConstant* constant;

    PlacedImage(const dynamic_array<uint8_t>& image, size_t shift) : storage(image.size() + 16 * (shift + 1))
    {
        uintptr_t at = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15);
        at += 16 * shift;
        memcpy(reinterpret_cast<void*>(at), image.data(), image.size());
        constant = reinterpret_cast<AvatarConstant*>(at);
    }
};

// Where, in an image, every link lies and every single-byte flag.
struct ImageLayout
{
    std::set<size_t> links;
    std::set<size_t> flags;
    const uint8_t* base;

    template<class T>
    void Link(const OffsetPtr<T>& link)
    {
        links.insert(size_t(reinterpret_cast<const uint8_t*>(&link) - base));
    }
    void Skeleton_(const Skeleton* skeleton)
    {
        if (skeleton == nullptr)
            return;
        Link(skeleton->m_Node);
        Link(skeleton->m_ID);
        Link(skeleton->m_AxesArray);
    }
    void Pose(const SkeletonPose* pose)
    {
        if (pose != nullptr)
            Link(pose->m_X);
    }
    void Walk(const AvatarConstant& c)
    {
        base = reinterpret_cast<const uint8_t*>(&c);
        Link(c.m_AvatarSkeleton);
        Link(c.m_AvatarSkeletonPose);
        Link(c.m_DefaultPose);
        Link(c.m_SkeletonNameIDArray);
        Link(c.m_Human);
        Link(c.m_HumanSkeletonIndexArray);
        Link(c.m_HumanSkeletonReverseIndexArray);
        Link(c.m_RootMotionSkeleton);
        Link(c.m_RootMotionSkeletonPose);
        Link(c.m_RootMotionSkeletonIndexArray);
        Skeleton_(c.m_AvatarSkeleton.Get());
        Pose(c.m_AvatarSkeletonPose.Get());
        Pose(c.m_DefaultPose.Get());
        Skeleton_(c.m_RootMotionSkeleton.Get());
        Pose(c.m_RootMotionSkeletonPose.Get());
        if (const Human* human = c.m_Human.Get())
        {
            Link(human->m_Skeleton);
            Link(human->m_SkeletonPose);
            Link(human->m_LeftHand);
            Link(human->m_RightHand);
            Link(human->m_Handles);
            Link(human->m_ColliderArray);
            Skeleton_(human->m_Skeleton.Get());
            Pose(human->m_SkeletonPose.Get());
            for (const bool* flag : {&human->m_HasLeftHand, &human->m_HasRightHand, &human->m_HasTDoF})
                flags.insert(size_t(reinterpret_cast<const uint8_t*>(flag) - base));
        }
    }
};

TEST(AvatarConstantBlob, ConstantWithNothingLinkedIsItsRootRecord)
{
    RecordingRuntimeAllocator allocator;
    xform rootMotion = SampleXform(12);
    rootMotion.t.w = 3.5f;
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, rootMotion, allocator);
    dynamic_array<uint8_t> image(kMemTest);
    WriteAvatarConstantBlob(*constant, image);
    EXPECT_EQ(sizeof(AvatarConstant), image.size());
    EXPECT_EQ(sizeof(AvatarConstant), AvatarConstantBlobSize());
    PlacedImage placed(image, 0);
    const AvatarConstant& copy = *placed.constant;
    EXPECT_TRUE(copy.m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(copy.m_Human.IsNull());
    EXPECT_TRUE(copy.m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_EQ(0u, copy.m_HumanSkeletonIndexCount);
    EXPECT_EQ(-1, copy.m_RootMotionBoneIndex);
    // A float3 is written with its fourth lane.
    ExpectXformEqual(rootMotion, copy.m_RootMotionBoneX, true, "m_RootMotionBoneX");
}

TEST(AvatarConstantBlob, ImageIsPositionIndependentAndTheSameEveryTime)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    sample.avatarPose->m_X[3].t.w = 9.0f;
    dynamic_array<uint8_t> image(kMemTest);
    WriteAvatarConstantBlob(*sample.constant, image);
    ASSERT_GT(image.size(), sizeof(AvatarConstant));
    dynamic_array<uint8_t> again(kMemTest);
    WriteAvatarConstantBlob(*sample.constant, again);
    ASSERT_EQ(image.size(), again.size());
    EXPECT_EQ(0, memcmp(image.data(), again.data(), image.size()));
    // Written over an image it already filled, the image is replaced, not extended.
    WriteAvatarConstantBlob(*sample.constant, again);
    ASSERT_EQ(image.size(), again.size());
    EXPECT_EQ(0, memcmp(image.data(), again.data(), image.size()));

    for (size_t shift : {0u, 3u, 17u})
    {
        SCOPED_TRACE(shift);
        PlacedImage placed(image, shift);
        const AvatarConstant& copy = *placed.constant;
        ExpectAvatarConstantsEqual(*sample.constant, copy, true);
        EXPECT_EQ(nullptr, ValidateAvatarConstant(copy));
        // Every link of the copy stays inside the copy.
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(&copy);
        const uint8_t* humanAt = reinterpret_cast<const uint8_t*>(copy.m_Human.Get());
        EXPECT_TRUE(humanAt > begin && humanAt < begin + image.size());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy.m_Human.Get()) % 16);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy.m_AvatarSkeletonPose->m_X.Get()) % 16);
        EXPECT_EQ(9.0f, copy.m_AvatarSkeletonPose->m_X[3].t.w);
    }
}

TEST(AvatarConstantBlob, TargetsFollowTheirLinksDepthFirst)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    dynamic_array<uint8_t> image(kMemTest);
    WriteAvatarConstantBlob(*sample.constant, image);
    PlacedImage placed(image, 0);
    const AvatarConstant& c = *placed.constant;
    auto at = [&](const void* p) { return size_t(reinterpret_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(&c)); };
    const size_t order[] = {
        at(c.m_AvatarSkeleton.Get()), at(c.m_AvatarSkeleton->m_Node.Get()), at(c.m_AvatarSkeleton->m_ID.Get()),
        at(c.m_AvatarSkeleton->m_AxesArray.Get()), at(c.m_AvatarSkeletonPose.Get()), at(c.m_AvatarSkeletonPose->m_X.Get()),
        at(c.m_DefaultPose.Get()), at(c.m_SkeletonNameIDArray.Get()), at(c.m_Human.Get()),
        at(c.m_Human->m_Skeleton.Get()), at(c.m_Human->m_SkeletonPose.Get()), at(c.m_Human->m_LeftHand.Get()),
        at(c.m_Human->m_Handles.Get()), at(c.m_Human->m_ColliderArray.Get()), at(c.m_HumanSkeletonIndexArray.Get()),
        at(c.m_HumanSkeletonReverseIndexArray.Get()),
    };
    EXPECT_GE(order[0], sizeof(AvatarConstant));
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(order[i - 1], order[i]) << "target " << i;
    // The last target ends the image.
    EXPECT_EQ(image.size(), order[15] + sizeof(int32_t) * kAvatarNodeCount);
    // A null link gets no block.
    EXPECT_TRUE(c.m_Human->m_RightHand.IsNull());
    EXPECT_TRUE(c.m_RootMotionSkeleton.IsNull());
}

TEST(AvatarConstantBlob, EmptyArrayAddsNoBytes)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* empty = AllocSkeleton(0, 0, allocator);
    AvatarConstant* constant = CreateAvatarConstant(empty, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), allocator);
    dynamic_array<uint8_t> image(kMemTest);
    WriteAvatarConstantBlob(*constant, image);
    EXPECT_EQ(sizeof(AvatarConstant) + sizeof(Skeleton), image.size());
    PlacedImage placed(image, 1);
    ASSERT_FALSE(placed.constant->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(0u, placed.constant->m_AvatarSkeleton->m_Count);
    EXPECT_TRUE(placed.constant->m_AvatarSkeleton->m_Node.IsNull());
}

TEST(AvatarConstantBlob, SwappedImageReversesEveryWordAndLinkButNotTheFlags)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    dynamic_array<uint8_t> plain(kMemTest);
    dynamic_array<uint8_t> swapped(kMemTest);
    WriteAvatarConstantBlob(*sample.constant, plain);
    WriteAvatarConstantBlob(*sample.constant, swapped, kTransferFlagSwapEndian);
    ASSERT_EQ(plain.size(), swapped.size());

    PlacedImage placed(plain, 0);
    ImageLayout layout;
    layout.Walk(*placed.constant);
    ASSERT_EQ(3u, layout.flags.size());
    const size_t linkSize = sizeof(OffsetPtr<int>);
    size_t linksSeen = 0, wordsSeen = 0;
    for (size_t at = 0; at < plain.size();)
    {
        if (layout.links.count(at) != 0)
        {
            uint64_t a = 0, b = 0;
            memcpy(&a, plain.data() + at, linkSize);
            memcpy(&b, swapped.data() + at, linkSize);
            if (linkSize == 8)
            {
                EXPECT_EQ(SwapEndianBytes(a), b) << "link at " << at;
            }
            else
            {
                EXPECT_EQ(SwapEndianBytes(uint32_t(a)), uint32_t(b)) << "link at " << at;
            }
            ++linksSeen;
            at += linkSize;
            continue;
        }
        if (layout.flags.count(at) != 0)
        {
            // The three flags and their padding keep their bytes.
            EXPECT_EQ(0, memcmp(plain.data() + at, swapped.data() + at, 4)) << "flags at " << at;
            EXPECT_EQ(uint8_t(1), plain[at]);
            at += 4;
            continue;
        }
        uint32_t a, b;
        memcpy(&a, plain.data() + at, 4);
        memcpy(&b, swapped.data() + at, 4);
        EXPECT_EQ(SwapEndianBytes(a), b) << "word at " << at;
        ++wordsSeen;
        at += 4;
    }
    EXPECT_EQ(layout.links.size(), linksSeen);
    EXPECT_GT(wordsSeen, 100u);
}

TEST(AvatarConstantBlob, OwnerKeepsOneBlockAndItsRecomputedLength)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    dynamic_array<uint8_t> image(kMemTest);
    WriteAvatarConstantBlob(*sample.constant, image);

    RecordingRuntimeAllocator destination;
    uint32_t size = 0;
    AvatarConstant* blob = CreateAvatarConstantBlob(*sample.constant, destination, size);
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(image.size(), size);
    ASSERT_EQ(1u, destination.LiveBlocks());
    EXPECT_EQ(16u, destination.Requests()[0].second);
    EXPECT_EQ(0, memcmp(image.data(), blob, size));
    EXPECT_EQ(nullptr, ValidateAvatarConstant(*blob));
    destination.Deallocate(blob);
    EXPECT_EQ(0u, destination.LiveBlocks());

    destination.RefuseAll(true);
    EXPECT_EQ(nullptr, CreateAvatarConstantBlob(*sample.constant, destination, size));
    EXPECT_EQ(0u, size);
}
}
