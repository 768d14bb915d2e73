// The collision events and trigger particles scripts read through the particle system's extension
// class, and the collider look-ups of the collision event record. None of them waits for the
// particle jobs: they read what the last finished update left.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Physics/Collider.h"

#include <algorithm>

namespace
{
constexpr int32_t kScriptCollisionEventSize = 40;
static_assert(offsetof(ParticleCollisionEvent, colliderInstanceID) + sizeof(int32_t) == kScriptCollisionEventSize,
              "the script collision event is the record without its grouping id");

int32_t GameObjectIDOrRaise(ScriptingObjectPtr go)
{
    const int32_t id = GetInstanceIDOfManagedObject(go);
    if (id == 0)
        RaiseNullReferenceExceptionEmpty();
    return id;
}

struct CollisionCopy
{
    const ParticleSystem* system;
    int32_t gameObject;
    int32_t written;
};

void CopyCollisionEvents(ScriptingArrayPtr items, int32_t count, void* userData)
{
    CollisionCopy& copy = *static_cast<CollisionCopy*>(userData);
    copy.written = copy.system->GetCollisionEvents(copy.gameObject, GetScriptingArrayFirstElementPtr(items), count);
}

struct TriggerCopy
{
    ParticleSystem* system;
    int32_t type;
    int32_t written;
};

void CopyTriggerParticles(ScriptingArrayPtr items, int32_t count, void* userData)
{
    TriggerCopy& copy = *static_cast<TriggerCopy*>(userData);
    copy.written = copy.system->GetTriggerParticles(
        copy.type, static_cast<ParticleSystemParticle*>(GetScriptingArrayFirstElementPtr(items)), count);
}
} // namespace

ScriptingObject* ParticleCollisionEvent_CUSTOM_InstanceIDToColliderComponent(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}

ScriptingObject* ParticleCollisionEvent_CUSTOM_InstanceIDToCollider(int32_t instanceID)
{
    ScriptingObjectPtr wrapper = ParticleCollisionEvent_CUSTOM_InstanceIDToColliderComponent(instanceID);
    Object* object = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_ColliderClassRecord) ? wrapper : nullptr;
}

int32_t ParticleSystemExtensionsImpl_CUSTOM_GetSafeCollisionEventSize(ScriptingObject* ps)
{
    return GetNativeParticleSystem(ps).GetCollisionEventCount();
}

int32_t ParticleSystemExtensionsImpl_CUSTOM_GetCollisionEventsDeprecated(ScriptingObject* ps, ScriptingObject* go,
                                                                         ScriptingObject* collisionEvents)
{
    const ParticleSystem& system = GetNativeParticleSystem(ps);
    const int32_t gameObject = GameObjectIDOrRaise(go);
    const uintptr_t length = collisionEvents != nullptr ? GetScriptingArraySize(collisionEvents) : 0;
    if (length == 0)
        return 0;
    return system.GetCollisionEvents(gameObject, GetScriptingArrayFirstElementPtr(collisionEvents),
                                     int32_t(std::min<uintptr_t>(length, INT32_MAX)));
}

// The list is sized to every event of the system before the game object is checked.
int32_t ParticleSystemExtensionsImpl_CUSTOM_GetCollisionEvents(ScriptingObject* ps, ScriptingObject* go,
                                                               ScriptingObject* collisionEvents)
{
    const ParticleSystem& system = GetNativeParticleSystem(ps);
    if (collisionEvents == nullptr)
        RaiseNullReferenceExceptionEmpty();
    const int32_t count = system.GetCollisionEventCount();
    if (!FillScriptingList(collisionEvents, GetParticleSystemScriptingClasses().particleCollisionEvent, count, nullptr, nullptr))
        RaiseNullReferenceExceptionEmpty();
    CollisionCopy copy = {&system, GameObjectIDOrRaise(go), 0};
    ScriptingListContents contents;
    if (count > 0 && ReadScriptingList(collisionEvents, contents))
        CopyCollisionEvents(contents.items, contents.count, &copy);
    return copy.written;
}

int32_t ParticleSystemExtensionsImpl_CUSTOM_GetSafeTriggerParticlesSize(ScriptingObject* ps, int32_t type)
{
    return GetNativeParticleSystem(ps).GetTriggerParticleCount(type);
}

int32_t ParticleSystemExtensionsImpl_CUSTOM_GetTriggerParticles(ScriptingObject* ps, int32_t type, ScriptingObject* particles)
{
    ParticleSystem& system = GetNativeParticleSystem(ps);
    if (particles == nullptr)
        RaiseNullReferenceExceptionEmpty();
    TriggerCopy copy = {&system, type, 0};
    const int32_t count = system.GetTriggerParticleCount(type);
    if (!FillScriptingList(particles, GetParticleSystemScriptingClasses().particleSystemParticle, count,
                           count > 0 ? &CopyTriggerParticles : nullptr, &copy))
        RaiseNullReferenceExceptionEmpty();
    return copy.written;
}

void ParticleSystemExtensionsImpl_CUSTOM_SetTriggerParticles(ScriptingObject* ps, int32_t type, ScriptingObject* particles,
                                                             int32_t offset, int32_t count)
{
    ParticleSystem& system = GetNativeParticleSystem(ps);
    ScriptingListContents contents;
    if (particles == nullptr || !ReadScriptingList(particles, contents))
        RaiseNullReferenceExceptionEmpty();
    count = std::min(count, contents.count);
    if (count <= 0)
        return;
    system.SetTriggerParticles(type, static_cast<const ParticleSystemParticle*>(GetScriptingArrayFirstElementPtr(contents.items)),
                               offset, count);
}
