// goal BM_AnimationMixer_FourInputsOf256Floats <= 1.5 x BM_AnimationMixer_HandWrittenWeightedSum

#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"

#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr uint32_t kMixedFloatCount = 256;
constexpr int kMixedInputCount = 4;

// Stands for a sampled clip: writes every float from its own table and flags every other one,
// the way a clip binding leaves the curves it does not animate unflagged.
class TableSource : public AnimationPlayable
{
public:
    explicit TableSource(float base) : m_Values(kMixedFloatCount)
    {
        for (uint32_t index = 0; index < kMixedFloatCount; ++index)
            m_Values[index] = base + float(index);
    }
    void Evaluate(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput& output) override
    {
        float* values = output.memory->values->m_FloatValues.Get();
        uint8_t* mask = output.memory->mask->m_FloatValues.Get();
        for (uint32_t index = 0; index < kMixedFloatCount; ++index)
        {
            values[index] = m_Values[index];
            mask[index] = uint8_t((index & 1u) == 0u);
        }
    }
    const std::vector<float>& Values() const { return m_Values; }

private:
    std::vector<float> m_Values;
};

struct MixerFixture
{
    MixerFixture()
    {
        CreatePlayableGraphData();
        valueConstant = CreateUniformValueArrayConstant(kFloatType, kMixedFloatCount, allocator);
        defaults = AllocValueArray(*valueConstant, allocator);
        for (uint32_t index = 0; index < kMixedFloatCount; ++index)
            defaults->m_FloatValues.Get()[index] = 100.0f;
        constant.valueConstant = valueConstant;
        constant.defaultValues = defaults;
        memory = CreateEvaluationMemory(*valueConstant, false, false, true, allocator);
        mixer = NewPlayable<AnimationMixerPlayable>();
        const float weights[kMixedInputCount] = {0.1f, 0.2f, 0.3f, 0.25f};
        for (int input = 0; input < kMixedInputCount; ++input)
        {
            sources.push_back(NewPlayable<TableSource>(float(input)));
            AnimationPlayableConnect(sources.back(), mixer, 0, -1);
            PlayableSetInputWeight(mixer, input, weights[input]);
            this->weights.push_back(weights[input]);
        }
    }
    ~MixerFixture()
    {
        DestroyPlayable(mixer);
        RunPlayableDeletionPass();
        DestroyEvaluationMemory(memory, allocator);
        DeallocateIfNotNull(defaults, allocator);
        FreeValueArrayConstant(valueConstant, allocator);
        DestroyPlayableGraphData();
    }

    LabelRuntimeAllocator allocator{kMemAnimation};
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaults = nullptr;
    EvaluationConstant constant;
    EvaluationMemory* memory = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    std::vector<TableSource*> sources;
    std::vector<float> weights;
};

void BM_AnimationMixer_FourInputsOf256Floats(benchmark::State& state)
{
    MixerFixture fixture;
    EvaluationInput input;
    EvaluationOutput output{fixture.memory, false};
    for (auto _ : state)
    {
        fixture.mixer->Evaluate(fixture.constant, input, output);
        benchmark::DoNotOptimize(fixture.memory->values->m_FloatValues.Get()[7]);
    }
}
BENCHMARK(BM_AnimationMixer_FourInputsOf256Floats);

// The same mix written out by hand: each input evaluated into a scratch array with its mask, the
// flagged entries summed by weight, then the missing weight filled from the defaults.
void BM_AnimationMixer_HandWrittenWeightedSum(benchmark::State& state)
{
    MixerFixture fixture;
    EvaluationInput input;
    EvaluationMemory* scratch = CreateEvaluationMemory(*fixture.valueConstant, false, false, true, fixture.allocator);
    EvaluationOutput scratchOutput{scratch, false};
    std::vector<float> weightSums(kMixedFloatCount);
    std::vector<uint8_t> written(kMixedFloatCount);
    float* out = fixture.memory->values->m_FloatValues.Get();
    const float* defaults = fixture.defaults->m_FloatValues.Get();
    for (auto _ : state)
    {
        for (uint32_t index = 0; index < kMixedFloatCount; ++index)
        {
            weightSums[index] = 0.0f;
            written[index] = 0;
        }
        for (int source = 0; source < kMixedInputCount; ++source)
        {
            fixture.sources[size_t(source)]->Evaluate(fixture.constant, input, scratchOutput);
            const float weight = fixture.weights[size_t(source)];
            const float* values = scratch->values->m_FloatValues.Get();
            const uint8_t* mask = scratch->mask->m_FloatValues.Get();
            for (uint32_t index = 0; index < kMixedFloatCount; ++index)
            {
                if (mask[index] == 0)
                    continue;
                if (written[index] == 0)
                {
                    out[index] = 0.0f;
                    written[index] = 1;
                }
                out[index] += weight * values[index];
                weightSums[index] += weight;
            }
        }
        for (uint32_t index = 0; index < kMixedFloatCount; ++index)
            if (written[index] != 0 && weightSums[index] < 1.0f)
                out[index] += (1.0f - weightSums[index]) * defaults[index];
        benchmark::DoNotOptimize(out[7]);
    }
    DestroyEvaluationMemory(scratch, fixture.allocator);
}
BENCHMARK(BM_AnimationMixer_HandWrittenWeightedSum);
} // namespace
