// goal BM_EvaluateBlendTree <= 1.5 x BM_PlainLineTreeWalkSameWork
// goal BM_ComputeFreeformDirectional2dWeights <= 1.5 x BM_HandWrittenFreeformDirectionalLoop

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Blend2d.h"
#include "Runtime/Animation/Runtime/Controller/BlendTree.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/FakePlayableGraph.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const uint32_t kSampleCount = 64;

// Results go here so that the loops cannot be dropped; read by nothing.
volatile float g_ControllerBenchmarkSink;

// Eight children around the centre at two radii, their neighbour lists precomputed, and 64 blend
// positions over the area.
struct DirectionalFixture
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    BlendTreeNodeConstant* node = nullptr;
    std::vector<float2> samples;
    float weights[8];
    int32_t neighbors[8];
    float2 points[8];

    DirectionalFixture()
    {
        std::vector<float2> positions;
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i < 8; ++i)
        {
            const float angle = 0.7853982f * float(i);
            const float radius = i % 2 == 0 ? 1.0f : 2.0f;
            positions.push_back(float2{radius * cosf(angle), radius * sinf(angle)});
            children.push_back(i + 1);
        }
        node = CreateBlendTreeNode2d(1, 2, kBlendFreeformDirectional2d, 8, children.data(), positions.data(), allocator);
        for (uint32_t s = 0; s < kSampleCount; ++s)
            samples.push_back(float2{1.7f * sinf(0.37f * float(s)), 1.7f * cosf(0.23f * float(s))});
    }
    ~DirectionalFixture() { DestroyBlendTreeNode(node, allocator); }
};

void BM_ComputeFreeformDirectional2dWeights(benchmark::State& state)
{
    DirectionalFixture f;
    const Blend2dDataConstant& data = *f.node->m_Blend2dData;
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        const float2 at = f.samples[s++ % kSampleCount];
        ComputeFreeformDirectional2dWeights(data, f.weights, f.neighbors, f.points, at.x, at.y, kBlend2dWeights);
        checksum += f.weights[s % 8];
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations() * 8);
}

// The anchor: the same formulas written out in one loop over the same arrays and neighbour lists.
void BM_HandWrittenFreeformDirectionalLoop(benchmark::State& state)
{
    DirectionalFixture f;
    const Blend2dDataConstant& data = *f.node->m_Blend2dData;
    const uint32_t n = 8;
    const float2* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const float2* pairVectors = data.m_ChildPairVectorArray.Get();
    const float* pairInverses = data.m_ChildPairAvgMagInvArray.Get();
    const MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        const float2 at = f.samples[s++ % kSampleCount];
        const float x = at.x, y = at.y;
        const float r = sqrtf(x * x + y * y);
        const bool origin = x == 0.0f && y == 0.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float2 p = positions[i];
            float angle = 0.0f;
            if (!origin && !(p.x == 0.0f && p.y == 0.0f))
            {
                float c = (p.x * x + p.y * y) / (sqrtf(p.x * p.x + p.y * p.y) * r);
                c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
                angle = acosf(c);
                if (y * p.x - x * p.y < 0.0f)
                    angle = -angle;
            }
            f.points[i] = float2{angle, r - magnitudes[i]};
        }
        float sum = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            float weight = 1.0f - fabsf(f.points[i].x) * 0.31830987f;
            const uint32_t* neighbor = lists[i].m_NeighborArray.Get();
            for (uint32_t k = 0; k < lists[i].m_NeighborCount; ++k)
            {
                const uint32_t j = neighbor[k];
                const uint32_t pair = i + j * n;
                float pairAngle = pairVectors[pair].x;
                const float pairMagnitude = pairVectors[pair].y;
                const float band = f.points[i].y * pairInverses[pair];
                float a = f.points[i].x;
                if (positions[i].x == 0.0f && positions[i].y == 0.0f)
                    pairAngle = f.points[j].x;
                else if (positions[j].x == 0.0f && positions[j].y == 0.0f)
                    pairAngle = a;
                else if (pairAngle == 0.0f)
                    a = 0.0f;
                else if (origin)
                    a = pairAngle;
                const float v =
                    1.0f - (a * pairAngle + band * pairMagnitude) / (pairAngle * pairAngle + pairMagnitude * pairMagnitude);
                if (v <= 0.0f)
                {
                    weight = 0.0f;
                    break;
                }
                weight = v < weight ? v : weight;
            }
            f.weights[i] = weight;
            sum += weight;
        }
        if (sum > 0.0f)
        {
            const float inverse = 1.0f / sum;
            for (uint32_t i = 0; i < n; ++i)
                f.weights[i] *= inverse;
        }
        else
        {
            for (uint32_t i = 0; i < n; ++i)
                f.weights[i] = 1.0f / float(n);
        }
        checksum += f.weights[s % 8];
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations() * 8);
}

// A 1D tree of five leaves over one parameter, on clips of five lengths, and 64 parameter values
// across and past the thresholds.
struct LineTreeFixture
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    FakePlayableGraph graph;
    std::vector<Object*> clips;
    const float thresholds[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    const float lengths[5] = {1.0f, 0.8f, 0.6f, 0.5f, 0.4f};
    const float durations[5] = {1.0f, 1.0f, 1.25f, 1.0f, 0.8f};
    BlendTreeConstant* tree = nullptr;
    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    std::vector<float> samples;

    LineTreeFixture()
    {
        BlendTreeNodeConstant* nodes[6];
        const uint32_t children[5] = {1, 2, 3, 4, 5};
        nodes[0] = CreateBlendTreeNode1d(7, 5, children, thresholds, allocator);
        for (uint32_t i = 0; i < 5; ++i)
        {
            clips.push_back(AsObject(&graph.AddClip(lengths[i])));
            nodes[i + 1] = CreateBlendTreeLeafNode(i, durations[i], false, 0.0f, allocator);
        }
        tree = CreateBlendTreeConstant(nodes, 6, allocator);
        constant = CreateUniformValueArrayConstant(kFloatType, 1, allocator);
        constant->m_ValueArray[0].m_ID = 7;
        values = AllocValueArray(*constant, allocator);
        output = AllocBlendTreeOutput(6, allocator);
        workspace = AllocBlendTreeWorkspace(6, allocator);
        for (uint32_t s = 0; s < kSampleCount; ++s)
            samples.push_back(-0.2f + 2.4f * float(s) / float(kSampleCount - 1));
    }
    ~LineTreeFixture()
    {
        FreeBlendTreeWorkspace(workspace, allocator);
        FreeBlendTreeOutput(output, allocator);
        DeallocateIfNotNull(values, allocator);
        FreeValueArrayConstant(constant, allocator);
        DestroyBlendTreeConstant(tree, allocator);
    }
};

void BM_EvaluateBlendTree(benchmark::State& state)
{
    LineTreeFixture f;
    const BlendTreeValueContext context{f.constant, f.values};
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        f.values->m_FloatValues[0] = f.samples[s++ % kSampleCount];
        EvaluateBlendTree(*f.tree, context, *f.output, *f.workspace, f.clips.data());
        checksum += f.output->m_Duration + f.output->m_Entries[0].m_Weight;
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations());
}

// The value clamped to the five leaves' thresholds, and its one-dimensional weight of leaf i, as
// the line tree's anchors write them.
inline float PlainLineClamp(const float (&thresholds)[5], float v)
{
    v = v > thresholds[0] ? v : thresholds[0];
    return thresholds[4] < v ? thresholds[4] : v;
}

inline float PlainLineWeight(const float (&thresholds)[5], uint32_t i, float v)
{
    if (v >= thresholds[i])
        return i == 4 ? 1.0f : (v > thresholds[i + 1] ? 0.0f : (v - thresholds[i + 1]) / (thresholds[i] - thresholds[i + 1]));
    return i == 0 ? 1.0f : (v < thresholds[i - 1] ? 0.0f : (v - thresholds[i - 1]) / (thresholds[i] - thresholds[i - 1]));
}

// The same-work anchors' plain parameter table: a float found by its id, 0 for another type or
// none.
struct PlainParameter
{
    uint32_t id;
    uint32_t type;
    uint32_t slot;
};

inline float PlainFloatParameter(const PlainParameter (&parameters)[1], const float* values, uint32_t id)
{
    for (const PlainParameter& parameter : parameters)
        if (parameter.id == id)
            return parameter.type == kFloatType ? values[parameter.slot] : 0.0f;
    return 0.0f;
}

// One weighted leaf's output entry, written plainly; answers the leaf's share of the duration, its
// clip's length through the two playable hooks times its own duration and weight.
inline float WritePlainLeaf(BlendTreeOutputEntry& entry, int32_t clipIndex, float weight, float leafDuration,
                            float cycleOffset, bool mirror, int32_t leafIndex, Object* clip,
                            const AnimationPlayableHooks& hooks)
{
    entry.m_ClipIndex = clipIndex;
    entry.m_Weight = weight;
    entry.m_TimeScale = leafDuration != 0.0f ? 1.0f / leafDuration : 1.0f;
    entry.m_CycleOffset = cycleOffset;
    entry.m_Mirror = mirror ? 1 : 0;
    entry.m_LeafIndex = leafIndex;
    const float length = clip != nullptr && hooks.GetMuscleClipIfValid(clip) != nullptr ? hooks.GetMotionLength(clip) : 0.0f;
    return fabsf(length * leafDuration) * weight;
}

// How the same-work anchors end the output: the entries past the written ones unused, and the
// duration the weights gathered, divided by their sum below 1, or 1 when nothing weighed in.
inline float EndPlainOutput(BlendTreeOutput& output, uint32_t written, float sum, float duration)
{
    for (uint32_t i = written; i < output.m_Capacity; ++i)
        output.m_Entries[i].m_ClipIndex = -1;
    if (sum == 0.0f)
        duration = 1.0f;
    else if (sum < 1.0f)
        duration /= sum;
    output.m_Duration = duration;
    return duration;
}

// The anchor: the clamped one-dimensional weights of the five leaves and the weighted duration in a
// plain loop over plain arrays.
void BM_PlainLineTreeLoop(benchmark::State& state)
{
    LineTreeFixture f;
    float weights[5];
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        float v = f.samples[s++ % kSampleCount];
        v = PlainLineClamp(f.thresholds, v);
        float duration = 0.0f;
        float sum = 0.0f;
        for (uint32_t i = 0; i < 5; ++i)
        {
            const float w = PlainLineWeight(f.thresholds, i, v);
            weights[i] = w;
            if (w > 0.0f)
            {
                duration += fabsf(f.lengths[i] * f.durations[i]) * w;
                sum += w;
            }
        }
        if (sum != 0.0f)
        {
            if (sum < 1.0f)
                duration /= sum;
        }
        else
            duration = 1.0f;
        checksum += duration + weights[0];
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations());
}

// The row above skips work the tree's evaluation must do; this anchor adds it, written plainly:
// the parameter found by its id in a plain table of (id, type, slot), each weighted leaf's output
// entry (clip, weight, time scale, cycle offset, mirror, leaf number), its clip's length through
// the two playable hooks (is the clip valid, then its length), and the unused entries ended.
void BM_PlainLineTreeLoopSameWork(benchmark::State& state)
{
    LineTreeFixture f;
    const PlainParameter parameters[1] = {{7, kFloatType, 0}};
    float parameterValues[1] = {0.0f};
    const uint32_t blendParameterId = 7;
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    BlendTreeOutputEntry* entries = f.output->m_Entries;
    const uint32_t capacity = f.output->m_Capacity;
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        parameterValues[0] = f.samples[s++ % kSampleCount];
        const float v = PlainLineClamp(f.thresholds, PlainFloatParameter(parameters, parameterValues, blendParameterId));
        float duration = 0.0f;
        float sum = 0.0f;
        uint32_t written = 0;
        for (uint32_t i = 0; i < 5; ++i)
        {
            const float w = PlainLineWeight(f.thresholds, i, v);
            if (w > 0.0f && written < capacity)
            {
                duration += WritePlainLeaf(entries[written++], static_cast<int32_t>(i), w, f.durations[i], 0.0f, false,
                                           static_cast<int32_t>(i), f.clips[i], hooks);
                sum += w;
            }
        }
        duration = EndPlainOutput(*f.output, written, sum, duration);
        checksum += duration + entries[0].m_Weight;
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations());
}

// The row above knows the tree's shape: one blend node over five leaves, whose weights it writes
// straight to their entries. A tree's evaluation cannot: it walks the tree's nodes in order, each
// blend node's child weights computed into the one child-weight array and multiplied into its
// children's node weights, each leaf read from its node with that weight. This anchor adds that
// walk, written plainly over an array of plain nodes, with the work of the row above.
void BM_PlainLineTreeWalkSameWork(benchmark::State& state)
{
    LineTreeFixture f;
    struct PlainNode
    {
        int32_t clip; // -1: a blend node
        float duration;
        float cycleOffset;
        bool mirror;
        uint32_t parameterId;
        uint32_t childCount;
        const uint32_t* children;
        const float* thresholds;
    };
    const uint32_t children[5] = {1, 2, 3, 4, 5};
    PlainNode nodes[6] = {{-1, 0.0f, 0.0f, false, 7, 5, children, f.thresholds}};
    for (int32_t i = 0; i < 5; ++i)
        nodes[i + 1] = PlainNode{i, f.durations[i], 0.0f, false, 0, 0, nullptr, nullptr};
    const PlainParameter parameters[1] = {{7, kFloatType, 0}};
    float parameterValues[1] = {0.0f};
    float nodeWeights[6];
    float childWeights[6];
    const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
    BlendTreeOutputEntry* entries = f.output->m_Entries;
    const uint32_t capacity = f.output->m_Capacity;
    uint32_t s = 0;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        parameterValues[0] = f.samples[s++ % kSampleCount];
        nodeWeights[0] = 1.0f;
        float duration = 0.0f;
        float sum = 0.0f;
        uint32_t written = 0;
        int32_t leaves = 0;
        for (const PlainNode& node : nodes)
        {
            const float weight = nodeWeights[&node - nodes];
            if (node.clip >= 0)
            {
                if (weight > 0.0f && written < capacity)
                {
                    duration += WritePlainLeaf(entries[written++], node.clip, weight, node.duration, node.cycleOffset,
                                               node.mirror, leaves, f.clips[static_cast<size_t>(node.clip)], hooks);
                    sum += weight;
                }
                ++leaves;
                continue;
            }
            const float v = PlainLineClamp(f.thresholds, PlainFloatParameter(parameters, parameterValues, node.parameterId));
            for (uint32_t k = 0; k < node.childCount; ++k)
                childWeights[k] = PlainLineWeight(f.thresholds, k, v);
            for (uint32_t k = 0; k < node.childCount; ++k)
                nodeWeights[node.children[k]] = weight * childWeights[k];
        }
        duration = EndPlainOutput(*f.output, written, sum, duration);
        checksum += duration + entries[0].m_Weight;
    }
    g_ControllerBenchmarkSink = checksum;
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ComputeFreeformDirectional2dWeights);
BENCHMARK(BM_HandWrittenFreeformDirectionalLoop);
BENCHMARK(BM_EvaluateBlendTree);
BENCHMARK(BM_PlainLineTreeLoop);
BENCHMARK(BM_PlainLineTreeLoopSameWork);
BENCHMARK(BM_PlainLineTreeWalkSameWork);
}
