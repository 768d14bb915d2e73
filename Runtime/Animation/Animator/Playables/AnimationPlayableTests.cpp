#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// What the test sources saw happen to them.
struct SourceLog
{
    std::vector<std::string> destroyed;
    int allocations = 0;
};

// Stands for a clip: writes fixed floats and ints (flagging them) and a root velocity; allocates
// once however often the walk reaches it.
class SourcePlayable : public AnimationPlayable
{
public:
    SourcePlayable(SourceLog& log, std::string name, std::vector<float> floats = {}, std::vector<int32_t> ints = {})
        : m_Log(log), m_Name(std::move(name)), m_Floats(std::move(floats)), m_Ints(std::move(ints))
    {
    }
    ~SourcePlayable() override { m_Log.destroyed.push_back(m_Name); }
    void AllocateEvaluationMemory(const EvaluationConstant& constant) override
    {
        if (m_MemoryAllocated)
            return;
        ++m_Log.allocations;
        AnimationPlayable::AllocateEvaluationMemory(constant);
    }
    void Evaluate(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput& output) override
    {
        EvaluationMemory& memory = *output.memory;
        for (size_t index = 0; index < m_Floats.size(); ++index)
        {
            memory.values->m_FloatValues.Get()[index] = m_Floats[index];
            memory.mask->m_FloatValues.Get()[index] = 1;
        }
        for (size_t index = 0; index < m_Ints.size(); ++index)
        {
            memory.values->m_IntValues.Get()[index] = m_Ints[index];
            memory.mask->m_IntValues.Get()[index] = 1;
        }
        ++evaluations;
    }
    void CollectAnimationEvents(float weight, dynamic_array<AnimationEventRange>& events) override
    {
        events.push_back(AnimationEventRange{nullptr, 1.0f, 0.0f, {}, 0, weight, 1.0f});
    }
    int evaluations = 0;

private:
    SourceLog& m_Log;
    std::string m_Name;
    std::vector<float> m_Floats;
    std::vector<int32_t> m_Ints;
};

class AnimationPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePlayableGraphData();
        const uint32_t types[] = {kFloatType, kFloatType, kIntType};
        m_ValueConstant = CreateValueArrayConstantFromTypes(types, 3, m_Allocator);
        m_Defaults = AllocValueArray(*m_ValueConstant, m_Allocator);
        m_Defaults->m_FloatValues.Get()[0] = 10.0f;
        m_Defaults->m_FloatValues.Get()[1] = 20.0f;
        m_Defaults->m_IntValues.Get()[0] = 7;
        m_Constant.valueConstant = m_ValueConstant;
        m_Constant.defaultValues = m_Defaults;
        m_Memory = CreateEvaluationMemory(*m_ValueConstant, true, false, true, m_Allocator);
        m_Output.memory = m_Memory;
        m_Input.frame = &m_Frame;
    }
    void TearDown() override
    {
        for (Playable* playable : m_Owned)
            DestroyPlayable(playable);
        RunPlayableDeletionPass();
        DestroyEvaluationMemory(m_Memory, m_Allocator);
        DeallocateIfNotNull(m_Defaults, m_Allocator);
        FreeValueArrayConstant(m_ValueConstant, m_Allocator);
        DestroyPlayableGraphData();
    }

    template<class T, class... Arguments>
    T* Make(Arguments&&... arguments)
    {
        T* playable = NewPlayable<T>(static_cast<Arguments&&>(arguments)...);
        return playable;
    }
    // The root's whole tree goes in the deletion pass at the end.
    template<class T>
    T* Root(T* playable)
    {
        m_Owned.push_back(playable);
        return playable;
    }
    SourcePlayable* Source(std::string name, std::vector<float> floats = {}, std::vector<int32_t> ints = {})
    {
        return Make<SourcePlayable>(m_Log, std::move(name), std::move(floats), std::move(ints));
    }
    void Connect(Playable* input, Playable* consumer, float weight)
    {
        ASSERT_TRUE(AnimationPlayableConnect(input, consumer, 0, -1));
        PlayableSetInputWeight(consumer, consumer->GetInputCount() - 1, weight);
    }
    float OutFloat(int index) const { return m_Memory->values->m_FloatValues.Get()[index]; }
    bool OutFloatWritten(int index) const { return m_Memory->mask->m_FloatValues.Get()[index] != 0; }
    int32_t OutInt() const { return m_Memory->values->m_IntValues.Get()[0]; }
    void EvaluateRoot(AnimationPlayable* root)
    {
        ClearEvaluationOutput(m_Constant, m_Input, m_Output);
        root->Evaluate(m_Constant, m_Input, m_Output);
    }

    LabelRuntimeAllocator m_Allocator{kMemAnimation};
    ValueArrayConstant* m_ValueConstant = nullptr;
    ValueArray* m_Defaults = nullptr;
    EvaluationConstant m_Constant;
    AnimatorFrameInput m_Frame;
    EvaluationInput m_Input;
    EvaluationMemory* m_Memory = nullptr;
    EvaluationOutput m_Output;
    SourceLog m_Log;
    std::vector<Playable*> m_Owned;
};

TEST_F(AnimationPlayableTest, TheMixerAveragesByPortWeightAndTopsUpFromTheDefaults)
{
    struct Case
    {
        std::vector<float> weights;
        std::vector<float> floats;
        std::vector<int32_t> ints;
        float expectedFloat;
        int32_t expectedInt;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, {2.0f, 4.0f}, {1, 2}, 3.0f, 1},
        {{0.5f}, {0.0f}, {3}, 5.0f, 3},
        {{0.3f, 0.7f}, {1.0f, 2.0f}, {1, 2}, 10.0f * 0.0f + 0.3f * 1.0f + 0.7f * 2.0f, 2},
        {{1.0f}, {4.0f}, {9}, 4.0f, 9},
        {{0.0f, 0.5f}, {100.0f, 2.0f}, {1, 2}, 0.5f * 2.0f + 0.5f * 10.0f, 2},
        // One active port at full weight after a muted one: its input straight into the output.
        {{0.0f, 1.0f}, {100.0f, 4.0f}, {1, 7}, 4.0f, 7},
        {{1.0f, 0.0f, 0.0f}, {6.0f, 100.0f, 100.0f}, {8, 1, 1}, 6.0f, 8},
    };
    for (const Case& c : cases)
    {
        AnimationMixerPlayable* mixer = Root(Make<AnimationMixerPlayable>());
        std::vector<SourcePlayable*> sources;
        for (size_t index = 0; index < c.weights.size(); ++index)
        {
            sources.push_back(Source("s", {c.floats[index]}, {c.ints[index]}));
            Connect(sources.back(), mixer, c.weights[index]);
        }
        EvaluateRoot(mixer);
        EXPECT_FLOAT_EQ(OutFloat(0), c.expectedFloat) << c.weights.size() << " " << c.weights[0];
        EXPECT_EQ(OutInt(), c.expectedInt) << c.weights[0];
        EXPECT_TRUE(OutFloatWritten(0));
        EXPECT_FALSE(OutFloatWritten(1));
        // A port at weight 0 never evaluates its input.
        EXPECT_EQ(sources[0]->evaluations, c.weights[0] > 0.0f ? 1 : 0);
    }
}

TEST_F(AnimationPlayableTest, AMixerWithNoActivePortWritesNothingAndAdditiveInputsAreNotToppedUp)
{
    AnimationMixerPlayable* mixer = Root(Make<AnimationMixerPlayable>());
    Connect(Source("muted", {5.0f}), mixer, 0.0f);
    EvaluateRoot(mixer);
    EXPECT_FALSE(OutFloatWritten(0));

    PlayableSetInputWeight(mixer, 0, 0.5f);
    m_Input.additive = true;
    EvaluateRoot(mixer);
    EXPECT_FLOAT_EQ(OutFloat(0), 2.5f);
}

// Stands for a human clip: both of its poses turn the body by a fixed rotation.
class TurningPosePlayable : public AnimationPlayable
{
public:
    explicit TurningPosePlayable(float4 rotation) : m_Rotation(rotation) {}
    void Evaluate(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput& output) override
    {
        for (HumanPose* pose : {output.memory->humanPose, output.memory->secondHumanPose})
        {
            if (pose != nullptr)
                pose->m_RootX.q = m_Rotation;
        }
    }

private:
    float4 m_Rotation;
};

// The body turns mix by weight, the missing weight taken by the identity, and come out unit length.
TEST_F(AnimationPlayableTest, TheMixerTopsUpAndNormalizesTheBodyTurnOfBothHumanPoses)
{
    const float half = std::sqrt(0.5f);
    const float4 quarterTurn{0.0f, half, 0.0f, half};
    const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    const float4 eighthTurn{0.0f, std::sin(3.14159265f / 8.0f), 0.0f, std::cos(3.14159265f / 8.0f)};
    const float4 longTurn{0.0f, 2.0f * half, 0.0f, 2.0f * half};
    struct Port
    {
        float4 rotation;
        float weight;
    };
    struct Case
    {
        const char* what;
        std::vector<Port> ports;
        float4 expected;
    };
    const Case cases[] = {
        {"a quarter turn at half weight turns halfway", {{quarterTurn, 0.5f}}, eighthTurn},
        {"a quarter turn and the identity, weights 0.5 and 0.25", {{quarterTurn, 0.5f}, {identity, 0.25f}}, eighthTurn},
        {"two quarter turns at full weight", {{quarterTurn, 1.0f}, {quarterTurn, 1.0f}}, quarterTurn},
        // One port at full weight beside muted ones is evaluated straight into the output: its
        // turn, of twice unit length here, is not mixed and so not normalized.
        {"a long turn at full weight after a muted port", {{identity, 0.0f}, {longTurn, 1.0f}}, longTurn},
        {"a long turn at full weight before a muted port", {{longTurn, 1.0f}, {identity, 0.0f}}, longTurn},
    };
    m_Constant.isHuman = true;
    EvaluationMemory* memory = CreateEvaluationMemory(*m_ValueConstant, true, true, false, m_Allocator);
    ASSERT_NE(nullptr, memory);
    ASSERT_NE(nullptr, memory->humanPose);
    ASSERT_NE(nullptr, memory->secondHumanPose);
    EvaluationOutput output{memory, false};
    for (const Case& c : cases)
    {
        AnimationMixerPlayable* mixer = Root(Make<AnimationMixerPlayable>());
        for (const Port& port : c.ports)
            Connect(Make<TurningPosePlayable>(port.rotation), mixer, port.weight);
        ClearEvaluationOutput(m_Constant, m_Input, output);
        mixer->Evaluate(m_Constant, m_Input, output);
        for (const HumanPose* pose : {memory->humanPose, memory->secondHumanPose})
        {
            const float4 q = pose->m_RootX.q;
            EXPECT_NEAR(c.expected.x, q.x, 1e-5f) << c.what;
            EXPECT_NEAR(c.expected.y, q.y, 1e-5f) << c.what;
            EXPECT_NEAR(c.expected.z, q.z, 1e-5f) << c.what;
            EXPECT_NEAR(c.expected.w, q.w, 1e-5f) << c.what;
        }
    }
    DestroyEvaluationMemory(memory, m_Allocator);
}

TEST_F(AnimationPlayableTest, LayersOverrideThroughTheirMasksAndAddByTheirWeight)
{
    LabelRuntimeAllocator& allocator = m_Allocator;
    ValueArrayBoolMask* onlySecond = AllocValueArrayBoolMask(*m_ValueConstant, allocator);
    onlySecond->m_FloatValues.Get()[1] = 1;
    struct Case
    {
        bool additive;
        float weight;
        const ValueArrayBoolMask* mask;
        float expected0;
        float expected1;
        int32_t expectedInt;
    };
    // Layer 0 writes 1, 2 and int 5; layer 1 offers 2, 6 and int 8.
    const Case cases[] = {
        {false, 1.0f, onlySecond, 1.0f, 6.0f, 5},
        {true, 0.5f, nullptr, 2.0f, 5.0f, 5},
        {false, 0.5f, nullptr, 1.5f, 4.0f, 5},
        {false, 0.75f, nullptr, 1.75f, 5.0f, 8},
    };
    for (const Case& c : cases)
    {
        AnimationLayerMixerPlayable* layers = Root(Make<AnimationLayerMixerPlayable>());
        Connect(Source("base", {1.0f, 2.0f}, {5}), layers, 1.0f);
        Connect(Source("layer", {2.0f, 6.0f}, {8}), layers, c.weight);
        layers->GetLayer(1).additive = c.additive;
        layers->GetLayer(1).valueMask = c.mask;
        TraversePlayableGraph(layers, m_Constant);
        ASSERT_NE(layers->GetLayerMemory(1), nullptr);
        EvaluateRoot(layers);
        EXPECT_FLOAT_EQ(OutFloat(0), c.expected0) << c.additive << c.weight;
        EXPECT_FLOAT_EQ(OutFloat(1), c.expected1) << c.additive << c.weight;
        EXPECT_EQ(OutInt(), c.expectedInt) << c.additive << c.weight;
        EXPECT_TRUE(OutFloatWritten(0));
        layers->OnDestroy();
        EXPECT_EQ(layers->GetLayerMemory(0), nullptr);
    }
    FreeValueArrayBoolMask(onlySecond, allocator);
}

// Stands for a state that writes its defaults: says the first float of the defaults it was handed
// in place of the constant's, then writes as a source does.
class DefaultsProbePlayable : public SourcePlayable
{
public:
    using SourcePlayable::SourcePlayable;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output) override
    {
        handed.push_back(input.overrideDefaults != nullptr ? input.overrideDefaults->m_FloatValues.Get()[0] : -1.0f);
        SourcePlayable::Evaluate(constant, input, output);
    }
    // Per evaluation: the first override default, -1 for none.
    std::vector<float> handed;
};

// A layer that keeps its memory hands its states what it wrote last as their defaults, the
// constant's defaults before its first evaluation; one that does not keep it hands them none. One
// layer and two take the same rule.
TEST_F(AnimationPlayableTest, AKeptLayerHandsItsStatesWhatItWroteLastAsTheirDefaults)
{
    for (const int layerCount : {1, 2})
        for (const bool keep : {true, false})
        {
            AnimationLayerMixerPlayable* layers = Root(Make<AnimationLayerMixerPlayable>());
            layers->SetKeepLayerMemory(keep);
            DefaultsProbePlayable* probe = Make<DefaultsProbePlayable>(m_Log, "probe", std::vector<float>{3.0f, 4.0f});
            Connect(probe, layers, 1.0f);
            if (layerCount == 2)
                Connect(Source("silent"), layers, 0.0f);
            TraversePlayableGraph(layers, m_Constant);
            EvaluateRoot(layers);
            EvaluateRoot(layers);
            const std::vector<float> expected = keep ? std::vector<float>{10.0f, 3.0f} : std::vector<float>{-1.0f, -1.0f};
            EXPECT_EQ(probe->handed, expected) << layerCount << " layers, keep " << keep;
            EXPECT_FLOAT_EQ(OutFloat(0), 3.0f) << layerCount << " layers, keep " << keep;
        }
}

TEST_F(AnimationPlayableTest, TheLayerMixerPassesOnlyPositiveEventWeights)
{
    AnimationLayerMixerPlayable* layers = Root(Make<AnimationLayerMixerPlayable>());
    AnimationPlayable* base = Make<AnimationPlayable>();
    Connect(base, layers, 0.5f);
    Connect(Source("a"), base, 0.5f);
    Connect(Source("b"), base, 0.25f);
    Connect(Source("muted"), layers, 0.0f);
    dynamic_array<AnimationEventRange> events;
    layers->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(events[1].weight, 0.125f);
    events.clear();
    base->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FLOAT_EQ(events[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(events[1].weight, 0.25f);
}

// Sets the evaluated root where the rest of the tree would have put it.
class RootPlacingPlayable : public AnimationPlayable
{
public:
    explicit RootPlacingPlayable(float4 position) : m_Position(position) {}
    void Evaluate(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput& output) override
    {
        if (output.memory->rootMotion != nullptr)
            output.memory->rootMotion->m_MotionX.t = float3(m_Position.x, m_Position.y, m_Position.z, 0.0f);
    }

private:
    float4 m_Position;
};

TEST_F(AnimationPlayableTest, TheOffsetTurnsThenMovesTheEvaluatedRoot)
{
    const float half = std::sqrt(0.5f);
    struct Case
    {
        float4 root;
        float4 rotation;
        float4 position;
        float4 expected;
        float4 expectedRotation;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, half, 0.0f, half}, {1.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f},
         {0.0f, half, 0.0f, half}},
        // Every axis of the offset adds to the turned root: (0, 0, 1) turns to (1, 0, 0).
        {{0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, half, 0.0f, half}, {-1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 2.0f, 3.0f, 0.0f},
         {0.0f, half, 0.0f, half}},
    };
    for (const Case& c : cases)
    {
        AnimationOffsetPlayable* offset = Root(Make<AnimationOffsetPlayable>());
        Connect(Make<RootPlacingPlayable>(c.root), offset, 1.0f);
        offset->SetPosition(c.position.x, c.position.y, c.position.z);
        offset->SetRotation(c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w);
        ResetRootMotionResult(*m_Memory->rootMotion);
        offset->Evaluate(m_Constant, m_Input, m_Output);
        const xform& root = m_Memory->rootMotion->m_MotionX;
        EXPECT_NEAR(root.t.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(root.t.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(root.t.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(root.q.y, c.expectedRotation.y, 1e-6f);
        EXPECT_NEAR(root.q.w, c.expectedRotation.w, 1e-6f);
    }

    AnimationOffsetPlayable* offset = Root(Make<AnimationOffsetPlayable>());
    // Read back over the length of all four components: 1.2 and 1.6 make 2, whichever is w.
    struct Stored
    {
        float4 given;
        float4 read;
    } stored[] = {
        {{0.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.2f, 0.0f, 1.6f}, {0.0f, 0.6f, 0.0f, 0.8f}},
        {{1.6f, 0.0f, 0.0f, 1.2f}, {0.8f, 0.0f, 0.0f, 0.6f}},
        {{0.0f, 0.0f, 1.6f, 1.2f}, {0.0f, 0.0f, 0.8f, 0.6f}},
    };
    for (const Stored& c : stored)
    {
        offset->SetRotation(c.given.x, c.given.y, c.given.z, c.given.w);
        float x, y, z, w;
        offset->GetRotation(x, y, z, w);
        EXPECT_NEAR(c.read.x, x, 1e-6f) << c.given.x << " " << c.given.y << " " << c.given.z << " " << c.given.w;
        EXPECT_NEAR(c.read.y, y, 1e-6f) << c.given.x << " " << c.given.y << " " << c.given.z << " " << c.given.w;
        EXPECT_NEAR(c.read.z, z, 1e-6f) << c.given.x << " " << c.given.y << " " << c.given.z << " " << c.given.w;
        EXPECT_NEAR(c.read.w, w, 1e-6f) << c.given.x << " " << c.given.y << " " << c.given.z << " " << c.given.w;
    }

    // Without root motion the output stays as the inputs left it.
    EvaluationMemory* plain = CreateEvaluationMemory(*m_ValueConstant, false, false, true, m_Allocator);
    EXPECT_EQ(plain->rootMotion, nullptr);
    EvaluationOutput plainOutput{plain, false};
    offset->Evaluate(m_Constant, m_Input, plainOutput);
    DestroyEvaluationMemory(plain, m_Allocator);

    AnimationPlayable* tree = Root(Make<AnimationMixerPlayable>());
    AnimationPlayable* middle = Make<AnimationPlayable>();
    Connect(middle, tree, 1.0f);
    EXPECT_FALSE(tree->HasRootOffset());
    Connect(Make<AnimationOffsetPlayable>(), middle, 1.0f);
    EXPECT_TRUE(tree->HasRootOffset());
}

TEST_F(AnimationPlayableTest, WalksPassThroughPort0OfScriptPlayablesOnly)
{
    AnimationPlayable* root = Root(Make<AnimationPlayable>());
    AnimationMixerPlayable* mixer = Make<AnimationMixerPlayable>();
    Playable* script = Make<Playable>(int32_t(kPlayableKindGeneric));
    SourcePlayable* clip = Source("clip");
    Connect(mixer, root, 1.0f);
    Connect(script, mixer, 1.0f);
    ASSERT_TRUE(PlayableConnect(clip, script, 0, -1));
    EXPECT_EQ(GetResolvedInput(mixer, 0), clip);
    TraversePlayableGraph(root, m_Constant);
    EXPECT_TRUE(clip->IsMemoryAllocated());
    EXPECT_TRUE(mixer->IsMemoryAllocated());

    // An empty port 0 hides whatever lies on port 1.
    Playable* gate = Make<Playable>(int32_t(kPlayableKindGeneric));
    SourcePlayable* hidden = Source("hidden");
    Connect(gate, root, 1.0f);
    ASSERT_TRUE(gate->SetInputConnection(nullptr, -1));
    ASSERT_TRUE(PlayableConnect(hidden, gate, 0, -1));
    EXPECT_EQ(gate->GetInput(1), hidden);
    EXPECT_EQ(GetResolvedInput(root, 1), nullptr);
    TraversePlayableGraph(root, m_Constant);
    EXPECT_FALSE(hidden->IsMemoryAllocated());
    EXPECT_EQ(GetResolvedInput(root, 5), nullptr);
    EXPECT_EQ(GetResolvedInput(nullptr, 0), nullptr);
}

// One input at full weight, a mixer's only port or a layer mixer's only layer, that is a script
// playable: the clip behind its port 0 writes the output.
TEST_F(AnimationPlayableTest, OneInputThatIsAScriptPlayableIsEvaluatedThroughIt)
{
    for (bool layers : {false, true})
    {
        SCOPED_TRACE(layers ? "layer mixer" : "mixer");
        AnimationPlayable* mixer = layers ? static_cast<AnimationPlayable*>(Make<AnimationLayerMixerPlayable>())
                                          : static_cast<AnimationPlayable*>(Make<AnimationMixerPlayable>());
        Root(mixer);
        Playable* script = Make<Playable>(int32_t(kPlayableKindGeneric));
        SourcePlayable* clip = Source("clip", {1.5f, 2.5f}, {3});
        Connect(script, mixer, 1.0f);
        ASSERT_TRUE(PlayableConnect(clip, script, 0, -1));
        TraversePlayableGraph(mixer, m_Constant);
        EvaluateRoot(mixer);
        EXPECT_EQ(1, clip->evaluations);
        EXPECT_EQ(1.5f, OutFloat(0));
        EXPECT_EQ(2.5f, OutFloat(1));
        EXPECT_EQ(3, OutInt());
    }
}

TEST_F(AnimationPlayableTest, TheAnimationConnectLeavesTheTopologyFlagsClearAndThePlainSetterSetsThem)
{
    AnimationPlayable* root = Root(Make<AnimationPlayable>());
    AnimationPlayable* input = Make<AnimationPlayable>();
    ASSERT_TRUE(AnimationPlayableConnect(input, root, 0, -1));
    EXPECT_FALSE(root->GetTopologyChanged());
    EXPECT_FALSE(input->GetTopologyChanged());
    EXPECT_FALSE(root->NeedsRebinding());

    // Even a refused port counts as a change.
    EXPECT_FALSE(root->SetInputConnection(input, 9));
    EXPECT_TRUE(root->GetTopologyChanged());
    root->PrepareEvaluation(m_Constant, nullptr);
    EXPECT_FALSE(root->NeedsRebinding());
    AnimationPlayable* second = Make<AnimationPlayable>();
    ASSERT_TRUE(PlayableConnect(second, input, 0, -1));
    EXPECT_TRUE(input->GetTopologyChanged());
    EXPECT_TRUE(root->NeedsRebinding());
    AnimationPlayableDisconnectInput(input, 0);
    EXPECT_FALSE(root->NeedsRebinding());
    DestroyPlayable(second);
}

TEST_F(AnimationPlayableTest, ANodeOnTwoPathsIsWalkedTwiceAndAllocatesOnce)
{
    AnimationPlayable* root = Root(Make<AnimationPlayable>());
    AnimationPlayable* left = Make<AnimationPlayable>();
    AnimationPlayable* right = Make<AnimationPlayable>();
    SourcePlayable* shared = Source("shared");
    Connect(left, root, 1.0f);
    Connect(right, root, 1.0f);
    Connect(shared, left, 1.0f);
    // A second consumer takes the shared clip through a script playable's pass-through.
    Playable* pass = Make<Playable>(int32_t(kPlayableKindGeneric));
    Connect(pass, right, 1.0f);
    PlayableConnections& connections = pass->GetConnections();
    connections.inputs.push_back(PlayablePort{1.0f, shared});
    TraversePlayableGraph(root, m_Constant);
    EXPECT_EQ(m_Log.allocations, 1);
    EXPECT_TRUE(right->IsMemoryAllocated());
    connections.inputs.clear();
}

TEST_F(AnimationPlayableTest, DestroyingATreeThroughItsAllocatorFreesTheInputsBeforeTheRoot)
{
    LabelRuntimeAllocator allocator(kMemAnimation);
    SourcePlayable* root = NewAnimationPlayable<SourcePlayable>(allocator, m_Log, "root");
    SourcePlayable* first = NewAnimationPlayable<SourcePlayable>(allocator, m_Log, "first");
    SourcePlayable* second = NewAnimationPlayable<SourcePlayable>(allocator, m_Log, "second");
    Connect(first, root, 1.0f);
    Connect(second, root, 1.0f);
    TraversePlayableGraph(root, m_Constant);
    DestroyPlayableTree(root);
    EXPECT_FALSE(root->IsMemoryAllocated());
    EXPECT_FALSE(first->IsMemoryAllocated());
    root->DestroyTree(allocator);
    const std::vector<std::string> expected = {"first", "second", "root"};
    EXPECT_EQ(m_Log.destroyed, expected);
}

TEST_F(AnimationPlayableTest, CompletingTheOutputFillsUnwrittenDefaultsAndScalesTheVelocities)
{
    struct Case
    {
        float deltaTime;
        bool keepUnscaled;
        float expectedVelocity;
    };
    const Case cases[] = {{0.0f, false, 0.0f}, {0.5f, false, 4.0f}, {0.5f, true, 2.0f}, {2.0f, false, 1.0f}};
    for (const Case& c : cases)
    {
        m_Constant.hasRootMotion = true;
        m_Frame.deltaTime = c.deltaTime;
        m_Frame.keepVelocitiesUnscaled = c.keepUnscaled;
        AnimationMixerPlayable* mixer = Root(Make<AnimationMixerPlayable>());
        Connect(Source("clip", {3.0f}), mixer, 1.0f);
        EvaluateRoot(mixer);
        m_Memory->rootMotion->m_Velocity = float4{2.0f, -2.0f, 2.0f, 9.0f};
        m_Memory->rootMotion->m_AngularVelocity = float4{2.0f, 2.0f, 2.0f, 9.0f};
        CompleteEvaluationOutput(m_Constant, m_Input, m_Output);
        EXPECT_EQ(OutFloat(0), 3.0f);
        EXPECT_EQ(OutFloat(1), 20.0f);
        EXPECT_EQ(OutInt(), 7);
        EXPECT_EQ(m_Memory->rootMotion->m_DeltaTime, c.deltaTime);
        EXPECT_FLOAT_EQ(m_Memory->rootMotion->m_Velocity.x, c.expectedVelocity) << c.deltaTime;
        EXPECT_FLOAT_EQ(m_Memory->rootMotion->m_Velocity.y, -c.expectedVelocity) << c.deltaTime;
        EXPECT_FLOAT_EQ(m_Memory->rootMotion->m_AngularVelocity.z, c.expectedVelocity) << c.deltaTime;
        EXPECT_EQ(m_Memory->rootMotion->m_Velocity.w, c.deltaTime == 0.0f ? 0.0f : 9.0f);
    }
}
TEST_F(AnimationPlayableTest, APosePlayableWritesItsFreshPoseUntilACaptureStoresAnother)
{
    m_Constant.hasRootMotion = true;
    AnimationPosePlayable* pose = Root(Make<AnimationPosePlayable>());
    pose->AllocateEvaluationMemory(m_Constant);
    ASSERT_NE(pose->GetStoredPose(), nullptr);
    FillValueArrayBoolMask(*m_Memory->mask, 1);
    m_Memory->rootMotion->m_Velocity = float4{1.0f, 1.0f, 1.0f, 1.0f};
    pose->Evaluate(m_Constant, m_Input, m_Output);
    EXPECT_FALSE(OutFloatWritten(0));
    EXPECT_EQ(m_Memory->rootMotion->m_Velocity.x, 0.0f);

    // The captured memory comes whole, and only when asked.
    m_Memory->values->m_FloatValues.Get()[0] = 8.0f;
    m_Memory->mask->m_FloatValues.Get()[0] = 1;
    pose->PrepareEvaluation(m_Constant, m_Memory);
    EXPECT_EQ(pose->GetStoredPose()->values->m_FloatValues.Get()[0], 0.0f);
    pose->RequestCapture();
    pose->PrepareEvaluation(m_Constant, nullptr);
    EXPECT_TRUE(pose->IsCaptureRequested());
    pose->PrepareEvaluation(m_Constant, m_Memory);
    EXPECT_FALSE(pose->IsCaptureRequested());
    ClearEvaluationOutput(m_Constant, m_Input, m_Output);
    m_Memory->values->m_FloatValues.Get()[0] = 0.0f;
    pose->Evaluate(m_Constant, m_Input, m_Output);
    EXPECT_EQ(OutFloat(0), 8.0f);
    EXPECT_TRUE(OutFloatWritten(0));
    pose->OnDestroy();
    EXPECT_EQ(pose->GetStoredPose(), nullptr);
}
} // namespace
