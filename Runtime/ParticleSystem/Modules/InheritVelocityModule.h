#pragma once
// InheritVelocityModule: the share of the emitter velocity particles take on, of the emitter's
// velocity at their birth (mode 0) or of its present one (mode 1). A constant share of the birth
// velocity is added once when the particle is born; the per-step update adds the rest to the
// animated velocity, which moves the particle for the current step only. Any other mode is inert.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offset of the share's blend between two curves or constants.
inline constexpr uint32_t kInheritVelocityRandomOffset = 0x0033E627u;

class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    ~InheritVelocityModule() override;
    static const char* GetTypeName() { return "InheritVelocityModule"; }

    enum Mode : int32_t
    {
        kModeInitial = 0,
        kModeCurrent = 1,
    };

    // Disabled, mode 0, a share of 0; the curve keeps its mode and keys.
    void Reset();
    // The share's scalar clamped to +-100000 (a NaN passes), the fast form rebuilt.
    void CheckConsistency();
    // Particles [first, end) (first a multiple of 4, streams padded to the next multiple): in world
    // simulation space, the animated velocity grows by the share at the particle's normalised age
    // times the source velocity. Nothing in local space, for a constant share of the birth velocity
    // (given at birth) or for an unknown mode.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end) const;

    // The birth share of new particles [first, end), born at system time `time` while the emitter
    // moved at emitterVelocity, in world simulation space and mode 0 only: a constant or
    // two-constant share at the system's normalised time is added to their velocity at once; any
    // other share keeps the emitter velocity in the birth-velocity streams (when present) for the
    // per-step update. Any index range; never draws from a generator.
    void AddAtBirth(const ParticleSystemMainState& mainState, const Vector3f& emitterVelocity, ParticleStreams& streams,
                    uint32_t first, uint32_t end, float time) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_Mode;
    MinMaxCurve m_Curve;

private:
    // States 0 and 3: the share does not change over a particle's life, so birth adds it whole.
    bool HasConstantShare() const;
};

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
}
