#pragma once
// The two records a ParticleSystem owns besides its modules: the stored main settings
// (`ParticleSystemMainState`) and the runtime state that is never stored (`ParticleSystemState`):
// play state, clocks, the captured emitter transform, bounds, sub-emitter bookkeeping and the
// emission accumulators. Both are separately allocated under "Particles", main thread only outside
// the system's own update job.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The emission accumulators one counting pass advances.
struct EmissionState
{
    // Spacing of successive rate particles as a fraction of the window.
    float interval = 0.0f;
    // Fractional particles carried to the next window.
    float accumulator = 0.0f;
    Rand random{0};
};

enum ParticleSimulationSpace : int32_t
{
    kSimulationSpaceLocal = 0,
    kSimulationSpaceWorld = 1,
    kSimulationSpaceCustom = 2,
};

struct ParticleSystemMainState
{
    MinMaxCurve startDelay;
    float lengthInSec;
    float simulationSpeed;
    int32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    // A ParticleSimulationSpace, stored as "moveWithTransform".
    int32_t moveWithTransform;
    int32_t scalingMode;
    ParticleObjectReference<kParticleRefTransform> moveWithCustomTransform;

    ParticleSystemMainState() { Reset(); }
    // Start delay constant 0, duration 5, speed 1, seed 0 with auto seeding, looping, no prewarm,
    // play on awake, local space, scaling mode 1.
    void Reset();
    // Duration into 0.1..100000, a negative start delay to 0, speed into 0..100, and prewarm only
    // for a looping system, which then starts without delay.
    void CheckConsistency();
};

// One batch of continuous emission: the system time its curves are taken at, the age of its first
// particle, the index offset and spacing (seconds) of the spaced particles' birth moments, and how
// many particles it holds, the first spacedCount of them spaced.
struct EmissionBatch
{
    float time;
    float baseAge;
    float indexOffset;
    float interval;
    uint32_t count;
    uint32_t spacedCount;
};

struct SubEmitterTemplate;
struct WindZoneRecord;
struct CollisionPlane;
class SharedLightData;

// One emission a parent particle asks of a sub-emitter during its system's update job; the
// system's main-thread finish carries it out in the sub-emitter. Positions and velocities are in
// world space; the inherited values are the idle ones (white, size 1, no rotation, no axis) where
// the sub-emitter's flags inherit nothing.
struct SubEmitterEvent
{
    // The emission state to continue with.
    EmissionState emission;
    Vector3f position;
    // Velocity plus animated velocity of the parent.
    Vector3f velocity;
    uint32_t color;
    Vector3f size;
    Vector3f rotation;
    Vector3f axisOfRotation;
    int32_t count;
    // The first rateCount particles are spread over stepLength.
    int32_t rateCount;
    // Into the combined template array: birth, then collision, then death sub-emitters.
    int32_t templateIndex;
    float stepLength;
    // The sub-emitter's playback time of the emission.
    float time;
    // Seconds since the event was queued; the parent's clock ages it.
    float age;
};

struct ParticleSystemState
{
    float pendingTime = 0.0f;
    float delayRemaining = 0.0f;
    // 0 stopped, 1 playing, 2 paused.
    int32_t playState = 0;
    bool needRestart = true;
    bool stopped = false;
    // The world queries this frame's job may still make, raised to a multiple of 4; each query
    // lowers it.
    int32_t collisionBudget4 = 0;
    int32_t collisionBudgetReserved = 0;
    // Where the next budgeted world query starts; walks through the particles from frame to frame.
    uint32_t nextCollisionQueryStart = 0;
    // The frame's collision planes ("TempJobAlloc"), built at the frame start, converted at the
    // job's start, freed at the finish.
    CollisionPlane* collisionPlanes = nullptr;
    uint32_t collisionPlaneCount = 0;
    bool subEmitter = false;
    bool procedural = true;
    bool scriptModified = false;
    bool scalingModeChanged = false;
    bool scriptRotation3D = false;
    bool scriptSize3D = false;
    bool culled = false;
    bool firstStep = true;
    // Set when the particle storage could not grow for an emission, with the maximum it was asked
    // under: emissions then keep to the room the storage has rather than asking for the memory
    // again at every spawn, until the maximum changes, the particles are cleared or the system
    // plays anew.
    bool growthRefused = false;
    int32_t growthRefusedMaximum = 0;
    double startTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f::kIdentity;
    Matrix4x4f simulationMatrix = Matrix4x4f::kIdentity;
    Matrix4x4f worldToLocal = Matrix4x4f::kIdentity;
    float emitterRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3f emitterPosition{0.0f, 0.0f, 0.0f};
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    Vector3f particleScale{1.0f, 1.0f, 1.0f};
    bool hasBodyVelocity = false;
    Vector3f previousBodyPosition{0.0f, 0.0f, 0.0f};
    Vector3f bodyPosition{0.0f, 0.0f, 0.0f};
    Vector3f bodyVelocity{0.0f, 0.0f, 0.0f};
    Vector3f boundsMin{0.0f, 0.0f, 0.0f};
    Vector3f boundsMax{0.0f, 0.0f, 0.0f};
    float maxParticleSize = 0.0f;
    float time = 0.0f;
    // The frame's wind zones (temporary memory, main thread only outside the job) and the time
    // since the scene was loaded that their pulses are taken at.
    WindZoneRecord* windZones = nullptr;
    uint32_t windZoneCount = 0;
    float windTime = 0.0f;
    // The lights module's prefab light for this frame's steps, one reference held from the
    // main-thread preparation to the finish, so that the job reads it even if the Light goes.
    SharedLightData* prefabLight = nullptr;
    // Built for every step of a system with an enabled sub-emitter module: birth sub-emitters first,
    // then collision, then death; the three list pointers point into the one array.
    SubEmitterTemplate* subEmitterTemplates = nullptr;
    SubEmitterTemplate* birthTemplates = nullptr;
    SubEmitterTemplate* collisionTemplates = nullptr;
    SubEmitterTemplate* deathTemplates = nullptr;
    int32_t subEmitterTotal = 0;
    int32_t birthCount = 0;
    int32_t collisionCount = 0;
    int32_t deathCount = 0;
    SubEmitterEvent* subEmitterEvents = nullptr;
    int32_t subEmitterEventCount = 0;
    int32_t subEmitterEventCapacity = 0;
    // Fast-forward only: the emission of the sub-steps, created in closed form at the end.
    dynamic_array<EmissionBatch> emissionBatches{kMemDynamicArray};
    EmissionState emissionState;

    // time += dt, pending sub-emitter events age by dt; a looping system wraps once past the
    // duration and counts the loop, any other stops at the duration.
    void AdvanceTime(const ParticleSystemMainState& mainState, float dt);
    ParticleSystemState() = default;
    ParticleSystemState(const ParticleSystemState&) = delete;
    ParticleSystemState& operator=(const ParticleSystemState&) = delete;
    ~ParticleSystemState()
    {
        ClearSubEmitterData();
        ReleaseCollisionPlanes();
    }

    // Frees the frame's plane list, if any.
    void ReleaseCollisionPlanes();

    // Frees the templates (with their curve keys) and the event buffer of the step, and zeroes
    // their pointers and counts.
    void ClearSubEmitterData();
};
