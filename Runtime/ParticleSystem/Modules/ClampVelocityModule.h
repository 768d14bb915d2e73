#pragma once
// ClampVelocityModule: limits particle speeds over their lifetime, per axis or by magnitude, pulling
// a share of the excess back each step. This file holds its settings, defaults, stored form and
// consistency rules and the per-step limit, which runs after every module that changes velocities.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The offset of the module's per-particle randoms: the first draw serves the magnitude and z, the
// second y, the third x.
inline constexpr uint32_t kClampVelocityRandomOffset = 0x13371337u;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule();
    ~ClampVelocityModule() override;
    static const char* GetTypeName() { return "ClampVelocityModule"; }

    // Disabled, both flags off, dampen 1; the curves keep their values.
    void Reset();
    // dampen into 0..1 (NaN stays); each limit's scalar kept when positive, else 0; curves rebuilt.
    void CheckConsistency();

    // Particles [first, end) in groups of four from first (the streams' spare capacity takes the
    // last group's overhang); lane k of each group steps dt[k]. Each total velocity (velocity plus
    // animated velocity) above its limit loses the share 1 - (1 - dampen)^(30 dt) of its excess;
    // only the velocity stream changes. Runs on the system's job thread.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;
};

// The magnitude limit's reciprocal square roots: the processor's estimate times 0.9999998, capped
// at the largest float, refined once. The estimate differs between processors; the results agree
// to about 1e-7 relative.
void ClampVelocityReciprocalSqrt4(const float q[4], float out[4]);
