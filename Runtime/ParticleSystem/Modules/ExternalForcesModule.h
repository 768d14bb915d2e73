#pragma once
// ExternalForcesModule: the scene's wind zones push particles. Once per frame, on the main thread
// before the system's update job, every wind zone is copied into a compact record (position,
// direction, kind, radius, pulsed strength at the wind time); every step of the job adds each
// zone's force times the module's multiplier to the velocities; the main-thread finish frees the
// records. Wind accumulates in the velocity, so it keeps acting after a particle leaves a zone.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// One wind zone as the update job sees it. direction is the zone's local z axis in world space,
// scale included; strength is "m_WindMain" pulsed at the wind time.
struct WindZoneRecord
{
    float position[3];
    float direction[3];
    int32_t mode;
    float radius;
    float strength;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule();
    ~ExternalForcesModule() override;
    static const char* GetTypeName() { return "ExternalForcesModule"; }

    // Disabled, multiplier 1.
    void Reset();

    // Main thread, in this order every frame while enabled: the record array (temporary memory)
    // sized to the zone list and the wind time stored; then the records filled in list order.
    void GatherWindZones(ParticleSystem& system, ParticleSystemState& state) const;
    void FillWindZones(ParticleSystem& system, ParticleSystemState& state) const;
    // Main thread, after the job, enabled or not: frees the records.
    static void ReleaseWindZones(ParticleSystemState& state);

    // Particles [first, end) in groups of four; lane k steps dt[k]. Sphere zones whose sphere
    // misses the state's particle bounds are skipped for the step.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float multiplier;
};

// "m_WindMain" x (1 + 0.333 x magnitude x (cos a + cos 0.375a + cos 0.05a)), a = pi x time x
// frequency: an irregular pulse around the main strength.
float PulsedWindStrength(float main, float pulseMagnitude, float pulseFrequency, float time);

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(multiplier, "multiplier");
}
