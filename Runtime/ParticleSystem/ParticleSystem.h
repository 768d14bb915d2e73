#pragma once
// ParticleSystem (class 198): the component that emits and simulates particles on its game object.
// It owns the stored main settings, twenty-one modules (two held inline), the runtime state and the
// particle storage. The storage and the nine modules the geometry jobs read (initial, size,
// rotation, colour, texture sheet, size and rotation by speed, colour by speed, trails) are shared
// with those jobs through the storage's reference count: whoever drops the last reference tears
// them down, so a system destroyed while its geometry is still built leaves them to the job.
//
// Main thread only, apart from the system's own update job.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cstdint>

struct ParticleStreams;
struct ParticleRenderArrays;
struct ParticleLightInputs;
struct ParticleSystemParticle;
struct Vector4f;
struct ScriptEmitRecord;
class ParticleSystemRenderer;
class TypeRegistry;
class InitialModule;
class SizeModule;
class RotationModule;
class ColorModule;
class UVModule;
class VelocityModule;
class InheritVelocityModule;
class ForceModule;
class ExternalForcesModule;
class ClampVelocityModule;
class NoiseModule;
class SizeBySpeedModule;
class RotationBySpeedModule;
class ColorBySpeedModule;
class CollisionModule;
class TrailModule;
class TriggerModule;
class SubModule;
class LightsModule;

// The nine modules a geometry job keeps alive with the storage; released together with it.
struct ParticleGeometryModules
{
    InitialModule* initial;
    SizeModule* size;
    RotationModule* rotation;
    ColorModule* color;
    UVModule* uv;
    SizeBySpeedModule* sizeBySpeed;
    RotationBySpeedModule* rotationBySpeed;
    ColorBySpeedModule* colorBySpeed;
    TrailModule* trail;
};

class ParticleSystem : public Component
{
public:
    static constexpr int32_t kClassID = 198;
    static constexpr int32_t kStoredVersion = 5;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    const ClassRecord* GetClassRecord() const override;
    // The class callbacks. Initialisation makes the updater's live list and its generator, reads a
    // stored "speed" as "simulationSpeed", hears transform changes and the shape's mesh changes, and
    // sets the player-loop steps 62 (UpdateAllParticleSystems) and 72 (FinishAllParticleSystems);
    // clean-up leaves the light-culling list and frees the updater.
    static void InitializeClass();
    static void CleanupClass();
    // Waits for the update jobs, then moves the renderer's bounds with the transform (matrix of the
    // transform now times the world-to-local matrix of the last update) when the game object is
    // active and has a renderer.
    void TransformChanged(uint32_t changeMask);
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    // The reset that follows ResetToDefaults: adds the renderer when the game object has none,
    // restores the main settings with a fresh seed and resets every module; particles, play state
    // and clock stay.
    void PostReset() override;
    void Deactivate(int mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Bounds, procedural test, capacity, live list, culling.

    // Recomputes the state's bounds in simulation space; pads the streams to whole groups of four.
    void UpdateBounds();
    // The bounds as a world-space box.
    AABB GetWorldAABB() const;
    // Whether the particles follow closed-form motion, so that the system may stop while invisible.
    bool CanSimulateProcedurally() const;
    // The raycast budget of every live system's collision module for this frame: systems of quality
    // 0 or below test every particle, the others share the quality level's particle raycast budget
    // (quality 2 only on one frame in five).
    static void DistributeCollisionBudget();
    // The particles to reserve when the system joins the live list.
    uint32_t EstimateParticleCapacity() const;
    // Joins the updater's live list (when not in it) and reserves the estimated capacity.
    void AddToLiveList();
    void RemoveFromUpdater();
    // Culls a procedural, unmodified, playing system whose renderer is in the scene.
    void BecameInvisible();
    // The emitter's matrices and scales from its transform, as the scaling mode and the simulation
    // space shape them.
    void UpdateTransformInfo();
    // Main thread, before the system's update job: the emitter position of the step now ending,
    // fresh transform data and its inverse.
    void PrepareUpdate(float dt, uint32_t mode);
    // Main thread, before the job: whether a non-kinematic rigid body (3D first, then 2D, on the
    // game object or above it) drives the emitter velocity of a world-space system, its velocity
    // and position; the birth-velocity streams when the inherit velocity module keeps them.
    void UpdateBodyVelocity();
    // The templates of this step's live sub-emitters (birth, collision, death) in the state; each
    // sub-emitter is prepared and marked to emit only for its parent. Returns their number.
    int32_t PrepareSubEmitters(ParticleSystemState& state);
    // How many sub-emitter events the coming update may queue, from the emission it will make:
    // at most 1024, 0 when the step is too short to run.
    int32_t EstimateSubEmitterEvents(ParticleSystemState& state, float dt, bool fixedStep, int32_t subEmitterCount);
    // Makes the optional streams the renderer and the enabled modules need, and lets the 3D size
    // and rotation streams lapse when neither they nor a script want them any more.
    void EnsureStreams();
    // Main thread, after the job: trigger lists emptied, queued events dropped, the renderer's
    // bounds, the lights callback for an enabled lights module.
    void FinishUpdate();
    // The renderer became visible: a culled system catches up on the span it was culled for.
    void ResumeFromCulling();
    bool IsInLiveList() const { return updaterIndex >= 0; }

    // Playback. Main thread only, never while the system's update job runs.

    // Starts or resumes playing; a pending restart reseeds, sets the start delay (or prewarms a
    // looping prewarm system when prewarmNow) and resets the clock and the emission accumulators.
    void Play(bool prewarmNow);
    // 0 stops emitting and clears; any other value stops emitting and lets living particles finish.
    void Stop(int32_t stopBehavior);
    void Pause();
    // Removes every particle; a system that is not stopped keeps playing.
    void Clear();
    // Advances by t seconds at once and leaves the system paused. Flag 2 restarts first, flag 1
    // steps with the fixed time step. A span that is not finite simulates nothing.
    void Simulate(float t, uint32_t flags);
    // Moves the clock and the emission accumulator to the start of the part of a T-second span
    // that must really be simulated; amount receives its length. False when nothing of the span
    // survives or the fixed step cannot advance the clock.
    bool Prewarm(float T, float& amount);
    // Advances by dt seconds now, on the calling thread; mode bit 0 steps with the fixed time step.
    void UpdateStep(float dt, uint32_t mode);
    // The script's emit of count particles now, as one burst with the transform as it stands; a
    // system that was not playing plays on without emitting by itself.
    void EmitCount(int32_t count);
    // The script's replacement of every particle by count records: lifetimes clamped, 3D streams
    // made when the records need them, the dead removed, the bounds refreshed.
    void SetParticles(const ParticleSystemParticle* records, uint32_t count);
    // The script's emit of count particles from one record: the values its flags give, the start
    // values for the rest, under the particle limit; a system that was not playing plays on
    // without emitting by itself.
    void Emit(const ScriptEmitRecord& emit, int32_t count);
    // The script's emit of one particle as given (its life clamped); nothing for a particle without
    // life left or when the storage is at the particle limit.
    void EmitParticle(const ParticleSystemParticle& particle);
    // Sets "playOnAwake" on the root system of this system's hierarchy and down every branch of
    // child systems.
    void SetPlayOnAwake(bool playOnAwake);
    // Reseeds the generators of this system's modules and of its sub-emitters' modules.
    void ResetModuleSeeds();
    bool IsAlive() const;
    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsStopped() const;
    bool IsPaused() const;

    // The script's particle access (ParticleSystemScriptAccess.cpp), after the jobs were waited
    // for. Particles 0 .. count - 1 into dst, count at most the particle count.
    void GetParticles(ParticleSystemParticle* dst, int32_t count);
    // Custom data stream streamIndex (0 or 1) sized to max(count, particle count), zero-filled,
    // before count values are copied in or out; another index or a negative count does nothing.
    void SetCustomParticleData(const Vector4f* src, int32_t streamIndex, int32_t count);
    void GetCustomParticleData(Vector4f* dst, int32_t streamIndex, int32_t count);
    int32_t GetCollisionEventCount() const;
    // The 40-byte script records of the run of events whose grouping object belongs to the game
    // object gameObjectId, at most capacity of them; the number written.
    int32_t GetCollisionEvents(int32_t gameObjectId, void* dst, int32_t capacity) const;
    // Trigger lists reach scripts only for types (0-3) whose action is 2; entries naming a particle
    // no longer in the storage are neither read nor written.
    int32_t GetTriggerParticleCount(int32_t type) const;
    int32_t GetTriggerParticles(int32_t type, ParticleSystemParticle* dst, int32_t capacity);
    // src[k] over the particle that entry offset + k of list type names. An entry past the list (a
    // bad type, a negative offset) logs the wrong-type error once and stops; earlier writes stay.
    void SetTriggerParticles(int32_t type, const ParticleSystemParticle* src, int32_t offset, int32_t count);

    ParticleSystemRenderer* GetRenderer() const;
    ParticleStreams& GetStreams() const { return *streams; }
    ParticleSystemMainState& GetMainState() const { return *mainState; }
    ParticleSystemState& GetState() const { return *state; }

    // Parts, in held order.
    ParticleStreams* streams;
    ParticleSystemMainState* mainState;
    ParticleSystemState* state;
    InitialModule* initialModule;
    ShapeModule shapeModule;
    EmissionModule emissionModule;
    SizeModule* sizeModule;
    RotationModule* rotationModule;
    ColorModule* colorModule;
    UVModule* uvModule;
    VelocityModule* velocityModule;
    InheritVelocityModule* inheritVelocityModule;
    ForceModule* forceModule;
    ExternalForcesModule* externalForcesModule;
    ClampVelocityModule* clampVelocityModule;
    NoiseModule* noiseModule;
    SizeBySpeedModule* sizeBySpeedModule;
    RotationBySpeedModule* rotationBySpeedModule;
    ColorBySpeedModule* colorBySpeedModule;
    CollisionModule* collisionModule;
    TrailModule* trailModule;
    TriggerModule* triggerModule;
    SubModule* subModule;
    LightsModule* lightsModule;

    // Updater bookkeeping.
    float updateDeltaTime;
    int32_t collisionQuality;
    int32_t collisionInterval;
    int32_t collisionCountdown;
    int32_t collisionBudget;
    // Position in the live list; -1 when not in it.
    int32_t updaterIndex;

    // The colours and sizes particles are drawn with this frame: the start values of the storage
    // tinted and scaled by the enabled colour and size modules, red and blue exchanged for a device
    // that takes vertex colours blue first. After the update jobs were synchronised.
    static void PrepareRenderData(const ParticleGeometryModules& modules, const ParticleStreams& streams,
                                  const ParticleRenderArrays& out);

    // Removes every particle and the events and batches kept for them; a stopped system stops
    // playing and gives back its lights. The bounds follow.
    void ClearParticles();
    // Spawning, inside the system's update job or on the main thread for Simulate.

    // Makes room for *count new particles under "maxNumParticles" (lowering *count to what fits)
    // from the particle count raised to a multiple of 4; existing receives the old count. Returns
    // the first new index.
    int32_t AllocateNewParticles(ParticleStreams& streams, int32_t* count, int32_t& existing);
    // Grows the storage to capacity for an emission. A growth that fails is warned of once and not
    // asked for again until the maximum changes, the particles are cleared or the system plays
    // anew: a storage that cannot grow keeps the room it has. False when it lacks the capacity.
    bool ReserveForEmission(ParticleStreams& streams, uint32_t capacity);
    // Closes the alignment gap AllocateNewParticles left and sets the count to existing + count.
    void CompactNewParticles(ParticleStreams& streams, int32_t first, int32_t existing, int32_t count);
    // count new particles born by playback time `time`, the first rateCount spread over the last
    // stepLength seconds, laid back along the emitter's path over the remainingSteps still to come.
    void SpawnImmediate(ParticleStreams& streams, float time, float stepLength, uint32_t rateCount, uint32_t count,
                        float remainingSteps);
    // Start values, start speed, and the partial first step of the particles from first to the end
    // of the storage; those already dead are removed and counted off *count.
    void SpawnParticles(ParticleSystemMainState& mainState, ParticleSystemState& state, EmissionState* emission,
                        bool world, const Vector3f* emitterVelocity, const Matrix4x4f& matrix, ParticleStreams& streams,
                        int32_t first, float stepLength, float time, uint32_t rateCount, float remainingSteps,
                        int32_t* count);
    // The over-lifetime module updates of particles [from, to), lane k of each group stepping dt[k].
    void UpdateModuleRange(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                           int32_t from, int32_t to, const float dt[4]);
    // Scales the directions of the new particles by their start speed at playback time `time` and
    // adds the inherited emitter velocity in world space.
    void ApplyStartSpeed(ParticleSystemMainState& mainState, ParticleStreams& streams, int32_t first,
                         const Vector3f* emitterVelocity, float time, bool applySpeed, bool world);
    // The end of a fast-forwarded update: every particle of the queued emission batches that is
    // alive now, created with its closed-form motion since birth; batches that gave nothing more
    // are dropped.
    void RebuildFromBatches(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams);
    // Removes particle index: the last one takes its place; *count, when given and above 0, drops.
    void KillParticle(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                      int32_t index, int32_t* count);

    // What the lights module reads of this system after a step on streams: the renderer's mesh mode,
    // asked for only when the streams hold 3D sizes, and the modules that tint and size particles.
    ParticleLightInputs GetLightInputs(const ParticleStreams& streams) const;
    // The module steps that follow motion, from particle first on.
    void PostUpdateModules(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                           uint32_t first, const float step[4]);

private:
    // The finish of the sub-emitters' mesh shapes, as this system's own.
    void ReleaseSubEmitterMeshSources();
    // What a script emit does to the play state of a system on an active game object.
    void PlayWithoutEmitting();
    // The play state and the streams a script emit of such a record needs.
    void PrepareScriptEmit(const ParticleSystemParticle& given);
    void RefreshBoundsAfterScriptEmit();
    // The topmost system of the chain of parents with systems, starting here.
    ParticleSystem& FindHierarchyRoot();
    static void SetPlayOnAwakeDown(ParticleSystem& system, bool playOnAwake);
    // While culled: whether the particles have run out by time alone.
    bool FinishedByTime() const;
    template<class TransferFunction>
    void TransferMainState(TransferFunction& transfer);
    ParticleGeometryModules* m_GeometryModules;
};

extern ClassRecord g_ParticleSystemClassRecord;

// Registers the component and its renderer (classes 198 and 199) with the registry.
void RegisterParticleSystemClasses(TypeRegistry& registry);

// Waits for the particle update jobs and runs their main-thread finish; the jobs land with the
// updater, so it returns at once.
void SyncParticleSystemJobs(bool waitForGeometry);
// Told of every SyncParticleSystemJobs call, so that callers that must wait can be seen waiting;
// null (the default) for none.
typedef void (*ParticleJobSyncObserver)(bool waitForGeometry);
void SetParticleJobSyncObserver(ParticleJobSyncObserver observer);

// The updater's player-loop steps. Position 62: while playing with a non-zero frame time, systems
// whose game object is gone or inactive leave the live list. Position 72: waits for the jobs, then
// stopped systems without particles stop playing, give back their lights and leave the list.
void UpdateAllParticleSystems();
void FinishAllParticleSystems();
// The fence the particle geometry set-up left on the graphics device: the next update and a sync
// that waits for geometry wait on it (and clear it) before particle data changes again.
void SetGpuFence(uint32_t fence);
uint32_t GetGpuFence();
void WaitGpuFence();
class RendererBase;
class Camera;
struct Matrix4x4f;
class LoadedObjectQueue;
// The particle renderers' entry of the render loop (renderer type 7), run after culling for the
// visible ones: the particles are synchronised first, then the installed scheduler builds the
// camera's geometry of them.
void ParticleRendererBatchCallback(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera);
// The geometry of a camera's visible particle renderers. The geometry jobs lie above the component
// and install theirs (ScheduleParticleGeometryJobs) when the module registers; without one, the
// render loop synchronises the particles and builds no geometry. Main thread.
typedef void (*ParticleGeometryScheduler)(RendererBase** renderers, int count, Camera& camera,
                                          const Matrix4x4f& viewMatrix);
void SetParticleGeometryScheduler(ParticleGeometryScheduler scheduler);
// The installed scheduler; null for none.
ParticleGeometryScheduler GetParticleGeometryScheduler();
// Run after a scene has been integrated: one update and finish of every live system.
void ParticleSceneIntegratedCallback(int sceneHandle, LoadedObjectQueue* objects, int loadMode);

struct LightCullingDepthContext;
struct CameraCullData;
struct ActiveLights;
// Registers ParticleLightsCallback in the engine's light-culling list once (a system with an enabled
// lights module finishing its update); the class clean-up removes it.
void EnsureParticleLightsCulling();
// Every visible Renderer component beside a ParticleSystem with an enabled lights module hands the
// culling arguments to that module, which adds its particles' lights.
void ParticleLightsCallback(const LightCullingDepthContext* depth, CameraCullData* cullData, ActiveLights* lights,
                        int32_t* count, int32_t firstIndex);

// On the main thread while the parent prepares its step: copies sub's emission settings deep into
// the template (curve keys reuse the template's storage when it is large enough), marks sub as
// stopped, a sub-emitter and changed by script, so that from now on only its parent emits for it,
// and keeps the flags and sub. Bringing sub's streams and shape source up to date is the sub-emitter
// preparation's part.
void CaptureSubEmitterEmission(SubEmitterTemplate& target, ParticleSystem& sub, int32_t inheritFlags);

// Main thread, in the parent's finish: the event's particles emitted into target from the parent
// particle's place and direction, with its inherited values, aged by the time the event waited; a
// target without particles starts playing without emitting by itself.
void EmitSubEmission(ParticleSystem& target, const SubEmitterEvent& event);

// The next value of the updater's generator (0 while the class is not initialised); seeds systems
// that choose their own seed.
uint32_t NextParticleSystemSeed();

// The longest sub-emitter chain below system: each sub-emitter's longest start lifetime added to
// its parent's, from parentTime. A system already on the chain ends it.
float SubEmitterChainLifetime(const ParticleSystem& system, float parentTime);

// The live list of the updater while the class is initialised (null otherwise) and its size.
ParticleSystem** GetParticleSystemLiveList(int32_t& count);
