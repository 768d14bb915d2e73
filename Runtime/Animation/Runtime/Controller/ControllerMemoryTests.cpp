#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"

#include "Runtime/Animation/Runtime/Controller/BlendTree.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Two state machines: the first with states whose trees have 1, 3 and (in motion set 1) 4 nodes and
// a default state of 3, the second with one state without trees; layers weigh 0.25 and 1. Values:
// three bools, two triggers and two floats, the defaults holding only one float.
struct MemoryFixture
{
    RecordingRuntimeAllocator buildAllocator;
    ControllerConstantBuilder build{buildAllocator};
    ControllerConstant* constant = nullptr;

    MemoryFixture()
    {
        ValueArrayConstant* values = build.Values({{1, kBoolType},
                                                   {2, kFloatType},
                                                   {3, kTriggerType},
                                                   {4, kBoolType},
                                                   {5, kFloatType},
                                                   {6, kTriggerType},
                                                   {7, kBoolType}});
        ValueArrayConstant* defaultsShape = build.Values({{2, kFloatType}});
        ValueArray* defaults = build.Defaults(*defaultsShape);
        defaults->m_FloatValues[0] = 0.75f;
        BlendTreeConstant* small = build.SingleClipTree(0);
        BlendTreeConstant* medium = build.Tree({build.Node1d(2, {1, 2}, {0, 1}), build.Leaf(0), build.Leaf(0)});
        BlendTreeConstant* large =
            build.Tree({build.NodeDirect({1, 2, 3}, {2, 5, 2}, false), build.Leaf(0), build.Leaf(0), build.Leaf(0)});
        StateConstantDescription plain;
        std::vector<StateConstant*> states = {build.State({}, {small, nullptr}, plain), build.State({}, {medium}, plain),
                                              build.State({}, {nullptr, large}, plain), build.State({}, {}, plain)};
        StateMachineConstant* first = build.StateMachine(states, 3, {}, {}, 2);
        StateMachineConstant* second = build.StateMachine({build.State({}, {}, plain)}, 0, {}, {}, 1);
        constant = build.Controller({build.Layer(0, 0, 0.25f), build.Layer(1)}, {first, second}, values, defaults);
    }
};

// Refuses one request and serves every other from the recording allocator it wraps.
class RefusingOneRequest : public RuntimeAllocator
{
public:
    RefusingOneRequest(RecordingRuntimeAllocator& served, size_t refused) : m_Served(served), m_Refused(refused) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        return ++m_Seen == m_Refused ? nullptr : m_Served.Allocate(size, alignment);
    }
    void Deallocate(void* block) override { m_Served.Deallocate(block); }

private:
    RecordingRuntimeAllocator& m_Served;
    size_t m_Refused;
    size_t m_Seen = 0;
};
}

TEST(ControllerMemory, RecordsStartFromTheConstant)
{
    MemoryFixture fixture;
    RecordingRuntimeAllocator allocator;
    ControllerEvalMemory* memory = CreateControllerEvalMemory(*fixture.constant, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(2u, memory->m_StateMachineCount);
    EXPECT_EQ(2u, memory->m_LayerCount);
    EXPECT_FLOAT_EQ(0.25f, memory->m_LayerWeights[0]);
    EXPECT_FLOAT_EQ(1.0f, memory->m_LayerWeights[1]);
    EXPECT_EQ(0, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_InPlayback);
    const ValueArray& values = *memory->m_Values;
    EXPECT_EQ(5u, values.m_BoolCount);
    ASSERT_EQ(2u, values.m_FloatCount);
    EXPECT_FLOAT_EQ(0.75f, values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(0.0f, values.m_FloatValues[1]);

    const StateMachineMemory& first = *GetStateMachineMemory(*memory, 0);
    EXPECT_EQ(2u, first.m_MotionSetCount);
    EXPECT_EQ(0.0f, first.m_MotionSetAutoWeightArray[1]);
    EXPECT_EQ(3u, first.m_CurrentStateIndex);
    EXPECT_EQ(0u, first.m_NextStateIndex);
    EXPECT_EQ(-1, first.m_TransitionIndex);
    EXPECT_EQ(-1, first.m_TransitionSourceStateIndex);
    EXPECT_EQ(1u, first.m_TransitionType);
    EXPECT_FALSE(first.m_InTransition);
    EXPECT_EQ(1u, GetStateMachineMemory(*memory, 1)->m_MotionSetCount);

    ControllerEvalInput* input = CreateControllerEvalInput(*fixture.constant, allocator);
    EXPECT_FLOAT_EQ(1.0f, input->m_Speed);
    EXPECT_EQ(0u, input->m_GotoStateRequests[1].m_StateID);
    EXPECT_FALSE(input->m_GotoStateRequests[1].m_UseFixedTime);

    ControllerEvalWorkspace* workspace = CreateControllerEvalWorkspace(*fixture.constant, allocator);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(2u, workspace->m_StateMachineCount);
    ASSERT_NE(nullptr, workspace->m_ConsumedTriggerFlags);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, workspace->m_ConsumedTriggerFlags[i]);
    EXPECT_EQ(0.0f, workspace->m_MotionSetWeights[1]);
    const StateMachineWorkspace& firstWorkspace = *workspace->m_StateMachineWorkspaces[0];
    EXPECT_EQ(4u, firstWorkspace.m_LeafCapacity);
    EXPECT_EQ(2, firstWorkspace.m_MotionSets->m_MotionSetCount);
    EXPECT_EQ(4u, firstWorkspace.m_MotionSets->m_Outputs[1]->m_Capacity);
    EXPECT_FLOAT_EQ(1.0f, firstWorkspace.m_MotionSets->m_Outputs[1]->m_Entries[3].m_TimeScale);
    EXPECT_EQ(0, firstWorkspace.m_MotionSets->m_Outputs[1]->m_Entries[3].m_ClipIndex);
    EXPECT_EQ(0.0f, firstWorkspace.m_MotionSets->m_BlendTreeWorkspaces[0]->m_ChildWeights[3]);
    // A state machine whose states have no trees gets scratch of none.
    const StateMachineWorkspace& secondWorkspace = *workspace->m_StateMachineWorkspaces[1];
    EXPECT_EQ(0u, secondWorkspace.m_LeafCapacity);
    EXPECT_EQ(nullptr, secondWorkspace.m_MotionSets->m_BlendTreeWorkspaces[0]->m_NodeWeights);
    EXPECT_EQ(nullptr, secondWorkspace.m_MotionSets->m_Outputs[0]->m_Entries);
    const StateMachineOutput& output = *workspace->m_StateMachineOutputs[1];
    EXPECT_EQ(kNoStateMessage, output.m_CurrentMessageCode);
    EXPECT_EQ(kNoStateMessage, output.m_NextMessageCode);
    EXPECT_EQ(0u, output.m_IKOnFeet);

    // Arrays of 32-bit values at 4, the trigger flags at 1.
    bool sawFlags = false;
    for (const auto& request : allocator.Requests())
    {
        EXPECT_GE(request.second, request.first == 5 ? 1u : 4u);
        sawFlags = sawFlags || (request.first == 5 && request.second == 1);
    }
    EXPECT_TRUE(sawFlags);

    DestroyControllerEvalInput(input, allocator);
    DestroyControllerEvalMemory(memory, allocator);
    DestroyControllerEvalWorkspace(workspace, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    EXPECT_EQ(0u, allocator.ForeignFrees());
}

TEST(ControllerMemory, EmptyConstantGivesEmptyRecords)
{
    RecordingRuntimeAllocator allocator;
    ControllerConstant constant;
    ControllerEvalMemory* memory = CreateControllerEvalMemory(constant, allocator);
    ControllerEvalWorkspace* workspace = CreateControllerEvalWorkspace(constant, allocator);
    ControllerEvalInput* input = CreateControllerEvalInput(constant, allocator);
    EXPECT_EQ(0u, memory->m_StateMachineCount);
    EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
    EXPECT_EQ(0u, memory->m_LayerCount);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_FALSE(memory->m_Values.IsNull());
    EXPECT_EQ(nullptr, workspace->m_StateMachineWorkspaces);
    EXPECT_EQ(nullptr, workspace->m_StateMachineOutputs);
    EXPECT_EQ(nullptr, workspace->m_MotionSetWeights);
    EXPECT_EQ(nullptr, workspace->m_ConsumedTriggerFlags);
    EXPECT_EQ(0u, workspace->m_StateMachineCount);
    EXPECT_EQ(nullptr, input->m_GotoStateRequests);

    StateMachineConstant noMotionSets;
    StateMachineWorkspace* machine = AllocStateMachineWorkspace(noMotionSets, 0, allocator);
    EXPECT_EQ(nullptr, machine->m_MotionSets->m_ValueContexts);
    EXPECT_EQ(nullptr, machine->m_MotionSets->m_Outputs);
    EXPECT_EQ(nullptr, machine->m_MotionSets->m_BlendTreeWorkspaces);

    FreeStateMachineWorkspace(machine, allocator);
    DestroyControllerEvalWorkspace(workspace, allocator);
    DestroyControllerEvalMemory(memory, allocator);
    DestroyControllerEvalInput(input, allocator);
    DestroyControllerEvalMemory(nullptr, allocator);
    DestroyControllerEvalWorkspace(nullptr, allocator);
    DestroyControllerEvalInput(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ControllerMemory, AllocatorFailureAtAnyRequestLeavesNothing)
{
    MemoryFixture fixture;
    for (size_t refuse = 1;; ++refuse)
    {
        RecordingRuntimeAllocator allocator;
        allocator.RefuseFrom(refuse);
        ControllerEvalMemory* memory = CreateControllerEvalMemory(*fixture.constant, allocator);
        ControllerEvalWorkspace* workspace = CreateControllerEvalWorkspace(*fixture.constant, allocator);
        ControllerEvalInput* input = CreateControllerEvalInput(*fixture.constant, allocator);
        const bool all = memory != nullptr && workspace != nullptr && input != nullptr;
        DestroyControllerEvalInput(input, allocator);
        DestroyControllerEvalWorkspace(workspace, allocator);
        DestroyControllerEvalMemory(memory, allocator);
        EXPECT_EQ(0u, allocator.LiveBlocks()) << refuse;
        EXPECT_EQ(0u, allocator.ForeignFrees()) << refuse;
        if (all)
            break;
        ASSERT_LT(refuse, 200u);
    }
}

TEST(ControllerMemory, ARecordMissingAnyOneOfItsBlocksIsNotMade)
{
    MemoryFixture fixture;
    const ControllerConstant& constant = *fixture.constant;
    // Each makes its record and gives it back, answering whether it was made.
    struct Case
    {
        const char* what;
        std::function<bool(RuntimeAllocator&)> make;
    } cases[] = {
        {"memory",
         [&constant](RuntimeAllocator& allocator) {
             ControllerEvalMemory* made = CreateControllerEvalMemory(constant, allocator);
             DestroyControllerEvalMemory(made, allocator);
             return made != nullptr;
         }},
        {"workspace",
         [&constant](RuntimeAllocator& allocator) {
             ControllerEvalWorkspace* made = CreateControllerEvalWorkspace(constant, allocator);
             DestroyControllerEvalWorkspace(made, allocator);
             return made != nullptr;
         }},
        {"input",
         [&constant](RuntimeAllocator& allocator) {
             ControllerEvalInput* made = CreateControllerEvalInput(constant, allocator);
             DestroyControllerEvalInput(made, allocator);
             return made != nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        RecordingRuntimeAllocator counting;
        ASSERT_TRUE(c.make(counting)) << c.what;
        const size_t requests = counting.Requests().size();
        // Later requests are served, so a block that failed alone is not hidden by a failure after it.
        for (size_t refused = 1; refused <= requests; ++refused)
        {
            RecordingRuntimeAllocator served;
            RefusingOneRequest allocator(served, refused);
            EXPECT_FALSE(c.make(allocator)) << c.what << " " << refused;
            EXPECT_EQ(0u, served.LiveBlocks()) << c.what << " " << refused;
        }
    }
}
