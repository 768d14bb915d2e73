#include "Runtime/Animation/Animator/Playables/StateMachineBehaviourMessages.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdio>

namespace
{
// The typo is kept: tools match this text.
constexpr const char kUnknownMessageFormat[] = "Unknow Message ID: %x";

constexpr int kFirstStateMessageEntry = 22;
constexpr const char* kMessageNames[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
                                         "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};
constexpr int kStateMessageCount = 5;

ScriptingClassPtr Int32Class()
{
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    return registry != nullptr ? registry->m_CommonClasses.int32 : nullptr;
}

// A method is kept when its class is a state machine behaviour and its parameters are the short
// list or the short list followed by the controller playable.
ScriptingMethod CheckBehaviourMethod(ScriptingMethod method, ScriptingClassPtr klass, Object* context,
                                     ScriptingClassPtr second)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ScriptingClassPtr behaviourClass = GetCoreManagedClasses().stateMachineBehaviour;
    if (classes == nullptr || behaviourClass == nullptr || !ScriptingClassIsSubclassOf(klass, behaviourClass))
        return ScriptingMethod();
    const bool stateMessage = second != nullptr;
    ScriptingClassPtr expected[4];
    int count = 0;
    expected[count++] = classes->animator;
    if (stateMessage)
        expected[count++] = second;
    expected[count++] = Int32Class();
    expected[count] = classes->animatorControllerPlayable;
    const int declared = ScriptingMethodParamCount(method);
    if (declared != count && declared != count + 1)
    {
        // Logs why against the context.
        CheckMethodSignature(method, klass, expected, count, context);
        return ScriptingMethod();
    }
    return CheckMethodSignature(method, klass, expected, declared, context) ? method : ScriptingMethod();
}

ScriptingMethod CheckStateMessage(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? CheckBehaviourMethod(method, klass, context, classes->animatorStateInfo) : ScriptingMethod();
}

ScriptingMethod CheckStateMachineMessage(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    return CheckBehaviourMethod(method, klass, context, nullptr);
}

// The script method table entry of a message id; -1 for any other value.
int MessageEntry(int32_t messageID)
{
    for (int bit = 0; bit < 7; ++bit)
        if (messageID == (1 << bit))
            return kFirstStateMessageEntry + bit;
    return -1;
}

template<class AddArguments>
bool Send(BehaviourMessageSender& sender, StateKey key, int32_t messageID, AddArguments addArguments)
{
    const StateMachineBehaviourVectorDescription* description = sender.host->GetBehaviourDescription();
    if (description == nullptr)
        return false;
    const auto range = description->m_StateMachineBehaviourRanges.find(key);
    if (range == description->m_StateMachineBehaviourRanges.end())
        return false;
    const dynamic_array<uint32_t>& indices = description->m_StateMachineBehaviourIndices;
    const Object* animator = sender.animator;
    bool delivered = false;
    for (uint32_t i = range->second.m_StartIndex;
         i < indices.size() && i - range->second.m_StartIndex < range->second.m_Count; ++i)
    {
        if (!sender.host->IsInitialized())
            break;
        const dynamic_array<int32_t>& instances = sender.host->GetBehaviourInstances();
        const uint32_t j = indices[i];
        if (j >= instances.size() || instances[j] == 0)
            continue;
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::FindByInstanceID(instances[j]));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        const int entry = MessageEntry(messageID);
        if (entry < 0)
        {
            char message[64];
            std::snprintf(message, sizeof(message), kUnknownMessageFormat, uint32_t(messageID));
            EmitLogMessage(message, 0, "", 0, kLogModeWarning, animator != nullptr ? animator->GetInstanceID() : 0, 0, 0);
            continue;
        }
        const ScriptingMethod method = behaviour->GetMethod(entry);
        if (method.IsNull())
            continue;
        ManagedMethodCall call;
        call.InitWithTarget(behaviour->GetInstance(), method);
        call.contextInstanceID = behaviour->GetInstanceID();
        addArguments(call.arguments, ScriptingMethodParamCount(method));
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        delivered = delivered || exception == nullptr;
    }
    return delivered;
}

ScriptingObjectPtr AnimatorObject(const BehaviourMessageSender& sender)
{
    return sender.animator != nullptr ? sender.animator->GetCachedScriptingObject() : nullptr;
}

// The managed controller playable is the handle itself, passed as a value.
PlayableRef PlayableHandle(const BehaviourMessageSender& sender)
{
    return sender.playable != nullptr ? sender.playable->GetRef() : PlayableRef();
}

void AddObjectOrNull(ManagedArgumentList& arguments, ScriptingObjectPtr object)
{
    if (object != nullptr)
        arguments.AddObject(object);
    else
        arguments.AddNull();
}
} // namespace

void RegisterStateMachineBehaviourMessages()
{
    for (int m = 0; m < 7; ++m)
        RegisterScriptMessageMethod(kFirstStateMessageEntry + m,
                                    m < kStateMessageCount ? &CheckStateMessage : &CheckStateMachineMessage,
                                    kMessageNames[m]);
}

bool SendStateMessage(BehaviourMessageSender& sender, const AnimatorStateInfo& info, int32_t layerIndex,
                      int32_t messageID)
{
    AnimatorStateInfo copy = info;
    // Taken only for a method that asks for it: the first handle makes the playable's node.
    PlayableRef handle;
    return Send(sender, StateKey{info.m_FullPathID, layerIndex}, messageID,
                [&](ManagedArgumentList& arguments, int32_t parameterCount) {
                    AddObjectOrNull(arguments, AnimatorObject(sender));
                    arguments.AddPointer(&copy);
                    arguments.AddInt(layerIndex);
                    if (parameterCount == 4)
                    {
                        handle = PlayableHandle(sender);
                        arguments.AddPointer(&handle);
                    }
                });
}

bool SendStateMachineMessage(BehaviourMessageSender& sender, uint32_t stateMachinePathID, int32_t layerIndex,
                             int32_t messageID)
{
    // Taken only for a method that asks for it: the first handle makes the playable's node.
    PlayableRef handle;
    return Send(sender, StateKey{stateMachinePathID, layerIndex}, messageID,
                [&](ManagedArgumentList& arguments, int32_t parameterCount) {
                    AddObjectOrNull(arguments, AnimatorObject(sender));
                    arguments.AddInt(int32_t(stateMachinePathID));
                    if (parameterCount == 3)
                    {
                        handle = PlayableHandle(sender);
                        arguments.AddPointer(&handle);
                    }
                });
}
