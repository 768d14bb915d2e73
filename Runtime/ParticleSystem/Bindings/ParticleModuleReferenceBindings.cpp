// The module-struct bindings that do more than move one value: the emission module's bursts, the
// references from modules to other objects (the custom simulation space, the shape's mesh and
// renderers, the collision planes, the trigger colliders, the light prefab) and the sub-emitter
// list; with the script class cache that the element arrays of the particle lists are made of.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <algorithm>

namespace
{
ParticleSystemScriptingClasses* g_ParticleSystemScriptingClasses = nullptr;

void CreateParticleSystemScriptingClasses()
{
    ParticleSystemScriptingClasses* classes = ZANTH_NEW(ParticleSystemScriptingClasses, kMemScriptManager)();
    classes->particle = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "Particle");
    classes->particleCollisionEvent = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "ParticleCollisionEvent");
    classes->particleSystemParticle = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "ParticleSystem/Particle");
    g_ParticleSystemScriptingClasses = classes;
}

void DestroyParticleSystemScriptingClasses()
{
    ZANTH_DELETE(g_ParticleSystemScriptingClasses, kMemScriptManager);
    g_ParticleSystemScriptingClasses = nullptr;
}

// The script burst record: the time and the two counts of one slot.
struct ScriptBurst
{
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};
static_assert(sizeof(ScriptBurst) == 8 && offsetof(ScriptBurst, minCount) == 4 && offsetof(ScriptBurst, maxCount) == 6,
              "the script burst record is packed in 8 bytes");

int32_t StoredBurstCount(const EmissionData& data)
{
    return std::clamp<int32_t>(data.m_BurstCount, 0, EmissionData::kMaxBursts);
}

ScriptingObjectPtr ObjectOrNull(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}

// The module reference setters: the entry check, the argument's id, the wait, the store.
template<class Store>
void SetModuleReference(ScriptingObjectPtr system, ScriptingObjectPtr object, Store store)
{
    if (FindNativeParticleSystem(system) == nullptr)
        RaiseNullReferenceException("%s", kOwnModuleInstanceMessage);
    const int32_t id = GetInstanceIDOfManagedObject(object);
    ParticleSystem& ps = ModuleSetterEntry(system);
    store(ps, id);
    MarkScriptModified(ps);
}

int32_t ClampSlot(int32_t index)
{
    return std::clamp(index, 0, 5);
}

ParticleObjectReference<kParticleRefTransform>& PlaneSlot(CollisionModule& module, int32_t index)
{
    ParticleObjectReference<kParticleRefTransform>* planes[] = {&module.plane0, &module.plane1, &module.plane2,
                                                                &module.plane3, &module.plane4, &module.plane5};
    return *planes[ClampSlot(index)];
}

// The resolved system, after the sub-emitter index was found inside the list.
SubModule& IndexedSubModule(ScriptingObjectPtr system, int32_t index)
{
    SubModule& module = *GetNativeParticleSystem(system).subModule;
    const int32_t count = module.GetSubEmittersCount();
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    return module;
}

SubModule& SyncedSubModule(ScriptingObjectPtr system)
{
    SyncParticleSystemJobs(true);
    return *GetNativeParticleSystem(system).subModule;
}

void SetSubEmitterOfKind(ScriptingObjectPtr system, int32_t kind, int32_t index, ScriptingObjectPtr subEmitter)
{
    const int32_t id = GetInstanceIDOfManagedObject(subEmitter);
    GetNativeParticleSystem(system);
    SyncedSubModule(system).SetSubEmitterOfKind(kind, index, id);
}

ScriptingObjectPtr GetSubEmitterOfKind(ScriptingObjectPtr system, int32_t kind, int32_t index)
{
    return ObjectOrNull(GetNativeParticleSystem(system).subModule->GetSubEmitterOfKind(kind, index));
}
} // namespace

const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses()
{
    if (g_ParticleSystemScriptingClasses == nullptr)
    {
        CreateParticleSystemScriptingClasses();
        RegisterInitCleanupCallbacks(&CreateParticleSystemScriptingClasses, &DestroyParticleSystemScriptingClasses);
    }
    return *g_ParticleSystemScriptingClasses;
}

// ---- Custom simulation space

void ParticleSystem_MainModule_CUSTOM_SetCustomSimulationSpace(ScriptingObject* system, ScriptingObject* transform)
{
    SetModuleReference(system, transform,
                       [](ParticleSystem& ps, int32_t id) { ps.GetMainState().moveWithCustomTransform.instanceID = id; });
}

ScriptingObject* ParticleSystem_MainModule_CUSTOM_GetCustomSimulationSpace(ScriptingObject* system)
{
    ParticleSystem* ps = FindNativeParticleSystem(system);
    return ps != nullptr ? ObjectOrNull(ps->GetMainState().moveWithCustomTransform.instanceID) : nullptr;
}

// ---- Bursts

int32_t ParticleSystem_EmissionModule_CUSTOM_GetBurstCount(ScriptingObject* system)
{
    ParticleSystem* ps = FindNativeParticleSystem(system);
    return ps != nullptr ? ps->emissionModule.data.m_BurstCount : 0;
}

void ParticleSystem_EmissionModule_CUSTOM_SetBursts(ScriptingObject* system, ScriptingObject* bursts, int32_t size)
{
    if (FindNativeParticleSystem(system) == nullptr)
        return;
    const uintptr_t length = bursts != nullptr ? GetScriptingArraySize(bursts) : 0;
    uintptr_t count = size >= 0 && uintptr_t(size) <= length ? uintptr_t(size) : length;
    count = std::min<uintptr_t>(count, EmissionData::kMaxBursts);
    GetNativeParticleSystem(system);
    SyncParticleSystemJobs(true);
    ParticleSystem& ps = GetNativeParticleSystem(system);
    EmissionData& data = ps.emissionModule.data;
    const ScriptBurst* records = count > 0 ? static_cast<const ScriptBurst*>(GetScriptingArrayFirstElementPtr(bursts)) : nullptr;
    for (uintptr_t i = 0; i < count; ++i)
    {
        data.time[i] = records[i].time;
        data.cnt[i] = records[i].minCount;
        data.cntmax[i] = records[i].maxCount;
    }
    data.m_BurstCount = int32_t(count);
    MarkScriptModified(ps);
}

// A stored count above four (only malformed data holds one) reads four slots.
int32_t ParticleSystem_EmissionModule_CUSTOM_GetBursts(ScriptingObject* system, ScriptingObject* bursts)
{
    ParticleSystem* ps = FindNativeParticleSystem(system);
    if (ps == nullptr)
        return 0;
    const EmissionData& data = ps->emissionModule.data;
    const uintptr_t length = bursts != nullptr ? GetScriptingArraySize(bursts) : 0;
    const int32_t count = int32_t(std::min<uintptr_t>(length, uintptr_t(StoredBurstCount(data))));
    ScriptBurst* records = count > 0 ? static_cast<ScriptBurst*>(GetScriptingArrayFirstElementPtr(bursts)) : nullptr;
    for (int32_t i = 0; i < count; ++i)
        records[i] = {data.time[i], uint16_t(data.cnt[i]), uint16_t(data.cntmax[i])};
    return count;
}

// ---- Shape references: a changed reference drops the mesh the module emits from and leaves its
// user list, through the module's own setter.

#define PARTICLE_SHAPE_REFERENCE(NAME, FIELD)                                                                   \
    void ParticleSystem_ShapeModule_CUSTOM_Set##NAME(ScriptingObject* system, ScriptingObject* object)           \
    {                                                                                                            \
        SetModuleReference(system, object,                                                                       \
                           [](ParticleSystem& ps, int32_t id) { ps.shapeModule.Set##NAME(id); });                \
    }                                                                                                            \
    ScriptingObject* ParticleSystem_ShapeModule_CUSTOM_Get##NAME(ScriptingObject* system)                        \
    {                                                                                                            \
        ParticleSystem* ps = FindNativeParticleSystem(system);                                                   \
        return ps != nullptr ? ObjectOrNull(ps->shapeModule.FIELD.instanceID) : nullptr;                         \
    }

PARTICLE_SHAPE_REFERENCE(Mesh, m_Mesh)
PARTICLE_SHAPE_REFERENCE(MeshRenderer, m_MeshRenderer)
PARTICLE_SHAPE_REFERENCE(SkinnedMeshRenderer, m_SkinnedMeshRenderer)

// ---- Planes and colliders: six slots each, the index clamped.

int32_t ParticleSystem_CollisionModule_CUSTOM_GetMaxPlaneCount()
{
    return 6;
}

void ParticleSystem_CollisionModule_CUSTOM_SetPlane(ScriptingObject* system, int32_t index, ScriptingObject* transform)
{
    const int32_t id = GetInstanceIDOfManagedObject(transform);
    GetNativeParticleSystem(system);
    SyncParticleSystemJobs(true);
    ParticleSystem& ps = GetNativeParticleSystem(system);
    PlaneSlot(*ps.collisionModule, index).instanceID = id;
    MarkScriptModified(ps);
}

ScriptingObject* ParticleSystem_CollisionModule_CUSTOM_GetPlane(ScriptingObject* system, int32_t index)
{
    return ObjectOrNull(PlaneSlot(*GetNativeParticleSystem(system).collisionModule, index).instanceID);
}

int32_t ParticleSystem_TriggerModule_CUSTOM_GetMaxColliderCount()
{
    return 6;
}

void ParticleSystem_TriggerModule_CUSTOM_SetCollider(ScriptingObject* system, int32_t index, ScriptingObject* collider)
{
    const int32_t id = GetInstanceIDOfManagedObject(collider);
    GetNativeParticleSystem(system);
    SyncParticleSystemJobs(true);
    GetNativeParticleSystem(system).triggerModule->ColliderReference(ClampSlot(index)).instanceID = id;
}

ScriptingObject* ParticleSystem_TriggerModule_CUSTOM_GetCollider(ScriptingObject* system, int32_t index)
{
    return ObjectOrNull(GetNativeParticleSystem(system).triggerModule->ColliderReference(ClampSlot(index)).instanceID);
}

// ---- Light prefab

void ParticleSystem_LightsModule_CUSTOM_SetLightPrefab(ScriptingObject* system, ScriptingObject* light)
{
    SetModuleReference(system, light, [](ParticleSystem& ps, int32_t id) { ps.lightsModule->light.instanceID = id; });
}

ScriptingObject* ParticleSystem_LightsModule_CUSTOM_GetLightPrefab(ScriptingObject* system)
{
    ParticleSystem* ps = FindNativeParticleSystem(system);
    return ps != nullptr ? ObjectOrNull(ps->lightsModule->light.instanceID) : nullptr;
}

// ---- Sub-emitters: the index test comes before the wait.

int32_t ParticleSystem_SubEmittersModule_CUSTOM_GetSubEmittersCount(ScriptingObject* system)
{
    ParticleSystem* ps = FindNativeParticleSystem(system);
    return ps != nullptr ? ps->subModule->GetSubEmittersCount() : 0;
}

void ParticleSystem_SubEmittersModule_CUSTOM_AddSubEmitter(ScriptingObject* system, ScriptingObject* subEmitter,
                                                           int32_t type, int32_t properties)
{
    if (FindNativeParticleSystem(subEmitter) == nullptr)
        RaiseNullReferenceException("subEmitter is null");
    GetNativeParticleSystem(system);
    SyncedSubModule(system).AddSubEmitter(FindNativeParticleSystem(subEmitter), type, properties);
}

void ParticleSystem_SubEmittersModule_CUSTOM_RemoveSubEmitter(ScriptingObject* system, int32_t index)
{
    IndexedSubModule(system, index);
    dynamic_array<SubEmitterData>& entries = SyncedSubModule(system).subEmitters;
    entries.erase(entries.begin() + index);
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetSubEmitterSystem(ScriptingObject* system, int32_t index,
                                                                 ScriptingObject* subEmitter)
{
    IndexedSubModule(system, index);
    const int32_t id = GetInstanceIDOfManagedObject(subEmitter);
    SyncedSubModule(system).subEmitters[index].emitter.instanceID = id;
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetSubEmitterType(ScriptingObject* system, int32_t index, int32_t type)
{
    IndexedSubModule(system, index);
    SyncedSubModule(system).subEmitters[index].type = type;
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetSubEmitterProperties(ScriptingObject* system, int32_t index,
                                                                     int32_t properties)
{
    IndexedSubModule(system, index);
    SyncedSubModule(system).subEmitters[index].properties = properties;
}

ScriptingObject* ParticleSystem_SubEmittersModule_CUSTOM_GetSubEmitterSystem(ScriptingObject* system, int32_t index)
{
    return ObjectOrNull(IndexedSubModule(system, index).subEmitters[index].emitter.instanceID);
}

int32_t ParticleSystem_SubEmittersModule_CUSTOM_GetSubEmitterType(ScriptingObject* system, int32_t index)
{
    return IndexedSubModule(system, index).subEmitters[index].type;
}

int32_t ParticleSystem_SubEmittersModule_CUSTOM_GetSubEmitterProperties(ScriptingObject* system, int32_t index)
{
    return IndexedSubModule(system, index).subEmitters[index].properties;
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetBirth(ScriptingObject* system, int32_t index, ScriptingObject* subEmitter)
{
    SetSubEmitterOfKind(system, 0, index, subEmitter);
}

ScriptingObject* ParticleSystem_SubEmittersModule_CUSTOM_GetBirth(ScriptingObject* system, int32_t index)
{
    return GetSubEmitterOfKind(system, 0, index);
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetCollision(ScriptingObject* system, int32_t index, ScriptingObject* subEmitter)
{
    SetSubEmitterOfKind(system, 1, index, subEmitter);
}

ScriptingObject* ParticleSystem_SubEmittersModule_CUSTOM_GetCollision(ScriptingObject* system, int32_t index)
{
    return GetSubEmitterOfKind(system, 1, index);
}

void ParticleSystem_SubEmittersModule_CUSTOM_SetDeath(ScriptingObject* system, int32_t index, ScriptingObject* subEmitter)
{
    SetSubEmitterOfKind(system, 2, index, subEmitter);
}

ScriptingObject* ParticleSystem_SubEmittersModule_CUSTOM_GetDeath(ScriptingObject* system, int32_t index)
{
    return GetSubEmitterOfKind(system, 2, index);
}
