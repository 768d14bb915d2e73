#pragma once
// SizeBySpeedModule: a particle's drawn size scaled by a curve of its speed, the speed mapped onto
// 0..1 by "range" (one curve, or one per axis). Like the size module it never touches the streams:
// it scales the renderer's size buffers right after the size module, and one particle at a time for
// the trail geometry, the lights step and the scripts' size queries. Threads as for SizeModule.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;
struct ParticleSystemParticle;

// The per-particle random offset of the blend between two curves or two constants.
inline constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    ~SizeBySpeedModule() override;
    static const char* GetTypeName() { return "SizeBySpeedModule"; }

    // Disabled, range (0, 1), one curve; "curve", "y" and "z" each a fresh flat curve of 1.
    void Reset();
    // After every transfer: range.x at most range.y - 0.001.
    void CheckConsistency();

    // The drawing sizes multiplied by the curves at each particle's speed within the range, as
    // SizeModule::Update does by age. A range that scripts left empty or reversed maps as the
    // narrowest valid one from its lower end, so that no size becomes NaN.
    void Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const;
    // One particle's size scaled in place by the curves at the record's speed (velocity plus
    // animated velocity).
    void ScaleParticleSize(const ParticleSystemParticle& particle, bool threeAxes, float* size) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range;
    bool separateAxes;
};

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
