#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <atomic>

constinit ClassRecord g_RuntimeAnimatorControllerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ClipDependencies(this)
{
}

namespace
{
constinit std::atomic<uint32_t> g_DestroyedControllerCount{0};
} // namespace

uint32_t RuntimeAnimatorController::GetDestroyedCount()
{
    return g_DestroyedControllerCount.load(std::memory_order_acquire);
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    g_DestroyedControllerCount.fetch_add(1, std::memory_order_release);
    ClearClipDependencies();
    m_UserList.Clear();
}

void RuntimeAnimatorController::PrepareForDestruction()
{
    NotifyControllerModified();
    ClearClipDependencies();
    m_UserList.Clear();
}

const ClassRecord* RuntimeAnimatorController::GetClassRecord() const
{
    return &g_RuntimeAnimatorControllerClassRecord;
}

template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController);

void RuntimeAnimatorController::RegisterClipDependencies()
{
    const dynamic_array<int32_t> clips = CollectEffectiveClips();
    ClearClipDependencies();
    m_ClipDependencies.backLinks.reserve(clips.size());
    for (int32_t id : clips)
    {
        if (id == 0)
            continue;
        Object* object = Object::FindByInstanceID(id);
        if (object == nullptr)
            object = ReadObjectByInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(g_MotionClassRecord))
            continue;
        static_cast<Motion*>(object)->LinkUserList(m_ClipDependencies);
    }
}

void RuntimeAnimatorController::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data;
    m_UserList.SendMessage(message, data);
}

void RuntimeAnimatorController::NotifyControllerModified()
{
    NotifyUsers(kOnDidModifyAnimatorController);
}

void RuntimeAnimatorController::ClearClipDependencies()
{
    UnlinkMotionUser(m_ClipDependencies);
}

void RegisterRuntimeAnimatorControllerClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, nullptr, "RuntimeAnimatorController", "", 93,
                                              static_cast<int32_t>(sizeof(RuntimeAnimatorController)),
                                              kClassRecordUnnumbered, 0, true, false, false, false, false,
                                              &g_RuntimeAnimatorControllerClassRecord, nullptr, nullptr, nullptr});
}
