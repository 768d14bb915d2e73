#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

TEST(ControllerConstantBuilders, ConditionKeepsOnlyTheFieldsItsModeReads)
{
    RecordingRuntimeAllocator allocator;
    struct Case
    {
        uint32_t mode;
        uint32_t expectedID;
        float expectedThreshold;
    } cases[] = {{5, 0, 0.0f}, {1, 77, 0.0f}, {2, 77, 0.0f}, {3, 77, 0.5f}, {6, 77, 0.5f}, {7, 77, 0.5f}, {8, 0, 0.0f}};
    for (const Case& c : cases)
    {
        ConditionConstant* condition = CreateConditionConstant(c.mode, 77, 0.5f, allocator);
        EXPECT_EQ(c.mode, condition->m_ConditionMode);
        EXPECT_EQ(c.expectedID, condition->m_EventID) << c.mode;
        EXPECT_EQ(c.expectedThreshold, condition->m_EventThreshold) << c.mode;
        EXPECT_EQ(0.0f, condition->m_ExitTime);
        DestroyConditionConstant(condition, allocator);
    }
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ControllerConstantBuilders, StateNumbersItsTreesByMotionSet)
{
    RecordingRuntimeAllocator allocator;
    BlendTreeConstant* a = CreateSingleClipBlendTree(3, allocator);
    BlendTreeConstant* b = CreateSingleClipBlendTree(4, allocator);
    BlendTreeConstant* trees[] = {a, nullptr, b};
    StateConstantDescription description;
    description.speed = 1.5f;
    description.nameID = 9;
    StateConstant* state = CreateStateConstant(nullptr, 0, trees, 3, description, allocator);
    ASSERT_EQ(3u, state->m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, state->m_BlendTreeConstantIndexArray[0]);
    EXPECT_EQ(-1, state->m_BlendTreeConstantIndexArray[1]);
    EXPECT_EQ(1, state->m_BlendTreeConstantIndexArray[2]);
    ASSERT_EQ(2u, state->m_BlendTreeConstantCount);
    EXPECT_EQ(a, GetLinkedRecord(state->m_BlendTreeConstantArray, 0));
    EXPECT_EQ(b, GetLinkedRecord(state->m_BlendTreeConstantArray, 1));
    EXPECT_EQ(b, GetStateBlendTree(*state, 2));
    EXPECT_EQ(nullptr, GetStateBlendTree(*state, 1));
    EXPECT_EQ(nullptr, GetStateBlendTree(*state, 3));
    EXPECT_TRUE(state->m_TransitionConstantArray.IsNull());
    EXPECT_EQ(1.5f, state->m_Speed);
    EXPECT_EQ(9u, state->m_NameID);
    EXPECT_TRUE(state->m_WriteDefaultValues);

    const BlendTreeNodeConstant& leaf = *GetLinkedRecord(a->m_NodeArray, 0);
    EXPECT_EQ(1u, a->m_NodeCount);
    EXPECT_EQ(3u, leaf.m_ClipID);
    EXPECT_EQ(1.0f, leaf.m_Duration);
    EXPECT_EQ(kNoBlendParameter, leaf.m_BlendEventID);
    EXPECT_EQ(kNoBlendParameter, leaf.m_BlendEventYID);
    EXPECT_EQ(0u, leaf.m_ChildCount);

    DestroyStateConstant(state, allocator);
    DestroyBlendTreeConstant(a, allocator);
    DestroyBlendTreeConstant(b, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ControllerConstantBuilders, NodesCopyTheirArrays)
{
    RecordingRuntimeAllocator allocator;
    BlendTreeNodeConstant* empty1d = CreateBlendTreeNode1d(5, 0, nullptr, nullptr, allocator);
    EXPECT_TRUE(empty1d->m_ChildIndices.IsNull());
    ASSERT_FALSE(empty1d->m_Blend1dData.IsNull());
    EXPECT_EQ(0u, empty1d->m_Blend1dData->m_ChildThresholdCount);
    EXPECT_TRUE(empty1d->m_Blend1dData->m_ChildThresholdArray.IsNull());
    EXPECT_EQ(kNoClip, empty1d->m_ClipID);

    const uint32_t children[] = {1, 2};
    const float2 positions[] = {{1, 0}, {0, 1}};
    BlendTreeNodeConstant* simple = CreateBlendTreeNode2d(5, 6, kBlendSimpleDirectional2d, 2, children, positions, allocator);
    const Blend2dDataConstant& data = *simple->m_Blend2dData;
    EXPECT_EQ(2u, data.m_ChildPositionCount);
    EXPECT_EQ(1.0f, data.m_ChildPositionArray[0].x);
    EXPECT_EQ(0u, data.m_ChildMagnitudeCount);
    EXPECT_TRUE(data.m_ChildPairVectorArray.IsNull());
    EXPECT_TRUE(data.m_ChildNeighborListArray.IsNull());
    EXPECT_EQ(6u, simple->m_BlendEventYID);

    BlendTreeNodeConstant* freeform = CreateBlendTreeNode2d(5, 6, kBlendFreeformCartesian2d, 2, children, positions, allocator);
    EXPECT_EQ(4u, freeform->m_Blend2dData->m_ChildPairVectorCount);
    EXPECT_EQ(2u, freeform->m_Blend2dData->m_ChildNeighborListCount);
    EXPECT_EQ(0u, freeform->m_Blend2dData->m_ChildMagnitudeCount);

    const uint32_t parameters[] = {11, kNoBlendParameter};
    BlendTreeNodeConstant* direct = CreateBlendTreeNodeDirect(2, children, parameters, true, allocator);
    EXPECT_EQ(kBlendDirect, direct->m_BlendType);
    EXPECT_EQ(kNoBlendParameter, direct->m_BlendDirectData->m_ChildBlendEventIDArray[1]);
    EXPECT_TRUE(direct->m_BlendDirectData->m_NormalizedBlendValues);

    BlendTreeNodeConstant* nodes[] = {empty1d, simple, freeform, direct};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 4, allocator);
    DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    EXPECT_EQ(0u, allocator.ForeignFrees());
}

TEST(ControllerConstantBuilders, ControllerAndStateMachineLinkTheirLists)
{
    RecordingRuntimeAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(0, 2, allocator);
    EXPECT_EQ(2u, layer->m_StateMachineMotionSetIndex);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
    EXPECT_EQ(0u, layer->m_LayerBlendingMode);
    EXPECT_EQ(0u, layer->m_BodyMask.word0 | layer->m_BodyMask.word1 | layer->m_BodyMask.word2);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());

    TransitionConstantDescription description;
    TransitionConstant* any = CreateTransitionConstant(nullptr, 0, description, allocator);
    EXPECT_EQ(0.9f, any->m_ExitTime);
    EXPECT_TRUE(any->m_OrderedInterruption);
    StateMachineConstant* machine = CreateStateMachineConstant(nullptr, 0, 0, &any, 1, nullptr, 0, 3, allocator);
    EXPECT_EQ(3u, machine->m_MotionSetCount);
    EXPECT_EQ(any, GetLinkedRecord(machine->m_AnyStateTransitionConstantArray, 0));
    EXPECT_TRUE(machine->m_StateConstantArray.IsNull());

    LayerConstant* layers[] = {layer, nullptr};
    ControllerConstant* constant = CreateControllerConstant(2, layers, 1, &machine, nullptr, nullptr, allocator);
    EXPECT_EQ(layer, GetLinkedRecord(constant->m_LayerArray, 0));
    EXPECT_TRUE(constant->m_LayerArray[1].IsNull());
    EXPECT_EQ(machine, GetLinkedRecord(constant->m_StateMachineArray, 0));
    EXPECT_TRUE(constant->m_Values.IsNull());

    // Without layers only the state machine array and the record are freed.
    ControllerConstant* noLayers = CreateControllerConstant(0, nullptr, 1, &machine, nullptr, nullptr, allocator);
    EXPECT_TRUE(noLayers->m_LayerArray.IsNull());
    const size_t before = allocator.Deallocations();
    DestroyControllerConstant(noLayers, allocator);
    EXPECT_EQ(before + 2, allocator.Deallocations());

    DestroyControllerConstant(constant, allocator);
    DestroyStateMachineConstant(machine, allocator);
    DestroyTransitionConstant(any, allocator);
    DestroyLayerConstant(layer, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ControllerConstantBuilders, BuildersFailCleanlyWithoutMemory)
{
    const uint32_t children[] = {1, 2, 3};
    const float2 positions[] = {{1, 0}, {0, 1}, {-1, -1}};
    for (size_t refuse = 1; refuse < 40; ++refuse)
    {
        RecordingRuntimeAllocator allocator;
        allocator.RefuseFrom(refuse);
        BlendTreeNodeConstant* node = CreateBlendTreeNode2d(1, 2, kBlendFreeformDirectional2d, 3, children, positions, allocator);
        DestroyBlendTreeNode(node, allocator);
        EXPECT_EQ(0u, allocator.LiveBlocks()) << refuse;
    }
}

TEST(ControllerConstantBuilders, OldFieldNamesAreRegistered)
{
    RegisterControllerConstantRenames();
    RegisterStateConstantRenames();
    EXPECT_TRUE(FindRenamedFields("ControllerConstant", "m_LayerArray").Contains("m_HumanLayerArray"));
    EXPECT_TRUE(FindRenamedFields("ControllerConstant", "m_LayerCount").Contains("m_HumanLayerCount"));
    EXPECT_TRUE(FindRenamedFields("StateConstant", "m_PathID").Contains("m_ID"));
}
