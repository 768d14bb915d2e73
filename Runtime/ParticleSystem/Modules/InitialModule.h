#pragma once
// InitialModule: start values of new particles: lifetime, speed, size, rotation, colour, gravity and
// the particle limit. The one module every system runs whatever its flag says: its per-step update
// applies gravity and clears what the other velocity modules add for one step only. Its generator
// and the emission overrides (a parent particle's colour, size and rotation handed to a sub-emitter
// emission) serve the particle initialisation.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <bit>

struct ParticleStreams;
struct ParticleSystemParticle;
struct ScriptEmitRecord;
struct InitialModuleStartCurves;

// The per-particle random offset of the gravity modifier's blend between two curves or constants.
inline constexpr uint32_t kGravityModifierRandomOffset = 0xE2B7C3C3u;
// The per-particle random offset of the start rotation's direction.
inline constexpr uint32_t kRotationDirectionRandomOffset = 0xFF2BB1A4u;


class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    ~InitialModule() override;
    static const char* GetTypeName() { return "InitialModule"; }

    // The defaults; the generator is left as it is.
    void Reset();
    // Clamps stored values (lifetime to [0.05, 100000], speed and gravity to +-100000, sizes to
    // [0, 100000], the particle limit to 0 and up, the rotation flip share to [0, 1]) and rebuilds
    // the fast forms; a NaN scalar passes. Run after every transfer of the component.
    void CheckConsistency();
    // Seeds the generator from the main settings' "randomSeed" (its unsigned bit pattern).
    void ResetSeed(const ParticleSystemMainState& mainState);
    // The overrides of one sub-emitter emission; SetIdleEmitOverrides puts the idle values back.
    void SetEmitOverrides(uint32_t color, const Vector3f& sizeMultiplier, const Vector3f& rotationOffset,
                          const Vector3f& axisOfRotation);
    void SetIdleEmitOverrides();

    // After load: seeds the generator (ResetSeed), so that a loaded system emits from its stored
    // seed before any restart.
    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);
    // The world-space acceleration the gravity modifier scales: zero for a modifier of exactly 0,
    // else the physics module's gravity, else (0, -9.81, 0) with a warning once per process.
    Vector3f GetGravity(const ParticleSystemMainState& mainState, const ParticleSystemState& state) const;
    // The per-step update of particles [first, end) (first a multiple of 4; the streams padded to the
    // next multiple): gravity onto the velocity with lane k's step deltaTime[k], the animated
    // velocity cleared, and with rotationModules the angular velocity too. Never draws.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, uint32_t end, const float deltaTime[4], bool rotationModules) const;

    // Start values of particles [first, count) of the streams, all born at system time `time` from
    // the emission frame's position (column 3) and direction (column 2), with the emission
    // overrides applied. first is a multiple of 4; the padding up to the next multiple is written
    // too. Per group of four the generator steps 5 times, twice more with 3D size streams and
    // size3D, and twice more with 3D rotation streams and rotation3D.
    void InitParticles(const ParticleSystemMainState& mainState, ParticleStreams& streams, const Matrix4x4f& frame,
                       uint32_t first, float time);

    // The particles of one batch written from runningCount on (any index; the streams are sized for
    // the batch plus padding), each aged by its birth moment within the step. A group of four that
    // would all be dead already is dropped; an added group advances runningCount by its real
    // particles. No overrides apply; the birth-velocity streams take emitterVelocity.
    void EmitBatch(const ParticleSystemMainState& mainState, ParticleStreams& streams, const Matrix4x4f& frame,
                   const Vector3f& emitterVelocity, const EmissionBatch& batch, uint32_t& runningCount);

    // Completes script records 0 to count - 1 and their padding to the next multiple of four: each
    // value the emit record's flags leave unset comes from the frame (position, direction, not
    // normalised) or from the start values at time 0. Every drawing field runs over all groups
    // before the next one begins; no rotation sign, size multiplier or override applies. A given
    // start lifetime becomes the remaining lifetime too. The streams only say which optional ones
    // exist.
    void FillScriptParticles(const ParticleStreams& streams, const Matrix4x4f& frame, const ScriptEmitRecord& emit,
                             ParticleSystemParticle* records, uint32_t count);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    MinMaxCurve gravityModifier;
    int32_t maxNumParticles;
    bool size3D;
    bool rotation3D;
    // The "inheritVelocity" of data stored before version 2, read by the component's upgrade.
    float legacyInheritVelocity;
    SimdRandom random;
    // The emission overrides: colour multiplier (RGBA bytes), size multiplier, rotation offset about
    // x, y and z, and an axis of rotation (squared length at most 1e-5 is none).
    uint32_t emitColor;
    Vector3f emitSizeMultiplier;
    Vector3f emitRotationOffset;
    Vector3f emitAxisOfRotation;

private:
    static Vector3f EmissionDirection(const Matrix4x4f& frame);
    // One draw of seeds, their rotation signs, and the frame's position and direction.
    void WriteSeedsAndMotion(ParticleStreams& streams, uint32_t i, const Matrix4x4f& frame, const Vector3f& direction,
                             float sign[4]);
    void DrawLifetimes(const InitialModuleStartCurves& curves, const float times[4], float lifetime[4]);
    void WriteSizeRotationColor(const InitialModuleStartCurves& curves, ParticleStreams& streams, uint32_t i,
                                const float times[4], const float sign[4], bool withOverrides);

public:
    // The stored float of a gravity modifier before version 3 while a checked read runs.
    static constexpr uint32_t kGravityNotStoredBits = 0x7FA5A5A5u;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Written as enabled always; the system runs the module whatever the flag says.
    enabled = true;
    TransferEnabled(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        if (transfer.IsStoredVersionAtMost(2))
        {
            // One float then; data without it keeps the modifier as it is.
            float stored = std::bit_cast<float>(kGravityNotStoredBits);
            transfer.Transfer(stored, "gravityModifier");
            if (std::bit_cast<uint32_t>(stored) != kGravityNotStoredBits)
                gravityModifier.SetScalar(stored);
            return;
        }
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
}
