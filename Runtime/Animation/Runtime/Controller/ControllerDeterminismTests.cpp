#include "Runtime/Animation/Runtime/Controller/ControllerMemoryTransfer.h"

#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const uint32_t kRichSpeed = 501, kRichDirection = 502, kRichJump = 503, kRichMode = 504, kRichBlend = 505, kRichMirror = 506, kRichCycle = 507;
const uint32_t kRichWalkPath = 9102;
const int kRichFrames = 300;
const float kRichDeltaTime = 1.0f / 30.0f;

// Two layers on a state machine of two motion sets (the second layer synchronized, its weight in the
// timing) and a third layer on a second state machine. The first machine: Idle, Walk (1D over
// Speed), Run (freeform 2D over Speed and Direction), Jump (direct over Blend) with speed, interrupting
// transitions of several sources, exit times, an any-state transition on the trigger Jump and an
// entry selector out of Jump; the second: two states on the int Mode with mirror and cycle-offset
// parameters and write defaults off.
struct RichController
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    ControllerConstant* constant = nullptr;
    std::vector<Object*> clips;

    RichController()
    {
        for (float length : {1.0f, 0.8f, 0.6f, 1.2f, 0.5f, 2.0f})
            clips.push_back(AsObject(&graph.AddClip(length)));
        ValueArrayConstant* values = build.Values({{kRichSpeed, kFloatType},
                                                   {kRichDirection, kFloatType},
                                                   {kRichJump, kTriggerType},
                                                   {kRichMode, kIntType},
                                                   {kRichBlend, kFloatType},
                                                   {kRichMirror, kBoolType},
                                                   {kRichCycle, kFloatType}});

        TransitionConstantDescription toWalk;
        toWalk.destination = 1;
        toWalk.transitionDuration = 0.25f;
        toWalk.hasFixedDuration = true;
        toWalk.interruptionSource = kInterruptionSource;
        TransitionConstantDescription toIdle;
        toIdle.destination = 0;
        toIdle.transitionDuration = 0.2f;
        toIdle.interruptionSource = kInterruptionSourceThenDestination;
        TransitionConstantDescription toRun;
        toRun.destination = 2;
        toRun.transitionDuration = 0.3f;
        toRun.hasExitTime = true;
        toRun.exitTime = 0.5f;
        toRun.interruptionSource = kInterruptionDestination;
        TransitionConstantDescription runToWalk = toWalk;
        runToWalk.interruptionSource = kInterruptionDestinationThenSource;
        runToWalk.orderedInterruption = false;
        TransitionConstantDescription toJump;
        toJump.destination = 3;
        toJump.transitionDuration = 0.1f;
        TransitionConstantDescription outOfJump;
        outOfJump.destination = kSelectorStateBase;
        outOfJump.hasExitTime = true;
        outOfJump.exitTime = 0.9f;
        outOfJump.transitionDuration = 0.15f;

        SelectorStateConstant* entry = build.Selector(
            {build.SelectorTransition({build.Condition(kConditionGreater, kRichSpeed, 0.8f)}, 1), build.SelectorTransition({}, 0)},
            9900, true);
        StateConstantDescription idle;
        idle.fullPathID = 9101;
        StateConstantDescription walk;
        walk.fullPathID = kRichWalkPath;
        walk.loop = true;
        StateConstantDescription run;
        run.fullPathID = 9103;
        run.speedParamID = kRichSpeed;
        StateConstantDescription jump;
        jump.fullPathID = 9104;
        jump.ikOnFeet = false;

        BlendTreeConstant* idleTree = build.SingleClipTree(0);
        BlendTreeConstant* walkTree = build.Tree({build.Node1d(kRichSpeed, {1, 2}, {0.0f, 1.5f}), build.Leaf(1), build.Leaf(2, 1.5f)});
        BlendTreeConstant* runTree = build.Tree(
            {build.Node2d(kRichSpeed, kRichDirection, kBlendFreeformDirectional2d, {1, 2, 3, 4}, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}),
             build.Leaf(2), build.Leaf(3, 1.0f, true), build.Leaf(1), build.Leaf(3, 0.5f)});
        BlendTreeConstant* jumpTree =
            build.Tree({build.NodeDirect({1, 2}, {kRichBlend, kRichSpeed}, true), build.Leaf(4), build.Leaf(5)});
        BlendTreeConstant* upperTree = build.Tree(
            {build.Node2d(kRichDirection, kRichSpeed, kBlendFreeformCartesian2d, {1, 2, 3}, {{0, 0}, {1, 1}, {-1, 1}}), build.Leaf(0),
             build.Leaf(4), build.Leaf(5)});

        StateConstant* idleState = build.State(
            {build.Transition({build.Condition(kConditionGreater, kRichSpeed, 0.1f)}, toWalk)}, {idleTree, upperTree}, idle);
        StateConstant* walkState = build.State({build.Transition({build.Condition(kConditionLess, kRichSpeed, 0.1f)}, toIdle),
                                                build.Transition({build.Condition(kConditionGreater, kRichSpeed, 1.5f)}, toRun)},
                                               {walkTree, nullptr}, walk);
        StateConstant* runState = build.State(
            {build.Transition({build.Condition(kConditionLess, kRichSpeed, 1.2f)}, runToWalk)}, {runTree, upperTree}, run);
        StateConstant* jumpState = build.State({build.Transition({}, outOfJump)}, {jumpTree, jumpTree}, jump);
        StateMachineConstant* body = build.StateMachine({idleState, walkState, runState, jumpState}, 0,
                                                        {build.Transition({build.Condition(kConditionIf, kRichJump)}, toJump)},
                                                        {entry}, 2);

        TransitionConstantDescription toB;
        toB.destination = 1;
        toB.transitionDuration = 0.5f;
        toB.interruptionSource = kInterruptionSource;
        TransitionConstantDescription toA = toB;
        toA.destination = 0;
        StateConstantDescription a;
        a.fullPathID = 9201;
        a.mirrorParamID = kRichMirror;
        a.cycleOffsetParamID = kRichCycle;
        a.writeDefaultValues = false;
        StateConstantDescription b;
        b.fullPathID = 9202;
        b.speed = -0.75f;
        StateConstant* aState = build.State({build.Transition({build.Condition(kConditionEquals, kRichMode, 1.0f)}, toB)},
                                            {build.Tree({build.NodeDirect({1}, {kRichBlend}, false), build.Leaf(0)})}, a);
        StateConstant* bState =
            build.State({build.Transition({build.Condition(kConditionNotEqual, kRichMode, 1.0f)}, toA)}, {build.SingleClipTree(5)}, b);
        StateMachineConstant* face = build.StateMachine({aState, bState}, 1);

        LayerConstant* synced = build.Layer(0, 1, 0.6f);
        synced->m_SyncedLayerAffectsTiming = true;
        constant = build.Controller({build.Layer(0), synced, build.Layer(1)}, {body, face}, values, build.Defaults(*values));
    }

    std::unique_ptr<FakeAnimator> NewAnimator() { return std::make_unique<FakeAnimator>(*constant, graph, allocator, clips, 4); }

    // What a script does to animator `index` before frame `frame`.
    void Drive(FakeAnimator& animator, int index, int frame) const
    {
        const float phase = float(index) * 0.37f;
        FloatParameter(*constant, animator, kRichSpeed) = 1.0f + 1.2f * sinf(0.05f * float(frame) + phase);
        FloatParameter(*constant, animator, kRichDirection) = cosf(0.03f * float(frame) + phase);
        FloatParameter(*constant, animator, kRichBlend) = 0.5f + 0.5f * sinf(0.11f * float(frame));
        FloatParameter(*constant, animator, kRichCycle) = 0.2f * float((frame + index) % 7) - 0.3f;
        BoolParameter(*constant, animator, kRichMirror) = ((frame + index) / 40) % 2;
        const int32_t index0 = FindValueConstantIndex(constant->m_Values.Get(), kRichMode);
        animator.Values().m_IntValues[constant->m_Values->m_ValueArray[uint32_t(index0)].m_Index] = ((frame + index) / 50) % 2;
        if ((frame + index) % 37 == 0)
            BoolParameter(*constant, animator, kRichJump) = 1;
        if ((frame + index) % 97 == 0)
            animator.PostGotoState(0, kRichWalkPath, 0.3f, 0.2f, 0.0f, frame % 2 == 0);
        animator.input->m_Speed = frame % 53 == 0 ? 0.0f : 1.0f;
        animator.memory->m_FirstEval = frame == 0 ? 1 : 0;
    }
};

dynamic_array<uint8_t> MemoryImage(const ControllerEvalMemory& memory)
{
    dynamic_array<uint8_t> image(kMemTest);
    WriteControllerEvalMemoryBlob(memory, image);
    return image;
}

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size()) == 0;
}

struct ParallelFrame
{
    const RichController* controller;
    std::vector<std::unique_ptr<FakeAnimator>>* animators;
    int frame;
};

void EvaluateOneAnimator(void* userData, unsigned index)
{
    ParallelFrame& frame = *static_cast<ParallelFrame*>(userData);
    FakeAnimator& animator = *(*frame.animators)[index];
    frame.controller->Drive(animator, int(index), frame.frame);
    animator.Evaluate(kRichDeltaTime);
}

// The memories of `count` animators after kRichFrames frames, on the calling thread (workers 0) or one
// job per animator on a pool of that many workers; the records' allocator must see no request.
std::vector<dynamic_array<uint8_t>> RunAnimators(RichController& controller, int count, int workers)
{
    std::vector<std::unique_ptr<FakeAnimator>> animators;
    for (int i = 0; i < count; ++i)
        animators.push_back(controller.NewAnimator());
    const size_t requests = controller.allocator.Requests().size();
    const size_t deallocations = controller.allocator.Deallocations();
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    for (int frame = 0; frame < kRichFrames; ++frame)
    {
        ParallelFrame job{&controller, &animators, frame};
        if (workers == 0)
        {
            for (int i = 0; i < count; ++i)
                EvaluateOneAnimator(&job, unsigned(i));
        }
        else
        {
            JobToken token;
            EnqueueJobForEach(token, &EvaluateOneAnimator, &job, uint32_t(count));
            WaitJobToken(token);
        }
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
    EXPECT_EQ(requests, controller.allocator.Requests().size());
    EXPECT_EQ(deallocations, controller.allocator.Deallocations());
    std::vector<dynamic_array<uint8_t>> images;
    for (const auto& animator : animators)
        images.push_back(MemoryImage(*animator->memory));
    return images;
}
}

TEST(ControllerDeterminism, CompactMemoryEvaluatesLikeItsPiecewiseTwin)
{
    RichController controller;
    std::unique_ptr<FakeAnimator> piecewise = controller.NewAnimator();
    std::unique_ptr<FakeAnimator> compact = controller.NewAnimator();
    uint32_t size = 0;
    ControllerEvalMemory* block = CreateCompactControllerEvalMemory(*compact->memory, controller.allocator, size);
    ASSERT_NE(nullptr, block);
    DestroyControllerEvalMemory(compact->memory, controller.allocator);
    compact->memory = block;
    compact->compactBlockSize = size;

    int transitions = 0, interruptions = 0, gotos = 0, selectors = 0, secondMachine = 0;
    for (int frame = 0; frame < kRichFrames; ++frame)
    {
        controller.Drive(*piecewise, 3, frame);
        controller.Drive(*compact, 3, frame);
        piecewise->Evaluate(kRichDeltaTime);
        compact->Evaluate(kRichDeltaTime);
        ASSERT_TRUE(SameBytes(MemoryImage(*piecewise->memory), MemoryImage(*compact->memory))) << "frame " << frame;
        const StateMachineMemory& body = piecewise->StateMachineMemoryAt(0);
        transitions += body.m_InTransition ? 1 : 0;
        interruptions += piecewise->OutputAt(0).m_InterruptionStarted;
        gotos += body.m_InDynamicTransition ? 1 : 0;
        selectors += body.m_InTransition && (body.m_TransitionType & 2) != 0 ? 1 : 0;
        secondMachine += piecewise->StateMachineMemoryAt(1).m_InTransition ? 1 : 0;
    }
    // The run exercises the state machines: transitions, interruptions, go-tos, the selector and the
    // second machine all take part.
    EXPECT_GT(transitions, 30);
    EXPECT_GT(interruptions, 0);
    EXPECT_GT(gotos, 0);
    EXPECT_GT(selectors, 0);
    EXPECT_GT(secondMachine, 30);
}

TEST(ControllerDeterminism, AThousandControllersEndAlikeOnNoAndFourWorkers)
{
    RichController controller;
    const std::vector<dynamic_array<uint8_t>> serial = RunAnimators(controller, 1000, 0);
    const std::vector<dynamic_array<uint8_t>> parallel = RunAnimators(controller, 1000, 4);
    ASSERT_EQ(serial.size(), parallel.size());
    int differing = 0;
    for (size_t i = 0; i < serial.size(); ++i)
        differing += SameBytes(serial[i], parallel[i]) ? 0 : 1;
    EXPECT_EQ(0, differing);
    // The animators do not all end alike: their inputs differ.
    EXPECT_FALSE(SameBytes(serial[0], serial[1]));
}
