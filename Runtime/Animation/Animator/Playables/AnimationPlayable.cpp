#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <new>

namespace
{
template<class T>
T* NewRecord(RuntimeAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    return storage != nullptr ? ::new (storage) T() : nullptr;
}

// Calls visit with each resolved input in port order, with its port.
template<class Visit>
void ForEachResolvedInput(const Playable& playable, Visit visit)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
        if (AnimationPlayable* resolved = GetResolvedInput(&playable, port))
            visit(*resolved, port);
}

ScriptingClassPtr AnimationPlayableScriptClass()
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animationPlayable : nullptr;
}
} // namespace

EvaluationMemory* CreateEvaluationMemory(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool singleHumanPose, RuntimeAllocator& allocator)
{
    return CreateEvaluationMemory(GetValueArrayShape(constant), hasRootMotion, isHuman, singleHumanPose, allocator);
}

EvaluationMemory* CreateEvaluationMemory(const ValueArrayShape& shape, bool hasRootMotion, bool isHuman,
                                         bool singleHumanPose, RuntimeAllocator& allocator)
{
    EvaluationMemory* memory = NewRecord<EvaluationMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    *memory = EvaluationMemory{};
    memory->values = AllocValueArray(shape, allocator);
    memory->mask = AllocValueArrayBoolMask(shape, allocator);
    if (hasRootMotion || isHuman)
    {
        memory->rootMotion = NewRecord<RootMotionResult>(allocator);
        if (memory->rootMotion != nullptr)
            ResetRootMotionResult(*memory->rootMotion);
    }
    if (isHuman)
    {
        memory->humanPose = NewRecord<HumanPose>(allocator);
        if (memory->humanPose != nullptr)
            ResetHumanPose(*memory->humanPose);
        if (!singleHumanPose)
        {
            memory->secondHumanPose = NewRecord<HumanPose>(allocator);
            if (memory->secondHumanPose != nullptr)
                ResetHumanPose(*memory->secondHumanPose);
        }
    }
    if (memory->values == nullptr || memory->mask == nullptr || ((hasRootMotion || isHuman) && memory->rootMotion == nullptr) ||
        (isHuman && (memory->humanPose == nullptr || (!singleHumanPose && memory->secondHumanPose == nullptr))))
    {
        DestroyEvaluationMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyEvaluationMemory(EvaluationMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    DeallocateIfNotNull(memory->values, allocator);
    if (memory->mask != nullptr)
        FreeValueArrayBoolMask(memory->mask, allocator);
    allocator.Deallocate(memory->rootMotion);
    allocator.Deallocate(memory->humanPose);
    allocator.Deallocate(memory->secondHumanPose);
    allocator.Deallocate(memory);
}

void CopyEvaluationMemory(const EvaluationMemory& source, EvaluationMemory& destination, bool hasRootMotion,
                          bool isHuman, const HumanPoseMask& humanMask)
{
    CopyValueArray(*source.values, *destination.values);
    CopyValueArrayBoolMask(*destination.mask, *source.mask);
    if (source.rootMotion != nullptr && destination.rootMotion != nullptr)
        CopyRootMotionResult(*destination.rootMotion, *source.rootMotion, hasRootMotion, isHuman, humanMask);
    if (!isHuman)
        return;
    if (source.humanPose != nullptr && destination.humanPose != nullptr)
        CopyHumanPoseMasked(*destination.humanPose, *source.humanPose, humanMask);
    if (source.secondHumanPose != nullptr && destination.secondHumanPose != nullptr)
        CopyHumanPoseMasked(*destination.secondHumanPose, *source.secondHumanPose, humanMask);
}

AnimationPlayable::AnimationPlayable()
    : Playable(kPlayableKindAnimation), m_TopologyChanged(false), m_Allocator(kMemAnimation), m_MemoryAllocated(false),
      m_PrepareRequested(false), m_RebindRequested(false)
{
}

AnimationPlayable::~AnimationPlayable()
{
    m_SourceReference.Release();
}

ScriptingClassPtr AnimationPlayable::GetScriptClass() const
{
    return ScriptClassOr(AnimationPlayableScriptClass());
}

bool AnimationPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    if (klass != nullptr && klass == AnimationPlayableScriptClass())
        return true;
    return Playable::IsOfScriptClass(klass);
}

ScriptingClassPtr AnimationPlayable::ScriptClassOr(ScriptingClassPtr own) const
{
    return m_ManagedInstance == nullptr && own != nullptr ? own : Playable::GetScriptClass();
}

bool AnimationPlayable::IsOwnScriptClass(ScriptingClassPtr own, ScriptingClassPtr klass) const
{
    if (klass != nullptr && klass == own)
        return true;
    return AnimationPlayable::IsOfScriptClass(klass);
}

void AnimationPlayable::OnDestroy()
{
    m_MemoryAllocated = false;
    Playable::OnDestroy();
}

bool AnimationPlayable::SetInputConnection(Playable* input, int32_t port)
{
    const bool connected = Playable::SetInputConnection(input, port);
    m_TopologyChanged = true;
    return connected;
}

void AnimationPlayable::AllocateEvaluationMemory(const EvaluationConstant&)
{
    m_MemoryAllocated = true;
}

void AnimationPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                 EvaluationOutput& output)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.Evaluate(constant, input, output); });
}

const char* AnimationPlayable::GetTypeName() const
{
    return "AnimationPlayable";
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<Object*>& clips)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.CollectAnimationClips(clips); });
}

void AnimationPlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationMemory* memory)
{
    m_TopologyChanged = false;
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.PrepareEvaluation(constant, memory); });
}

void AnimationPlayable::CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t port) {
        node.CollectAnimationEvents(weight * m_Connections->inputs[size_t(port)].weight, events);
    });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<Playable*>& playables)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.CollectControllerPlayables(playables); });
}

void AnimationPlayable::ReleaseStateMachineBehaviours()
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.ReleaseStateMachineBehaviours(); });
}

void AnimationPlayable::DeallocateEvaluationMemory()
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.DeallocateEvaluationMemory(); });
}

void AnimationPlayable::AddAssetDependencies(dynamic_array<Object*>& dependencies)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.AddAssetDependencies(dependencies); });
}

bool AnimationPlayable::NeedsRebinding()
{
    bool needed = m_TopologyChanged;
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { needed = node.NeedsRebinding() || needed; });
    return needed;
}

bool AnimationPlayable::HasRootOffset()
{
    bool offset = false;
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { offset = node.HasRootOffset() || offset; });
    return offset;
}

bool AnimationPlayable::CreateStateMachineBehaviours(Object* animator)
{
    bool created = false;
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) {
        created = node.CreateStateMachineBehaviours(animator) || created;
    });
    return created;
}

Object* AnimationPlayable::GetSourceAsset() const
{
    return nullptr;
}

int32_t AnimationPlayable::GetSourceClipInstanceID() const
{
    return 0;
}

void AnimationPlayable::SetEventFlags(uint32_t)
{
}

void AnimationPlayable::DestroyTree(RuntimeAllocator& allocator)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& node, int32_t) { node.DestroyTree(allocator); });
    DestroyWithAllocator(allocator);
}

void AnimationPlayable::DestroyWithAllocator(RuntimeAllocator& allocator)
{
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

void AnimationPlayable::SetSourceReference(Object* object)
{
    m_SourceReference = AssetReference(object);
}

Object* FindPlayableSourceObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return CurrentThreadIsMainThread() ? Object::FindByInstanceID(instanceID)
                                       : Object::FindByInstanceIDLocked(instanceID, true);
}

AnimationPlayable* FirstAnimationPlayableFrom(Playable* input)
{
    while (input != nullptr && input->GetKind() != kPlayableKindAnimation)
        input = input->GetInputCount() > 0 ? input->GetInput(0) : nullptr;
    return static_cast<AnimationPlayable*>(input);
}

namespace
{
void ClearTopologyIfAnimation(Playable* playable)
{
    if (playable != nullptr && playable->GetKind() == kPlayableKindAnimation)
        static_cast<AnimationPlayable*>(playable)->ClearTopologyChanged();
}
} // namespace

bool AnimationPlayableConnect(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort)
{
    const bool connected = PlayableConnect(source, target, sourcePort, targetPort);
    ClearTopologyIfAnimation(source);
    ClearTopologyIfAnimation(target);
    return connected;
}

void AnimationPlayableDisconnectInput(Playable* playable, int32_t port)
{
    PlayableDisconnectInput(playable, port);
    ClearTopologyIfAnimation(playable);
}

void TraversePlayableGraph(AnimationPlayable* playable, const EvaluationConstant& constant)
{
    if (playable == nullptr)
        return;
    playable->AllocateEvaluationMemory(constant);
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        TraversePlayableGraph(GetResolvedInput(playable, port), constant);
}

void DestroyPlayableTree(AnimationPlayable* playable)
{
    if (playable == nullptr)
        return;
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        DestroyPlayableTree(GetResolvedInput(playable, port));
    playable->OnDestroy();
}

void ClearEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput&, EvaluationOutput& output)
{
    EvaluationMemory& memory = *output.memory;
    FillValueArrayBoolMask(*memory.mask, 0);
    if (constant.hasRootMotion && memory.rootMotion != nullptr)
        ResetRootMotionResult(*memory.rootMotion);
    if (constant.isHuman)
    {
        if (memory.humanPose != nullptr)
            ResetHumanPoseMuscles(*memory.humanPose);
        if (memory.secondHumanPose != nullptr)
            ResetHumanPoseMuscles(*memory.secondHumanPose);
    }
}

void CompleteEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input,
                              EvaluationOutput& output)
{
    EvaluationMemory& memory = *output.memory;
    if (constant.defaultValues != nullptr)
        InvertMaskAndCopyMaskedValues(*constant.defaultValues, *memory.values, *memory.mask);
    else
        InvertValueArrayBoolMask(*memory.mask);
    if (!(constant.hasRootMotion || constant.isHuman) || memory.rootMotion == nullptr || input.frame == nullptr)
        return;
    RootMotionResult& motion = *memory.rootMotion;
    const float deltaTime = input.frame->deltaTime;
    motion.m_DeltaTime = deltaTime;
    if (input.frame->keepVelocitiesUnscaled)
        return;
    if (deltaTime == 0.0f)
    {
        motion.m_Velocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
        motion.m_AngularVelocity = float4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    for (float4* vector : {&motion.m_Velocity, &motion.m_AngularVelocity})
    {
        vector->x /= deltaTime;
        vector->y /= deltaTime;
        vector->z /= deltaTime;
    }
}
