#pragma once
// SizeModule: a particle's drawn size scaled by a curve of its normalised age, one curve for the
// whole size or one per axis. It never touches the streams: the renderer's preparation copies the
// sizes into its own buffers inside the geometry job and lets this module scale them there, and
// the trail geometry, the lights step and the scripts' size queries scale one particle at a time.
//
// Threads: Update runs in a geometry job, ScaleParticleSize in the trail geometry job, the update
// job or on the main thread, all reading the settings without a lock; curves without a fast form
// are evaluated through caches of each call's own, so any number of readers may meet on one curve.
// Settings change on the main thread only after the jobs have been waited for.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;
struct ParticleSystemParticle;

// The per-particle random offset of the blend between two curves or two constants.
inline constexpr uint32_t kSizeRandomOffset = 0x8D2C8431u;

// The multiplier of one axis at time t with the particle's random value r, never below 0 (a NaN
// gives 0 too): the constant form reads neither, the others the fast form or the keys.
float SizeMultiplier(const MinMaxCurve& curve, float t, float r, MinMaxCurveCaches& caches);

// A size curve as a new module has it: a fresh value's flat curve of 1, read as a curve.
void ResetSizeCurve(MinMaxCurve& value);

// The curve of each axis: curve for every axis unless separateAxes.
void SelectSizeAxes(const MinMaxCurve& curve, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes,
                    const MinMaxCurve* axes[3]);
// Four particles from first, at times t: each of axisCount axes' sizes (sizes[a] + first) multiplied
// by its curve, with one draw per particle under randomOffset when any axis blends (caches: one
// per axis).
void ScaleSizeGroup(const MinMaxCurve* const axes[3], int axisCount, const ParticleStreams& streams, uint32_t first,
                    uint32_t randomOffset, const float t[4], float* const sizes[3], MinMaxCurveCaches caches[3]);
// One particle's size at time t with random value r, one axis or three.
void ScaleOneParticleSize(const MinMaxCurve* const axes[3], bool threeAxes, float t, float r, float* size);

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    ~SizeModule() override;
    static const char* GetTypeName() { return "SizeModule"; }

    // Disabled, one curve; "curve", "y" and "z" each a fresh flat curve of 1 (mode curve).
    void Reset();

    // The drawing sizes (copies of the size streams; y and z only with per-axis sizes, null
    // otherwise) multiplied by the curves at each particle's age, one random value per particle for
    // every axis. Groups of four: the buffers are padded to the next multiple of four.
    void Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const;
    // One particle's size (one value, or three with threeAxes) scaled in place by the curves at the
    // record's age; a start lifetime of 0 reads the curves at age 0.
    void ScaleParticleSize(const ParticleSystemParticle& particle, bool threeAxes, float* size) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
