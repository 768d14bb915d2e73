#pragma once
// Test double of the playables, clips, behaviour dispatcher and object model that the state machines
// reach through AnimationPlayableHooks: plain records that keep what the hooks write (input weights
// and connections, clips, message codes, capture flags, the clip parameters) so that tests read the
// effect of an evaluation back, and clips with an instance id, a length and a validity. A graph
// installs its hook table while it lives (one graph at a time); the playables of different state
// machines may be evaluated on different threads at once, as each hook touches only the playable it
// is given.

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct FakePlayable
{
    struct Input
    {
        FakePlayable* playable = nullptr;
        float weight = 0.0f;
    };

    std::string name;
    std::vector<Input> inputs;
    // Clip playables.
    Object* clip = nullptr;
    int32_t messageCode = kNoStateMessage;
    int setClipCalls = 0;
    ClipPlayableStateParameters stateParameters{};
    ClipPlayableTimeParameters timeParameters{};
    int stateParameterWrites = 0;
    int timeParameterWrites = 0;
    bool captured = false;
    // Cleared by every connect and disconnect.
    bool bindingState = true;
    bool isClipPlayable = false;

    float Weight(int32_t port) const { return inputs[static_cast<size_t>(port)].weight; }
    FakePlayable* InputAt(int32_t port) const { return inputs[static_cast<size_t>(port)].playable; }
};

struct FakeClip
{
    int32_t instanceID = 0;
    float length = 0.0f;
    // Has a valid muscle clip.
    bool valid = true;
    bool isAnimationClip = true;
};

struct FakeStateMachineMessage
{
    uint32_t fullPathID;
    int32_t layerIndex;
    int32_t messageID;
};

struct FakeDispatcher
{
    bool valid = true;
    bool listening = true;
    // Becomes invalid once this many messages were dispatched (-1 never).
    int invalidAfterMessages = -1;
    std::vector<FakeStateMachineMessage> messages;
};

inline AnimationPlayable* AsPlayable(FakePlayable* playable)
{
    return reinterpret_cast<AnimationPlayable*>(playable);
}
inline FakePlayable* AsFake(AnimationPlayable* playable)
{
    return reinterpret_cast<FakePlayable*>(playable);
}
inline Object* AsObject(FakeClip* clip)
{
    return reinterpret_cast<Object*>(clip);
}
inline FakeClip* AsFakeClip(Object* object)
{
    return reinterpret_cast<FakeClip*>(object);
}
inline StateMachineBehaviourDispatcher* AsDispatcher(FakeDispatcher* dispatcher)
{
    return reinterpret_cast<StateMachineBehaviourDispatcher*>(dispatcher);
}

// The playables of one state machine as the controller playable builds them: per motion set a
// motion-set mixer whose inputs are two state mixers (leafCount clip playables and a keep-values
// input each) and a frozen-pose playable.
struct FakeStateMachinePlayables
{
    std::vector<AnimationPlayable*> motionSetMixers;
    FakePlayable* MotionSetMixer(uint32_t motionSet) const { return AsFake(motionSetMixers[motionSet]); }
    // The state mixer now on the port of the motion set.
    FakePlayable* StateMixer(uint32_t motionSet, int32_t port) const { return MotionSetMixer(motionSet)->InputAt(port); }
    // What the output record points at; valid while these playables are neither copied nor changed.
    const StateMachinePlayableSet* PlayableSet()
    {
        m_Set.m_MotionSetCount = static_cast<uint32_t>(motionSetMixers.size());
        m_Set.m_MotionSetMixers = motionSetMixers.data();
        return &m_Set;
    }

private:
    StateMachinePlayableSet m_Set{};
};

class FakePlayableGraph
{
public:
    FakePlayableGraph()
    {
        s_Current = this;
        AnimationPlayableHooks hooks = {};
        hooks.PlayableSetInputWeight = &SetInputWeight;
        hooks.PlayableGetInputWeight = &GetInputWeight;
        hooks.PlayableGetInputCount = &GetInputCount;
        hooks.PlayableGetInput = &GetInput;
        hooks.AnimationPlayableConnect = &Connect;
        hooks.AnimationPlayableDisconnectInput = &DisconnectInput;
        hooks.AnimationPlayableSetCapture = &SetCapture;
        hooks.AnimationClipPlayableSetClip = &SetClip;
        hooks.AnimationClipPlayableGetClip = &GetClip;
        hooks.AnimationClipPlayableGetMessageCode = &GetMessageCode;
        hooks.AnimationClipPlayableSetMessageCode = &SetMessageCode;
        hooks.AnimationClipPlayableSetStateParameters = &SetStateParameters;
        hooks.AnimationClipPlayableSetTimeParameters = &SetTimeParameters;
        hooks.IsDispatcherValid = &IsDispatcherValid;
        hooks.IsDispatcherListening = &IsDispatcherListening;
        hooks.DispatchStateMachineMessage = &Dispatch;
        hooks.GetMuscleClipIfValid = &GetMuscleClipIfValid;
        hooks.GetMotionLength = &GetMotionLength;
        hooks.IsAnimationClip = &IsAnimationClip;
        hooks.GetInstanceID = &GetInstanceID;
        hooks.InstanceIDToObject = &InstanceIDToObject;
        SetAnimationPlayableHooks(&hooks);
    }
    ~FakePlayableGraph()
    {
        SetAnimationPlayableHooks(nullptr);
        s_Current = nullptr;
    }
    FakePlayableGraph(const FakePlayableGraph&) = delete;
    FakePlayableGraph& operator=(const FakePlayableGraph&) = delete;

    FakePlayable& AddPlayable(const std::string& name, uint32_t inputCount, bool isClipPlayable = false)
    {
        m_Playables.emplace_back();
        FakePlayable& playable = m_Playables.back();
        playable.name = name;
        playable.inputs.resize(inputCount);
        playable.isClipPlayable = isClipPlayable;
        return playable;
    }

    // A clip of the instance id and length (instance id 0 picks the next free one).
    FakeClip& AddClip(float length, int32_t instanceID = 0)
    {
        m_Clips.emplace_back();
        FakeClip& clip = m_Clips.back();
        clip.length = length;
        clip.instanceID = instanceID != 0 ? instanceID : static_cast<int32_t>(1000 + m_Clips.size());
        return clip;
    }

    FakeStateMachinePlayables BuildStateMachine(uint32_t motionSetCount, uint32_t leafCount, const std::string& name = "")
    {
        FakeStateMachinePlayables built;
        for (uint32_t m = 0; m < motionSetCount; ++m)
        {
            const std::string prefix = name + "ms" + std::to_string(m);
            FakePlayable& mixer = AddPlayable(prefix, 3);
            FakePlayable* states[2];
            for (int s = 0; s < 2; ++s)
            {
                FakePlayable& state = AddPlayable(prefix + (s == 0 ? "/A" : "/B"), leafCount + 1);
                for (uint32_t k = 0; k < leafCount; ++k)
                    state.inputs[k].playable = &AddPlayable(state.name + "/clip" + std::to_string(k), 0, true);
                state.inputs[leafCount].playable = &AddPlayable(state.name + "/keep", 0);
                states[s] = &state;
            }
            FakePlayable& pose = AddPlayable(prefix + "/pose", 0);
            mixer.inputs[0] = FakePlayable::Input{states[0], 1.0f};
            mixer.inputs[1] = FakePlayable::Input{states[1], 0.0f};
            mixer.inputs[2] = FakePlayable::Input{&pose, 0.0f};
            built.motionSetMixers.push_back(AsPlayable(&mixer));
        }
        return built;
    }

    FakeDispatcher dispatcher;

private:
    static FakePlayable* Fake(AnimationPlayable* playable) { return AsFake(playable); }
    static bool HasPort(FakePlayable* playable, int32_t port)
    {
        return playable != nullptr && port >= 0 && static_cast<size_t>(port) < playable->inputs.size();
    }

    static void SetInputWeight(AnimationPlayable* playable, int32_t port, float weight)
    {
        if (HasPort(Fake(playable), port) && weight >= 0.0f)
            Fake(playable)->inputs[static_cast<size_t>(port)].weight = weight;
    }
    static float GetInputWeight(AnimationPlayable* playable, int32_t port)
    {
        return HasPort(Fake(playable), port) ? Fake(playable)->inputs[static_cast<size_t>(port)].weight : -1.0f;
    }
    static int32_t GetInputCount(AnimationPlayable* playable)
    {
        return playable != nullptr ? static_cast<int32_t>(Fake(playable)->inputs.size()) : 0;
    }
    static AnimationPlayable* GetInput(AnimationPlayable* playable, int32_t port)
    {
        return HasPort(Fake(playable), port) ? AsPlayable(Fake(playable)->inputs[static_cast<size_t>(port)].playable) : nullptr;
    }
    static void Connect(AnimationPlayable* source, AnimationPlayable* target, int32_t, int32_t targetPort)
    {
        if (HasPort(Fake(target), targetPort))
            Fake(target)->inputs[static_cast<size_t>(targetPort)].playable = Fake(source);
        if (source != nullptr)
            Fake(source)->bindingState = false;
        if (target != nullptr)
            Fake(target)->bindingState = false;
    }
    static void DisconnectInput(AnimationPlayable* playable, int32_t port)
    {
        if (HasPort(Fake(playable), port))
            Fake(playable)->inputs[static_cast<size_t>(port)].playable = nullptr;
        if (playable != nullptr)
            Fake(playable)->bindingState = false;
    }
    static void SetCapture(AnimationPlayable* playable)
    {
        if (playable != nullptr)
            Fake(playable)->captured = true;
    }
    static void SetClip(AnimationPlayable* playable, Object* clip)
    {
        if (playable == nullptr || !Fake(playable)->isClipPlayable)
            return;
        Fake(playable)->clip = clip;
        ++Fake(playable)->setClipCalls;
    }
    static Object* GetClip(AnimationPlayable* playable)
    {
        return playable != nullptr && Fake(playable)->isClipPlayable ? Fake(playable)->clip : nullptr;
    }
    static int32_t GetMessageCode(AnimationPlayable* playable)
    {
        return playable != nullptr ? Fake(playable)->messageCode : kNoStateMessage;
    }
    static void SetMessageCode(AnimationPlayable* playable, int32_t code)
    {
        if (playable != nullptr && Fake(playable)->isClipPlayable)
            Fake(playable)->messageCode = code;
    }
    static void SetStateParameters(AnimationPlayable* playable, const ClipPlayableStateParameters& parameters)
    {
        if (playable == nullptr)
            return;
        Fake(playable)->stateParameters = parameters;
        ++Fake(playable)->stateParameterWrites;
    }
    static void SetTimeParameters(AnimationPlayable* playable, const ClipPlayableTimeParameters& parameters)
    {
        if (playable == nullptr)
            return;
        Fake(playable)->timeParameters = parameters;
        ++Fake(playable)->timeParameterWrites;
    }
    static bool IsDispatcherValid(StateMachineBehaviourDispatcher* dispatcher)
    {
        return dispatcher != nullptr && reinterpret_cast<FakeDispatcher*>(dispatcher)->valid;
    }
    static bool IsDispatcherListening(StateMachineBehaviourDispatcher* dispatcher)
    {
        return dispatcher != nullptr && reinterpret_cast<FakeDispatcher*>(dispatcher)->listening;
    }
    static void Dispatch(StateMachineBehaviourDispatcher* dispatcher, uint32_t fullPathID, int32_t layerIndex,
                         int32_t messageID)
    {
        FakeDispatcher* fake = reinterpret_cast<FakeDispatcher*>(dispatcher);
        fake->messages.push_back(FakeStateMachineMessage{fullPathID, layerIndex, messageID});
        if (fake->invalidAfterMessages >= 0 && static_cast<int>(fake->messages.size()) >= fake->invalidAfterMessages)
            fake->valid = false;
    }
    static const ClipMuscleConstant* GetMuscleClipIfValid(Object* clip)
    {
        // Never read through: the state machine only tests it.
        return clip != nullptr && AsFakeClip(clip)->valid ? reinterpret_cast<const ClipMuscleConstant*>(clip) : nullptr;
    }
    static float GetMotionLength(Object* clip)
    {
        return clip != nullptr && AsFakeClip(clip)->valid ? AsFakeClip(clip)->length : 0.0f;
    }
    static bool IsAnimationClip(Object* object)
    {
        return object != nullptr && AsFakeClip(object)->isAnimationClip;
    }
    static int32_t GetInstanceID(Object* object)
    {
        return object != nullptr ? AsFakeClip(object)->instanceID : 0;
    }
    static Object* InstanceIDToObject(int32_t instanceID)
    {
        if (instanceID < 1 || s_Current == nullptr)
            return nullptr;
        for (FakeClip& clip : s_Current->m_Clips)
        {
            if (clip.instanceID == instanceID)
                return AsObject(&clip);
        }
        return nullptr;
    }

    inline static FakePlayableGraph* s_Current = nullptr;
    // Stable addresses.
    std::deque<FakePlayable> m_Playables;
    std::deque<FakeClip> m_Clips;
};
