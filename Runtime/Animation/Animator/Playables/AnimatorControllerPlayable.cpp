#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemoryTransfer.h"
#include "Runtime/Animation/Runtime/Controller/StateMachine.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/FixedBlockAllocator.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Cloning/CloneObject.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StoreIfChanged.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
namespace Messages
{
constexpr const char kControllerNotValidFormat[] =
    "The Animator Controller (%s) you have used is not valid. Animations will not play";
constexpr const char kParameterTypeMismatchFormat[] = "Parameter type '%s' does not match.";
constexpr const char kParameterDoesNotExistFormat[] = "Parameter '%s' does not exist.";
constexpr const char kNotInitialized[] = "Animator has not been initialized.";
constexpr const char kControlledByCurveFormat[] = "Parameter '%s' is controlled by a curve.";
constexpr const char kInvalidLayerIndexFormat[] = "Invalid Layer Index '%d'";
constexpr const char kStateNotFound[] = "Animator.GotoState: State could not be found";
constexpr const char kCannotFindStateMachine[] = "Animator.GotoState: Cannot find statemachine";
constexpr const char kSynchronizeLayer[] = "Calling Animator.GotoState on Synchronize layer";
} // namespace Messages

constexpr int32_t kSubGraphLockFlags = kPlayableLockInputs | kPlayableLockWeights | kPlayableLockDestroy;
constexpr uint32_t kFloatTypes = 1u << kFloatType;
constexpr uint32_t kIntTypes = 1u << kIntType;
constexpr uint32_t kBoolTypes = (1u << kBoolType) | (1u << kTriggerType);
// Layer names are hashed from at most this many characters.
constexpr size_t kLayerNameLimit = 127;

static_assert(sizeof(AnimationClipOverride) == sizeof(ClipOverridePair) &&
                  offsetof(AnimationClipOverride, m_OriginalClip) == offsetof(ClipOverridePair, m_ClipID) &&
                  offsetof(AnimationClipOverride, m_OverrideClip) == offsetof(ClipOverridePair, m_OverrideID),
              "the override list is handed to the state machines as it is");

void LogWarning(const char* message, const Object* context)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

template<class... Arguments>
void LogWarningFormat(const Object* context, const char* format, Arguments... arguments)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, arguments...);
    LogWarning(message, context);
}

const LayerConstant* LayerAt(const ControllerConstant& constant, uint32_t layer)
{
    return GetLinkedRecord(constant.m_LayerArray, layer);
}

const StateMachineConstant* StateMachineAt(const ControllerConstant& constant, uint32_t stateMachine)
{
    return stateMachine < constant.m_StateMachineCount ? GetLinkedRecord(constant.m_StateMachineArray, stateMachine)
                                                       : nullptr;
}

const StateConstant* StateAt(const StateMachineConstant& stateMachine, uint32_t state)
{
    return state < stateMachine.m_StateConstantCount ? GetLinkedRecord(stateMachine.m_StateConstantArray, state) : nullptr;
}

bool StateHasID(const StateConstant& state, uint32_t id)
{
    return state.m_NameID == id || state.m_PathID == id || state.m_FullPathID == id;
}

uint32_t HashName(const char* name, size_t length)
{
    if (name == nullptr || length == 0)
        return 0;
    return Crc32Finish(Crc32Update(Crc32Init(), name, length));
}

// The curve map of the controller's animation set; null when it has none.
const ClipSet* ControllerClipSet(const RuntimeAnimatorController* controller)
{
    if (controller == nullptr)
        return nullptr;
    const ClipSetBindings* bindings = controller->GetAnimationSet();
    return bindings != nullptr ? bindings->m_ClipSet : nullptr;
}

// A curve of the controller's animation set writes the parameter at that index after each evaluation.
bool IsCurveDriven(const RuntimeAnimatorController* controller, uint32_t index)
{
    const ClipSet* clipSet = ControllerClipSet(controller);
    return clipSet != nullptr && clipSet->m_ParameterMap != nullptr && index < clipSet->m_ParameterCount &&
           clipSet->m_ParameterMap[index] != -1;
}

template<class T>
T* NewArray(RuntimeAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) > 4 ? alignof(T) : 4);
    if (block != nullptr)
        std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

void FreeIfNotNull(void* block, RuntimeAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable()
    : m_AnimatorController(nullptr), m_AnimatorControllerID(0), m_ControllerDestroyedCount(0), m_ControllerConstant(nullptr), m_Requests(nullptr), m_InstanceState(nullptr),
      m_Scratch(nullptr), m_InstanceStateBlockSize(0), m_InstanceStateBlockAllocator(nullptr), m_ClipTable(nullptr), m_ClipTableIDs(nullptr), m_ClipTableCount(0), m_ClipTableDestroyedCount(0), m_ClipTableComplete(false),
      m_BehaviourInstances(kMemAnimation), m_MessageSender{nullptr, this, this}, m_MotionSetPlayables(nullptr), m_MotionSetPlayablesCount(0),
      m_IsMultiThreaded(true), m_Stepping(false), m_RebindPending(false)
{
    SetLockFlags(kPlayableLockInputs | kPlayableLockWeights);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    m_BehaviourInstances.free_memory();
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animatorControllerPlayable : nullptr;
}

bool AnimatorControllerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (classes != nullptr && klass != nullptr &&
        (klass == classes->animatorControllerPlayable || klass == classes->animationPlayable))
        return true;
    return Playable::IsOfScriptClass(klass);
}

void AnimatorControllerPlayable::OnDestroy()
{
    if (IsMemoryAllocated() && m_AnimatorController != nullptr)
    {
        m_AnimatorController = nullptr;
        Rebind();
        m_IsMultiThreaded = false;
    }
    AnimationPlayable::OnDestroy();
}

void AnimatorControllerPlayable::DestroyWithAllocator(RuntimeAllocator& allocator)
{
    FreeMotionSetPlayables();
    AnimationPlayable::DestroyWithAllocator(allocator);
}

Object* AnimatorControllerPlayable::GetSourceAsset() const
{
    return GetAnimatorController();
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourDescription() const
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    return controller != nullptr ? &controller->GetBehaviourDescription() : nullptr;
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == m_AnimatorController && !ControllerLost())
        return;
    m_AnimatorController = controller;
    KeepControllerID();
    Rebind();
    m_IsMultiThreaded = controller != nullptr && controller->UsesMultiThreadedStateMachine();
}

void AnimatorControllerPlayable::ReplaceAnimatorController(RuntimeAnimatorController* controller)
{
    m_AnimatorController = controller;
    KeepControllerID();
    RebuildSubGraph();
}

void AnimatorControllerPlayable::KeepControllerID()
{
    m_AnimatorControllerID = m_AnimatorController != nullptr ? m_AnimatorController->GetInstanceID() : 0;
    m_ControllerDestroyedCount = RuntimeAnimatorController::GetDestroyedCount();
}

// A controller playable is not among its controller's users, so nothing tells it that the
// controller went away; every step and graph pass starts here instead.
void AnimatorControllerPlayable::DropLostController()
{
    if (m_AnimatorController == nullptr)
        return;
    const uint32_t destroyed = RuntimeAnimatorController::GetDestroyedCount();
    if (destroyed == m_ControllerDestroyedCount)
        return;
    if (!ControllerLost())
    {
        m_ControllerDestroyedCount = destroyed;
        return;
    }
    m_AnimatorController = nullptr;
    m_AnimatorControllerID = 0;
    m_IsMultiThreaded = false;
    Rebind();
}

void AnimatorControllerPlayable::Rebind()
{
    if (m_Stepping)
    {
        m_RebindPending = true;
        return;
    }
    m_RebindPending = false;
    FreeInstanceRecords();
    FreeMotionSetPlayables();

    const ControllerConstant* constant =
        m_AnimatorController != nullptr ? m_AnimatorController->GetControllerConstant() : nullptr;
    if (m_AnimatorController != nullptr && constant == nullptr)
        LogWarningFormat(nullptr, Messages::kControllerNotValidFormat, m_AnimatorController->GetName());
    if (constant != nullptr)
    {
        m_ControllerConstant = constant;
        m_Requests = CreateControllerEvalInput(*constant, m_Allocator);
        m_InstanceState = CreateControllerEvalMemory(*constant, m_Allocator);
        m_Scratch = CreateControllerEvalWorkspace(*constant, m_Allocator);
        if (m_Requests == nullptr || m_InstanceState == nullptr || m_Scratch == nullptr)
            FreeInstanceRecords();
        else
        {
            // The ids are kept and looked up again at every step: a clip destroyed while the
            // controller plays would leave a pointer into freed memory here.
            const dynamic_array<int32_t>& clips = m_AnimatorController->GetClipReferences();
            m_ClipTableCount = uint32_t(clips.size());
            m_ClipTable = NewArray<Object*>(m_Allocator, m_ClipTableCount);
            m_ClipTableIDs = NewArray<int32_t>(m_Allocator, m_ClipTableCount);
            if (m_ClipTable == nullptr || m_ClipTableIDs == nullptr)
                m_ClipTableCount = 0;
            for (uint32_t i = 0; i < m_ClipTableCount; ++i)
                m_ClipTableIDs[i] = clips[i];
            m_ClipTableComplete = false;
            RefreshClipTable();
        }
    }
    RebuildSubGraph();
}

void AnimatorControllerPlayable::AfterUpdate()
{
    if (m_InstanceState != nullptr && m_InstanceState->m_FirstEval == 1)
        m_InstanceState->m_FirstEval = 2;
}

void AnimatorControllerPlayable::FreeInstanceRecords()
{
    DestroyControllerEvalInput(m_Requests, m_Allocator);
    FreeInstanceState();
    DestroyControllerEvalWorkspace(m_Scratch, m_Allocator);
    FreeIfNotNull(m_ClipTable, m_Allocator);
    FreeIfNotNull(m_ClipTableIDs, m_Allocator);
    m_Requests = nullptr;
    m_InstanceState = nullptr;
    m_Scratch = nullptr;
    m_ClipTable = nullptr;
    m_ClipTableIDs = nullptr;
    m_ClipTableCount = 0;
    m_ControllerConstant = nullptr;
}

void AnimatorControllerPlayable::FreeInstanceState()
{
    if (m_InstanceStateBlockSize != 0)
        FreeIfNotNull(m_InstanceState, *m_InstanceStateBlockAllocator);
    else
        DestroyControllerEvalMemory(m_InstanceState, m_Allocator);
    m_InstanceState = nullptr;
    m_InstanceStateBlockSize = 0;
    m_InstanceStateBlockAllocator = nullptr;
}

void AnimatorControllerPlayable::FreeMotionSetPlayables()
{
    for (uint32_t i = 0; m_MotionSetPlayables != nullptr && i < m_MotionSetPlayablesCount; ++i)
        FreeIfNotNull(m_MotionSetPlayables[i].playables, m_Allocator);
    FreeIfNotNull(m_MotionSetPlayables, m_Allocator);
    m_MotionSetPlayables = nullptr;
    m_MotionSetPlayablesCount = 0;
}

namespace
{
template<class T>
T* NewSubGraphPlayable(RuntimeAllocator& allocator)
{
    T* playable = NewAnimationPlayable<T>(allocator);
    if (playable != nullptr)
        playable->SetLockFlags(kSubGraphLockFlags);
    return playable;
}

// A state mixer over leafCount clip playables and a pose, every input at weight 0.
AnimationMixerPlayable* NewStateMixer(RuntimeAllocator& allocator, uint32_t leafCount)
{
    AnimationMixerPlayable* mixer = NewSubGraphPlayable<AnimationMixerPlayable>(allocator);
    if (mixer == nullptr)
        return nullptr;
    for (uint32_t k = 0; k < leafCount; ++k)
    {
        AnimationClipPlayable* clip = NewSubGraphPlayable<AnimationClipPlayable>(allocator);
        if (clip == nullptr)
            break;
        clip->SetPlayState(kPlayStatePaused);
        AnimationPlayableConnect(clip, mixer, 0, -1);
        PlayableSetInputWeight(mixer, int32_t(k), 0.0f);
    }
    if (AnimationPosePlayable* pose = NewSubGraphPlayable<AnimationPosePlayable>(allocator))
    {
        AnimationPlayableConnect(pose, mixer, 0, -1);
        PlayableSetInputWeight(mixer, mixer->GetInputCount() - 1, 0.0f);
    }
    return mixer;
}
} // namespace

void AnimatorControllerPlayable::RebuildSubGraph()
{
    FreeMotionSetPlayables();
    for (int32_t port = GetInputCount() - 1; port >= 0; --port)
    {
        AnimationPlayable* input = GetResolvedInput(this, port);
        if (GetInput(port) == nullptr)
            continue;
        AnimationPlayableDisconnectInput(this, port);
        if (input != nullptr)
        {
            DestroyPlayableTree(input);
            input->DestroyTree(m_Allocator);
        }
    }
    const ControllerConstant* constant = m_ControllerConstant;
    if (m_AnimatorController == nullptr || constant == nullptr || m_Scratch == nullptr)
        return;

    AnimationLayerMixerPlayable* layerMixer = NewSubGraphPlayable<AnimationLayerMixerPlayable>(m_Allocator);
    if (layerMixer == nullptr)
        return;
    AnimationPlayableConnect(layerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);

    m_MotionSetPlayables = NewArray<MotionSetPlayables>(m_Allocator, constant->m_StateMachineCount);
    m_MotionSetPlayablesCount = m_MotionSetPlayables != nullptr ? constant->m_StateMachineCount : 0;
    for (uint32_t s = 0; s < m_MotionSetPlayablesCount; ++s)
    {
        const uint32_t count = StateMachineAt(*constant, s)->m_MotionSetCount;
        m_MotionSetPlayables[s].playables = NewArray<AnimationPlayable*>(m_Allocator, count);
        m_MotionSetPlayables[s].count = m_MotionSetPlayables[s].playables != nullptr ? count : 0;
    }

    for (uint32_t l = 0; l < constant->m_LayerCount; ++l)
    {
        const LayerConstant& layer = *LayerAt(*constant, l);
        const uint32_t s = layer.m_StateMachineIndex;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        const uint32_t leafCount = s < m_Scratch->m_StateMachineCount ? m_Scratch->m_StateMachineWorkspaces[s]->m_LeafCapacity : 0;
        // The new playables hold no clips yet: the state machine binds them again at its next step.
        if (s < m_InstanceState->m_StateMachineCount)
            GetStateMachineMemory(*m_InstanceState, s)->m_ResetPlayableGraph = true;

        AnimationMixerPlayable* motionSet = NewSubGraphPlayable<AnimationMixerPlayable>(m_Allocator);
        if (motionSet == nullptr)
            return;
        AnimationPlayableConnect(motionSet, layerMixer, 0, -1);
        AnimationMixerPlayable* current = NewStateMixer(m_Allocator, leafCount);
        AnimationMixerPlayable* next = NewStateMixer(m_Allocator, leafCount);
        AnimationPosePlayable* parked = NewSubGraphPlayable<AnimationPosePlayable>(m_Allocator);
        for (AnimationPlayable* input : {static_cast<AnimationPlayable*>(current), static_cast<AnimationPlayable*>(next),
                                         static_cast<AnimationPlayable*>(parked)})
            if (input != nullptr)
                AnimationPlayableConnect(input, motionSet, 0, -1);
        PlayableSetInputWeight(motionSet, 0, 1.0f);
        PlayableSetInputWeight(motionSet, 1, 0.0f);
        PlayableSetInputWeight(motionSet, 2, 0.0f);
        motionSet->ClearTopologyChanged();
        if (s < m_MotionSetPlayablesCount && m < m_MotionSetPlayables[s].count)
            m_MotionSetPlayables[s].playables[m] = motionSet;
    }
}

AnimationPlayable* AnimatorControllerPlayable::GetMotionSetPlayable(uint32_t stateMachine, uint32_t motionSet) const
{
    if (stateMachine >= m_MotionSetPlayablesCount || motionSet >= m_MotionSetPlayables[stateMachine].count)
        return nullptr;
    return m_MotionSetPlayables[stateMachine].playables[motionSet];
}

void AnimatorControllerPlayable::PrepareFrame(const FrameInfo& info)
{
    DropLostController();
    if (m_PlayState != kPlayStatePlaying || !IsInitialized() || GetInputCount() < 1 || GetInput(0) == nullptr)
        return;
    if (m_AnimatorController != nullptr && m_AnimatorController->GetControllerConstant() != m_ControllerConstant)
    {
        Rebind();
        if (!IsInitialized())
            return;
    }
    if (m_InstanceState->m_InPlayback)
        return;
    const float delta = float(info.time - info.lastTime);
    if (m_InstanceState->m_FirstEval == 0 && delta != 0.0f)
        m_InstanceState->m_FirstEval = 1;
    StepStateMachines(delta);
    PassFlagsUp();
}

// The flags go to the last animation playable of the chain of single consumers above this one: the
// root the Animator evaluates. A playable with several consumers leaves the target ambiguous, so
// nothing is set then.
void AnimatorControllerPlayable::PassFlagsUp()
{
    if (GetConnections().outputs.size() != 1)
        return;
    Playable* current = GetOutput(0);
    while (current != nullptr)
    {
        if (current->GetConnections().outputs.size() > 1)
            return;
        Playable* consumer = current->GetOutput(0);
        if (consumer == nullptr || (current->GetKind() == kPlayableKindAnimation && consumer->GetKind() != kPlayableKindAnimation))
            break;
        current = consumer;
    }
    if (current == nullptr || current->GetKind() != kPlayableKindAnimation)
        return;
    AnimationPlayable* root = static_cast<AnimationPlayable*>(current);
    if (GetPrepareRequested())
        root->SetPrepareRequested(true);
    if (GetRebindRequested())
        root->SetRebindRequested(true);
}

// Once per step, not per state or leaf: the state machines read the table as they go. A worker's
// lookup takes the object table's lock, so a table that found every clip is kept until any clip is
// destroyed; one with a clip missing looks again, as the clip may be loaded since.
void AnimatorControllerPlayable::RefreshClipTable()
{
    const uint32_t destroyed = AnimationClip::GetDestroyedCount();
    if (m_ClipTableComplete && destroyed == m_ClipTableDestroyedCount)
        return;
    bool complete = true;
    for (uint32_t i = 0; i < m_ClipTableCount; ++i)
    {
        m_ClipTable[i] = FindPlayableSourceObject(m_ClipTableIDs[i]);
        complete = complete && (m_ClipTable[i] != nullptr || m_ClipTableIDs[i] == 0);
    }
    m_ClipTableDestroyedCount = destroyed;
    m_ClipTableComplete = complete;
}

void AnimatorControllerPlayable::StepStateMachines(float deltaTime)
{
    DropLostController();
    m_Stepping = true;
    StepEveryStateMachine(deltaTime);
    m_Stepping = false;
    if (m_RebindPending)
        Rebind();
}

void AnimatorControllerPlayable::StepEveryStateMachine(float deltaTime)
{
    SetPrepareRequested(false);
    SetRebindRequested(false);
    if (!IsInitialized() || m_AnimatorController == nullptr || m_AnimatorController->GetControllerConstant() == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    RefreshClipTable();
    ValueArray& values = *m_InstanceState->m_Values;
    uint8_t* consumed = m_Scratch->m_ConsumedTriggerFlags;
    if (consumed != nullptr)
        std::memset(consumed, 0, values.m_BoolCount);

    const dynamic_array<AnimationClipOverride>* overrides = m_AnimatorController->GetClipOverrides();

    const uint32_t stateMachineCount =
        m_Scratch->m_StateMachineCount < m_InstanceState->m_StateMachineCount ? m_Scratch->m_StateMachineCount
                                                                               : m_InstanceState->m_StateMachineCount;
    for (uint32_t s = 0; s < stateMachineCount; ++s)
    {
        const StateMachineConstant& stateMachine = *StateMachineAt(constant, s);
        float* weights = m_Scratch->m_MotionSetWeights;
        int32_t mainLayer = -1;
        for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            const LayerConstant& layer = *LayerAt(constant, l);
            if (layer.m_StateMachineIndex != s || layer.m_StateMachineMotionSetIndex >= stateMachine.m_MotionSetCount)
                continue;
            const uint32_t m = layer.m_StateMachineMotionSetIndex;
            if (m == 0 && mainLayer < 0)
                mainLayer = int32_t(l);
            if (weights != nullptr)
                weights[m] = m == 0 ? 1.0f : (layer.m_SyncedLayerAffectsTiming ? m_InstanceState->m_LayerWeights[l] : 0.0f);
        }

        StateMachineInput input{};
        input.m_DeltaTime = deltaTime;
        input.m_ClipOverrides = overrides != nullptr && !overrides->empty()
                                    ? reinterpret_cast<const ClipOverridePair*>(overrides->data())
                                    : nullptr;
        input.m_ClipOverrideCount = overrides != nullptr ? uint32_t(overrides->size()) : 0;
        input.m_ClipTable = m_ClipTable;
        input.m_Speed = m_Requests->m_Speed;
        input.m_Values = &values;
        input.m_MotionSetWeights = weights;
        input.m_GotoStateRequest = mainLayer >= 0 ? &m_Requests->m_GotoStateRequests[mainLayer] : nullptr;
        input.m_FirstEval = m_InstanceState->m_FirstEval;
        input.m_Dispatcher = reinterpret_cast<StateMachineBehaviourDispatcher*>(&m_MessageSender);
        input.m_LayerIndex = mainLayer >= 0 ? mainLayer : 0;

        StateMachineWorkspace& workspace = *m_Scratch->m_StateMachineWorkspaces[s];
        workspace.m_ValueConstant = constant.m_Values.Get();
        workspace.m_ConsumedTriggerFlags = &m_Scratch->m_ConsumedTriggerFlags;
        StateMachinePlayableSet playableSet{m_MotionSetPlayables != nullptr && s < m_MotionSetPlayablesCount
                                                ? m_MotionSetPlayables[s].count
                                                : 0,
                                            m_MotionSetPlayables != nullptr && s < m_MotionSetPlayablesCount
                                                ? m_MotionSetPlayables[s].playables
                                                : nullptr};
        StateMachineOutput& output = *m_Scratch->m_StateMachineOutputs[s];
        output.m_PlayableSet = &playableSet;
        StateMachineMemory& memory = *GetStateMachineMemory(*m_InstanceState, s);

        EvaluateStateMachine(stateMachine, input, output, memory, workspace);
        output.m_PlayableSet = nullptr;

        if (output.m_ClipsBound != 0 || output.m_InterruptionStarted != 0)
            SetPrepareRequested(true);
        if (output.m_ClipsBound != 0)
            SetRebindRequested(true);
        // A behaviour unbound or destroyed the controller: nothing more is stepped, no trigger reset
        // (the remaining state machines and the clip overrides may be gone with it).
        if (IsStateMachineEvaluationStopped(input))
            return;
        StoreIfChanged(memory.m_ResetPlayableGraph, false);
    }

    for (uint32_t b = 0; consumed != nullptr && b < values.m_BoolCount; ++b)
        if (consumed[b] != 0)
            values.m_BoolValues[b] = 0;

    AnimationLayerMixerPlayable* layerMixer = dynamic_cast<AnimationLayerMixerPlayable*>(GetInput(0));
    if (layerMixer == nullptr)
        return;
    for (uint32_t l = 0; l < constant.m_LayerCount && int32_t(l) < layerMixer->GetInputCount(); ++l)
    {
        const LayerConstant& layer = *LayerAt(constant, l);
        float weight = 1.0f;
        if (l != 0)
        {
            const StateMachineMemory* memory = layer.m_StateMachineIndex < m_InstanceState->m_StateMachineCount
                                                   ? GetStateMachineMemory(*m_InstanceState, layer.m_StateMachineIndex)
                                                   : nullptr;
            const uint32_t m = layer.m_StateMachineMotionSetIndex;
            const float motionSetWeight =
                memory != nullptr && m < memory->m_MotionSetCount ? memory->m_MotionSetAutoWeightArray.Get()[m] : 0.0f;
            weight = m_InstanceState->m_LayerWeights[l] * motionSetWeight;
        }
        PlayableSetInputWeight(layerMixer, int32_t(l), weight);
        StoreIfChanged(layerMixer->GetLayer(int32_t(l)).additive, layer.m_LayerBlendingMode == 1);
    }
}

void AnimatorControllerPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                          EvaluationOutput& output)
{
    AnimationPlayable::Evaluate(constant, input, output);
    if (!IsInitialized())
        return;
    if (m_InstanceState->m_StateMachineCount > 0)
    {
        const StateMachineMemory* first = GetStateMachineMemory(*m_InstanceState, 0);
        // A transition that completed ends any target matching that ran towards it.
        if (first != nullptr && first->m_CleanAfterTransition && input.frame != nullptr)
            const_cast<AnimatorFrameInput*>(input.frame)->targetIndex = -1;
    }
    const ClipSet* clipSet = ControllerClipSet(m_AnimatorController);
    if (clipSet == nullptr || clipSet->m_ParameterMap == nullptr || constant.valueConstant == nullptr ||
        output.memory == nullptr || output.memory->values == nullptr || m_ControllerConstant->m_Values.IsNull())
        return;
    if (clipSet->m_ParameterCount < m_ControllerConstant->m_Values->m_Count)
        return;
    CopyValuesByIndexMap(*constant.valueConstant, *output.memory->values, *m_ControllerConstant->m_Values,
                         *m_InstanceState->m_Values, clipSet->m_ParameterMap);
}

void AnimatorControllerPlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory*)
{
    if (!IsInitialized() || GetInputCount() < 1)
        return;
    ClearTopologyChanged();
    AnimationLayerMixerPlayable* layerMixer = dynamic_cast<AnimationLayerMixerPlayable*>(GetInput(0));
    if (layerMixer == nullptr)
        return;
    layerMixer->ClearTopologyChanged();
    for (int32_t l = 0; l < layerMixer->GetInputCount(); ++l)
    {
        AnimationPlayable* layer = GetResolvedInput(layerMixer, l);
        if (layer == nullptr)
            continue;
        layer->PrepareEvaluation(constant, const_cast<EvaluationMemory*>(layerMixer->GetLayerMemory(l)));
        if (uint32_t(l) < m_ControllerConstant->m_LayerCount)
            layerMixer->GetLayer(l).humanMask = &LayerAt(*m_ControllerConstant, uint32_t(l))->m_BodyMask;
    }
    SetPrepareRequested(false);
}

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<Object*>& clips)
{
    if (!IsInitialized() || m_AnimatorController == nullptr)
        return;
    for (int32_t id : m_AnimatorController->GetClipReferences())
        clips.push_back(id != 0 ? Object::FindByInstanceID(id) : nullptr);
}

void AnimatorControllerPlayable::CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events)
{
    // Port 0 holds the sub-graph; anything else connected here is walked as any playable's input.
    const bool subGraph = SubGraphMayReportEvents();
    for (int32_t port = 0; port < GetInputCount(); ++port)
    {
        if (port == 0 && !subGraph)
            continue;
        if (AnimationPlayable* input = GetResolvedInput(this, port))
            input->CollectAnimationEvents(weight * m_Connections->inputs[size_t(port)].weight, events);
    }
}

bool AnimatorControllerPlayable::SubGraphMayReportEvents() const
{
    if (!IsInitialized() || m_AnimatorController == nullptr || ControllerLost() ||
        m_ClipTableDestroyedCount != AnimationClip::GetDestroyedCount())
        return true;
    // The table holds the clips that play: an override controller's, its overrides in their
    // originals' places.
    for (uint32_t i = 0; i < m_ClipTableCount; ++i)
    {
        const Object* clip = m_ClipTable[i];
        if (clip == nullptr)
            continue;
        if (!clip->IsDerivedFrom(g_AnimationClipClassRecord) || !static_cast<const AnimationClip*>(clip)->GetEvents().empty())
            return true;
    }
    return false;
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<Playable*>& playables)
{
    playables.push_back(this);
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (AnimationPlayable* input = GetResolvedInput(this, port))
            input->CollectControllerPlayables(playables);
}

void AnimatorControllerPlayable::DeallocateEvaluationMemory()
{
    DropLostController();
    if (m_AnimatorController != nullptr && m_AnimatorController->GetControllerConstant() != m_ControllerConstant)
        Rebind();
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (AnimationPlayable* input = GetResolvedInput(this, port))
            input->DeallocateEvaluationMemory();
}

bool AnimatorControllerPlayable::CopyInstanceStateToBlock(RuntimeAllocator& allocator)
{
    if (m_InstanceState == nullptr || m_InstanceStateBlockSize != 0)
        return false;
    uint32_t blockSize = 0;
    ControllerEvalMemory* block = CreateCompactControllerEvalMemory(*m_InstanceState, allocator, blockSize);
    if (block == nullptr)
        return false;
    FreeInstanceState();
    m_InstanceState = block;
    m_InstanceStateBlockSize = blockSize;
    m_InstanceStateBlockAllocator = &allocator;
    return true;
}

void AnimatorControllerPlayable::SetInPlayback(bool inPlayback)
{
    if (m_InstanceState != nullptr)
        m_InstanceState->m_InPlayback = inPlayback;
}

bool AnimatorControllerPlayable::InstallInstanceState(const ControllerEvalMemory& source, RuntimeAllocator& allocator)
{
    ControllerEvalMemory* installed = nullptr;
    uint32_t blockSize = 0;
    if (m_InstanceState != nullptr && m_InstanceStateBlockSize != 0 && &source != m_InstanceState)
    {
        FixedBlockAllocator current(m_InstanceState, m_InstanceStateBlockSize);
        installed = CreateCompactControllerEvalMemory(source, current, blockSize);
        if (installed != nullptr)
            blockSize = m_InstanceStateBlockSize;
    }
    if (installed == nullptr)
    {
        installed = CreateCompactControllerEvalMemory(source, allocator, blockSize);
        if (installed == nullptr)
            return false;
        FreeInstanceState();
        m_InstanceStateBlockAllocator = &allocator;
    }
    m_InstanceState = installed;
    m_InstanceStateBlockSize = blockSize;
    m_InstanceState->m_InPlayback = true;
    return true;
}

// The parameter calls' one look-up, kept inline with its search: scripts set parameters by id many
// times a frame.
[[gnu::always_inline]] inline int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t typeMask, bool isSetter, void*& slot) const
{
    slot = nullptr;
    if (!HasInstanceState())
        return kParameterNotInitialized;
    const ValueArrayConstant& table = *m_ControllerConstant->m_Values;
    const ValueConstant* const entries = table.m_ValueArray.Get();
    const ValueConstant* const end = entries + table.m_Count;
    const ValueConstant* found = entries;
    while (found != end && found->m_ID != id)
        ++found;
    if (found == end)
        return kParameterDoesNotExist;
    const uint32_t index = uint32_t(found - entries);
    if (isSetter && IsCurveDriven(m_AnimatorController, index))
        return kParameterIsControlledByCurve;
    const ValueConstant& parameter = *found;
    if (parameter.m_Type >= 32 || (typeMask & (1u << parameter.m_Type)) == 0)
        return kParameterTypeMismatch;
    ValueArray& values = *m_InstanceState->m_Values;
    switch (parameter.m_Type)
    {
        case kFloatType:
            if (parameter.m_Index < values.m_FloatCount)
                slot = &values.m_FloatValues[parameter.m_Index];
            break;
        case kIntType:
            if (parameter.m_Index < values.m_IntCount)
                slot = &values.m_IntValues[parameter.m_Index];
            break;
        default:
            if (parameter.m_Index < values.m_BoolCount)
                slot = &values.m_BoolValues[parameter.m_Index];
            break;
    }
    return slot != nullptr ? kParameterSucceeded : kParameterDoesNotExist;
}

template<class T>
int32_t AnimatorControllerPlayable::ReadParameter(uint32_t id, uint32_t typeMask, T& value) const
{
    void* slot = nullptr;
    const int32_t result = FindParameter(id, typeMask, false, slot);
    value = result == kParameterSucceeded ? *static_cast<const T*>(slot) : T(0);
    return result;
}

template<class T>
int32_t AnimatorControllerPlayable::WriteParameter(uint32_t id, uint32_t typeMask, const T& value)
{
    void* slot = nullptr;
    const int32_t result = FindParameter(id, typeMask, true, slot);
    if (result == kParameterSucceeded)
        *static_cast<T*>(slot) = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return ReadParameter(id, kFloatTypes, value);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, const float& value)
{
    return WriteParameter(id, kFloatTypes, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return ReadParameter(id, kIntTypes, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, const int32_t& value)
{
    return WriteParameter(id, kIntTypes, value);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, uint8_t& value) const
{
    return ReadParameter(id, kBoolTypes, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, const uint8_t& value)
{
    return WriteParameter(id, kBoolTypes, value);
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetBool(id, uint8_t(0));
}

int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetBool(id, uint8_t(1));
}

int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized())
        return kParameterNotInitialized;
    const int32_t index = FindValueConstantIndex(m_ControllerConstant->m_Values.Get(), id);
    if (index < 0)
        return kParameterDoesNotExist;
    return IsCurveDriven(m_AnimatorController, uint32_t(index)) ? kParameterIsControlledByCurve : kParameterSucceeded;
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    if (!IsInitialized())
        return {};
    return BuildControllerParameters(m_ControllerConstant, m_AnimatorController);
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? int32_t(m_ControllerConstant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (!IsInitialized())
        return false;
    if (layer < 0 || layer >= int32_t(m_ControllerConstant->m_LayerCount))
    {
        LogWarningFormat(m_AnimatorController, Messages::kInvalidLayerIndexFormat, layer);
        return false;
    }
    return true;
}

std::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayerIndex(layer) || m_AnimatorController == nullptr)
        return std::string();
    return m_AnimatorController->PathForHash(LayerAt(*m_ControllerConstant, uint32_t(layer))->m_Binding);
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized() || name == nullptr)
        return -1;
    const uint32_t hash = HashName(name, strnlen(name, kLayerNameLimit));
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
        if (LayerAt(*m_ControllerConstant, l)->m_Binding == hash)
            return int32_t(l);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_InstanceState->m_LayerWeights[layer];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (ValidateLayerIndex(layer))
        m_InstanceState->m_LayerWeights[layer] = weight;
}

StateMachineMemory* AnimatorControllerPlayable::LayerStateMachineMemory(int32_t layer) const
{
    const uint32_t s = LayerAt(*m_ControllerConstant, uint32_t(layer))->m_StateMachineIndex;
    return s < m_InstanceState->m_StateMachineCount ? GetStateMachineMemory(*m_InstanceState, s) : nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t stateID) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine =
        StateMachineAt(*m_ControllerConstant, LayerAt(*m_ControllerConstant, uint32_t(layer))->m_StateMachineIndex);
    return stateMachine != nullptr && FindStateIndex(*stateMachine, stateID) >= 0;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot slot, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine =
        StateMachineAt(*m_ControllerConstant, LayerAt(*m_ControllerConstant, uint32_t(layer))->m_StateMachineIndex);
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    if (stateMachine == nullptr || memory == nullptr)
        return false;
    uint32_t stateIndex;
    float time, length, multiplier;
    switch (slot)
    {
        case kCurrentAnimatorState:
            stateIndex = memory->m_CurrentStateIndex;
            time = memory->m_CurrentStatePreviousTime;
            length = memory->m_CurrentStateDuration;
            multiplier = memory->m_CurrentStateSpeedModifier;
            break;
        case kNextAnimatorState:
            if (!memory->m_InTransition)
                return false;
            stateIndex = memory->m_NextStateIndex;
            time = memory->m_NextStatePreviousTime;
            length = memory->m_NextStateDuration;
            multiplier = memory->m_NextStateSpeedModifier;
            break;
        case kInterruptedAnimatorState:
            stateIndex = memory->m_ExitStateIndex;
            time = 1.0f;
            length = memory->m_ExitStateDuration;
            multiplier = memory->m_ExitStateSpeedModifier;
            break;
        default: return false;
    }
    const StateConstant* state = StateAt(*stateMachine, stateIndex);
    if (state == nullptr)
        return false;
    info = AnimatorStateInfo{state->m_NameID, state->m_PathID, state->m_FullPathID, time, length, state->m_Speed,
                             multiplier, state->m_TagID, state->m_Loop ? 1 : 0};
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerStateMachineMemory(layer);
    if (memory == nullptr || !memory->m_InTransition)
        return false;
    const StateMachineConstant* stateMachine =
        StateMachineAt(*m_ControllerConstant, LayerAt(*m_ControllerConstant, uint32_t(layer))->m_StateMachineIndex);
    const TransitionConstant* transition = stateMachine != nullptr ? GetActiveTransitionConstant(*stateMachine, *memory) : nullptr;
    const bool anyState = memory->m_TransitionSourceStateIndex == -1;
    if (transition != nullptr)
        info = AnimatorTransitionInfo{transition->m_FullPathID, transition->m_UserID, transition->m_ID,
                                      memory->m_TransitionTime, anyState ? 1 : 0, memory->m_TransitionType};
    else
        info = AnimatorTransitionInfo{0, 0, 0, memory->m_TransitionTime, 1, 0};
    return true;
}

bool AnimatorControllerPlayable::LayerStateMixer(int32_t layer, bool current, Playable*& motionSet,
                                                 Playable*& stateMixer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& constant = *LayerAt(*m_ControllerConstant, uint32_t(layer));
    motionSet = GetMotionSetPlayable(constant.m_StateMachineIndex, constant.m_StateMachineMotionSetIndex);
    // The runtime keeps the current state's mixer on port 0 and the next state's on port 1.
    const int32_t slot = current ? 0 : 1;
    if (motionSet == nullptr || slot >= motionSet->GetInputCount())
        return false;
    stateMixer = motionSet->GetInput(slot);
    return stateMixer != nullptr && stateMixer->GetInputCount() >= 2;
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    Playable* motionSet = nullptr;
    Playable* stateMixer = nullptr;
    if (!LayerStateMixer(layer, current, motionSet, stateMixer))
        return 0;
    int32_t count = 0;
    for (int32_t k = 0; k + 1 < stateMixer->GetInputCount(); ++k)
        if (PlayableGetInputWeight(stateMixer, k) != 0.0f)
            ++count;
    return count;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    Playable* motionSet = nullptr;
    Playable* stateMixer = nullptr;
    if (!LayerStateMixer(layer, current, motionSet, stateMixer))
        return false;
    const float currentShare = PlayableGetInputWeight(motionSet, 0);
    const float stateWeight = current ? currentShare : 1.0f - currentShare;
    const int32_t inputs = stateMixer->GetInputCount();
    if (clips.capacity() < size_t(inputs))
        clips.reserve(size_t(inputs));
    for (int32_t k = 0; k + 1 < inputs; ++k)
    {
        const float weight = PlayableGetInputWeight(stateMixer, k);
        const AnimationPlayable* input = GetResolvedInput(stateMixer, k);
        // By id, never through the clip pointer: a clip destroyed while its state plays keeps its
        // record, and scripts see it as id 0 once the id names nothing.
        const int32_t clip = input != nullptr ? input->GetSourceClipInstanceID() : 0;
        if (weight == 0.0f || clip == 0)
            continue;
        clips.push_back(AnimatorClipInfo{clip, stateWeight * weight});
    }
    return true;
}

bool AnimatorControllerPlayable::FindStateInAllLayers(uint32_t stateID, int32_t& layer, int32_t& stateIndex) const
{
    if (!IsInitialized())
        return false;
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
    {
        const LayerConstant& candidate = *LayerAt(*m_ControllerConstant, l);
        if (candidate.m_StateMachineMotionSetIndex != 0)
            continue;
        const StateMachineConstant* stateMachine = StateMachineAt(*m_ControllerConstant, candidate.m_StateMachineIndex);
        const int32_t found = stateMachine != nullptr ? FindStateIndex(*stateMachine, stateID) : -1;
        if (found >= 0)
        {
            layer = int32_t(l);
            stateIndex = found;
            return true;
        }
    }
    return false;
}

std::string AnimatorControllerPlayable::ResolveHash(uint32_t id) const
{
    RuntimeAnimatorController* controller = GetAnimatorController();
    return controller != nullptr ? controller->PathForHash(id) : std::string();
}

bool AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t stateID, float time, float transitionDuration,
                                           float transitionOffset, bool fixedTime)
{
    if (!IsInitialized() || m_ControllerConstant == nullptr)
        return false;
    if (layer == -1)
    {
        int32_t stateIndex = -1;
        if (stateID == 0)
            layer = 0;
        else if (!FindStateInAllLayers(stateID, layer, stateIndex))
            LogWarning(Messages::kStateNotFound, nullptr);
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& target = *LayerAt(*m_ControllerConstant, uint32_t(layer));
    if (target.m_StateMachineIndex == uint32_t(-1))
        return false;
    if (target.m_StateMachineIndex >= m_ControllerConstant->m_StateMachineCount ||
        target.m_StateMachineIndex >= m_InstanceState->m_StateMachineCount)
    {
        LogWarning(Messages::kCannotFindStateMachine, nullptr);
        return false;
    }
    if (target.m_StateMachineMotionSetIndex != 0)
    {
        LogWarning(Messages::kSynchronizeLayer, nullptr);
        return false;
    }
    StateMachineMemory& memory = *GetStateMachineMemory(*m_InstanceState, target.m_StateMachineIndex);
    if (time < -std::numeric_limits<float>::max())
    {
        const StateMachineConstant& stateMachine = *StateMachineAt(*m_ControllerConstant, target.m_StateMachineIndex);
        const StateConstant* current = StateAt(stateMachine, memory.m_CurrentStateIndex);
        const bool playing = current != nullptr ? StateHasID(*current, stateID) : stateID == 0;
        if (!memory.m_InTransition && playing)
            return true;
        time = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    GotoStateRequest& request = m_Requests->m_GotoStateRequests[layer];
    request.m_StateID = stateID;
    request.m_UseFixedTime = fixedTime;
    request.m_FixedTimeOffset = fixedTime ? time : 0.0f;
    request.m_NormalizedTimeOffset = fixedTime ? 0.0f : time;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionOffset;
    return true;
}

bool AnimatorControllerPlayable::Play(uint32_t stateID, int32_t layer, float normalizedTime)
{
    return GotoState(layer, stateID, normalizedTime, 0.0f, 0.0f, false);
}

bool AnimatorControllerPlayable::CrossFade(uint32_t stateID, float transitionDuration, int32_t layer, float normalizedTime)
{
    return GotoState(layer, stateID, normalizedTime, transitionDuration, 0.0f, false);
}

bool AnimatorControllerPlayable::PlayInFixedTime(uint32_t stateID, int32_t layer, float fixedTime)
{
    return GotoState(layer, stateID, fixedTime, 0.0f, 0.0f, true);
}

bool AnimatorControllerPlayable::CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int32_t layer,
                                                      float fixedTime)
{
    return GotoState(layer, stateID, fixedTime, transitionDuration, 0.0f, true);
}

namespace
{
// Clones of behaviours are hidden and never saved with a scene.
constexpr uint32_t kBehaviourCloneHideFlags = 61;

MonoBehaviour* ScriptedBehaviour(int32_t instanceID)
{
    MonoBehaviour* behaviour = instanceID != 0 ? dynamic_cast<MonoBehaviour*>(Object::FindByInstanceID(instanceID)) : nullptr;
    return behaviour != nullptr && behaviour->GetScriptCache() != nullptr && behaviour->GetScriptClass() != nullptr ? behaviour
                                                                                                              : nullptr;
}
} // namespace

bool AnimatorControllerPlayable::CreateStateMachineBehaviours(Object* animator)
{
    if (!IsInitialized() || !m_BehaviourInstances.empty())
        return true;
    const dynamic_array<int32_t>& prototypes = m_AnimatorController->GetBehaviourReferences();
    m_BehaviourInstances.reserve(prototypes.size());
    m_MessageSender.animator = animator;
    m_MessageSender.playable = this;
    for (int32_t id : prototypes)
    {
        MonoBehaviour* prototype = ScriptedBehaviour(id);
        if (prototype == nullptr || prototype->IsSharedBetweenAnimators())
        {
            m_BehaviourInstances.push_back(id);
            continue;
        }
        MonoBehaviour* clone = dynamic_cast<MonoBehaviour*>(DuplicateObject(*prototype));
        m_BehaviourInstances.push_back(clone != nullptr ? clone->GetInstanceID() : 0);
        if (clone != nullptr)
            clone->SetHideFlags(kBehaviourCloneHideFlags);
    }
    if (!m_BehaviourInstances.empty())
        return true;
    bool created = false;
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (AnimationPlayable* input = GetResolvedInput(this, port))
            created = input->CreateStateMachineBehaviours(animator) || created;
    return created;
}

void AnimatorControllerPlayable::ReleaseStateMachineBehaviours()
{
    for (int32_t id : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = ScriptedBehaviour(id);
        if (behaviour != nullptr && !behaviour->IsSharedBetweenAnimators())
            DestroyObjectWithRules(behaviour, false);
    }
    m_BehaviourInstances.free_memory();
}

Object* AnimatorControllerPlayable::GetBehaviour(ScriptingClassPtr klass) const
{
    for (int32_t id : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = ScriptedBehaviour(id);
        if (behaviour != nullptr && klass != nullptr && ScriptingClassIsSubclassOf(behaviour->GetScriptClass(), klass))
            return behaviour;
    }
    return nullptr;
}

dynamic_array<int32_t> AnimatorControllerPlayable::GetBehaviours(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> found(kMemAnimation);
    for (int32_t id : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = ScriptedBehaviour(id);
        if (behaviour != nullptr && klass != nullptr && ScriptingClassIsSubclassOf(behaviour->GetScriptClass(), klass))
            found.push_back(id);
    }
    return found;
}

AnimatorControllerPlayable* CreateAnimatorControllerPlayable(RuntimeAnimatorController* controller)
{
    AnimatorControllerPlayable* playable = NewPlayable<AnimatorControllerPlayable>();
    if (playable != nullptr)
        playable->SetAnimatorController(controller);
    return playable;
}

namespace
{
void ReportParameterResult(int32_t result, const char* shown, const Object* context)
{
    if (result & kParameterTypeMismatch)
        LogWarningFormat(context, Messages::kParameterTypeMismatchFormat, shown);
    if (result & kParameterDoesNotExist)
        LogWarningFormat(context, Messages::kParameterDoesNotExistFormat, shown);
    if (result & kParameterNotInitialized)
        LogWarning(Messages::kNotInitialized, context);
    if (result & kParameterIsControlledByCurve)
        LogWarningFormat(context, Messages::kControlledByCurveFormat, shown);
}
} // namespace

void ReportParameterError(int32_t result, const char* name, const Object* context)
{
    ReportParameterResult(result, name != nullptr ? name : "", context);
}

void ReportParameterHashError(int32_t result, uint32_t id, const Object* context)
{
    char shown[32];
    std::snprintf(shown, sizeof(shown), "Hash %d", int32_t(id));
    ReportParameterResult(result, shown, context);
}
