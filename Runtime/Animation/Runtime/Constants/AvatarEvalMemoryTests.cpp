#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AvatarFixtures;

namespace AvatarEvalMemoryTests
{
// Every allocation of a record set lands in one allocator, so that a test sees what was made and
// that it all came back.
class AvatarEvalRecords : public testing::Test
{
protected:
    RecordingRuntimeAllocator m_Build;
    RecordingRuntimeAllocator m_Records;
};

ValueArrayConstant* SampleValueConstant(RuntimeAllocator& allocator)
{
    const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType};
    return CreateValueArrayConstantFromTypes(types, 6, allocator);
}

TEST_F(AvatarEvalRecords, InputAndMemoryStartWithTheirInitialValues)
{
    SampleAvatar sample(m_Build);
    BuildHumanSample(sample);
    AvatarEvalInput* input = CreateAvatarEvalInput(*sample.constant, m_Records);
    EXPECT_EQ(0.0f, input->m_DeltaTime);
    EXPECT_EQ(-1, input->m_Index);
    EXPECT_EQ(1.0f, input->m_FirstFactor);
    EXPECT_EQ(1.0f, input->m_PivotCorrectionFactor);
    EXPECT_FALSE(input->m_StabilizeFeet || input->m_LayersAffectMassCenter || input->m_ThirdFlag);
    AvatarEvalMemory* memory = CreateAvatarEvalMemory(*sample.constant, m_Records);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % 16);
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    EXPECT_EQ(1, memory->m_FirstEval);
    EXPECT_EQ(0, memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(1.0f, memory->m_AvatarX.q.w);
    EXPECT_EQ(0.0f, memory->m_Pivot.y);
    FreeAvatarEvalMemory(memory, m_Records);
    FreeAvatarEvalInput(input, m_Records);
    FreeAvatarEvalMemory(nullptr, m_Records);
    FreeAvatarEvalInput(nullptr, m_Records);
    EXPECT_EQ(0u, m_Records.LiveBlocks());
}

TEST_F(AvatarEvalRecords, OutputAndWorkspaceFollowTheAvatar)
{
    // A human avatar: three human skeleton poses; the workspace's poses from the avatar skeleton.
    SampleAvatar human(m_Build);
    BuildHumanSample(human);
    AvatarEvalOutput* output = CreateAvatarEvalOutput(*human.constant, m_Records);
    ASSERT_NE(nullptr, output->m_LocalPose);
    EXPECT_EQ(kHumanNodeCount, output->m_ScratchPose->m_Count);
    EXPECT_FALSE(output->m_ComputeHints || output->m_IKRequested || output->m_PoseWriteBackPending);
    AvatarEvalWorkspace* full = CreateAvatarEvalWorkspace(*human.constant, true, true, m_Records);
    ASSERT_NE(nullptr, full->m_SkeletonPose);
    EXPECT_EQ(uint32_t(kAvatarNodeCount), full->m_SkeletonPose->m_Count);
    EXPECT_EQ(nullptr, full->m_MatrixPose);
    ASSERT_NE(nullptr, full->m_HumanPose);
    ASSERT_NE(nullptr, full->m_IKHumanPose);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(full->m_IKHumanPose) % 16);
    EXPECT_EQ(1.0f, full->m_HumanPose->m_GoalArray[2].m_X.q.w);
    EXPECT_EQ(nullptr, full->m_Values);
    AvatarEvalWorkspace* partial = CreateAvatarEvalWorkspace(*human.constant, false, false, m_Records);
    EXPECT_NE(nullptr, partial->m_MatrixPose);
    EXPECT_NE(nullptr, partial->m_HumanPose);

    // A human whose avatar skeleton link is null: no output poses.
    human.constant->m_AvatarSkeleton.Set(nullptr);
    AvatarEvalOutput* unlinked = CreateAvatarEvalOutput(*human.constant, m_Records);
    EXPECT_EQ(nullptr, unlinked->m_LocalPose);
    EXPECT_EQ(1.0f, unlinked->m_AvatarX.s.z);

    // Not human and no skeleton nodes: nothing below the records.
    AvatarConstant* empty = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), m_Build);
    AvatarEvalOutput* bare = CreateAvatarEvalOutput(*empty, m_Records);
    EXPECT_TRUE(bare->m_LocalPose == nullptr && bare->m_GlobalPose == nullptr && bare->m_ScratchPose == nullptr);
    AvatarEvalWorkspace* none = CreateAvatarEvalWorkspace(*empty, true, false, m_Records);
    EXPECT_TRUE(none->m_SkeletonPose == nullptr && none->m_MatrixPose == nullptr && none->m_HumanPose == nullptr &&
                none->m_IKHumanPose == nullptr && none->m_RootMotion == nullptr && !none->m_Flag);

    // Values come and go on their own; every release hands back what it was given.
    ValueArrayConstant* values = SampleValueConstant(m_Build);
    EXPECT_TRUE(AllocAvatarEvalWorkspaceValues(*full, true, *values, m_Records));
    ASSERT_NE(nullptr, full->m_RootMotion);
    EXPECT_EQ(1.0f, full->m_RootMotion->m_HumanRootX.q.w);
    EXPECT_EQ(1u, full->m_Values->m_IntCount);
    FreeAvatarEvalWorkspaceValues(*full, m_Records);
    EXPECT_TRUE(full->m_RootMotion == nullptr && full->m_Values == nullptr && full->m_ValueMask == nullptr);
    EXPECT_TRUE(AllocAvatarEvalWorkspaceValues(*partial, false, *values, m_Records));
    EXPECT_EQ(nullptr, partial->m_RootMotion);

    for (AvatarEvalWorkspace* w : {full, partial, none})
        FreeAvatarEvalWorkspace(w, m_Records);
    for (AvatarEvalOutput* o : {output, unlinked, bare})
        FreeAvatarEvalOutput(o, m_Records);
    FreeAvatarEvalWorkspace(nullptr, m_Records);
    FreeAvatarEvalOutput(nullptr, m_Records);
    EXPECT_EQ(0u, m_Records.LiveBlocks());
    EXPECT_EQ(0u, m_Records.ForeignFrees());
    FreeValueArrayConstant(values, m_Build);
    FreeAvatarConstant(empty, m_Build);
}

TEST_F(AvatarEvalRecords, PlayableOutputsAreMadeCopiedAndFreed)
{
    ValueArrayConstant* constant = SampleValueConstant(m_Build);
    PlayableEvalOutput* valuesOnly = CreatePlayableEvalOutput(*constant, false, false, false, m_Records);
    EXPECT_TRUE(valuesOnly->m_RootMotion == nullptr && valuesOnly->m_HumanPose == nullptr);
    // The human flag alone still brings a root motion record.
    PlayableEvalOutput* humanOnly = CreatePlayableEvalOutput(*constant, false, true, true, m_Records);
    EXPECT_NE(nullptr, humanOnly->m_RootMotion);
    EXPECT_NE(nullptr, humanOnly->m_HumanPose);
    EXPECT_EQ(nullptr, humanOnly->m_SecondHumanPose);
    PlayableEvalOutput* both = CreatePlayableEvalOutput(*constant, true, true, false, m_Records);
    ASSERT_NE(nullptr, both->m_SecondHumanPose);

    // A copy into a destination with one pose copies only the first; through the mask.
    both->m_Values->m_FloatValues[0] = 4.0f;
    both->m_ValueMask->m_FloatValues[0] = 1;
    both->m_RootMotion->m_Velocity = float4{1.0f, 2.0f, 3.0f, 0.0f};
    both->m_HumanPose->m_DoFArray[3] = 0.5f;
    both->m_HumanPose->m_DoFArray[4] = 0.25f;
    both->m_SecondHumanPose->m_DoFArray[3] = 0.75f;
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    mask.word0 &= ~(1u << 5);  // muscle 4
    CopyPlayableEvalOutput(*both, *humanOnly, true, true, mask);
    EXPECT_EQ(4.0f, humanOnly->m_Values->m_FloatValues[0]);
    EXPECT_EQ(1, humanOnly->m_ValueMask->m_FloatValues[0]);
    EXPECT_EQ(2.0f, humanOnly->m_RootMotion->m_Velocity.y);
    EXPECT_EQ(0.5f, humanOnly->m_HumanPose->m_DoFArray[3]);
    EXPECT_EQ(0.0f, humanOnly->m_HumanPose->m_DoFArray[4]);

    PlayableEvalOutput* second = CreatePlayableEvalOutput(*constant, true, true, false, m_Records);
    CopyPlayableEvalOutput(*both, *second, true, true, mask);
    EXPECT_EQ(0.75f, second->m_SecondHumanPose->m_DoFArray[3]);

    for (PlayableEvalOutput* o : {valuesOnly, humanOnly, both, second})
        FreePlayableEvalOutput(o, m_Records);
    EXPECT_EQ(0u, m_Records.LiveBlocks());

    // A record that cannot be completed is not kept.
    m_Records.RefuseFrom(m_Records.Requests().size() + 3);
    EXPECT_EQ(nullptr, CreatePlayableEvalOutput(*constant, true, true, false, m_Records));
    EXPECT_EQ(0u, m_Records.LiveBlocks());
    FreeValueArrayConstant(constant, m_Build);
}

TEST_F(AvatarEvalRecords, BoundTransformsWriteOnlyNodesOutsideTheHumanSkeleton)
{
    SampleAvatar sample(m_Build);
    BuildHumanSample(sample);
    const Skeleton& skeleton = *sample.constant->m_AvatarSkeleton;
    const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 3, m_Build);
    ValueArray* values = AllocValueArray(*constant, m_Build);
    values->m_PositionValues[0] = float4{7.0f, 8.0f, 9.0f, 0.0f};
    values->m_QuaternionValues[0] = float4{0.0f, 1.0f, 0.0f, 0.0f};
    values->m_ScaleValues[0] = float4{2.0f, 2.0f, 2.0f, 0.0f};
    std::vector<TransformValueBinding> bindings(kAvatarNodeCount, TransformValueBinding{-1, -1, -1});
    bindings[kPropNode] = TransformValueBinding{0, 0, 0};
    bindings[kRootNode] = TransformValueBinding{0, -1, -1};
    bindings[kHipsNode] = TransformValueBinding{0, -1, -1};

    SkeletonPose* pose = AllocSkeletonPose(skeleton, m_Build);
    for (uint32_t n = 0; n < skeleton.m_Count; ++n)
        pose->m_X[n].t = float3(-1.0f, -1.0f, -1.0f);
    const int32_t* reverse = sample.constant->m_HumanSkeletonReverseIndexArray.Get();
    WriteBoundTransformsToSkeletonPose(skeleton, *sample.constant->m_AvatarSkeletonPose, *values, bindings.data(), *pose,
                                       reverse, 1);
    // The prop from its values; node 0 is never written from 1 on; a human node keeps its entry.
    ExpectXformEqual(xform{float3(7.0f, 8.0f, 9.0f), float4{0.0f, 1.0f, 0.0f, 0.0f}, float3(2.0f, 2.0f, 2.0f)},
                     pose->m_X[kPropNode], true, "prop");
    EXPECT_EQ(-1.0f, pose->m_X[kRootNode].t.x);
    EXPECT_EQ(-1.0f, pose->m_X[kHipsNode].t.x);
    // Without a reverse map every node from the first is written, unbound parts from the default pose.
    WriteBoundTransformsToSkeletonPose(skeleton, *sample.constant->m_AvatarSkeletonPose, *values, bindings.data(), *pose,
                                       nullptr, 0);
    EXPECT_EQ(7.0f, pose->m_X[kHipsNode].t.x);
    ExpectFloat4Equal(sample.constant->m_AvatarSkeletonPose->m_X[kHipsNode].q, pose->m_X[kHipsNode].q, true, "hips q");
    ExpectXformEqual(sample.constant->m_AvatarSkeletonPose->m_X[kLeftFootNode], pose->m_X[kLeftFootNode], true, "foot");

    // The matrix form of the same choice.
    SkeletonMatrixPose* matrices = AllocSkeletonMatrixPose(skeleton, m_Build);
    WriteBoundTransformsToMatrixPose(skeleton, *sample.constant->m_AvatarSkeletonPose, *values, bindings.data(), *matrices,
                                     reverse, 1);
    const AffineMatrix expected = XformToAffineMatrix(pose->m_X[kPropNode]);
    EXPECT_EQ(0, memcmp(&expected, &matrices->m_X[kPropNode], sizeof(AffineMatrix)));
    EXPECT_EQ(1.0f, matrices->m_X[kHipsNode].c0.x);
    EXPECT_EQ(0.0f, matrices->m_X[kHipsNode].c3.x);
    FreeSkeletonMatrixPose(matrices, m_Build);
    FreeSkeletonPose(pose, m_Build);
    DeallocateIfNotNull(values, m_Build);
    FreeValueArrayConstant(constant, m_Build);
}

AvatarEvalMemory SampleMemory()
{
    AvatarEvalMemory memory;
    memset(static_cast<void*>(&memory), 0, sizeof(memory));
    memory.m_AvatarX = SampleXform(1);
    memory.m_LeftFootX = SampleXform(2);
    memory.m_RightFootX = SampleXform(3);
    memory.m_Pivot = float3(0.25f, -0.5f, 0.75f, 9.0f);
    memory.m_PivotWeight = 0.625f;
    memory.m_FirstEval = 0;
    memory.m_SkeletonPoseOutputReady = 1;
    return memory;
}

void ExpectMemoriesEqual(const AvatarEvalMemory& expected, const AvatarEvalMemory& actual, bool fourLanes)
{
    ExpectXformEqual(expected.m_AvatarX, actual.m_AvatarX, fourLanes, "m_AvatarX");
    ExpectXformEqual(expected.m_LeftFootX, actual.m_LeftFootX, fourLanes, "m_LeftFootX");
    ExpectXformEqual(expected.m_RightFootX, actual.m_RightFootX, fourLanes, "m_RightFootX");
    ExpectFloat4Equal(expected.m_Pivot, actual.m_Pivot, fourLanes, "m_Pivot");
    EXPECT_EQ(expected.m_PivotWeight, actual.m_PivotWeight);
    EXPECT_EQ(expected.m_FirstEval, actual.m_FirstEval);
    EXPECT_EQ(expected.m_SkeletonPoseOutputReady, actual.m_SkeletonPoseOutputReady);
}

TEST(AvatarEvalMemoryTransfer, StoredFormIsItsFieldsThenTwoAlignmentBytesInEveryKind)
{
    AvatarEvalMemory memory = SampleMemory();
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(memory, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("AvatarEvalMemory", root.Type());
    const char* const fields[][2] = {{"m_AvatarX", "xform"}, {"m_LeftFootX", "xform"},    {"m_RightFootX", "xform"},
                                     {"m_Pivot", "float3"},  {"m_PivotWeight", "float"}, {"m_FirstEval", "UInt8"},
                                     {"m_SkeletonPoseOutputReady", "UInt8"}};
    TypeTreeIterator child = root.FirstChild();
    for (const auto& field : fields)
    {
        ASSERT_FALSE(child.IsNull());
        EXPECT_STREQ(field[0], child.Name());
        EXPECT_STREQ(field[1], child.Type());
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
    EXPECT_NE(0u, root.FindChildByPath("m_SkeletonPoseOutputReady").GetNode().m_MetaFlag & kMetaFlagAlignAfter);

    for (bool swapped : {false, true})
    {
        StoredObject stored = StoreLikeAFile(memory, swapped);
        EXPECT_EQ(140u, stored.size);
        EXPECT_EQ(0, stored.stream[stored.start + 138]);
        EXPECT_EQ(0, stored.stream[stored.start + 139]);
        AvatarEvalMemory read = SampleMemory();
        memset(static_cast<void*>(&read), 0, sizeof(read));
        EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, nullptr, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectMemoriesEqual(memory, read, false);
        if (!swapped)
        {
            AvatarEvalMemory plain;
            memset(static_cast<void*>(&plain), 0, sizeof(plain));
            StreamedReadStored(plain, stored);
            ExpectMemoriesEqual(memory, plain, false);
        }
    }
}

TEST(AvatarEvalMemoryTransfer, BlobCopyIsTheRecordAsLaidOutAndIndependent)
{
    const AvatarEvalMemory memory = SampleMemory();
    EXPECT_EQ(176u, AvatarEvalMemoryBlobSize());
    RecordingRuntimeAllocator allocator;
    uint32_t size = 0;
    AvatarEvalMemory* copy = CreateAvatarEvalMemoryBlob(memory, allocator, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(176u, size);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy) % 16);
    ExpectMemoriesEqual(memory, *copy, true);
    copy->m_PivotWeight = 0.0f;
    EXPECT_EQ(0.625f, memory.m_PivotWeight);

    // Swapped: every 32-bit word reversed, the two flag bytes as they are.
    dynamic_array<uint8_t> plain(kMemTest), swapped(kMemTest);
    WriteAvatarEvalMemoryBlob(memory, plain);
    WriteAvatarEvalMemoryBlob(memory, swapped, kTransferFlagSwapEndian);
    ASSERT_EQ(plain.size(), swapped.size());
    for (size_t word = 0; word < 164; word += 4)
    {
        for (size_t b = 0; b < 4; ++b)
            ASSERT_EQ(plain[word + b], swapped[word + 3 - b]) << word;
    }
    EXPECT_EQ(plain[164], swapped[164]);
    EXPECT_EQ(plain[165], swapped[165]);
    allocator.Deallocate(copy);

    allocator.RefuseAll(true);
    EXPECT_EQ(nullptr, CreateAvatarEvalMemoryBlob(memory, allocator, size));
    EXPECT_EQ(0u, size);
}
}
