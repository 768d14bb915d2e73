#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <cstdio>
#include <cstring>
#include <new>

constinit ClassRecord g_AnimatorOverrideControllerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace AnimatorOverrideControllerDetail
{
// Stored "PPtr<RuntimeAnimatorController>" and "PPtr<AnimationClip>", held as instance ids.
struct StoredControllerReference
{
    int32_t instanceID;
};
struct StoredClipReference
{
    int32_t instanceID;
};

// The object behind an id, loaded when it is not in memory; null for 0 or nothing.
Object* ResolveObject(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    return object != nullptr ? object : ReadObjectByInstanceID(id);
}

RuntimeAnimatorController* ResolveController(int32_t id)
{
    Object* object = ResolveObject(id);
    return object != nullptr && object->IsDerivedFrom(g_RuntimeAnimatorControllerClassRecord)
               ? static_cast<RuntimeAnimatorController*>(object)
               : nullptr;
}

bool IsOverrideController(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_AnimatorOverrideControllerClassRecord);
}

// An entry that is 0 or resolves to nothing matches no name.
bool ClipHasName(int32_t id, const char* name)
{
    const Object* clip = ResolveObject(id);
    return clip != nullptr && strcmp(clip->GetName(), name) == 0;
}

int32_t FindClipByName(const dynamic_array<int32_t>& clips, const char* name)
{
    for (int32_t id : clips)
    {
        if (ClipHasName(id, name))
            return id;
    }
    return 0;
}

const AnimationClipOverride* FindPair(const dynamic_array<AnimationClipOverride>& pairs, int32_t originalID)
{
    for (const AnimationClipOverride& pair : pairs)
    {
        if (pair.m_OriginalClip == originalID)
            return &pair;
    }
    return nullptr;
}

// The first pair of each original clip, found without a scan per clip: an open-addressing table of
// pair indices built for one walk over the controller's clips, so that 200 clips and 50 pairs do
// not cost 10,000 comparisons. Nothing is kept between calls.
class FirstPairIndex
{
public:
    explicit FirstPairIndex(const dynamic_array<AnimationClipOverride>& pairs) : m_Pairs(pairs)
    {
        size_t slotCount = 16;
        while (slotCount < pairs.size() * 2)
            slotCount *= 2;
        if (slotCount <= kInlineSlots)
            m_Slots = m_Inline;
        else
        {
            m_Heap.resize_uninitialized(slotCount);
            m_Slots = m_Heap.data();
        }
        m_Mask = slotCount - 1;
        for (size_t i = 0; i < slotCount; ++i)
            m_Slots[i] = kEmpty;
        for (size_t index = 0; index < pairs.size(); ++index)
        {
            size_t slot = SlotOf(pairs[index].m_OriginalClip);
            // A later pair for the same clip is never seen: the first keeps its slot.
            while (m_Slots[slot] != kEmpty && pairs[size_t(m_Slots[slot])].m_OriginalClip != pairs[index].m_OriginalClip)
                slot = (slot + 1) & m_Mask;
            if (m_Slots[slot] == kEmpty)
                m_Slots[slot] = int32_t(index);
        }
    }
    FirstPairIndex(const FirstPairIndex&) = delete;
    FirstPairIndex& operator=(const FirstPairIndex&) = delete;

    const AnimationClipOverride* Find(int32_t originalID) const
    {
        for (size_t slot = SlotOf(originalID); m_Slots[slot] != kEmpty; slot = (slot + 1) & m_Mask)
        {
            const AnimationClipOverride& pair = m_Pairs[size_t(m_Slots[slot])];
            if (pair.m_OriginalClip == originalID)
                return &pair;
        }
        return nullptr;
    }

private:
    static constexpr size_t kInlineSlots = 256;
    static constexpr int32_t kEmpty = -1;

    size_t SlotOf(int32_t id) const
    {
        uint32_t mixed = uint32_t(id) * 2654435769u;
        mixed ^= mixed >> 16;
        return size_t(mixed) & m_Mask;
    }

    const dynamic_array<AnimationClipOverride>& m_Pairs;
    int32_t m_Inline[kInlineSlots];
    dynamic_array<int32_t> m_Heap{kMemTempAlloc};
    int32_t* m_Slots = nullptr;
    size_t m_Mask = 0;
};

// The override when it is set and resolves, else the original.
int32_t EffectiveClip(const AnimationClipOverride& pair)
{
    return pair.m_OverrideClip != 0 && ResolveObject(pair.m_OverrideClip) != nullptr ? pair.m_OverrideClip
                                                                              : pair.m_OriginalClip;
}

// Empty answers for a controller with nothing to ask: built once in static storage and never
// destroyed, so no exit-time destructor runs; being empty, they own no memory.
template<class T>
const T& EmptyStatic()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static const T* const instance = new (storage) T();
    return *instance;
}

void HandleSourceChangedMessage(Object* receiver, int, MessageData*)
{
    static_cast<AnimatorOverrideController*>(receiver)->HandleSourceChanged();
}

template<class Reference, class TransferFunction>
void TransferStoredReference(TransferFunction& transfer, int32_t& id, const char* name)
{
    Reference reference{id};
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::kIsReading)
        id = reference.instanceID;
}

template<class Reference>
void RemapStoredReference(PPtrRemapper& transfer, int32_t& id, const char* name)
{
    Reference reference{id};
    transfer.Transfer(reference, name);
    if (transfer.IsWritingBack())
        id = reference.instanceID;
}
} // namespace AnimatorOverrideControllerDetail

template<>
struct SerializeTraits<AnimatorOverrideControllerDetail::StoredControllerReference>
{
    static const char* GetTypeName() { return "PPtr<RuntimeAnimatorController>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorOverrideControllerDetail::StoredControllerReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<AnimatorOverrideControllerDetail::StoredClipReference>
{
    static const char* GetTypeName() { return "PPtr<AnimationClip>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorOverrideControllerDetail::StoredClipReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// Two references: a stored count is checked against 24 bytes per pair before the list is sized.
template<>
struct SerializeTraits<AnimationClipOverride>
{
    static const char* GetTypeName() { return "AnimationClipOverride"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;
    template<class TransferFunction>
    static void Transfer(AnimationClipOverride& data, TransferFunction& transfer)
    {
        using namespace AnimatorOverrideControllerDetail;
        TransferStoredReference<StoredClipReference>(transfer, data.m_OriginalClip, "m_OriginalClip");
        TransferStoredReference<StoredClipReference>(transfer, data.m_OverrideClip, "m_OverrideClip");
    }
};

using namespace AnimatorOverrideControllerDetail;

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_BlobAllocator(label), m_ControllerLink(this)
{
    m_ControllerLink.singleLink = true;
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // PrepareForDestruction has left the controller's list.
    FreeClipBlobArrays(m_ClipSetBindings, m_BlobAllocator);
    m_ClipSetBindings = nullptr;
    m_EffectiveClips.free_memory();
    m_Clips.free_memory();
}

void AnimatorOverrideController::PrepareForDestruction()
{
    TrackedComponentList::UnlinkSingle(m_ControllerLink);
    RuntimeAnimatorController::PrepareForDestruction();
}

void AnimatorOverrideController::AfterLoad(int32_t mode)
{
    (void)mode;
    if (RuntimeAnimatorController* controller = ResolveController(m_Controller))
        controller->GetUserList().LinkSingle(m_ControllerLink);
    TellUsers();
    if (m_ClipSetBindings == nullptr)
        RebuildClipSetBindings();
}

void AnimatorOverrideController::SerializeRemap(PPtrRemapper& transfer)
{
    RuntimeAnimatorController::SerializeRemap(transfer);
    RemapStoredReference<StoredControllerReference>(transfer, m_Controller, "m_Controller");
    for (AnimationClipOverride& pair : m_Clips)
    {
        RemapStoredReference<StoredClipReference>(transfer, pair.m_OriginalClip, "m_OriginalClip");
        RemapStoredReference<StoredClipReference>(transfer, pair.m_OverrideClip, "m_OverrideClip");
    }
}

const ClassRecord* AnimatorOverrideController::GetClassRecord() const
{
    return &g_AnimatorOverrideControllerClassRecord;
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    TransferStoredReference<StoredControllerReference>(transfer, m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController);

RuntimeAnimatorController* AnimatorOverrideController::ForwardTarget() const
{
    return m_Forwarding ? nullptr : ResolveController(m_Controller);
}

namespace AnimatorOverrideControllerDetail
{
// Marks the controller as being asked for the length of one forwarded call.
class ForwardingScope
{
public:
    explicit ForwardingScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~ForwardingScope() { m_Flag = false; }
    ForwardingScope(const ForwardingScope&) = delete;
    ForwardingScope& operator=(const ForwardingScope&) = delete;

private:
    bool& m_Flag;
};
} // namespace AnimatorOverrideControllerDetail

template<class Result, class Call>
Result AnimatorOverrideController::Forward(Result fallback, Call call) const
{
    RuntimeAnimatorController* controller = ForwardTarget();
    if (controller == nullptr)
        return fallback;
    ForwardingScope scope(m_Forwarding);
    return call(*controller);
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant() const
{
    return Forward<const ControllerConstant*>(
        nullptr, [](RuntimeAnimatorController& controller) { return controller.GetControllerConstant(); });
}

std::string AnimatorOverrideController::PathForHash(uint32_t hash) const
{
    return Forward<std::string>(std::string(),
                                [hash](RuntimeAnimatorController& controller) { return controller.PathForHash(hash); });
}

const dynamic_array<int32_t>& AnimatorOverrideController::GetBehaviourReferences() const
{
    return *Forward<const dynamic_array<int32_t>*>(
        &GetEmptyClipList(), [](RuntimeAnimatorController& controller) { return &controller.GetBehaviourReferences(); });
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetBehaviourDescription() const
{
    return *Forward<const StateMachineBehaviourVectorDescription*>(
        &EmptyStatic<StateMachineBehaviourVectorDescription>(),
        [](RuntimeAnimatorController& controller) { return &controller.GetBehaviourDescription(); });
}

bool AnimatorOverrideController::UsesMultiThreadedStateMachine() const
{
    return Forward<bool>(false,
                         [](RuntimeAnimatorController& controller) { return controller.UsesMultiThreadedStateMachine(); });
}

const dynamic_array<int32_t>& AnimatorOverrideController::GetOriginalClips() const
{
    return *Forward<const dynamic_array<int32_t>*>(
        &GetEmptyClipList(), [](RuntimeAnimatorController& controller) { return &controller.GetClipReferences(); });
}

ClipSetBindings* AnimatorOverrideController::GetAnimationSet() const
{
    // The set is a cache of this object's own data: building it is not a change the caller sees.
    return const_cast<AnimatorOverrideController*>(this)->GetClipSetBindings();
}

const dynamic_array<int32_t>& AnimatorOverrideController::GetClipReferences() const
{
    const dynamic_array<int32_t>& original = GetOriginalClips();
    m_EffectiveClips.free_memory();
    if (original.empty())
        return m_EffectiveClips;
    m_EffectiveClips.reserve(original.size());
    const FirstPairIndex pairs(m_Clips);
    for (int32_t id : original)
    {
        const AnimationClipOverride* pair = pairs.Find(id);
        m_EffectiveClips.push_back(pair != nullptr ? EffectiveClip(*pair) : id);
    }
    return m_EffectiveClips;
}

dynamic_array<int32_t> AnimatorOverrideController::GetOverrideClips() const
{
    const dynamic_array<int32_t>& original = GetOriginalClips();
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.reserve(original.size());
    const FirstPairIndex pairs(m_Clips);
    for (int32_t id : original)
    {
        const AnimationClipOverride* pair = pairs.Find(id);
        clips.push_back(pair != nullptr ? pair->m_OverrideClip : id);
    }
    return clips;
}

int32_t AnimatorOverrideController::GetClipByName(const char* name, bool effective) const
{
    const int32_t original = FindClipByName(GetOriginalClips(), name);
    if (original == 0)
        return 0;
    const AnimationClipOverride* pair = FindPair(m_Clips, original);
    if (pair == nullptr)
        return original;
    return effective ? EffectiveClip(*pair) : pair->m_OverrideClip;
}

int32_t AnimatorOverrideController::GetClip(int32_t clipID, bool effective) const
{
    const Object* clip = ResolveObject(clipID);
    if (clip == nullptr)
        return 0;
    // The name is copied: resolving the controller's clips may load objects.
    const std::string name = clip->GetName();
    return GetClipByName(name.c_str(), effective);
}

void AnimatorOverrideController::SetClipByName(const char* name, int32_t overrideClipID, bool invalidate)
{
    const int32_t original = FindClipByName(GetOriginalClips(), name);
    if (original == 0)
        return;
    AnimationClipOverride* pair = const_cast<AnimationClipOverride*>(FindPair(m_Clips, original));
    if (pair != nullptr)
        pair->m_OverrideClip = overrideClipID;
    else
        m_Clips.push_back(AnimationClipOverride{original, overrideClipID});
    if (invalidate)
        ClearClipSetBindings();
    TellUsers();
}

void AnimatorOverrideController::SetClip(int32_t clipID, int32_t overrideClipID, bool invalidate)
{
    const Object* clip = ResolveObject(clipID);
    if (clip == nullptr)
        return;
    const std::string name = clip->GetName();
    SetClipByName(name.c_str(), overrideClipID, invalidate);
}

int32_t AnimatorOverrideController::FindOriginalClipByName(const char* name) const
{
    return FindClipByName(GetOriginalClips(), name);
}

void AnimatorOverrideController::SetController(int32_t controllerID)
{
    Object* assigned = ResolveObject(controllerID);
    if (IsOverrideController(assigned))
    {
        char message[1024];
        snprintf(message, sizeof(message), AnimatorMessages::kCannotNestOverrideControllerFormat, assigned->GetName(),
                 GetName());
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    if (controllerID == m_Controller)
        return;
    TrackedComponentList::UnlinkSingle(m_ControllerLink);
    m_Controller = controllerID;
    if (assigned != nullptr && assigned->IsDerivedFrom(g_RuntimeAnimatorControllerClassRecord))
        static_cast<RuntimeAnimatorController*>(assigned)->GetUserList().LinkSingle(m_ControllerLink);
    ClearClipSetBindings();
    TellUsers();
}

void AnimatorOverrideController::PurgeStaleOverrides()
{
    const dynamic_array<int32_t>& original = GetOriginalClips();
    dynamic_array<int32_t> stale(kMemTempAlloc);
    for (const AnimationClipOverride& pair : m_Clips)
    {
        const Object* clip = ResolveObject(pair.m_OriginalClip);
        if (clip == nullptr || ResolveObject(pair.m_OverrideClip) == nullptr || FindClipByName(original, clip->GetName()) == 0)
            stale.push_back(pair.m_OriginalClip);
    }
    for (int32_t id : stale)
    {
        const AnimationClipOverride* pair = FindPair(m_Clips, id);
        if (pair != nullptr)
            m_Clips.erase(pair);
    }
    if (!stale.empty())
        ClearClipSetBindings();
    TellUsers();
}

void AnimatorOverrideController::SetDirty()
{
    ClearClipSetBindings();
    TellUsers();
}

void AnimatorOverrideController::RebuildClipSetBindings()
{
    ClearClipSetBindings();
    const ControllerConstant* constant = GetControllerConstant();
    if (constant != nullptr)
    {
        RegisterClipDependencies();
        const dynamic_array<int32_t>& clips = GetClipReferences();
        m_ClipSetBindings = CreateControllerClipSetBindingsFromIDs(constant, clips.data(),
                                                                   static_cast<uint32_t>(clips.size()), m_BlobAllocator);
        return;
    }
    m_Clips.free_memory();
}

void AnimatorOverrideController::ClearClipSetBindings()
{
    if (m_ClipSetBindings == nullptr)
        return;
    FreeClipBlobArrays(m_ClipSetBindings, m_BlobAllocator);
    m_ClipSetBindings = nullptr;
}

ClipSetBindings* AnimatorOverrideController::GetClipSetBindings()
{
    if (m_ClipSetBindings == nullptr)
        RebuildClipSetBindings();
    return m_ClipSetBindings;
}

void AnimatorOverrideController::HandleSourceChanged()
{
    ClearClipSetBindings();
    TellUsers();
}

void AnimatorOverrideController::TellUsers()
{
    if (m_TellingUsers)
        return;
    m_TellingUsers = true;
    NotifyControllerModified();
    m_TellingUsers = false;
}

void AnimatorOverrideController::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_AnimatorOverrideControllerClassRecord, kOnDidModifyAnimatorController,
                           &HandleSourceChangedMessage, nullptr);
    table.RegisterCallback(g_AnimatorOverrideControllerClassRecord, kOnDidModifyMotion, &HandleSourceChangedMessage,
                           nullptr);
    table.RegisterCallback(g_AnimatorOverrideControllerClassRecord, kOnDidDeleteMotion, &HandleSourceChangedMessage,
                           nullptr);
}

RuntimeAnimatorController* ResolveUnderlyingController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr || !IsOverrideController(controller))
        return controller;
    // Chains are short; a stored cycle ends at the first controller met twice.
    dynamic_array<const RuntimeAnimatorController*> met(kMemTempAlloc);
    RuntimeAnimatorController* current = controller;
    while (IsOverrideController(current))
    {
        for (const RuntimeAnimatorController* seen : met)
        {
            if (seen == current)
                return nullptr;
        }
        met.push_back(current);
        current = ResolveController(static_cast<AnimatorOverrideController*>(current)->GetController());
        if (current == nullptr)
            return nullptr;
    }
    return current;
}

const dynamic_array<int32_t>& GetEmptyClipList()
{
    return EmptyStatic<dynamic_array<int32_t>>();
}

void RegisterAnimatorOverrideControllerClass(TypeRegistry& registry)
{
    RegisterClass(registry,
                  ClassRegistration{&g_RuntimeAnimatorControllerClassRecord, &ObjectFactory<AnimatorOverrideController>,
                                    "AnimatorOverrideController", "", 221,
                                    static_cast<int32_t>(sizeof(AnimatorOverrideController)), kClassRecordUnnumbered, 0,
                                    false, false, false, false, false, &g_AnimatorOverrideControllerClassRecord,
                                    &AnimatorOverrideController::InitializeClass, nullptr, nullptr});
}
