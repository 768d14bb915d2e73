#pragma once
// TrailModule: trails behind particles. Every simulation step it drops each particle's trail
// points that have outlived the trail lifetime and records the particle's position as a new point
// once it has moved more than minVertexDistance from its newest one. The points live in the
// storage's rings (ParticleStreams: one ring per particle slot, all of one length, doubled here
// when a particle needs more); after the jobs the core asks for the vertex total, which the trail
// geometry allocates and fills from the rings, reading the width, colour and texture settings.
//
// Threads: Update runs in the system's update job and is the only writer of the rings and the trail
// clock; ComputeVertexCount runs on the main thread after the jobs. Settings change on the main
// thread only after the jobs have been waited for.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offsets of the lifetime blend and of the trail-or-not test.
inline constexpr uint32_t kTrailLifetimeRandomOffset = 0x34BBAB1Bu;
inline constexpr uint32_t kTrailRatioRandomOffset = 0x8ABFF360u;

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    ~TrailModule() override;
    static const char* GetTypeName() { return "TrailModule"; }

    // Disabled, every particle trailed, points 0.2 apart living the particle's whole life, size
    // affecting the width, colour inherited; both curves' scalars 1 and both gradients' modes 0 (the
    // curves' modes and the gradients' colours stay); the clock and the vertex total 0.
    void Reset();
    // After every transfer: ratio and the lifetime scalar in [0, 1], the distance and the width
    // scalar at least 0.
    void CheckConsistency();

    // One step of stepTime[0] seconds for the particles from first to the particle count: the clock
    // advances, expired points go, new points are recorded (world-space points for a local system
    // with worldSpace). Nothing without trail storage.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, const float* stepTime);
    // Main thread after the jobs: the vertices the trails need this frame, 2 * points + 4 for each
    // particle with points.
    void ComputeVertexCount(const ParticleStreams& streams);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored. The time stamp of new points: the sum of every step this module has taken.
    float trailClock = 0.0f;
    // What ComputeVertexCount found.
    uint32_t vertexTotal = 0;
};

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}
