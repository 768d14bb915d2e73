#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"

#include <algorithm>
#include <cstdio>

constinit ClassRecord g_AnimatorControllerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace AnimatorControllerDetail
{
// Stored "PPtr<AnimationClip>" and "PPtr<MonoBehaviour>", held as instance ids.
struct ClipReference
{
    int32_t instanceID;
};
struct BehaviourReference
{
    int32_t instanceID;
};

void HandleMotionMessage(Object* receiver, int, MessageData*)
{
    static_cast<AnimatorController*>(receiver)->NotifyControllerModified();
}

void HandleMotionDeleted(Object* receiver, int, MessageData*)
{
    AnimatorController* controller = static_cast<AnimatorController*>(receiver);
    controller->DropDestroyedClips();
    controller->NotifyControllerModified();
}

// The references as their stored element type, and back when reading.
template<class Reference, class TransferFunction>
void TransferReferences(TransferFunction& transfer, dynamic_array<int32_t>& ids, const char* name)
{
    dynamic_array<Reference> references(kMemTempAlloc);
    references.reserve(ids.size());
    for (int32_t id : ids)
        references.push_back(Reference{id});
    transfer.Transfer(references, name);
    if constexpr (TransferFunction::kIsReading)
    {
        ids.clear();
        ids.reserve(references.size());
        for (const Reference& reference : references)
            ids.push_back(reference.instanceID);
    }
}

template<class Reference>
void RemapReferences(PPtrRemapper& transfer, dynamic_array<int32_t>& ids)
{
    for (int32_t& id : ids)
    {
        Reference entry{id};
        transfer.Transfer(entry, "data");
        if (transfer.IsWritingBack())
            id = entry.instanceID;
    }
}

// Null when every range lies inside the index list and every index inside the behaviour list.
const char* CheckBehaviourDescription(const StateMachineBehaviourVectorDescription& description, size_t behaviourCount)
{
    const size_t indexCount = description.m_StateMachineBehaviourIndices.size();
    for (const auto& entry : description.m_StateMachineBehaviourRanges)
    {
        if (uint64_t(entry.second.m_StartIndex) + entry.second.m_Count > indexCount)
            return AnimatorMessages::kBehaviourRangeOutOfRange;
    }
    for (uint32_t index : description.m_StateMachineBehaviourIndices)
    {
        if (index >= behaviourCount)
            return AnimatorMessages::kBehaviourIndexOutOfRange;
    }
    return nullptr;
}
} // namespace AnimatorControllerDetail

template<>
struct SerializeTraits<AnimatorControllerDetail::ClipReference>
{
    static const char* GetTypeName() { return "PPtr<AnimationClip>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorControllerDetail::ClipReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<AnimatorControllerDetail::BehaviourReference>
{
    static const char* GetTypeName() { return "PPtr<MonoBehaviour>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorControllerDetail::BehaviourReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace AnimatorControllerDetail;

template<class TransferFunction>
void StateKey::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateID, "m_StateID");
    transfer.Transfer(m_LayerIndex, "m_LayerIndex");
}

template<class TransferFunction>
void StateRange::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StartIndex, "m_StartIndex");
    transfer.Transfer(m_Count, "m_Count");
}

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
}

StateRange StateMachineBehaviourVectorDescription::FindRange(uint32_t stateID, int32_t layerIndex) const
{
    const auto found = m_StateMachineBehaviourRanges.find(StateKey{stateID, layerIndex});
    return found != m_StateMachineBehaviourRanges.end() ? found->second : StateRange{};
}

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode)
{
}

AnimatorController::~AnimatorController()
{
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
    m_TOS.clear();
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Allocator.Release();
}

void AnimatorController::PrepareForDestruction()
{
    Clear();
    RuntimeAnimatorController::PrepareForDestruction();
}

void AnimatorController::AfterLoad(int32_t mode)
{
    (void)mode;
    BuildRuntimeData();
}

void AnimatorController::SerializeRemap(PPtrRemapper& transfer)
{
    RuntimeAnimatorController::SerializeRemap(transfer);
    RemapReferences<ClipReference>(transfer, m_AnimationClips);
    RemapReferences<BehaviourReference>(transfer, m_StateMachineBehaviours);
}

const ClassRecord* AnimatorController::GetClassRecord() const
{
    return &g_AnimatorControllerClassRecord;
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    constexpr bool kReading = TransferFunction::kIsReading;

    transfer.SetTransferAllocator(&m_Allocator);
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        ControllerConstant described;
        transfer.Transfer(described, "m_Controller");
    }
    else
    {
        if (m_Controller == nullptr)
        {
            // The stored size only guides the first block: a damaged one must not reserve more than
            // the stream could still hold.
            if constexpr (kReading)
                m_Allocator.Reserve(std::min<size_t>(m_ControllerSize, transfer.GetCachedReader().GetBytesRemaining()));
            m_Controller = NewBlobRecord<ControllerConstant>(&m_Allocator);
        }
        if constexpr (kReading)
        {
            // A set built for what was there before is built again after the load; its blocks stay
            // until the controller is cleared, so a player still holding it reads no freed memory.
            m_AnimationSet = nullptr;
        }
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        else
        {
            ControllerConstant dropped;
            transfer.Transfer(dropped, "m_Controller");
        }
    }
    transfer.SetTransferAllocator(nullptr);
    transfer.Transfer(m_TOS, "m_TOS");
    TransferReferences<ClipReference>(transfer, m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    TransferReferences<BehaviourReference>(transfer, m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kMetaFlagHidden);
    transfer.Align();

    if constexpr (kReading)
    {
        const char* fault = m_Controller != nullptr
                                ? ValidateControllerConstant(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()))
                                : nullptr;
        if (fault == nullptr)
            fault = CheckBehaviourDescription(m_StateMachineBehaviourVectorDescription, m_StateMachineBehaviours.size());
        if (fault != nullptr)
        {
            char message[1024];
            snprintf(message, sizeof(message), AnimatorMessages::kInvalidControllerFormat, GetName(), fault);
            EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0, 0);
            m_Controller = nullptr;
            m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
            m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController);

dynamic_array<int32_t> AnimatorController::FindBehavioursOfClass(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    ScriptingClassPtr behaviourClass = GetCoreManagedClasses().stateMachineBehaviour;
    if (klass == nullptr || behaviourClass == nullptr ||
        (klass != behaviourClass && !ScriptingClassIsSubclassOf(klass, behaviourClass)))
    {
        char message[1024];
        snprintf(message, sizeof(message), AnimatorMessages::kNotAStateMachineBehaviourFormat,
                 klass != nullptr ? ScriptingClassGetName(klass) : "",
                 behaviourClass != nullptr ? ScriptingClassGetName(behaviourClass) : "StateMachineBehaviour");
        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return found;
    }
    for (int32_t id : m_StateMachineBehaviours)
    {
        if (id == 0)
            continue;
        Object* object = Object::FindByInstanceID(id);
        if (object == nullptr)
            object = ReadObjectByInstanceID(id);
        const MonoBehaviour* behaviour = dynamic_cast<const MonoBehaviour*>(object);
        ScriptingClassPtr scriptClass = behaviour != nullptr ? MonoBehaviourGetScriptClass(behaviour) : nullptr;
        if (scriptClass != nullptr && (scriptClass == klass || ScriptingClassIsSubclassOf(scriptClass, klass)))
            found.push_back(id);
    }
    return found;
}

dynamic_array<int32_t> AnimatorController::CollectEffectiveClips() const
{
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.assign(m_AnimationClips.begin(), m_AnimationClips.end());
    return clips;
}

void AnimatorController::BuildRuntimeData()
{
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    RegisterClipDependencies();
    m_AnimationSet = CreateControllerClipSetBindingsFromIDs(m_Controller, m_AnimationClips.data(),
                                                            static_cast<uint32_t>(m_AnimationClips.size()), m_Allocator);
}

// The set is not built again: an Animator inside its update keeps the one it bound, and the blocks
// of a rebuilt set would stay in the arena until Clear. The entries of a clip that is going away
// become null entries in place instead; the curve maps stay, as bound clip playables still hold
// them, but no live clip matches a null entry. The object table has already let go of the clip being
// destroyed, so its id no longer finds it. Only the table is asked: the clip's destruction holds the
// object mutex, after which the persistent manager's locks may not be taken (the loading thread
// takes them before it), and a bound clip is never one still waiting to be handed over.
void AnimatorController::DropDestroyedClips()
{
    ClipSet* set = m_AnimationSet != nullptr ? m_AnimationSet->m_ClipSet : nullptr;
    if (set == nullptr)
        return;
    const InstanceIDMap* table = GetInstanceIDMap();
    const uint32_t count = std::min<uint32_t>(set->m_ClipCount, static_cast<uint32_t>(m_AnimationClips.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        ClipBindingMap& record = set->m_Clips[i];
        const Object* found = table != nullptr && m_AnimationClips[i] != 0 ? table->Find(m_AnimationClips[i]) : nullptr;
        if (record.m_Clip == nullptr || found == static_cast<const Object*>(record.m_Clip))
            continue;
        record.m_Clip = nullptr;
        record.m_CurveCount = 0;
        record.m_ReferenceObjects = nullptr;
    }
}

void AnimatorController::Clear()
{
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Release();
    m_AnimationClips.free_memory();
    m_StateMachineBehaviours.free_memory();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.free_memory();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_AnimatorControllerClassRecord, kOnDidModifyMotion, &HandleMotionMessage, nullptr);
    table.RegisterCallback(g_AnimatorControllerClassRecord, kOnDidDeleteMotion, &HandleMotionDeleted, nullptr);
}

void RegisterAnimatorControllerClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_RuntimeAnimatorControllerClassRecord, &ObjectFactory<AnimatorController>,
                                              "AnimatorController", "", 91,
                                              static_cast<int32_t>(sizeof(AnimatorController)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_AnimatorControllerClassRecord,
                                              &AnimatorController::InitializeClass, nullptr, nullptr});
}
