#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseMixing.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayBlend.h"


namespace
{
struct ActiveMixerPort
{
    AnimationPlayable* playable;
    float weight;
};

HumanPoseMask FullHumanMask()
{
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    return mask;
}

HumanPoseMask InputHumanMask(const EvaluationInput& input)
{
    return input.humanMask != nullptr ? *input.humanMask : FullHumanMask();
}

const ValueArray* DefaultsFor(const EvaluationConstant& constant, const EvaluationInput& input)
{
    return input.overrideDefaults != nullptr ? input.overrideDefaults : constant.defaultValues;
}

void ResetHumanMuscles(EvaluationMemory& memory)
{
    if (memory.humanPose != nullptr)
        ResetHumanPoseMuscles(*memory.humanPose);
    if (memory.secondHumanPose != nullptr)
        ResetHumanPoseMuscles(*memory.secondHumanPose);
}

ScriptingClassPtr AnimationClassOr(ScriptingClassPtr AnimationScriptingClasses::*member)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->*member : nullptr;
}

void ClearMaskBit(HumanPoseMask& mask, uint32_t bit)
{
    uint32_t& word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
    word &= ~(1u << (bit % 32));
}
} // namespace

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const
{
    return ScriptClassOr(AnimationClassOr(&AnimationScriptingClasses::animationMixerPlayable));
}

bool AnimationMixerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return IsOwnScriptClass(AnimationClassOr(&AnimationScriptingClasses::animationMixerPlayable), klass);
}

void AnimationMixerPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                      EvaluationOutput& output)
{
    // The active ports are counted before anything is allocated: a state's mixer nearly always
    // plays one input at full weight, which needs no list and no mixing memory at all.
    const dynamic_array<PlayablePort>& ports = m_Connections->inputs;
    const int32_t portCount = GetInputCount();
    int32_t activeCount = 0;
    int32_t firstActive = -1;
    for (int32_t port = 0; port < portCount; ++port)
    {
        const PlayablePort& entry = ports[size_t(port)];
        if (entry.playable == nullptr || !(entry.weight > 0.0f))
            continue;
        if (activeCount++ == 0)
            firstActive = port;
    }

    EvaluationMemory& out = *output.memory;
    const bool motion = (constant.hasRootMotion || constant.isHuman) && out.rootMotion != nullptr;
    if (activeCount == 0)
    {
        ClearValueArrayBoolMask(*out.mask);
        if (motion)
            ResetRootMotionResult(*out.rootMotion);
        if (constant.isHuman)
            ResetHumanMuscles(out);
        return;
    }
    if (activeCount == 1 && ports[size_t(firstActive)].weight == 1.0f)
    {
        if (AnimationPlayable* only = GetResolvedInput(this, firstActive))
            only->Evaluate(constant, input, output);
        return;
    }
    MixActiveInputs(constant, input, output, firstActive, activeCount);
}

// Apart from Evaluate, whose common case (one input at full weight) then takes none of this
// path's stack and saved registers.
void AnimationMixerPlayable::MixActiveInputs(const EvaluationConstant& constant, const EvaluationInput& input,
                                             EvaluationOutput& output, int32_t firstActive, int32_t activeCount)
{
    const dynamic_array<PlayablePort>& ports = m_Connections->inputs;
    const int32_t portCount = GetInputCount();
    EvaluationMemory& out = *output.memory;
    const bool motion = (constant.hasRootMotion || constant.isHuman) && out.rootMotion != nullptr;
    dynamic_array<ActiveMixerPort> active(kMemTempAlloc);
    active.reserve(size_t(activeCount));
    for (int32_t port = firstActive; port < portCount; ++port)
    {
        const PlayablePort& entry = ports[size_t(port)];
        if (entry.playable != nullptr && entry.weight > 0.0f)
            active.push_back(ActiveMixerPort{GetResolvedInput(this, port), entry.weight});
    }

    ClearValueArrayBoolMask(*out.mask);
    if (motion)
        ClearRootMotionResult(*out.rootMotion);
    if (constant.isHuman)
    {
        if (out.humanPose != nullptr)
            ClearHumanPoseForAccumulation(*out.humanPose);
        if (out.secondHumanPose != nullptr)
            ClearHumanPoseForAccumulation(*out.secondHumanPose);
    }
    LabelRuntimeAllocator temporary(kMemTempAlloc);
    // Shaped as the output the inputs' values are summed into, which is what the sums walk; counting
    // the constant's entries again for every mix cost as much as a tenth of a mix of four inputs.
    const ValueArrayShape shape = GetValueArrayShape(*out.values);
    ValueArrayWeights* weights = AllocValueArrayWeights(shape, temporary);
    EvaluationMemory* scratch =
        CreateEvaluationMemory(shape, constant.hasRootMotion, constant.isHuman, constant.singleHumanPose, temporary);
    if (weights == nullptr || scratch == nullptr)
    {
        FreeValueArrayWeights(weights, temporary);
        DestroyEvaluationMemory(scratch, temporary);
        return;
    }
    const HumanPoseMask humanMask = InputHumanMask(input);
    float weightSum = 0.0f;
    for (const ActiveMixerPort& port : active)
    {
        if (port.playable == nullptr)
            continue;
        weightSum += port.weight;
        ClearValueArrayBoolMask(*scratch->mask);
        EvaluationOutput inputOutput{scratch, false};
        port.playable->Evaluate(constant, input, inputOutput);
        output.applyFootIK = output.applyFootIK || inputOutput.applyFootIK;
        AccumulateWeightedValues(*out.values, *weights, *out.mask, *scratch->values, *scratch->mask, port.weight);
        if (motion && scratch->rootMotion != nullptr)
            AccumulateRootMotionResult(*out.rootMotion, *scratch->rootMotion, port.weight, constant.hasRootMotion,
                                       constant.isHuman, humanMask);
        if (constant.isHuman)
        {
            if (out.humanPose != nullptr && scratch->humanPose != nullptr)
                AccumulateHumanPose(*out.humanPose, *scratch->humanPose, port.weight);
            if (out.secondHumanPose != nullptr && scratch->secondHumanPose != nullptr)
                AccumulateHumanPose(*out.secondHumanPose, *scratch->secondHumanPose, port.weight);
        }
    }
    // An additive input's missing weight adds nothing, so it is not topped up.
    CompleteWeightedValues(*out.values, *out.mask, *weights, input.additive ? nullptr : DefaultsFor(constant, input));
    if (motion)
        NormalizeRootMotionResult(*out.rootMotion, constant.hasRootMotion, constant.isHuman, humanMask, weightSum);
    if (constant.isHuman)
    {
        if (out.humanPose != nullptr)
            FinishHumanPoseAccumulation(*out.humanPose, weightSum);
        if (out.secondHumanPose != nullptr)
            FinishHumanPoseAccumulation(*out.secondHumanPose, weightSum);
    }
    FreeValueArrayWeights(weights, temporary);
    DestroyEvaluationMemory(scratch, temporary);
}

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
    : m_LayerMemory(kMemDynamicArray), m_Layers(kMemDynamicArray), m_KeepLayerMemory(true)
{
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    ReleaseLayerMemory();
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const
{
    return ScriptClassOr(AnimationClassOr(&AnimationScriptingClasses::animationLayerMixerPlayable));
}

bool AnimationLayerMixerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return IsOwnScriptClass(AnimationClassOr(&AnimationScriptingClasses::animationLayerMixerPlayable), klass);
}

void AnimationLayerMixerPlayable::ReleaseLayerMemory()
{
    for (EvaluationMemory* memory : m_LayerMemory)
        DestroyEvaluationMemory(memory, m_Allocator);
    m_LayerMemory.clear();
}

void AnimationLayerMixerPlayable::OnDestroy()
{
    if (m_MemoryAllocated)
        ReleaseLayerMemory();
    AnimationPlayable::OnDestroy();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* input, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(input, port);
    if (connected)
        m_Layers.resize(size_t(GetInputCount()));
    return connected;
}

void AnimationLayerMixerPlayable::AllocateEvaluationMemory(const EvaluationConstant& constant)
{
    if (m_KeepLayerMemory && !m_MemoryAllocated && constant.valueConstant != nullptr)
    {
        const size_t count = size_t(GetInputCount());
        if (m_LayerMemory.size() != count)
        {
            ReleaseLayerMemory();
            for (size_t index = 0; index < count; ++index)
                m_LayerMemory.push_back(CreateEvaluationMemory(*constant.valueConstant, constant.hasRootMotion,
                                                               constant.isHuman, constant.singleHumanPose, m_Allocator));
        }
        for (EvaluationMemory* memory : m_LayerMemory)
            if (memory != nullptr && constant.defaultValues != nullptr)
                CopyValueArray(*constant.defaultValues, *memory->values);
    }
    m_MemoryAllocated = true;
}

const EvaluationMemory* AnimationLayerMixerPlayable::GetLayerMemory(int32_t index) const
{
    return index >= 0 && size_t(index) < m_LayerMemory.size() ? m_LayerMemory[size_t(index)] : nullptr;
}

LayerRecord& AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    return m_Layers[size_t(index)];
}

const LayerRecord& AnimationLayerMixerPlayable::GetLayer(int32_t index) const
{
    return m_Layers[size_t(index)];
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events)
{
    for (int32_t port = 0; port < GetInputCount(); ++port)
    {
        const float product = weight * m_Connections->inputs[size_t(port)].weight;
        if (!(product > 0.0f))
            continue;
        if (AnimationPlayable* resolved = GetResolvedInput(this, port))
            resolved->CollectAnimationEvents(product, events);
    }
}

void AnimationLayerMixerPlayable::DeallocateEvaluationMemory()
{
    OnDestroy();
}

EvaluationInput AnimationLayerMixerPlayable::LayerInput(const EvaluationInput& input, int32_t index,
                                                        const ValueArray* layerDefaults) const
{
    EvaluationInput layered = input;
    layered.additive = m_Layers[size_t(index)].additive;
    if (m_Layers[size_t(index)].humanMask != nullptr)
        layered.humanMask = m_Layers[size_t(index)].humanMask;
    layered.overrideDefaults = layerDefaults;
    return layered;
}

void AnimationLayerMixerPlayable::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                           EvaluationOutput& output)
{
    EvaluationMemory& out = *output.memory;
    const int32_t count = GetInputCount();
    const bool keep = m_KeepLayerMemory && m_LayerMemory.size() == size_t(count) && count > 0;
    const ValueArray* layerDefaults = keep && m_LayerMemory[0] != nullptr ? m_LayerMemory[0]->values : nullptr;

    if (count == 1)
    {
        const EvaluationInput layered = LayerInput(input, 0, layerDefaults);
        if (AnimationPlayable* resolved = GetResolvedInput(this, 0))
            resolved->Evaluate(constant, layered, output);
        if (m_Layers[0].valueMask != nullptr)
            AndValueArrayBoolMask(*out.mask, *m_Layers[0].valueMask);
        if (constant.isHuman && out.humanPose != nullptr)
            ClearHumanPoseUnmasked(*out.humanPose, InputHumanMask(layered));
        if (keep && m_LayerMemory[0] != nullptr)
            CopyEvaluationMemory(out, *m_LayerMemory[0], constant.hasRootMotion, constant.isHuman, FullHumanMask());
        return;
    }
    BlendLayers(constant, input, output, keep, layerDefaults);
}

// Apart from Evaluate, whose common case (one layer) then takes none of this path's stack and
// saved registers.
void AnimationLayerMixerPlayable::BlendLayers(const EvaluationConstant& constant, const EvaluationInput& input,
                                              EvaluationOutput& output, bool keep, const ValueArray* layerDefaults)
{
    EvaluationMemory& out = *output.memory;
    const int32_t count = GetInputCount();
    const bool motion = (constant.hasRootMotion || constant.isHuman) && out.rootMotion != nullptr;
    // While layering a set flag means "not yet written": the entry still reads its default.
    FillValueArrayBoolMask(*out.mask, 1);
    if (motion)
        ResetRootMotionResult(*out.rootMotion);
    if (constant.isHuman)
        ResetHumanMuscles(out);
    LabelRuntimeAllocator temporary(kMemTempAlloc);
    EvaluationMemory* scratch = nullptr;
    if (!keep && count > 0)
        scratch = CreateEvaluationMemory(GetValueArrayShape(*out.values), constant.hasRootMotion, constant.isHuman,
                                         constant.singleHumanPose, temporary);
    const ValueArray* defaults = constant.defaultValues != nullptr ? constant.defaultValues : out.values;
    for (int32_t port = 0; port < count; ++port)
    {
        const float weight = m_Connections->inputs[size_t(port)].weight;
        EvaluationMemory* target = keep ? m_LayerMemory[size_t(port)] : scratch;
        AnimationPlayable* resolved = GetResolvedInput(this, port);
        if (!(weight > 0.0f) || target == nullptr || resolved == nullptr)
            continue;
        const LayerRecord& layer = m_Layers[size_t(port)];
        const EvaluationInput layered = LayerInput(input, port, layerDefaults);
        ClearValueArrayBoolMask(*target->mask);
        EvaluationOutput layerOutput{target, false};
        resolved->Evaluate(constant, layered, layerOutput);
        output.applyFootIK = output.applyFootIK || layerOutput.applyFootIK;
        if (layer.valueMask != nullptr)
            AndValueArrayBoolMask(*target->mask, *layer.valueMask);
        BlendValueArrayLayer(*defaults, *target->values, *target->mask, weight, layer.additive, *out.values, *out.mask);
        const HumanPoseMask humanMask = InputHumanMask(layered);
        if (!layer.additive && motion && target->rootMotion != nullptr)
            LerpRootMotionResult(*out.rootMotion, *target->rootMotion, weight,
                                 constant.hasRootMotion && layer.addsRootMotion, constant.isHuman, humanMask);
        if (!constant.isHuman)
            continue;
        HumanPoseMask handMask = humanMask;
        if (!constant.hasLeftHand)
            ClearMaskBit(handMask, kHumanPoseMaskLeftHandBit);
        if (!constant.hasRightHand)
            ClearMaskBit(handMask, kHumanPoseMaskRightHandBit);
        auto blend = layer.additive ? &AddHumanPoseMasked : &BlendHumanPoseMasked;
        if (out.humanPose != nullptr && target->humanPose != nullptr)
            blend(*out.humanPose, *target->humanPose, weight, handMask);
        if (out.secondHumanPose != nullptr && target->secondHumanPose != nullptr &&
            HumanPoseMaskBit(handMask, kHumanPoseMaskRootBit))
            blend(*out.secondHumanPose, *target->secondHumanPose, weight, handMask);
    }
    DestroyEvaluationMemory(scratch, temporary);
    InvertValueArrayBoolMask(*out.mask);
}
