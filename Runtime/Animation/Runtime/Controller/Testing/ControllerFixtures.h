#pragma once
// Test support for the controller evaluation: a builder that makes controller constants through the
// run-time builders and releases everything it made, and an animator stand-in that owns the memory,
// workspace and input of one controller over fake playables and runs the frame step the controller
// playable runs (triggers cleared before and reset after, motion-set weights from the layers, the
// owning layer's go-to request, reset flags cleared), so that tests drive whole controllers.

#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Controller/StateMachine.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/FakePlayableGraph.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstdint>
#include <functional>
#include <vector>

struct FixtureValue
{
    uint32_t id;
    uint32_t type;
};

// Makes constants and destroys every one of them, in reverse, when it goes.
class ControllerConstantBuilder
{
public:
    explicit ControllerConstantBuilder(RuntimeAllocator& allocator) : m_Allocator(allocator) {}
    ~ControllerConstantBuilder()
    {
        for (auto release = m_Releases.rbegin(); release != m_Releases.rend(); ++release)
            (*release)();
    }
    ControllerConstantBuilder(const ControllerConstantBuilder&) = delete;
    ControllerConstantBuilder& operator=(const ControllerConstantBuilder&) = delete;

    RuntimeAllocator& Allocator() { return m_Allocator; }

    ValueArrayConstant* Values(const std::vector<FixtureValue>& values)
    {
        std::vector<uint32_t> types;
        for (const FixtureValue& value : values)
            types.push_back(value.type);
        ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), m_Allocator);
        for (uint32_t i = 0; i < values.size(); ++i)
            constant->m_ValueArray[i].m_ID = values[i].id;
        Own([this, constant] { FreeValueArrayConstant(constant, m_Allocator); });
        return constant;
    }
    ValueArray* Defaults(const ValueArrayConstant& constant)
    {
        ValueArray* values = AllocValueArray(constant, m_Allocator);
        Own([this, values] { DeallocateIfNotNull(values, m_Allocator); });
        return values;
    }

    // A skeleton mask of the elements, released with the builder's other records.
    SkeletonMask* Mask(const std::vector<SkeletonMaskElement>& elements)
    {
        SkeletonMask* mask = NewBlobRecordWithArray(&m_Allocator, uint32_t(elements.size()), &SkeletonMask::m_DataCount,
                                                    &SkeletonMask::m_Data);
        if (mask == nullptr)
            return nullptr;
        for (size_t i = 0; i < elements.size(); ++i)
            mask->m_Data[i] = elements[i];
        Own([this, mask] {
            DeallocateIfNotNull(mask->m_Data.Get(), m_Allocator);
            DeallocateIfNotNull(mask, m_Allocator);
        });
        return mask;
    }
    ConditionConstant* Condition(uint32_t mode, uint32_t parameter, float threshold = 0.0f)
    {
        ConditionConstant* condition = CreateConditionConstant(mode, parameter, threshold, m_Allocator);
        Own([this, condition] { DestroyConditionConstant(condition, m_Allocator); });
        return condition;
    }
    TransitionConstant* Transition(std::vector<ConditionConstant*> conditions, const TransitionConstantDescription& description)
    {
        TransitionConstant* transition =
            CreateTransitionConstant(conditions.data(), uint32_t(conditions.size()), description, m_Allocator);
        Own([this, transition] { DestroyTransitionConstant(transition, m_Allocator); });
        return transition;
    }
    SelectorTransitionConstant* SelectorTransition(std::vector<ConditionConstant*> conditions, uint32_t destination)
    {
        SelectorTransitionConstant* transition =
            CreateSelectorTransitionConstant(conditions.data(), uint32_t(conditions.size()), destination, m_Allocator);
        Own([this, transition] { DestroySelectorTransitionConstant(transition, m_Allocator); });
        return transition;
    }
    SelectorStateConstant* Selector(std::vector<SelectorTransitionConstant*> transitions, uint32_t fullPathID, bool isEntry)
    {
        SelectorStateConstant* selector =
            CreateSelectorStateConstant(transitions.data(), uint32_t(transitions.size()), fullPathID, isEntry, m_Allocator);
        Own([this, selector] { DestroySelectorStateConstant(selector, m_Allocator); });
        return selector;
    }

    BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f, bool mirror = false, float cycleOffset = 0.0f)
    {
        return CreateBlendTreeLeafNode(clip, duration, mirror, cycleOffset, m_Allocator);
    }
    BlendTreeNodeConstant* Node1d(uint32_t parameter, std::vector<uint32_t> children, std::vector<float> thresholds)
    {
        return CreateBlendTreeNode1d(parameter, uint32_t(children.size()), children.data(), thresholds.data(), m_Allocator);
    }
    BlendTreeNodeConstant* NodeDirect(std::vector<uint32_t> children, std::vector<uint32_t> parameters, bool normalized)
    {
        return CreateBlendTreeNodeDirect(uint32_t(children.size()), children.data(), parameters.data(), normalized,
                                         m_Allocator);
    }
    BlendTreeNodeConstant* Node2d(uint32_t x, uint32_t y, uint32_t type, std::vector<uint32_t> children,
                                  std::vector<float2> positions)
    {
        return CreateBlendTreeNode2d(x, y, type, uint32_t(children.size()), children.data(), positions.data(), m_Allocator);
    }
    // The tree owns its nodes.
    BlendTreeConstant* Tree(std::vector<BlendTreeNodeConstant*> nodes)
    {
        BlendTreeConstant* tree = CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), m_Allocator);
        Own([this, tree] { DestroyBlendTreeConstant(tree, m_Allocator); });
        return tree;
    }
    BlendTreeConstant* SingleClipTree(uint32_t clip)
    {
        BlendTreeConstant* tree = CreateSingleClipBlendTree(clip, m_Allocator);
        Own([this, tree] { DestroyBlendTreeConstant(tree, m_Allocator); });
        return tree;
    }

    StateConstant* State(std::vector<TransitionConstant*> transitions, std::vector<BlendTreeConstant*> trees,
                         const StateConstantDescription& description)
    {
        StateConstant* state = CreateStateConstant(transitions.data(), uint32_t(transitions.size()), trees.data(),
                                                   uint32_t(trees.size()), description, m_Allocator);
        Own([this, state] { DestroyStateConstant(state, m_Allocator); });
        return state;
    }
    StateMachineConstant* StateMachine(std::vector<StateConstant*> states, uint32_t defaultState,
                                       std::vector<TransitionConstant*> anyState = {},
                                       std::vector<SelectorStateConstant*> selectors = {}, uint32_t motionSetCount = 1)
    {
        StateMachineConstant* stateMachine =
            CreateStateMachineConstant(states.data(), uint32_t(states.size()), defaultState, anyState.data(),
                                       uint32_t(anyState.size()), selectors.data(), uint32_t(selectors.size()),
                                       motionSetCount, m_Allocator);
        Own([this, stateMachine] { DestroyStateMachineConstant(stateMachine, m_Allocator); });
        return stateMachine;
    }
    LayerConstant* Layer(uint32_t stateMachine, uint32_t motionSet = 0, float weight = 1.0f)
    {
        LayerConstant* layer = CreateLayerConstant(stateMachine, motionSet, m_Allocator);
        layer->m_DefaultWeight = weight;
        Own([this, layer] { DestroyLayerConstant(layer, m_Allocator); });
        return layer;
    }
    ControllerConstant* Controller(std::vector<LayerConstant*> layers, std::vector<StateMachineConstant*> stateMachines,
                                   ValueArrayConstant* values, ValueArray* defaults)
    {
        ControllerConstant* constant = CreateControllerConstant(uint32_t(layers.size()), layers.data(),
                                                                uint32_t(stateMachines.size()), stateMachines.data(), values,
                                                                defaults, m_Allocator);
        Own([this, constant] { DestroyControllerConstant(constant, m_Allocator); });
        return constant;
    }

private:
    void Own(std::function<void()> release) { m_Releases.push_back(std::move(release)); }

    RuntimeAllocator& m_Allocator;
    std::vector<std::function<void()>> m_Releases;
};

// One animator's records of a controller over fake playables of leafCount clips per state mixer.
class FakeAnimator
{
public:
    FakeAnimator(const ControllerConstant& constant, FakePlayableGraph& graph, RuntimeAllocator& allocator,
                 std::vector<Object*> clipTable, uint32_t leafCount)
        : clipTable(std::move(clipTable)), m_Constant(constant), m_Allocator(allocator)
    {
        input = CreateControllerEvalInput(constant, allocator);
        memory = CreateControllerEvalMemory(constant, allocator);
        workspace = CreateControllerEvalWorkspace(constant, allocator);
        for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* stateMachine = GetLinkedRecord(constant.m_StateMachineArray, i);
            playables.push_back(graph.BuildStateMachine(stateMachine->m_MotionSetCount, leafCount, "sm" + std::to_string(i)));
        }
        dispatcher = &ownDispatcher;
    }
    ~FakeAnimator()
    {
        DestroyControllerEvalInput(input, m_Allocator);
        if (compactBlockSize != 0)
            m_Allocator.Deallocate(memory);
        else
            DestroyControllerEvalMemory(memory, m_Allocator);
        DestroyControllerEvalWorkspace(workspace, m_Allocator);
    }
    FakeAnimator(const FakeAnimator&) = delete;
    FakeAnimator& operator=(const FakeAnimator&) = delete;

    StateMachineMemory& StateMachineMemoryAt(uint32_t i) const { return *GetStateMachineMemory(*memory, i); }
    StateMachineOutput& OutputAt(uint32_t i) const { return *workspace->m_StateMachineOutputs[i]; }
    ValueArray& Values() const { return *memory->m_Values; }

    // The layer that owns the state machine (motion set 0), -1 for none.
    int32_t OwningLayer(uint32_t stateMachine) const
    {
        for (uint32_t l = 0; l < m_Constant.m_LayerCount; ++l)
        {
            const LayerConstant* layer = GetLinkedRecord(m_Constant.m_LayerArray, l);
            if (layer->m_StateMachineIndex == stateMachine && layer->m_StateMachineMotionSetIndex == 0)
                return static_cast<int32_t>(l);
        }
        return -1;
    }

    // Fills the owning layer's request and flags the state machine, as a script's go-to does.
    void PostGotoState(uint32_t layer, uint32_t stateID, float time, float duration, float transitionTime, bool fixed)
    {
        GotoStateRequest& request = input->m_GotoStateRequests[layer];
        request.m_StateID = stateID;
        request.m_NormalizedTimeOffset = fixed ? 0.0f : time;
        request.m_FixedTimeOffset = fixed ? time : 0.0f;
        request.m_TransitionDuration = duration;
        request.m_TransitionTime = transitionTime;
        request.m_UseFixedTime = fixed;
        StateMachineMemoryAt(GetLinkedRecord(m_Constant.m_LayerArray, layer)->m_StateMachineIndex).m_ActiveGotoState = true;
    }

    // One frame of every state machine, as the controller playable steps them. A callback between the
    // state machines sees the values as each one left them.
    void Evaluate(float deltaTime, const std::function<void(uint32_t)>& afterStateMachine = nullptr)
    {
        ValueArray& values = Values();
        uint8_t* flags = workspace->m_ConsumedTriggerFlags;
        for (uint32_t b = 0; flags != nullptr && b < values.m_BoolCount; ++b)
            flags[b] = 0;
        for (uint32_t i = 0; i < m_Constant.m_StateMachineCount; ++i)
        {
            const StateMachineConstant& stateMachine = *GetLinkedRecord(m_Constant.m_StateMachineArray, i);
            float* weights = workspace->m_MotionSetWeights;
            for (uint32_t k = 0; weights != nullptr && k < stateMachine.m_MotionSetCount; ++k)
                weights[k] = k == 0 ? 1.0f : 0.0f;
            for (uint32_t l = 0; l < m_Constant.m_LayerCount; ++l)
            {
                const LayerConstant* layer = GetLinkedRecord(m_Constant.m_LayerArray, l);
                const uint32_t k = layer->m_StateMachineMotionSetIndex;
                if (layer->m_StateMachineIndex == i && k > 0)
                    weights[k] = layer->m_SyncedLayerAffectsTiming ? memory->m_LayerWeights[l] : 0.0f;
            }
            const int32_t layer = OwningLayer(i);
            StateMachineInput stateInput{};
            stateInput.m_DeltaTime = deltaTime;
            stateInput.m_ClipOverrides = overrides.empty() ? nullptr : overrides.data();
            stateInput.m_ClipOverrideCount = uint32_t(overrides.size());
            stateInput.m_ClipTable = clipTable.empty() ? nullptr : clipTable.data();
            stateInput.m_Speed = input->m_Speed;
            stateInput.m_Values = &values;
            stateInput.m_MotionSetWeights = weights;
            stateInput.m_GotoStateRequest = layer >= 0 ? &input->m_GotoStateRequests[layer] : nullptr;
            stateInput.m_FirstEval = memory->m_FirstEval;
            stateInput.m_Dispatcher = AsDispatcher(dispatcher);
            stateInput.m_LayerIndex = layer;

            StateMachineWorkspace& stateWorkspace = *workspace->m_StateMachineWorkspaces[i];
            stateWorkspace.m_ValueConstant = m_Constant.m_Values.Get();
            stateWorkspace.m_ConsumedTriggerFlags = &workspace->m_ConsumedTriggerFlags;
            StateMachineOutput& output = OutputAt(i);
            output.m_PlayableSet = playables[i].PlayableSet();
            StateMachineMemory& stateMemory = StateMachineMemoryAt(i);
            EvaluateStateMachine(stateMachine, stateInput, output, stateMemory, stateWorkspace);
            stateMemory.m_ResetPlayableGraph = false;
            if (afterStateMachine)
                afterStateMachine(i);
            if (IsStateMachineEvaluationStopped(stateInput))
                break;
        }
        for (uint32_t b = 0; flags != nullptr && b < values.m_BoolCount; ++b)
        {
            if (flags[b] != 0)
                values.m_BoolValues[b] = 0;
        }
    }

    ControllerEvalInput* input = nullptr;
    ControllerEvalMemory* memory = nullptr;
    ControllerEvalWorkspace* workspace = nullptr;
    // Non-zero when memory is the compact form (one block of this size).
    uint32_t compactBlockSize = 0;
    std::vector<FakeStateMachinePlayables> playables;
    std::vector<Object*> clipTable;
    std::vector<ClipOverridePair> overrides;
    // Each animator has a dispatcher of its own, so that animators may be evaluated on several
    // threads; null runs the state machines without one.
    FakeDispatcher ownDispatcher;
    FakeDispatcher* dispatcher = nullptr;

private:
    const ControllerConstant& m_Constant;
    RuntimeAllocator& m_Allocator;
};

// The value of the float parameter of the identifier in the animator's values.
inline float& FloatParameter(const ControllerConstant& constant, FakeAnimator& animator, uint32_t id)
{
    const int32_t index = FindValueConstantIndex(constant.m_Values.Get(), id);
    return animator.Values().m_FloatValues[constant.m_Values->m_ValueArray[uint32_t(index)].m_Index];
}
inline uint8_t& BoolParameter(const ControllerConstant& constant, FakeAnimator& animator, uint32_t id)
{
    const int32_t index = FindValueConstantIndex(constant.m_Values.Get(), id);
    return animator.Values().m_BoolValues[constant.m_Values->m_ValueArray[uint32_t(index)].m_Index];
}
