#pragma once
// RotationModule: angular velocity over a particle's life, about z alone ("curve") or about x, y
// and z separately. Each step the initial module clears the angular velocity and this module adds
// its curve's value at the particle's normalised age, turned by the particle's rotation sign (the
// one its start rotation took, from the same seed and offset), so a particle spins one way for its
// whole life. Particles created with advanced ages get, in one go, the angle the curve would have
// turned them through since birth.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offset of the blend between two curves or two constants.
inline constexpr uint32_t kRotationRandomOffset = 0x6AED452Eu;
// The spin every new module starts with about z: a quarter of a half turn per second.
inline constexpr float kDefaultAngularVelocity = 0.7853982f;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    ~RotationModule() override;
    static const char* GetTypeName() { return "RotationModule"; }

    // Disabled, z only; "x" and "y" constant 0, "curve" constant 0.7853982, curves reset.
    void Reset();

    // Particles [first, end) (first a multiple of 4, streams padded to the next multiple): angular
    // velocity += sign * value at the normalised age, per active axis. threshold holds the initial
    // module's "randomizeRotationDirection" in four lanes. Nothing without angular velocity streams.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                const float threshold[4], uint32_t first, uint32_t end) const;
    // Every particle of a batch born with advanced ages: rotation += sign * start lifetime * the
    // value's integral from birth to the present age, per active axis.
    void IntegrateOverAge(const ParticleSystemState& state, ParticleStreams& streams, const float threshold[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
};

// The rotation sign of four particles: +1 where threshold < the particle's direction draw, else -1.
void RotationSigns4(const uint32_t* seeds, const float threshold[4], float sign[4]);

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
