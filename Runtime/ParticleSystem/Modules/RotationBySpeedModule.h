#pragma once
// RotationBySpeedModule: angular velocity read from curves at the particle's speed, mapped onto
// 0..1 by "range". It runs last in each step, so the speed includes the animated velocity the
// other modules added; the sign and the axes are the rotation module's.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offset of the blend between two curves or two constants.
inline constexpr uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    ~RotationBySpeedModule() override;
    static const char* GetTypeName() { return "RotationBySpeedModule"; }

    // Disabled, z only, range (0, 1); "x" and "y" constant 0, "curve" constant 0.7853982.
    void Reset();
    // "range".y at least "range".x + 0.001, the fast forms rebuilt; run after every transfer.
    void CheckConsistency();

    // Particles [first, end) (first a multiple of 4, streams padded to the next multiple): angular
    // velocity += sign * value at the speed's place in the range, per active axis. A range left
    // empty or reversed by a script maps as its narrowest valid form. Nothing without angular
    // velocity streams.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                const float threshold[4], uint32_t first, uint32_t end) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes;
    Vector2f range;
};

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range");
}
