#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace Messages = AnimationRuntimeMessages;

// Every kind of record: two layers on one state machine (the second a synchronized motion set 1),
// states with a 1D, a freeform 2D and a direct tree, an any-state transition to an entry selector
// and a selector to a state, over three clips.
struct ValidationFixture
{
    RecordingRuntimeAllocator allocator;
    ControllerConstantBuilder build{allocator};
    ControllerConstant* constant = nullptr;
    StateMachineConstant* machine = nullptr;
    StateConstant* walk = nullptr;
    BlendTreeConstant* plane = nullptr;
    BlendTreeConstant* direct = nullptr;
    TransitionConstant* anyState = nullptr;
    SelectorTransitionConstant* selectorTransition = nullptr;
    ValueArrayConstant* values = nullptr;
    LayerConstant* synced = nullptr;

    ValidationFixture()
    {
        values = build.Values({{1, kFloatType}, {2, kFloatType}, {3, kTriggerType}});
        BlendTreeConstant* line = build.Tree({build.Node1d(1, {1, 2}, {0, 1}), build.Leaf(0), build.Leaf(1)});
        plane = build.Tree({build.Node2d(1, 2, kBlendFreeformDirectional2d, {1, 2, 3}, {{1, 0}, {0, 1}, {-1, 0}}),
                            build.Leaf(0), build.Leaf(1), build.Leaf(2)});
        direct = build.Tree({build.NodeDirect({1, 2}, {1, 2}, true), build.Leaf(2), build.Leaf(0)});
        TransitionConstantDescription toSelector;
        toSelector.destination = kSelectorStateBase;
        anyState = build.Transition({build.Condition(kConditionIf, 3)}, toSelector);
        selectorTransition = build.SelectorTransition({}, 2);
        SelectorStateConstant* entry = build.Selector({selectorTransition}, 99, true);
        TransitionConstantDescription toWalk;
        toWalk.destination = 1;
        StateConstant* idle = build.State({build.Transition({}, toWalk)}, {line, nullptr}, StateConstantDescription{});
        walk = build.State({}, {plane, direct}, StateConstantDescription{});
        StateConstant* jump = build.State({}, {direct}, StateConstantDescription{});
        machine = build.StateMachine({idle, walk, jump}, 0, {anyState}, {entry}, 2);
        synced = build.Layer(0, 1);
        constant = build.Controller({build.Layer(0), synced}, {machine}, values, build.Defaults(*values));
    }
};

BlendTreeNodeConstant& NodeOf(BlendTreeConstant* tree, uint32_t index)
{
    return *GetLinkedRecord(tree->m_NodeArray, index);
}
}

TEST(ControllerValidation, WellFormedConstantPasses)
{
    ValidationFixture fixture;
    EXPECT_EQ(nullptr, ValidateControllerConstant(*fixture.constant, 3));
    ControllerConstant empty;
    EXPECT_EQ(nullptr, ValidateControllerConstant(empty, 0));
}

TEST(ControllerValidation, EachFaultIsReported)
{
    struct Case
    {
        const char* what;
        const char* expected;
        std::function<void(ValidationFixture&)> damage;
        uint32_t clipCount = 3;
    } cases[] = {
        {"clip past the table", Messages::kBlendTreeClipOutOfRange, [](ValidationFixture&) {}, 2},
        {"default state", Messages::kDefaultStateOutOfRange, [](ValidationFixture& f) { f.machine->m_DefaultState = 3; }},
        {"state destination", Messages::kDestinationOutOfRange,
         [](ValidationFixture& f) { f.anyState->m_DestinationState = 3; }},
        {"selector destination", Messages::kDestinationOutOfRange,
         [](ValidationFixture& f) { f.anyState->m_DestinationState = kSelectorStateBase + 1; }},
        {"selector transition destination", Messages::kDestinationOutOfRange,
         [](ValidationFixture& f) { f.selectorTransition->m_Destination = 7; }},
        {"layer state machine", Messages::kLayerStateMachineOutOfRange,
         [](ValidationFixture& f) { f.synced->m_StateMachineIndex = 1; }},
        {"layer motion set", Messages::kLayerStateMachineOutOfRange,
         [](ValidationFixture& f) { f.synced->m_StateMachineMotionSetIndex = 2; }},
        {"tree index", Messages::kBlendTreeIndexOutOfRange,
         [](ValidationFixture& f) { f.walk->m_BlendTreeConstantIndexArray[1] = 2; }},
        {"negative tree index", Messages::kBlendTreeIndexOutOfRange,
         [](ValidationFixture& f) { f.walk->m_BlendTreeConstantIndexArray[0] = -2; }},
        {"child before its parent", Messages::kBlendTreeChildOutOfRange,
         [](ValidationFixture& f) { NodeOf(f.plane, 0).m_ChildIndices[1] = 0; }},
        {"child past the tree", Messages::kBlendTreeChildOutOfRange,
         [](ValidationFixture& f) { NodeOf(f.plane, 0).m_ChildIndices[2] = 4; }},
        {"more children than the tree holds", Messages::kBlendTreeChildOutOfRange,
         [](ValidationFixture& f) { NodeOf(f.direct, 0).m_ChildCount = 3; }},
        {"thresholds", Messages::kBlendDataMismatch,
         [](ValidationFixture& f) {
             BlendTreeConstant* line = GetLinkedRecord(GetLinkedRecord(f.machine->m_StateConstantArray, 0)->m_BlendTreeConstantArray, 0);
             NodeOf(line, 0).m_Blend1dData->m_ChildThresholdCount = 1;
         }},
        {"positions", Messages::kBlendDataMismatch,
         [](ValidationFixture& f) { NodeOf(f.plane, 0).m_Blend2dData->m_ChildPositionCount = 2; }},
        {"pair data", Messages::kBlendDataMismatch,
         [](ValidationFixture& f) { NodeOf(f.plane, 0).m_Blend2dData->m_ChildPairAvgMagInvCount = 3; }},
        {"magnitudes", Messages::kBlendDataMismatch,
         [](ValidationFixture& f) { NodeOf(f.plane, 0).m_Blend2dData->m_ChildMagnitudeCount = 0; }},
        {"neighbour", Messages::kBlendNeighborOutOfRange,
         [](ValidationFixture& f) {
             MotionNeighborList* lists = NodeOf(f.plane, 0).m_Blend2dData->m_ChildNeighborListArray.Get();
             ASSERT_NE(0u, lists[0].m_NeighborCount);
             lists[0].m_NeighborArray[0] = 3;
         }},
        {"direct parameters", Messages::kBlendDataMismatch,
         [](ValidationFixture& f) { NodeOf(f.direct, 0).m_BlendDirectData->m_ChildBlendEventIDCount = 1; }},
        {"value index", Messages::kValueIndexOutOfRange, [](ValidationFixture& f) { f.values->m_ValueArray[1].m_Index = 2; }},
        {"missing array", Messages::kControllerArrayMissing,
         [](ValidationFixture& f) { f.walk->m_BlendTreeConstantIndexArray.Set(nullptr); }},
        {"missing record", Messages::kControllerRecordMissing,
         [](ValidationFixture& f) { f.machine->m_StateConstantArray[2].Set(nullptr); }},
        {"missing child indices", Messages::kControllerArrayMissing,
         [](ValidationFixture& f) { NodeOf(f.direct, 0).m_ChildIndices.Set(nullptr); }},
    };
    for (const Case& c : cases)
    {
        ValidationFixture fixture;
        c.damage(fixture);
        EXPECT_STREQ(c.expected, ValidateControllerConstant(*fixture.constant, c.clipCount)) << c.what;
    }
}

// The children's weights share one array of the tree's node count, so a node may have at most as
// many children as there are nodes after it, even when the children themselves are in range (a
// repeated child), at the tree's first node and further in.
TEST(ControllerValidation, ANodeHasNoMoreChildrenThanTheNodesAfterIt)
{
    struct Case
    {
        const char* what;
        const char* expected;
        std::vector<std::vector<uint32_t>> children; // one direct node each, then a leaf
    } cases[] = {
        {"first node at its limit", nullptr, {{1}}},
        {"first node one past", Messages::kBlendTreeChildOutOfRange, {{1, 1}}},
        {"second node at its limit", nullptr, {{1, 2}, {2}}},
        {"second node one past", Messages::kBlendTreeChildOutOfRange, {{1, 2}, {2, 2}}},
    };
    for (const Case& c : cases)
    {
        RecordingRuntimeAllocator allocator;
        ControllerConstantBuilder build{allocator};
        ValueArrayConstant* values = build.Values({{1, kFloatType}, {2, kFloatType}});
        std::vector<BlendTreeNodeConstant*> nodes;
        for (const std::vector<uint32_t>& children : c.children)
            nodes.push_back(build.NodeDirect(children, std::vector<uint32_t>(children.size(), 1), true));
        nodes.push_back(build.Leaf(0));
        StateConstant* state = build.State({}, {build.Tree(nodes)}, StateConstantDescription{});
        ControllerConstant* constant =
            build.Controller({build.Layer(0)}, {build.StateMachine({state}, 0)}, values, build.Defaults(*values));
        EXPECT_STREQ(c.expected, ValidateControllerConstant(*constant, 1)) << c.what;
    }
}
