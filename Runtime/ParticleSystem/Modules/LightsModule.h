#pragma once
// LightsModule: real-time lights on a share of the particles. The choice is made once per particle
// at its birth (a light flag per particle, by random draw or at a regular rate); after every step
// each lit particle gets a light record copied from the module's prefab light, placed at the
// particle (and, for spot lights, facing along its motion) with its colour, range and intensity.
// The records (`ParticleLight`) are the light records every Light keeps, counted, and are pooled:
// a system whose number of lit particles stays stable allocates nothing after its first frames.
// The camera's light culling collects them through the particle system's light-culling callback.
//
// Threads: AssignLights and Update run in the system's update job (or on the main thread for a
// script's emission or simulation), the only writers of the flags, the generators and the lists;
// the prefab is taken and dropped and the lights gathered on the main thread, outside the job.

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct LightCullingDepthContext;
struct CameraCullData;
struct ActiveLights;
struct ParticleStreams;
class ColorModule;
class ColorBySpeedModule;
class SizeModule;
class SizeBySpeedModule;

// What a lit particle's record reads of its system besides the storage: whether the renderer draws
// meshes (a 3D size then scales the range by the cube root of all three axes, else by the square
// root of the first two) and the modules that tint and size the particle.
struct ParticleLightInputs
{
    bool meshParticles;
    const ColorModule& color;
    const ColorBySpeedModule& colorBySpeed;
    const SizeModule& size;
    const SizeBySpeedModule& sizeBySpeed;
};

// A link of a module's light list; the head is a link that belongs to no record.
struct ParticleLightLink
{
    ParticleLightLink* previous;
    ParticleLightLink* next;
};

// A particle's light: a light record of its own type with a list link. Made with count 1 (the
// module's reference); camera entries that hold it take their own, and the last Release frees it.
class ParticleLight : public SharedLightData, public ParticleLightLink
{
public:
    // A copy of every field of prefab, a fresh run-time instance id, label "Particles".
    static ParticleLight* Create(const SharedLightData& prefab);

private:
    explicit ParticleLight(MemoryLabel label) : SharedLightData(label), ParticleLightLink{nullptr, nullptr} {}
    ~ParticleLight() override = default;
};

// The module's per-particle random offsets of the range and the intensity curve.
inline constexpr uint32_t kLightRangeRandomOffset = 0xAAA0982Au;
inline constexpr uint32_t kLightIntensityRandomOffset = 0x5B5B290Au;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    ~LightsModule() override;
    static const char* GetTypeName() { return "LightsModule"; }

    // Disabled, ratio 0, random choice, all three particle flags on, both scalars 1 (keys kept),
    // maxLights 20, and every light back in the pool. The reference and ratioRandom stay.
    void Reset();
    // ratio into 0..1, the scalars to at least 0 (fast forms rebuilt), maxLights to at least 0.
    void CheckConsistency();
    // ratioAccumulator 0 and ratioRandom seeded with the system's seed.
    void ResetSeed(uint32_t seed);
    // After load: ResetSeed with the main settings' "randomSeed".
    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);

    // The light flags of the count particles from first: ratio 0 lights none (and draws nothing).
    void AssignLights(ParticleStreams& streams, uint32_t first, uint32_t count);

    // Main thread, before the job: a reference to the prefab light's record into the state (none
    // for a missing reference or an object that is not a Light). A new prefab returns the lights.
    void AcquirePrefabLight(ParticleSystemState& state);
    // Main thread, after the job, every frame: drops the state's prefab reference.
    static void ReleasePrefabLight(ParticleSystemState& state);
    // After every step: one record per lit particle, in index order, filled from the particle.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                const ParticleStreams& streams, const ParticleLightInputs& inputs);
    // Every record in use back into the pool, in order.
    void ReturnLightsToPool();
    // The records a camera sees, for one pass of the light culling (the pass's counter says its
    // type), at most maxLights of them (0: no limit). Each entry holds its own reference.
    void GatherVisibleLights(const LightCullingDepthContext* depth, CameraCullData* cullData, ActiveLights* lights,
                             int32_t* count, int32_t firstIndex);
    // Drops the module's reference to every record; records a camera entry still holds go with its
    // last reference.
    void DestroyLights();
    void PrepareForDestruction() { DestroyLights(); }

    // The records in use, for callers that walk them (tests and the renderer's statistics).
    const ParticleLightLink& GetActiveLights() const { return activeLights; }
    uint32_t CountFreeLights() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float ratio;
    ParticleObjectReference<kParticleRefLight> light;
    bool randomDistribution;
    // Stored as "color", "range" and "intensity": the light takes the particle's colour, its range
    // grows with the particle's size, its intensity follows the particle's alpha.
    bool color;
    bool range;
    bool intensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;

    Rand ratioRandom;
    float ratioAccumulator;
    int32_t lightPrefabId;

private:
    ParticleLightLink activeLights;
    ParticleLightLink freeLights;
};

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity");
    transfer.Align();
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
}
