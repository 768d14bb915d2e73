#pragma once
// NoiseModule: turbulence. Every step it samples three scalar noise fields around each particle
// (NoiseField: their derivatives), takes the curl of the vector potential they form, so that the
// flow has no sources or sinks, optionally reshapes each component through a remap curve, scales it
// by strengths over the particle's life and adds it to the particle's animated velocity: a velocity
// for the current step only. A scroll offset, advanced by the scroll speed every step, moves the
// sampling points through the field so that the flow changes where particles stand still. The
// quality picks one-, two- or three-dimensional noise.
//
// Threads: Update runs inside the system's update job; it cuts its range into batches of about 500
// particles that run as one job group of their own, waits for them and helps run them (inline when
// there is no job pool). The batches read the settings and the scroll offset without locks: every
// writer outside the update waits for the particle jobs first. GeneratePreviewTexture is for tools
// and runs wherever it is called, forking its row batches the same way.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;
class Texture2D;

// The per-particle random offset of the strengths' blends.
inline constexpr uint32_t kNoiseStrengthRandomOffset = 0x3EDCBA94u;
// The lowest frequency the field is sampled at, whatever a script stored.
inline constexpr float kNoiseSmallestFrequency = 0.00001f;
// The update's batches aim at this many particles.
inline constexpr uint32_t kNoiseBatchParticles = 500;
// Lists of jobs and their records up to this many bytes stay on the stack.
inline constexpr size_t kNoiseStackListBytes = 1996;
// The text logged when the quality names no dimension.
inline constexpr char kNoiseDimensionsMessage[] = "Unexpected number of dimensions passed to particle noise";

class NoiseModule;

// One batch of the update: particles [startIndex, endIndex) and the system's three offsets.
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleStreams* streams;
    uint32_t startIndex;
    uint32_t endIndex;
    float r1, r2, r3;
    int32_t dimension;
};

// How the update cuts n particles: count batches of length particles (a multiple of 4), the last
// one taking what is left; no batch for n = 0.
struct NoiseBatchPlan
{
    uint32_t count;
    uint32_t length;
};
NoiseBatchPlan PlanNoiseBatches(uint32_t n);

// The dimension a quality names (0, 1, 2 give 1, 2, 3), 0 for any other.
int32_t NoiseDimension(int32_t quality);

class NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    ~NoiseModule() override;
    static const char* GetTypeName() { return "NoiseModule"; }

    // Disabled: strength 1 on one curve, frequency 0.5 with damping, one octave (multiplier 0.5,
    // scale 2), three dimensions, no scrolling, remap off with the straight line from -1 to 1; the
    // strength and scroll fast forms built (the remap curves' are left for the consistency check).
    void Reset();
    // After every transfer: the stored values into their ranges, every fast form rebuilt.
    void CheckConsistency();
    // The scroll distance back to 0 (after loading and on restarts).
    void ResetScrollOffset();

    // One step over particles [first, end) (first a multiple of 4): advances the scroll offset by
    // the scroll speed at the cycle time times deltaTime[0], then adds the noise to the animated
    // velocities; blocks until every batch is done. A quality outside 0..2 logs the dimensions
    // message every step and changes no particle; a frequency of 0 or below samples at 0.00001.
    void Update(const ParticleSystemMainState& mainState, ParticleStreams& streams, uint32_t first, uint32_t end,
                float cycleTime, const float* deltaTime);
    // The field the current settings give drawn into the texture's first level as grey (x, y and z
    // side by side with separate axes) and applied without mip maps; the texture is left unreadable.
    // A quality outside 0..2 logs the dimensions message and writes mid grey.
    void GeneratePreviewTexture(Texture2D& texture) const;

    // The body of one update batch.
    static void NoiseJob(void* jobData);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    bool separateAxes;
    float frequency;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled;

    // Not stored: the scroll distance since the last reset.
    float scrollOffset;
};

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(strength, "strength");
    transfer.Transfer(strengthY, "strengthY");
    transfer.Transfer(strengthZ, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    transfer.Transfer(octaveScale, "octaveScale");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    transfer.Transfer(remap, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    // The module's stored form ends on this byte: what follows starts unaligned.
    transfer.Transfer(remapEnabled, "remapEnabled");
}
