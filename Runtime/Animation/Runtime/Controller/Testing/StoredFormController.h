#pragma once
// Test support: a controller constant that holds every kind of record the stored form has, for the
// transfer tests, the controller asset's tests and the read benchmark. Built through the run-time
// builders; the builder releases it.

#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Serialize/BlobArray.h"

namespace StoredFormController
{
// Parameter ids: two floats, a trigger, an int and a bool.
enum : uint32_t
{
    kSpeed = 101,
    kDirection = 102,
    kJump = 103,
    kMode = 104,
    kGrounded = 105,
};
constexpr uint32_t kStateCount = 12;
// The state whose tree blends in two dimensions, and the clip table its leaves index.
constexpr uint32_t kBlend2dState = 3;
constexpr uint32_t kClipCount = 8;

// Two layers over two state machines. The first machine holds twelve states in a ring of
// conditioned transitions, an any-state transition, one entry selector; state 3 plays a 2D
// freeform tree of four clips, state 4 a 1D tree, state 5 a direct tree, the others one clip each.
// The second layer is additive over a one-state machine, with a body mask and a two-entry skeleton
// mask. The defaults: Speed 1, Direction -0.5, Mode 2, Grounded true.
inline ControllerConstant* Build(ControllerConstantBuilder& build)
{
    ValueArrayConstant* values = build.Values(
        {{kSpeed, kFloatType}, {kDirection, kFloatType}, {kJump, kTriggerType}, {kMode, kIntType}, {kGrounded, kBoolType}});
    ValueArray* defaults = build.Defaults(*values);
    defaults->m_FloatValues[0] = 1.0f;
    defaults->m_FloatValues[1] = -0.5f;
    defaults->m_IntValues[0] = 2;
    defaults->m_BoolValues[1] = 1;

    std::vector<StateConstant*> states;
    for (uint32_t s = 0; s < kStateCount; ++s)
    {
        TransitionConstantDescription next;
        next.destination = (s + 1) % kStateCount;
        next.transitionDuration = 0.25f + 0.01f * float(s);
        next.hasExitTime = s % 2 == 0;
        next.exitTime = 0.75f;
        next.interruptionSource = int32_t(s % 5);
        next.fullPathID = 7000 + s;
        std::vector<TransitionConstant*> transitions = {
            build.Transition({build.Condition(kConditionGreater, kSpeed, 0.5f), build.Condition(kConditionEquals, kMode, 2.0f)},
                             next)};
        if (s == 0)
        {
            TransitionConstantDescription toSelector;
            toSelector.destination = kSelectorStateBase;
            transitions.push_back(build.Transition({build.Condition(kConditionIf, kJump)}, toSelector));
        }
        BlendTreeConstant* tree = nullptr;
        if (s == kBlend2dState)
            tree = build.Tree({build.Node2d(kSpeed, kDirection, kBlendFreeformDirectional2d, {1, 2, 3, 4},
                                            {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, -0.5f}}),
                               build.Leaf(0), build.Leaf(1), build.Leaf(2, 2.0f), build.Leaf(3, 1.0f, true, 0.25f)});
        else if (s == 4)
            tree = build.Tree({build.Node1d(kSpeed, {1, 2}, {0.0f, 1.0f}), build.Leaf(4), build.Leaf(5)});
        else if (s == 5)
            tree = build.Tree({build.NodeDirect({1, 2}, {kSpeed, kDirection}, true), build.Leaf(6), build.Leaf(7)});
        else
            tree = build.SingleClipTree(s % kClipCount);
        StateConstantDescription description;
        description.nameID = 5000 + s;
        description.pathID = 6000 + s;
        description.fullPathID = 6500 + s;
        description.speed = 1.0f + 0.125f * float(s);
        description.speedParamID = s == 2 ? uint32_t(kSpeed) : 0u;
        description.loop = s % 3 == 0;
        description.cycleOffset = s == 6 ? 0.5f : 0.0f;
        states.push_back(build.State(transitions, {tree}, description));
    }
    SelectorStateConstant* entry =
        build.Selector({build.SelectorTransition({build.Condition(kConditionIfNot, kGrounded)}, 2), build.SelectorTransition({}, 7)},
                       9100, true);
    TransitionConstantDescription fall;
    fall.destination = kStateCount - 1;
    fall.canTransitionToSelf = true;
    fall.orderedInterruption = false;
    StateMachineConstant* base =
        build.StateMachine(states, 1, {build.Transition({build.Condition(kConditionIfNot, kGrounded)}, fall)}, {entry});
    StateMachineConstant* upper = build.StateMachine(
        {build.State({}, {build.SingleClipTree(7)}, StateConstantDescription{})}, 0);

    LayerConstant* baseLayer = build.Layer(0);
    baseLayer->m_Binding = 0xBA5E;
    LayerConstant* upperLayer = build.Layer(1, 0, 0.5f);
    upperLayer->m_Binding = 0x0FFE;
    upperLayer->m_LayerBlendingMode = 1;
    upperLayer->m_BodyMask = HumanPoseMask{0x0000FFFFu, 0x12345678u, 3u};
    upperLayer->m_IKPass = false;
    upperLayer->m_SyncedLayerAffectsTiming = true;
    upperLayer->m_SkeletonMask.Set(build.Mask({SkeletonMaskElement{0xAAAA0001u, 1.0f}, SkeletonMaskElement{0xAAAA0002u, 0.25f}}));
    return build.Controller({baseLayer, upperLayer}, {base, upper}, values, defaults);
}
}
