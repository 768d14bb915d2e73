#pragma once
// ForceModule: force over lifetime. Each step adds three curves' values at the particle's
// normalised age, an acceleration, times the step to the particle's velocity; values given in
// world space are turned into a local simulation's space and local values into a world one's.
// Particles created with advanced ages get, in one go, the velocity and displacement the force
// would have given them since birth, and the system's bounds grow by the farthest it can carry one.
//
// Owned by its system; Update runs in the system's update job and is the only writer of
// perFrameRandom there. Settings change on the main thread after the jobs have been waited for.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offset of the three axes' blends; the first draw serves z, the second y,
// the third x.
inline constexpr uint32_t kForceRandomOffset = 0x12460F3Bu;

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    ~ForceModule() override;
    static const char* GetTypeName() { return "ForceModule"; }

    // Each axis a scalar of 0 (fast forms rebuilt, keys and modes kept), both flags off; enabled
    // keeps its value.
    void Reset();

    // Seeds perFrameRandom from the main settings' "randomSeed" (lanes as SimdRandom::SetSeed gives).
    void ResetSeed(const ParticleSystemMainState& mainState);
    // After load: ResetSeed.
    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);

    // Particles [first, end) in groups of four from first (the last group may reach into the
    // streams' spare entries); lane k of each group steps dt[k]. The variant (constant, fast forms
    // or curves; turned or not; per-particle or per-step randoms) is chosen once per call.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end, const float dt[4]);
    // Every particle of a batch born with advanced ages: velocity += L * I(u) and position +=
    // L^2 * D(u), the first and second integrals of the force over the normalised age u, L the
    // start lifetime. Always the particles' own randoms.
    void IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                          ParticleStreams& streams) const;
    // The displacement box over a life of `lifetime` seconds: each axis's double-integral range
    // times lifetime squared, turned by the rotation of worldToLocal for world-space forces.
    void ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal, float lifetime) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Lane k serves the k-th particle of each group of four when randomizePerFrame is set.
    SimdRandom perFrameRandom;

private:
    Matrix3x3f SpaceRotation(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                             bool& turn) const;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
