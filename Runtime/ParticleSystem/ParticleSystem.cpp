#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleBounds.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdater.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>
#include <new>

constinit ClassRecord g_ParticleSystemClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constexpr uint32_t kMaxReservedParticles = 50000;
constexpr uint32_t kCapacityGranule = 32;
constexpr float kSizePadding = 0.71f;
constexpr float kNoBounds = __builtin_inff();

// A stored maximum and emission rate size the particle storage, and no game stores one near these
// bounds (the sample writer's largest system keeps a million particles at half a million a second):
// 2147483647 particles at 1e9 a second would grow the storage by hundreds of megabytes a second
// until the machine ran out of memory.
constexpr int32_t kMaxStoredParticles = 2097152;
constexpr int32_t kMaxStoredEmissionRate = 2097152;
constexpr const char* kStoredMaximumAboveBound = "Particle system maximum of %d particles is above %d: it is set to %d";
constexpr const char* kStoredRateAboveBound = "Particle system emission rate %s of %g is above %d: it is set to %d";

void WarnOfStoredValue(const ParticleSystem& system, const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, system.GetInstanceID(), 0, 0);
}

void HoldStoredRate(const ParticleSystem& system, MinMaxCurve& rate, const char* name)
{
    if (!(rate.scalar > float(kMaxStoredEmissionRate)))
        return;
    WarnOfStoredValue(system, FormatString(kStoredRateAboveBound, name, double(rate.scalar), kMaxStoredEmissionRate,
                                           kMaxStoredEmissionRate));
    rate.scalar = float(kMaxStoredEmissionRate);
    rate.Rebuild();
}

// Stored data only: a script's own values are the game's to ask for.
void HoldStoredCountsToTheirBounds(ParticleSystem& system)
{
    int32_t& maximum = system.initialModule->maxNumParticles;
    if (maximum > kMaxStoredParticles)
    {
        WarnOfStoredValue(system, FormatString(kStoredMaximumAboveBound, maximum, kMaxStoredParticles, kMaxStoredParticles));
        maximum = kMaxStoredParticles;
    }
    HoldStoredRate(system, system.emissionModule.data.rateOverTime, "over time");
    HoldStoredRate(system, system.emissionModule.data.rateOverDistance, "over distance");
}

// The updater's live list and the generator that seeds reset systems; made at class
// initialisation, freed at clean-up.
struct ParticleSystemUpdater
{
    dynamic_array<ParticleSystem*> liveList{kMemParticles};
    // Systems with collision or trigger modules, which query physics, and all others.
    JobToken jobsWithQueries;
    JobToken jobs;
    // The fence the geometry set-up left: particle data may not change until the device passed it.
    CPUFence gpuFence = 0;
    bool updateInProgress = false;
    Rand random{0};
};
ParticleSystemUpdater* g_Updater = nullptr;

template<class T>
T* NewPart()
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemParticles, sizeof(T), 16);
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class T>
void DeletePart(T*& part)
{
    if (part == nullptr)
        return;
    part->~T();
    ZANTH_FREE(kMemParticles, part);
    part = nullptr;
}

// The one teardown of what a geometry job may keep alive: the nine shared modules and the storage.
// The destructor runs it when it drops the last reference, a geometry job when it does.
void DestroySharedParticleParts(ParticleStreams* streams, void* owner)
{
    ParticleGeometryModules* modules = static_cast<ParticleGeometryModules*>(owner);
    if (modules != nullptr)
    {
        DeletePart(modules->color);
        DeletePart(modules->colorBySpeed);
        DeletePart(modules->initial);
        DeletePart(modules->rotation);
        DeletePart(modules->rotationBySpeed);
        DeletePart(modules->size);
        DeletePart(modules->sizeBySpeed);
        DeletePart(modules->uv);
        DeletePart(modules->trail);
        DeletePart(modules);
    }
    ParticleStreams::Destroy(streams);
}

void NoRendererClassCallback() {}

void Include(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& p)
{
    boundsMin = Vector3f(std::fmin(boundsMin.x, p.x), std::fmin(boundsMin.y, p.y), std::fmin(boundsMin.z, p.z));
    boundsMax = Vector3f(std::fmax(boundsMax.x, p.x), std::fmax(boundsMax.y, p.y), std::fmax(boundsMax.z, p.z));
}

// Copies the last particle into the slots up to the next multiple of 4, so that the four-wide loops
// run over whole groups; the particle count stays.
void PadToGroupsOfFour(ParticleStreams& s)
{
    const uint32_t n = s.GetParticleCount();
    if (n == 0)
        return;
    uint32_t padded = (n + 3u) & ~3u;
    // Callers reserve multiples of 32; a storage that was not keeps its count and grows here, or,
    // out of memory, pads only the slots it has.
    if (padded > s.GetCapacity() && !s.Reserve(padded))
        padded = s.GetCapacity();
    const uint32_t last = n - 1;
    for (uint32_t i = n; i < padded; ++i)
    {
        for (ParticleStream3* stream : {&s.position, &s.velocity, &s.animatedVelocity})
        {
            stream->x[i] = stream->x[last];
            stream->y[i] = stream->y[last];
            stream->z[i] = stream->z[last];
        }
        s.size.x[i] = s.size.x[last];
        if (s.has3DSize)
        {
            s.size.y[i] = s.size.y[last];
            s.size.z[i] = s.size.z[last];
        }
        s.rotation.z[i] = s.rotation.z[last];
        if (s.has3DRotation)
        {
            s.rotation.x[i] = s.rotation.x[last];
            s.rotation.y[i] = s.rotation.y[last];
        }
        s.agePercent[i] = s.agePercent[last];
    }
}

bool CurvePassesPolynomialTest(const MinMaxCurve& curve)
{
    return curve.IsPolynomialRepresentable(curve.minMaxState);
}

float LargestComponent(const Vector3f& v)
{
    return std::fmax(v.x, std::fmax(v.y, v.z));
}

float LargestAbsoluteComponent(const Vector3f& v)
{
    return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
}

// The rotation part of m applied to v.
Vector3f RotateByMatrix(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}
} // namespace

// ---- construction and destruction

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), streams(nullptr), updateDeltaTime(1.0f), collisionQuality(0), collisionInterval(0),
      collisionCountdown(0), collisionBudget(0), updaterIndex(-1), m_GeometryModules(nullptr)
{
    state = NewPart<ParticleSystemState>();
    mainState = NewPart<ParticleSystemMainState>();
    initialModule = NewPart<InitialModule>();
    sizeModule = NewPart<SizeModule>();
    rotationModule = NewPart<RotationModule>();
    colorModule = NewPart<ColorModule>();
    uvModule = NewPart<UVModule>();
    velocityModule = NewPart<VelocityModule>();
    inheritVelocityModule = NewPart<InheritVelocityModule>();
    forceModule = NewPart<ForceModule>();
    externalForcesModule = NewPart<ExternalForcesModule>();
    clampVelocityModule = NewPart<ClampVelocityModule>();
    noiseModule = NewPart<NoiseModule>();
    sizeBySpeedModule = NewPart<SizeBySpeedModule>();
    rotationBySpeedModule = NewPart<RotationBySpeedModule>();
    colorBySpeedModule = NewPart<ColorBySpeedModule>();
    collisionModule = NewPart<CollisionModule>();
    triggerModule = NewPart<TriggerModule>();
    subModule = NewPart<SubModule>();
    lightsModule = NewPart<LightsModule>();
    trailModule = NewPart<TrailModule>();
    streams = ParticleStreams::Create();
    m_GeometryModules = NewPart<ParticleGeometryModules>();
    if (m_GeometryModules != nullptr)
        *m_GeometryModules = ParticleGeometryModules{initialModule, sizeModule,        rotationModule,
                                                     colorModule,   uvModule,          sizeBySpeedModule,
                                                     rotationBySpeedModule, colorBySpeedModule, trailModule};
    if (streams != nullptr)
        streams->SetReleaseHook(&DestroySharedParticleParts, m_GeometryModules);
}

ParticleSystem::~ParticleSystem()
{
    // Deactivation takes a system off the live list first; one destroyed without it must not stay
    // listed.
    RemoveFromUpdater();
    if (state != nullptr)
    {
        state->emissionBatches.free_memory();
        ExternalForcesModule::ReleaseWindZones(*state);
        LightsModule::ReleasePrefabLight(*state);
    }
    DeletePart(state);
    DeletePart(mainState);
    DeletePart(velocityModule);
    DeletePart(inheritVelocityModule);
    DeletePart(forceModule);
    DeletePart(externalForcesModule);
    DeletePart(clampVelocityModule);
    DeletePart(collisionModule);
    DeletePart(noiseModule);
    DeletePart(triggerModule);
    DeletePart(subModule);
    DeletePart(lightsModule);
    // A geometry job that still holds the storage tears the shared parts down when it is done.
    if (streams != nullptr)
        streams->Release();
    streams = nullptr;
}

namespace
{
constexpr int kUpdateAllPosition = 62;
// The transform change a system whose scaling mode changed queues, so that its renderer takes the
// new scale.
constexpr uint32_t kScalingModeTransformChange = 8;
// The transform-change bits of a parent change, and the one that says not to re-apply settings.
constexpr uint32_t kParentChangedMask = 0x40;
constexpr uint32_t kParentChangeSkipMask = 0x10;
constexpr int kFinishAllPosition = 72;

void HandleParticleTransformChanged(Object* receiver, int, MessageData* data)
{
    static_cast<ParticleSystem*>(receiver)->TransformChanged(data != nullptr ? uint32_t(data->data) : 0u);
}

void HandleShapeMeshModified(Object* receiver, int, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->shapeModule.BuildTriangleTable();
}

void HandleShapeMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<ParticleSystem*>(receiver)->shapeModule.ClearMeshCache();
}

// The emitter matrix as the scaling mode shapes it: 0 the whole transform, 1 the local scale on the
// unscaled matrix, any other the unscaled matrix alone.
Matrix4x4f EmitterLocalToWorld(const Transform& transform, int32_t scalingMode)
{
    if (scalingMode == 0)
        return transform.GetLocalToWorldMatrix();
    Matrix4x4f matrix = transform.GetLocalToWorldMatrixNoScale();
    if (scalingMode == 1)
        matrix.ScaleBasis(transform.GetLocalScale());
    return matrix;
}
} // namespace

void ParticleSystem::InitializeClass()
{
    RegisterRenamedField("ParticleSystem", "speed", "simulationSpeed");
    if (g_Updater == nullptr)
    {
        g_Updater = NewPart<ParticleSystemUpdater>();
        // Calendar seconds, so that systems choosing their own seed differ from run to run.
        if (g_Updater != nullptr)
            g_Updater->random.SetSeed(uint32_t(std::time(nullptr)));
    }
    MessageTable& messages = GetMessageTable();
    messages.RegisterCallback(g_ParticleSystemClassRecord, kOnTransformChanged, &HandleParticleTransformChanged,
                              kOnTransformChanged.parameterType);
    messages.RegisterCallback(g_ParticleSystemClassRecord, kOnDidModifyMesh, &HandleShapeMeshModified,
                              kOnDidModifyMesh.parameterType);
    messages.RegisterCallback(g_ParticleSystemClassRecord, kOnDidModifyMeshDelete, &HandleShapeMeshDeleted,
                              kOnDidModifyMeshDelete.parameterType);
    SetPlayerLoopHook(kUpdateAllPosition, &UpdateAllParticleSystems);
    SetPlayerLoopHook(kFinishAllPosition, &FinishAllParticleSystems);
    EngineCallbackLists& lists = GetEngineCallbackLists();
    // Once each, however often the class starts (a list already holding one keeps it).
    CallbackList<RendererBase**, int, Camera*, const Matrix4x4f*>& batches = lists.rendererTypeCallbacks[kRendererTypeParticleSystem];
    if (!batches.IsRegistered(&ParticleRendererBatchCallback))
        batches.Register(&ParticleRendererBatchCallback);
    if (!lists.sceneLoaded.IsRegistered(&ParticleSceneIntegratedCallback))
        lists.sceneLoaded.Register(&ParticleSceneIntegratedCallback);
    RegisterParticleSystemPropertyBinding();
}

void ParticleSystem::CleanupClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.rendererTypeCallbacks[kRendererTypeParticleSystem].Unregister(&ParticleRendererBatchCallback);
    lists.sceneLoaded.Unregister(&ParticleSceneIntegratedCallback);
    lists.lightCulling.Unregister(&ParticleLightsCallback);
    DestroyParticleSystemPropertyBinding();
    DeletePart(g_Updater);
}

void ParticleSystem::TransformChanged(uint32_t changeMask)
{
    SyncParticleSystemJobs(false);
    // A new parent may join hierarchies of systems: the root's "playOnAwake" holds for all of them.
    if ((changeMask & kParentChangedMask) != 0 && (changeMask & kParentChangeSkipMask) == 0)
    {
        ParticleSystem& root = FindHierarchyRoot();
        SetPlayOnAwakeDown(root, root.mainState->playOnAwake);
    }
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ParticleSystemRenderer* renderer = GetRenderer();
    const Transform* transform = static_cast<const Transform*>(gameObject->GetTransformComponent());
    if (renderer == nullptr || transform == nullptr)
        return;
    // The bounds move with the transform; the state keeps the matrices of the last update.
    const Matrix4x4f localToWorld = EmitterLocalToWorld(*transform, mainState->scalingMode);
    Matrix4x4f move;
    MultiplyMatrices4x4(localToWorld, state->worldToLocal, move);
    AABB moved;
    TransformBounds(GetWorldAABB(), move, moved);
    renderer->SetWorldBounds(moved);
}

namespace
{
void UpdateSystemJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    UpdateSystem(system, system.GetStreams(), system.updateDeltaTime, 0, system.collisionBudget);
}

bool ByParticleCountDescending(const JobDescription& a, const JobDescription& b)
{
    return static_cast<ParticleSystem*>(a.userData)->GetStreams().GetParticleCount() >
           static_cast<ParticleSystem*>(b.userData)->GetStreams().GetParticleCount();
}

void ScheduleUpdateJobs(JobToken& token, JobDescription* list, uint32_t count, uint32_t kind)
{
    OrderParticleUpdateJobs(list, count);
    if (!HasJobWorkerPool())
    {
        for (uint32_t i = 0; i < count; ++i)
            list[i].function(list[i].userData);
        return;
    }
    EnqueueJobArray(token, list, count, kind);
}
} // namespace

void OrderParticleUpdateJobs(JobDescription* jobs, uint32_t count)
{
    if (count <= kMaxOrderedParticleJobs)
        std::sort(jobs, jobs + count, &ByParticleCountDescending);
}

void UpdateAllParticleSystems()
{
    TimeManager* time = GetTimeManager();
    if (g_Updater == nullptr || !GetPlayingFlag() || time == nullptr || time->GetDeltaTime() == 0.0f)
        return;
    WaitGpuFence();
    const float dt = time->GetDeltaTime();
    dynamic_array<ParticleSystem*>& systems = g_Updater->liveList;
    for (size_t k = 0; k < systems.size();)
    {
        GameObject* gameObject = systems[k]->GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive())
        {
            systems[k]->PrepareUpdate(dt, 0);
            ++k;
            continue;
        }
        // The last system moves into slot k and is examined there.
        systems[k]->RemoveFromUpdater();
    }
    g_Updater->updateInProgress = true;
    ParticleSystem::DistributeCollisionBudget();

    // Both lists on the stack while they are small, as most frames have few systems.
    const size_t n = systems.size();
    constexpr size_t kStackBytes = 2000;
    const size_t bytes = sizeof(JobDescription) * n;
    alignas(16) unsigned char stackLists[2][kStackBytes];
    const bool onStack = bytes + 3 < kStackBytes;
    JobDescription* withQueries = onStack ? reinterpret_cast<JobDescription*>(stackLists[0])
                                          : static_cast<JobDescription*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    JobDescription* others = onStack ? reinterpret_cast<JobDescription*>(stackLists[1])
                                     : static_cast<JobDescription*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    uint32_t countA = 0;
    uint32_t countB = 0;
    for (ParticleSystem* system : systems)
    {
        system->updateDeltaTime = dt;
        const JobDescription job = {&UpdateSystemJob, system};
        if (system->collisionModule->enabled || system->triggerModule->enabled)
            withQueries[countA++] = job;
        else
            others[countB++] = job;
    }
    ScheduleUpdateJobs(g_Updater->jobsWithQueries, withQueries, countA, 1);
    ScheduleUpdateJobs(g_Updater->jobs, others, countB, 0);
    if (HasJobWorkerPool())
        WaitJobToken(g_Updater->jobsWithQueries);
    if (!onStack)
    {
        ZANTH_FREE(kMemTempAlloc, withQueries);
        ZANTH_FREE(kMemTempAlloc, others);
    }
}

void ParticleSystem::DistributeCollisionBudget()
{
    if (g_Updater == nullptr)
        return;
    dynamic_array<ParticleSystem*>& systems = g_Updater->liveList;
    // The budgeted systems of this frame; the list order decides who is served first.
    dynamic_array<ParticleSystem*> budgeted(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        const CollisionModule& collision = *system->collisionModule;
        if (collision.quality != system->collisionQuality)
        {
            // Low-quality collisions are tested on one frame in five.
            system->collisionInterval = collision.quality == 2 ? 4 : 0;
            system->collisionCountdown = system->collisionInterval;
            system->collisionQuality = collision.quality;
        }
        system->collisionBudget = 0;
        GameObject* gameObject = system->GetGameObject();
        if (collision.enabled && collision.type == 1 && system->collisionCountdown == 0 && gameObject != nullptr &&
            gameObject->IsActive())
        {
            if (collision.quality <= 0)
                system->collisionBudget = int32_t(system->GetStreams().GetParticleCount());
            else
                budgeted.push_back(system);
        }
        system->collisionCountdown =
            system->collisionCountdown > 0 ? system->collisionCountdown - 1 : system->collisionInterval;
    }
    if (budgeted.empty())
        return;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    int64_t left = quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0;
    const int64_t share = std::max<int64_t>(0, left / int64_t(budgeted.size()));
    for (ParticleSystem* system : budgeted)
    {
        const int64_t count = system->GetStreams().GetParticleCount();
        system->collisionBudget = int32_t(std::min(count, share));
        left = std::max<int64_t>(0, left - system->collisionBudget);
    }
    // What the small systems left over goes to the others in list order.
    for (ParticleSystem* system : budgeted)
    {
        const int64_t count = system->GetStreams().GetParticleCount();
        const int64_t more = std::max<int64_t>(0, std::min(count - system->collisionBudget, left));
        system->collisionBudget += int32_t(more);
        left -= more;
    }
}

void ParticleSystem::UpdateTransformInfo()
{
    ParticleSystemState& s = *state;
    GameObject* gameObject = GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                              : nullptr;
    if (transform == nullptr)
        return;
    const int32_t mode = mainState->scalingMode;
    s.localToWorld = EmitterLocalToWorld(*transform, mode);
    s.emitterScale = mode == 0 || mode == 1 ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetLossyScale();
    s.particleScale = mode == 0 ? transform->GetLossyScale()
                                : (mode == 1 ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f));
    s.simulationMatrix = s.localToWorld;
    if (mainState->moveWithTransform == kSimulationSpaceCustom && mainState->moveWithCustomTransform.instanceID != 0)
    {
        Object* object = Object::FindByInstanceID(mainState->moveWithCustomTransform.instanceID);
        if (object != nullptr && object->GetClassRecord() == &g_TransformClassRecord)
        {
            const Matrix4x4f custom = static_cast<Transform*>(object)->GetLocalToWorldMatrix();
            Matrix4x4f inverse;
            Matrix4x4f::InvertAffine(custom, inverse);
            MultiplyMatrices4x4(inverse, s.localToWorld, s.simulationMatrix);
            s.localToWorld = custom;
        }
    }
    const Matrix4x4f rotation = transform->GetLocalToWorldMatrixNoScale();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            s.emitterRotation[c][r] = rotation.m_Data[c * 4 + r];
}

void ParticleSystem::PrepareUpdate(float dt, uint32_t mode)
{
    ParticleSystemState& s = *state;
    s.emitterPosition = s.localToWorld.GetPosition();
    UpdateTransformInfo();
    Matrix4x4f::InvertAffine(s.localToWorld, s.worldToLocal);
    UpdateBodyVelocity();
    // What a step that was prepared but never finished left behind goes now.
    s.ClearSubEmitterData();
    int32_t capacity = 0;
    if (subModule->enabled)
    {
        const int32_t n = PrepareSubEmitters(s);
        if (s.birthCount > 0)
            streams->SetAccumulatorCount(s.birthCount < 2 ? s.birthCount : 2);
        if (n > 0)
            capacity = EstimateSubEmitterEvents(s, dt, (mode & kParticleUpdateFixedStep) != 0, n);
        if (capacity > 0)
            s.subEmitterEvents = static_cast<SubEmitterEvent*>(
                ZANTH_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SubEmitterEvent) * size_t(capacity), 16));
        else
            capacity = 0;
    }
    s.subEmitterEventCount = 0;
    s.subEmitterEventCapacity = capacity;
    if (shapeModule.enabled)
        shapeModule.PrepareMeshSource(s.worldToLocal);
    if (externalForcesModule->enabled)
    {
        externalForcesModule->GatherWindZones(*this, s);
        externalForcesModule->FillWindZones(*this, s);
    }
    if (lightsModule->enabled)
        lightsModule->AcquirePrefabLight(s);
    s.ReleaseCollisionPlanes();
    if (collisionModule->enabled)
        collisionModule->PrepareWorldPlanes(*mainState, s);
}

void ParticleSystem::EnsureStreams()
{
    ParticleStreams& s = *streams;
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->m_RenderMode == kParticleRenderModeMesh)
        s.RequireAxisOfRotation();
    const bool turning = rotationModule->enabled || rotationBySpeedModule->enabled;
    const bool rotation3D = (initialModule->enabled && initialModule->rotation3D) ||
                            (shapeModule.enabled && shapeModule.alignToDirection) ||
                            (rotationModule->enabled && rotationModule->separateAxes) ||
                            (rotationBySpeedModule->enabled && rotationBySpeedModule->separateAxes);
    const bool size3D = (initialModule->enabled && initialModule->size3D) ||
                        (sizeModule->enabled && sizeModule->separateAxes) ||
                        (sizeBySpeedModule->enabled && sizeBySpeedModule->separateAxes);
    if (rotation3D)
        s.Require3DRotation();
    if (turning)
        s.RequireAngularVelocity();
    if (size3D)
        s.Require3DSize();
    const int16_t share = inheritVelocityModule->m_Curve.minMaxState;
    if (inheritVelocityModule->enabled && inheritVelocityModule->m_Mode == 0 &&
        (share == kMinMaxStateCurve || share == kMinMaxStateTwoCurves))
        s.RequireInitialVelocity();
    if (trailModule->enabled)
        s.RequireTrails();
    else
        s.hasTrails = false;
    if (lightsModule->enabled)
        s.RequireLightFlags();
    // The streams stay allocated; only the flag says whether they are kept up.
    if (!size3D && !state->scriptSize3D)
        s.has3DSize = false;
    if (!rotation3D && !state->scriptRotation3D)
        s.has3DRotation = false;
}

namespace
{
// "OnParticleCollision" both ways for each run of events of one grouping object: to the system's
// game object about the grouping object's, then back. A grouping object that is gone (or was never
// loaded: nothing loads here) or has no game object delivers nothing.
void DeliverParticleCollisionMessages(ParticleSystem& system, const ParticleStreams& streams)
{
    GameObject* own = system.GetGameObject();
    const InstanceIDMap* map = GetInstanceIDMap();
    if (own == nullptr || map == nullptr)
        return;
    int32_t delivered = 0;
    for (const ParticleCollisionEvent& event : streams.collisionEvents)
    {
        if (event.groupInstanceID == delivered)
            continue;
        Object* object = map->Find(event.groupInstanceID);
        GameObject* other = nullptr;
        if (object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord))
            other = static_cast<GameObject*>(object);
        else if (object != nullptr && object->IsDerivedFrom(g_ComponentClassRecord))
            other = static_cast<Component*>(object)->GetGameObject();
        if (other == nullptr)
            continue;
        MessageData toOwn = MessageData::FromPointer(&g_GameObjectClassRecord, other);
        own->DeliverMessage(kOnParticleCollision, toOwn);
        MessageData toOther = MessageData::FromPointer(&g_GameObjectClassRecord, own);
        other->DeliverMessage(kOnParticleCollision, toOther);
        delivered = event.groupInstanceID;
    }
}
} // namespace

void ParticleSystem::ReleaseSubEmitterMeshSources()
{
    const int32_t listed = subModule->GetSubEmittersCount();
    if (listed <= 0)
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    systems.resize_uninitialized(size_t(listed));
    int32_t birth = 0, collision = 0, death = 0;
    const int32_t live = subModule->GetLiveSubEmitters(systems.data(), nullptr, birth, collision, death);
    for (int32_t i = 0; i < live; ++i)
        systems[i]->shapeModule.ReleaseMeshSource();
}

void ParticleSystem::FinishUpdate()
{
    ExternalForcesModule::ReleaseWindZones(*state);
    LightsModule::ReleasePrefabLight(*state);
    state->ReleaseCollisionPlanes();
    {
        // Scripts run inside the messages: objects they destroy go at the end of the frame.
        const int32_t flags = SwapGlobalFlag(kRestrictedDuringCallbacks);
        if (collisionModule->enabled && collisionModule->collisionMessages)
            DeliverParticleCollisionMessages(*this, *streams);
        if (triggerModule->enabled)
        {
            MessageData none;
            DeliverMessageToGameObject(kOnParticleTrigger, none);
            // A script may have set any age; a dead particle stays just past its end.
            const float ageLimit = std::bit_cast<float>(0x42C80001u);
            const uint32_t n = streams->GetParticleCount();
            for (uint32_t i = 0; i < n; ++i)
                streams->agePercent[i] = streams->agePercent[i] < ageLimit ? streams->agePercent[i] : ageLimit;
        }
        SwapGlobalFlag(flags);
    }
    for (dynamic_array<uint32_t>& list : streams->triggerLists)
        list.clear();
    // Sub-emissions go into other systems, so they wait for the main thread. The buffer is taken
    // off the state first: an emission may reach back into this system.
    ParticleSystemState& s = *state;
    for (int32_t i = 0; i < s.subEmitterEventCount; ++i)
    {
        const SubEmitterEvent& event = s.subEmitterEvents[i];
        if (event.templateIndex < 0 || event.templateIndex >= s.subEmitterTotal)
            continue;
        if (ParticleSystem* target = s.subEmitterTemplates[event.templateIndex].system)
            EmitSubEmission(*target, event);
    }
    s.subEmitterEventCount = 0;
    s.ClearSubEmitterData();
    if (subModule->enabled)
        ReleaseSubEmitterMeshSources();
    if (trailModule->enabled)
        trailModule->ComputeVertexCount(*streams);
    shapeModule.ReleaseMeshSource();
    if (ParticleSystemRenderer* renderer = GetRenderer())
        renderer->SetWorldBounds(GetWorldAABB());
    if (state->scalingModeChanged)
    {
        state->scalingModeChanged = false;
        if (GameObject* gameObject = GetGameObject())
            if (Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent()))
                transform->QueueChangeNotification(kScalingModeTransformChange);
    }
    if (lightsModule->enabled)
        EnsureParticleLightsCulling();
}

void FinishAllParticleSystems()
{
    SyncParticleSystemJobs(true);
    if (g_Updater == nullptr)
        return;
    dynamic_array<ParticleSystem*>& systems = g_Updater->liveList;
    for (size_t k = 0; k < systems.size();)
    {
        ParticleSystem& system = *systems[k];
        if (system.GetStreams().GetParticleCount() != 0 || !system.GetState().stopped)
        {
            ++k;
            continue;
        }
        system.GetState().playState = 0;
        system.lightsModule->ReturnLightsToPool();
        system.RemoveFromUpdater();
    }
}

void EnsureParticleLightsCulling()
{
    CallbackList<const LightCullingDepthContext*, CameraCullData*, ActiveLights*, int32_t*, int32_t>& callbacks =
        GetEngineCallbackLists().lightCulling;
    if (!callbacks.IsRegistered(&ParticleLightsCallback))
        callbacks.Register(&ParticleLightsCallback);
}

void ParticleLightsCallback(const LightCullingDepthContext* depth, CameraCullData* cullData, ActiveLights* lights,
                        int32_t* count, int32_t firstIndex)
{
    if (cullData == nullptr)
        return;
    for (int l = 0; l < kSceneListCount; ++l)
    {
        const IndexList& visible = cullData->visible[l];
        const SceneList& list = cullData->parameters.renderers[l];
        if (visible.indices == nullptr || list.nodes == nullptr)
            continue;
        for (int32_t i = 0; i < visible.count; ++i)
        {
            const RendererBase* renderer = list.nodes[visible.indices[i]].renderer;
            // Only the Renderer components (types 1 to 8) belong to a game object.
            const uint8_t type = renderer != nullptr ? renderer->GetRendererType() : uint8_t(kRendererTypeNone);
            if (type == kRendererTypeNone || type >= kRendererTypeIntermediate)
                continue;
            GameObject* gameObject = static_cast<const Renderer*>(renderer)->GetGameObject();
            Component* found = gameObject != nullptr ? gameObject->FindComponentOfType(g_ParticleSystemClassRecord) : nullptr;
            if (found == nullptr)
                continue;
            LightsModule& module = *static_cast<ParticleSystem*>(found)->lightsModule;
            if (module.enabled)
                module.GatherVisibleLights(depth, cullData, lights, count, firstIndex);
        }
    }
}

const ClassRecord* ParticleSystem::GetClassRecord() const
{
    return &g_ParticleSystemClassRecord;
}

void ParticleSystem::PrepareForDestruction()
{
    shapeModule.DetachFromMesh();
    lightsModule->PrepareForDestruction();
}

// ---- stored form

template<class TransferFunction>
void ParticleSystem::TransferMainState(TransferFunction& transfer)
{
    constexpr bool kChecked = std::is_same_v<TransferFunction, SafeBinaryReader>;
    ParticleSystemMainState& m = *mainState;
    transfer.Transfer(m.lengthInSec, "lengthInSec");
    transfer.Transfer(m.simulationSpeed, "simulationSpeed");
    transfer.Transfer(m.looping, "looping");
    transfer.Transfer(m.prewarm, "prewarm");
    transfer.Transfer(m.playOnAwake, "playOnAwake");
    transfer.Transfer(m.autoRandomSeed, "autoRandomSeed");
    transfer.Align();

    bool oldest = false;
    bool boolSpace = false;
    bool seedTemporary = false;
    if constexpr (kChecked)
    {
        oldest = transfer.IsStoredVersionAtMost(1);
        boolSpace = transfer.IsStoredVersionAtMost(4);
        seedTemporary = transfer.IsStoredVersionAtMost(3);
    }
    if (oldest)
    {
        float delay = m.startDelay.scalar;
        transfer.Transfer(delay, "startDelay");
        m.startDelay.SetScalar(delay);
    }
    else
        transfer.Transfer(m.startDelay, "startDelay");
    transfer.Align();

    if (boolSpace)
    {
        // Read twice with opposite guesses, so that data without the field keeps the space.
        bool moves = false;
        transfer.Transfer(moves, "moveWithTransform");
        bool present = moves;
        if (!moves)
        {
            bool probe = true;
            transfer.Transfer(probe, "moveWithTransform");
            present = !probe;
        }
        if (present)
            m.moveWithTransform = moves ? kSimulationSpaceLocal : kSimulationSpaceWorld;
    }
    else
        transfer.Transfer(m.moveWithTransform, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(m.moveWithCustomTransform, "moveWithCustomTransform");

    if (oldest)
        m.scalingMode = 2;
    else
        transfer.Transfer(m.scalingMode, "scalingMode");

    if (seedTemporary)
    {
        int32_t seed = 0;
        transfer.Transfer(seed, "randomSeed");
        bool present = seed != 0;
        if (!present)
        {
            int32_t probe = 1;
            transfer.Transfer(probe, "randomSeed");
            present = probe == 0;
        }
        if (present)
        {
            m.autoRandomSeed = seed == 0;
            m.randomSeed = seed;
        }
    }
    else
        transfer.Transfer(m.randomSeed, "randomSeed");
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    const int32_t scalingModeBefore = mainState->scalingMode;
    TransferMainState(transfer);
    mainState->CheckConsistency();

    transfer.Transfer(*initialModule, "InitialModule");
    initialModule->CheckConsistency();
    transfer.Transfer(shapeModule, "ShapeModule");
    shapeModule.CheckConsistency();
    transfer.Transfer(emissionModule, "EmissionModule");
    emissionModule.CheckConsistency();
    transfer.Transfer(*sizeModule, "SizeModule");
    transfer.Transfer(*rotationModule, "RotationModule");
    transfer.Transfer(*colorModule, "ColorModule");
    transfer.Transfer(*uvModule, "UVModule");
    uvModule->CheckConsistency();
    transfer.Transfer(*velocityModule, "VelocityModule");
    transfer.Transfer(*inheritVelocityModule, "InheritVelocityModule");
    inheritVelocityModule->CheckConsistency();
    transfer.Transfer(*forceModule, "ForceModule");
    transfer.Transfer(*externalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*clampVelocityModule, "ClampVelocityModule");
    clampVelocityModule->CheckConsistency();
    transfer.Transfer(*noiseModule, "NoiseModule");
    noiseModule->CheckConsistency();
    transfer.Transfer(*sizeBySpeedModule, "SizeBySpeedModule");
    sizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*rotationBySpeedModule, "RotationBySpeedModule");
    rotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*colorBySpeedModule, "ColorBySpeedModule");
    colorBySpeedModule->CheckConsistency();
    transfer.Transfer(*collisionModule, "CollisionModule");
    collisionModule->CheckConsistency();
    transfer.Transfer(*triggerModule, "TriggerModule");
    triggerModule->CheckConsistency();
    transfer.Transfer(*subModule, "SubModule");
    transfer.Transfer(*lightsModule, "LightsModule");
    lightsModule->CheckConsistency();
    // Held between collision and trigger, stored last.
    transfer.Transfer(*trailModule, "TrailModule");
    trailModule->CheckConsistency();
    if constexpr (TransferFunction::kIsReading)
        HoldStoredCountsToTheirBounds(*this);

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1) && initialModule->legacyInheritVelocity > 0.0f)
        {
            inheritVelocityModule->enabled = true;
            inheritVelocityModule->m_Curve.SetScalar(initialModule->legacyInheritVelocity);
        }
    }
    if constexpr (TransferFunction::kIsReading)
    {
        state->procedural = CanSimulateProcedurally();
        state->scriptModified = true;
        // A read only ever sets the flag; the finish step clears it.
        if (mainState->scalingMode != scalingModeBefore)
            state->scalingModeChanged = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem);

void ParticleSystem::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    transfer.Transfer(mainState->moveWithCustomTransform, "moveWithCustomTransform");
    transfer.Transfer(shapeModule.m_Mesh, "m_Mesh");
    transfer.Transfer(shapeModule.m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(shapeModule.m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    for (auto* plane : {&collisionModule->plane0, &collisionModule->plane1, &collisionModule->plane2,
                        &collisionModule->plane3, &collisionModule->plane4, &collisionModule->plane5})
        transfer.Transfer(*plane, "plane");
    for (auto* shape : {&triggerModule->collisionShape0, &triggerModule->collisionShape1, &triggerModule->collisionShape2,
                        &triggerModule->collisionShape3, &triggerModule->collisionShape4, &triggerModule->collisionShape5})
        transfer.Transfer(*shape, "collisionShape");
    for (SubEmitterData& entry : subModule->subEmitters)
        transfer.Transfer(entry.emitter, "emitter");
    transfer.Transfer(lightsModule->light, "light");
}

// ---- after load, reset, deactivation

void ParticleSystem::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    if (mode == kAfterLoadAnimatedProperty)
        return;
    // The module steps seed the generators from the stored seed: a system emits from it before any
    // restart does.
    initialModule->AfterLoad(*this, *mainState);
    shapeModule.Attach(*this, *mainState);
    collisionModule->AfterLoad(*this, *mainState);
    lightsModule->AfterLoad(*this, *mainState);
    forceModule->AfterLoad(*this, *mainState);
    noiseModule->ResetScrollOffset();

    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || mode == kAfterLoadChangedInPlace)
        return;

    Component* transformComponent = gameObject->GetTransformComponent();
    if (transformComponent != nullptr)
    {
        const Transform& transform = *static_cast<const Transform*>(transformComponent);
        state->localToWorld = transform.GetLocalToWorldMatrix();
        const Matrix4x4f rotation = transform.GetLocalToWorldMatrixNoScale();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                state->emitterRotation[row][column] = rotation.Get(row, column);
        state->emitterScale = transform.GetLossyScale();
        state->particleScale = state->emitterScale;
    }
    Matrix4x4f::InvertAffine(state->localToWorld, state->worldToLocal);
    state->maxParticleSize = 0.0f;
    state->scriptModified = false;
    state->scriptRotation3D = false;
    state->scriptSize3D = false;

    // A sub-emitter is started by its parent's preparation, so it is only marked to play.
    if (GetPlayingFlag() && mainState->playOnAwake)
    {
        if (!state->subEmitter)
            Play(true);
        else if (state->playState != 1)
        {
            state->playState = 1;
            state->needRestart = true;
        }
    }
    if (streams != nullptr && streams->GetParticleCount() > 0)
        AddToLiveList();
    else if (state->playState == 1 && !state->culled)
        AddToLiveList();
}

void ParticleSystem::PostReset()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->FindComponentOfType(g_ParticleSystemRendererClassRecord) == nullptr)
    {
        std::string error;
        if (AddComponent(*gameObject, ParticleSystemRenderer::kClassID, nullptr, &error) == nullptr && !error.empty())
            EmitLogMessage(error.c_str(), 0, "", 0, kLogModeLog, 0, 0, 0);
    }
    mainState->Reset();
    if (g_Updater != nullptr)
        mainState->randomSeed = int32_t(g_Updater->random.Get());
    initialModule->Reset();
    shapeModule.Reset();
    emissionModule.Reset();
    sizeModule->Reset();
    rotationModule->Reset();
    colorModule->Reset();
    uvModule->Reset();
    velocityModule->Reset();
    inheritVelocityModule->Reset();
    forceModule->Reset();
    externalForcesModule->Reset();
    clampVelocityModule->Reset();
    noiseModule->Reset();
    sizeBySpeedModule->Reset();
    rotationBySpeedModule->Reset();
    colorBySpeedModule->Reset();
    collisionModule->Reset();
    triggerModule->Reset();
    subModule->Reset();
    lightsModule->Reset();
    trailModule->Reset();
}

void ParticleSystem::Deactivate(int mode)
{
    Component::Deactivate(mode);
    SyncParticleSystemJobs(true);
    ParticleSystemState& s = *state;
    s.needRestart = true;
    s.stopped = true;
    s.stopTime = GetTimeManager() != nullptr ? GetTimeManager()->GetCurTime() : 0.0;
    if (streams != nullptr)
        ClearParticles();
    RemoveFromUpdater();
}

ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystemRenderer*>(gameObject->FindComponentOfType(g_ParticleSystemRendererClassRecord));
}

// ---- procedural test, capacity, live list, culling

bool ParticleSystem::CanSimulateProcedurally() const
{
    bool result = false;
    if (mainState->moveWithTransform == kSimulationSpaceLocal && emissionModule.data.rateOverDistance.scalar == 0.0f &&
        !externalForcesModule->enabled && !clampVelocityModule->enabled && !rotationBySpeedModule->enabled &&
        !collisionModule->enabled && !triggerModule->enabled && !subModule->enabled && !noiseModule->enabled)
        result = !trailModule->enabled;
    if (initialModule->enabled && result)
        result = initialModule->gravityModifier.minMaxState == kMinMaxStateScalar;
    if (rotationModule->enabled && result)
    {
        result = CurvePassesPolynomialTest(rotationModule->curve);
        if (result && rotationModule->separateAxes)
            result = CurvePassesPolynomialTest(rotationModule->x) && CurvePassesPolynomialTest(rotationModule->y);
    }
    if (velocityModule->enabled && result)
        result = CurvePassesPolynomialTest(velocityModule->x) && CurvePassesPolynomialTest(velocityModule->y) &&
                 CurvePassesPolynomialTest(velocityModule->z);
    if (forceModule->enabled && result)
        result = CurvePassesPolynomialTest(forceModule->x) && CurvePassesPolynomialTest(forceModule->y) &&
                 CurvePassesPolynomialTest(forceModule->z) && !forceModule->randomizePerFrame;
    return result;
}

uint32_t ParticleSystem::EstimateParticleCapacity() const
{
    const EmissionData& emission = emissionModule.data;
    const std::pair<float, float> T = emission.rateOverTime.GetValueRange();
    const std::pair<float, float> D = emission.rateOverDistance.GetValueRange();
    const std::pair<float, float> L = initialModule->startLifetime.GetValueRange();
    // Negative, NaN or huge products are bounded in float before the conversion.
    const float rate = std::ceil((T.first + D.first) * L.first);
    const float bounded = rate > 0.0f ? (rate < float(kMaxReservedParticles) ? rate : float(kMaxReservedParticles)) : 0.0f;
    const uint32_t rateEstimate = uint32_t(bounded);

    // Stored data may name more bursts than the record holds.
    const int32_t bursts = emission.UsableBurstCount();
    uint32_t burstEstimate = 0;
    for (int32_t i = 0; i < bursts; ++i)
    {
        uint64_t sum = 0;
        for (int32_t j = i; j < bursts; ++j)
        {
            if (j > i && !(emission.time[j] <= emission.time[i] + L.second))
                break;
            sum += uint32_t(emission.cntmax[j] > 0 ? emission.cntmax[j] : 0);
        }
        const uint32_t bounded32 = sum > kMaxReservedParticles ? kMaxReservedParticles : uint32_t(sum);
        burstEstimate = bounded32 > burstEstimate ? bounded32 : burstEstimate;
    }
    return rateEstimate + burstEstimate;
}

void ParticleSystem::AddToLiveList()
{
    if (g_Updater == nullptr || updaterIndex >= 0)
        return;
    updaterIndex = int32_t(g_Updater->liveList.size());
    g_Updater->liveList.push_back(this);
    if (streams == nullptr)
        return;
    uint32_t capacity = EstimateParticleCapacity();
    const uint32_t limit = initialModule->maxNumParticles > 0 ? uint32_t(initialModule->maxNumParticles) : 0u;
    capacity = capacity < limit ? capacity : limit;
    capacity = capacity < kMaxReservedParticles ? capacity : kMaxReservedParticles;
    streams->Reserve((capacity + kCapacityGranule - 1) / kCapacityGranule * kCapacityGranule);
}

void ParticleSystem::RemoveFromUpdater()
{
    if (updaterIndex < 0 || g_Updater == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = g_Updater->liveList;
    ParticleSystem* last = list.back();
    list[size_t(updaterIndex)] = last;
    last->updaterIndex = updaterIndex;
    list.pop_back();
    updaterIndex = -1;
}

void ParticleSystem::BecameInvisible()
{
    ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr || !renderer->IsInScene())
        return;
    if (state->culled || !state->procedural || state->scriptModified || !GetPlayingFlag())
        return;
    state->culled = true;
    TimeManager* time = GetTimeManager();
    state->startTime = time != nullptr ? time->GetCurTime() : 0.0;
    RemoveFromUpdater();
}

// ---- bounds

void ParticleSystem::UpdateBounds()
{
    ParticleSystemState& s = *state;
    const ParticleSystemRenderer* renderer = GetRenderer();
    const int renderMode = renderer != nullptr ? renderer->m_RenderMode : 0;
    s.boundsMin = Vector3f(kNoBounds, kNoBounds, kNoBounds);
    s.boundsMax = Vector3f(-kNoBounds, -kNoBounds, -kNoBounds);
    ParticleStreams& particles = *streams;
    PadToGroupsOfFour(particles);

    if (s.procedural && !s.scriptModified)
    {
        const float L = initialModule->startLifetime.GetValueRange().second;
        const std::pair<float, float> S = initialModule->startSpeed.GetValueRange();
        s.boundsMin = s.boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
        Include(s.boundsMin, s.boundsMax, Vector3f(0.0f, 0.0f, L * S.first));
        Include(s.boundsMin, s.boundsMax, Vector3f(0.0f, 0.0f, L * S.second));
        if (shapeModule.enabled)
            shapeModule.GetEmissionBounds(s.boundsMin, s.boundsMax, s.emitterScale, L * S.first, L * S.second);
        Vector3f G = initialModule->GetGravity(*mainState, s) * (L * L * 0.5f * initialModule->gravityModifier.scalar);
        if (mainState->moveWithTransform != kSimulationSpaceWorld)
            G = RotateByMatrix(s.worldToLocal, G);
        s.boundsMin += Vector3f(std::fmin(0.0f, G.x), std::fmin(0.0f, G.y), std::fmin(0.0f, G.z));
        s.boundsMax += Vector3f(std::fmax(0.0f, G.x), std::fmax(0.0f, G.y), std::fmax(0.0f, G.z));
        Vector3f deltaMin;
        Vector3f deltaMax;
        if (velocityModule->enabled)
        {
            velocityModule->ComputeBounds(deltaMin, deltaMax, s.worldToLocal, L);
            s.boundsMin += deltaMin;
            s.boundsMax += deltaMax;
        }
        if (forceModule->enabled)
        {
            forceModule->ComputeBounds(deltaMin, deltaMax, s.worldToLocal, L);
            s.boundsMin += deltaMin;
            s.boundsMax += deltaMax;
        }
        if (renderMode == kParticleRenderModeStretch && renderer != nullptr)
        {
            const float size = (initialModule->size3D ? initialModule->startSizeY : initialModule->startSize).GetValueRange().second;
            float e = renderer->m_VelocityScale;
            if (S.second > 0.00001f)
                e += renderer->m_LengthScale * size / S.second;
            const float grow = e * 0.5f * S.second;
            s.boundsMin -= Vector3f(grow, grow, grow);
            s.boundsMax += Vector3f(grow, grow, grow);
        }
    }
    else if (particles.GetParticleCount() == 0)
    {
        const Vector3f point = mainState->moveWithTransform == kSimulationSpaceWorld ? s.localToWorld.GetPosition()
                                                                                      : Vector3f(0.0f, 0.0f, 0.0f);
        s.boundsMin = s.boundsMax = point;
    }
    else
    {
        ParticleBoundsInput input = {{particles.position.x.data, particles.position.y.data, particles.position.z.data},
                                     (particles.GetParticleCount() + 3u) & ~3u};
        if (renderMode == kParticleRenderModeStretch && renderer != nullptr)
        {
            input.velocity[0] = particles.velocity.x.data;
            input.velocity[1] = particles.velocity.y.data;
            input.velocity[2] = particles.velocity.z.data;
            input.animatedVelocity[0] = particles.animatedVelocity.x.data;
            input.animatedVelocity[1] = particles.animatedVelocity.y.data;
            input.animatedVelocity[2] = particles.animatedVelocity.z.data;
            input.size = particles.size.x.data;
            input.lengthScale = renderer->m_LengthScale;
            input.velocityScale = renderer->m_VelocityScale;
        }
#if defined(__SSE2__)
        particle_bounds_kernels::ParticleBounds4Simd(input, s.boundsMin, s.boundsMax);
#else
        particle_bounds_kernels::ParticleBounds4Scalar(input, s.boundsMin, s.boundsMax);
#endif
        if (trailModule->enabled && particles.hasTrails && particles.trailLength != 0)
        {
            const uint32_t count = particles.GetParticleCount() < particles.trailParticles ? particles.GetParticleCount()
                                                                                           : particles.trailParticles;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (particles.trailCount[i] == 0)
                    continue;
                const ParticleTrailPoint& p =
                    particles.trailPoints[size_t(i) * particles.trailLength + particles.trailStart[i] % particles.trailLength];
                Include(s.boundsMin, s.boundsMax, Vector3f(p.x, p.y, p.z));
            }
        }
    }

    float size = initialModule->startSize.GetValueRange().second;
    if (particles.has3DSize)
        size = std::fmax(size, std::fmax(initialModule->startSizeY.GetValueRange().second,
                                         initialModule->startSizeZ.GetValueRange().second));
    size *= kSizePadding;
    if (sizeModule->enabled)
    {
        float factor = sizeModule->curve.GetValueRange().second;
        if (particles.has3DSize)
            factor = std::fmax(factor, std::fmax(sizeModule->y.GetValueRange().second, sizeModule->z.GetValueRange().second));
        size *= factor;
    }
    if (sizeBySpeedModule->enabled)
    {
        float factor = sizeBySpeedModule->curve.GetValueRange().second;
        if (particles.has3DSize)
            factor = std::fmax(factor, std::fmax(sizeBySpeedModule->y.GetValueRange().second,
                                                 sizeBySpeedModule->z.GetValueRange().second));
        size *= factor;
    }
    size = std::fmax(s.maxParticleSize, size);
    if (renderMode == kParticleRenderModeMesh && renderer != nullptr && renderer->maxMeshExtent != 0.0f)
        size *= renderer->maxMeshExtent;
    if (mainState->moveWithTransform == kSimulationSpaceWorld)
        size *= LargestComponent(s.particleScale);
    s.boundsMin -= Vector3f(size, size, size);
    s.boundsMax += Vector3f(size, size, size);
    if (renderer != nullptr)
    {
        const float pivot = LargestAbsoluteComponent(renderer->m_Pivot);
        s.boundsMin -= Vector3f(pivot, pivot, pivot);
        s.boundsMax += Vector3f(pivot, pivot, pivot);
    }
}

AABB ParticleSystem::GetWorldAABB() const
{
    const Vector3f center = (state->boundsMin + state->boundsMax) * 0.5f;
    const Vector3f extent = (state->boundsMax - state->boundsMin) * 0.5f;
    const AABB local(center, extent);
    if (mainState->moveWithTransform == kSimulationSpaceWorld)
        return local;
    AABB world;
    TransformBounds(local, state->localToWorld, world);
    return world;
}

// ---- registration and the live list

void RegisterParticleSystemClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<ParticleSystem>, "ParticleSystem", "",
                                              ParticleSystem::kClassID, int32_t(sizeof(ParticleSystem)),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_ParticleSystemClassRecord, &ParticleSystem::InitializeClass, nullptr,
                                              &ParticleSystem::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_RendererClassRecord, &ObjectFactory<ParticleSystemRenderer>,
                                              "ParticleSystemRenderer", "", ParticleSystemRenderer::kClassID,
                                              int32_t(sizeof(ParticleSystemRenderer)), kClassRecordUnnumbered, 0, false,
                                              false, false, false, false, &g_ParticleSystemRendererClassRecord,
                                              &ParticleSystemRenderer::InitializeClass, nullptr, &NoRendererClassCallback});
}

namespace
{
ParticleJobSyncObserver g_ParticleJobSyncObserver = nullptr;
ParticleGeometryScheduler g_GeometryScheduler = nullptr;
}

void SetParticleJobSyncObserver(ParticleJobSyncObserver observer)
{
    g_ParticleJobSyncObserver = observer;
}

void SyncParticleSystemJobs(bool waitForGeometry)
{
    if (g_Updater != nullptr && g_Updater->updateInProgress)
    {
        if (HasJobWorkerPool())
            WaitJobToken(g_Updater->jobs);
        g_Updater->updateInProgress = false;
        const TimeManager* time = GetTimeManager();
        if (time != nullptr && time->GetDeltaTime() != 0.0f)
        {
            dynamic_array<ParticleSystem*>& systems = g_Updater->liveList;
            for (size_t k = 0; k < systems.size(); ++k)
                systems[k]->FinishUpdate();
        }
    }
    if (waitForGeometry)
        WaitGpuFence();
    if (g_ParticleJobSyncObserver != nullptr)
        g_ParticleJobSyncObserver(waitForGeometry);
}

void SetGpuFence(CPUFence fence)
{
    if (g_Updater != nullptr)
        g_Updater->gpuFence = fence;
}

CPUFence GetGpuFence()
{
    return g_Updater != nullptr ? g_Updater->gpuFence : 0;
}

void WaitGpuFence()
{
    if (g_Updater == nullptr || g_Updater->gpuFence == 0)
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->WaitOnCPUFence(g_Updater->gpuFence);
    g_Updater->gpuFence = 0;
}

void SetParticleGeometryScheduler(ParticleGeometryScheduler scheduler)
{
    g_GeometryScheduler = scheduler;
}

ParticleGeometryScheduler GetParticleGeometryScheduler()
{
    return g_GeometryScheduler;
}

void ParticleRendererBatchCallback(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    // The geometry of the visible particle renderers is built from finished particles.
    SyncParticleSystemJobs(false);
    if (camera != nullptr && worldToCamera != nullptr && renderers != nullptr && g_GeometryScheduler != nullptr)
        g_GeometryScheduler(renderers, count, *camera, *worldToCamera);
}

void ParticleSceneIntegratedCallback(int, LoadedObjectQueue*, int)
{
    // A scene's systems start with one frame of their own, so that they have particles and bounds
    // before they are first drawn.
    UpdateAllParticleSystems();
    FinishAllParticleSystems();
}

uint32_t NextParticleSystemSeed()
{
    return g_Updater != nullptr ? g_Updater->random.Get() : 0u;
}

ParticleSystem** GetParticleSystemLiveList(int32_t& count)
{
    if (g_Updater == nullptr)
    {
        count = 0;
        return nullptr;
    }
    count = int32_t(g_Updater->liveList.size());
    return g_Updater->liveList.data();
}
