#pragma once
// The two mixing playables. The mixer blends its inputs by their port weights into one pose, the
// missing weight filled from the defaults; the layer mixer applies its inputs one after another as
// override or additive layers, each with its weight and optional value and human masks. Neither
// normalises the weights, and a port whose weight is not above 0 never evaluates its input (except
// the layer mixer's only input).

#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    const char* GetTypeName() const override { return "AnimationMixerPlayable"; }

private:
    // Two or more active inputs, or one below full weight, from the first active port on.
    void MixActiveInputs(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output,
                         int32_t firstActive, int32_t activeCount);
};

struct LayerRecord
{
    // Only read when the evaluation has root motion.
    bool addsRootMotion = false;
    bool additive = false;
    // Null: every entry.
    const ValueArrayBoolMask* valueMask = nullptr;
    // Null: the evaluation input's.
    const HumanPoseMask* humanMask = nullptr;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    // Frees the layer memory, then the base's release.
    void OnDestroy() override;
    // A taken input resizes the layer records to the input count, new ones zeroed.
    bool SetInputConnection(Playable* input, int32_t port) override;
    // With kept layer memory: one memory per input, holding the defaults.
    void AllocateEvaluationMemory(const EvaluationConstant& constant) override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override;
    // Products of weight and port weight that are not above 0 are dropped.
    void CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events) override;
    void DeallocateEvaluationMemory() override;

    // Callers keep the index below the input count.
    LayerRecord& GetLayer(int32_t index);
    const LayerRecord& GetLayer(int32_t index) const;
    bool GetKeepLayerMemory() const { return m_KeepLayerMemory; }
    void SetKeepLayerMemory(bool keep) { m_KeepLayerMemory = keep; }
    // Null before the memory is allocated or without kept layer memory.
    const EvaluationMemory* GetLayerMemory(int32_t index) const;

private:
    void ReleaseLayerMemory();
    // The input layer index is evaluated with: its additivity and human mask, and the defaults.
    EvaluationInput LayerInput(const EvaluationInput& input, int32_t index, const ValueArray* layerDefaults) const;
    // Two or more layers (or none), each into its kept memory when keep, else into one scratch.
    void BlendLayers(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output,
                     bool keep, const ValueArray* layerDefaults);

    dynamic_array<EvaluationMemory*> m_LayerMemory;
    dynamic_array<LayerRecord> m_Layers;
    bool m_KeepLayerMemory;
};
