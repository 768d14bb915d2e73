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
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <cstdint>

struct ParticleStreams;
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
    // The particles to reserve when the system joins the live list.
    uint32_t EstimateParticleCapacity() const;
    // Joins the updater's live list (when not in it) and reserves the estimated capacity.
    void AddToLiveList();
    void RemoveFromUpdater();
    // Culls a procedural, unmodified, playing system whose renderer is in the scene.
    void BecameInvisible();
    bool IsInLiveList() const { return updaterIndex >= 0; }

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

private:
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

// The live list of the updater while the class is initialised (null otherwise) and its size.
ParticleSystem** GetParticleSystemLiveList(int32_t& count);
