#pragma once
// UVModule: texture-sheet animation. A sheet of tilesX columns by tilesY rows is read row by row;
// every rendered particle gets one position on it, a fraction in [0, 1) whose frame the particle
// geometry draws (frame floor(position * tilesX * tilesY)). The position is the start frame plus
// the frame-over-time curve times the cycle count, wrapped into 0..1, over the whole sheet or
// within one row (a fixed one or a random one per particle). The renderer reads the tiles, the UV
// channel mask and the flip shares directly; the module never changes the particle streams.
//
// Threads: Update runs inside the system's geometry job and reads the settings without a lock;
// every writer outside loading waits for the jobs first.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// The per-particle random offsets of the start frame, the frame over time and the random row.
inline constexpr uint32_t kUVStartFrameRandomOffset = 0x56B3DBB0u;
inline constexpr uint32_t kUVFrameOverTimeRandomOffset = 0x13740583u;
inline constexpr uint32_t kUVRowRandomOffset = 0xAF502044u;
// The default frame-over-time scalar and the top of its clamp: just below 1, so that with one
// cycle a particle at the very end of its life shows the last frame instead of wrapping to the first.
inline constexpr uint32_t kUVFrameScalarBits = 0x3F7FF972u;

enum UVAnimationType : int32_t
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    ~UVModule() override;
    static const char* GetTypeName() { return "UVModule"; }

    // Disabled, a 1 x 1 sheet, one cycle, random rows, every UV channel, no flips; the frame over
    // time a ramp from 0 to 1 times 0.9999; the start frame's scalar 0 (its mode and curves stay).
    void Reset();
    // After every transfer: the animation type 0 or 1, tiles at least 1, a whole number of cycles of
    // at least 1, the row inside the sheet, both scalars in [0, 0.9999], the flips in [0, 1].
    void CheckConsistency();

    // One sheet position per particle into positions (16-byte aligned, padded to whole groups of
    // four), written with streaming stores and fenced before it returns. Settings that scripts left
    // outside the sheet are read as the nearest valid ones (tiles of at least 1, the row inside the
    // sheet); every position lies in [0, 1).
    void Update(const ParticleStreams& streams, float* positions) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
    bool randomRow;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(startFrame, "startFrame");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
}
