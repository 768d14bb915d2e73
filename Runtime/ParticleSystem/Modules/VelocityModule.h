#pragma once
// VelocityModule: velocity over lifetime. Each step adds three curves' values at the particle's
// normalised age to its animated velocity, which moves the particle for that step only (the
// initial module clears it first); the particle's own velocity is never changed. Values given in
// world space are turned into a local simulation's space, and local values into a world one's.
// Particles created with advanced ages are moved, in one go, by the distance the curves would have
// carried them since birth, and the system's bounds grow by the farthest the curves can carry one.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offset of the three axes' blends; the first draw serves z, the second y,
// the third x.
inline constexpr uint32_t kVelocityRandomOffset = 0xE0FBD834u;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule();
    ~VelocityModule() override;
    static const char* GetTypeName() { return "VelocityModule"; }

    // Disabled, local values, each axis a scalar of 0 with its curves as they are.
    void Reset();

    // Particles [first, end) (first a multiple of 4, streams padded to the next multiple): the
    // animated velocity grows by the three values, not scaled by the step.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end) const;
    // Every particle of a batch born with advanced ages: position += the values' integrals from
    // birth to the present age times the start lifetime; then the velocity is added to the
    // animated velocity.
    void IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                          ParticleStreams& streams) const;

    // The displacement box over a life of `lifetime` seconds: each axis's value range times the
    // lifetime, turned by the rotation of worldToLocal for world-space values.
    void ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal, float lifetime) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;

private:
    Matrix3x3f SpaceRotation(const ParticleSystemMainState& mainState, const ParticleSystemState& state) const;
};

// The three draws of one particle under the velocity offset, in axis order: out[0] for x (the
// third draw), out[1] for y (the second), out[2] for z (the first).
inline void VelocityAxisRandoms(uint32_t seed, float out[3])
{
    Rand random(seed + kVelocityRandomOffset);
    out[2] = random.GetFloat();
    out[1] = random.GetFloat();
    out[0] = random.GetFloat();
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
