#include "Runtime/ParticleSystem/Modules/UVModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

namespace TextureSheetDetail
{
constexpr float kSheetAgeToNormalised = 0.01f;
// The largest float below 1: where rounding would carry a position onto 1, the next sheet's start.
constexpr uint32_t kBelowOneBits = 0x3F7FFFFFu;

float FrameScalarLimit()
{
    return std::bit_cast<float>(kUVFrameScalarBits);
}

// floor as the sheet wraps it: rounded to nearest, one less where that went above.
float SheetFloor(float v)
{
    const float rounded = std::nearbyint(v);
    return rounded > v ? rounded - 1.0f : rounded;
}

float SheetFraction(float v)
{
    return v - SheetFloor(v);
}

// Into [0, 1): a NaN from a script's cycles gives the first frame.
float KeepOnSheet(float p)
{
    const float belowOne = std::bit_cast<float>(kBelowOneBits);
    if (!(p >= 0.0f))
        return 0.0f;
    return p < 1.0f ? p : belowOne;
}

float SheetClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void DrawSheet4(const ParticleStreams& streams, uint32_t i, uint32_t offset, float out[4])
{
    uint32_t seeds[4];
    for (uint32_t k = 0; k < 4; ++k)
        seeds[k] = streams.randomSeed[i + k] + offset;
    SimdRandom::Float01FromSeeds(seeds, out);
}

// The positions' writer: streaming stores past the caches, since the geometry reads them only
// later and from another core; plain stores for a buffer that is not 16-byte aligned.
struct PositionWriter
{
    float* out;
    bool aligned;
    void Store(uint32_t i, const float p[4]) const
    {
        const __m128 v = _mm_loadu_ps(p);
        if (aligned)
            _mm_stream_ps(out + i, v);
        else
            _mm_storeu_ps(out + i, v);
    }
    void Fill(uint32_t n, float p) const
    {
        const float lanes[4] = {p, p, p, p};
        for (uint32_t i = 0; i < n; i += 4)
            Store(i, lanes);
    }
};
} // namespace TextureSheetDetail

using namespace TextureSheetDetail;

UVModule::UVModule() : ParticleSystemModule(false)
{
    Reset();
}

UVModule::~UVModule() = default;

void UVModule::Reset()
{
    enabled = false;
    tilesX = 1;
    tilesY = 1;
    animationType = kUVAnimationWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    randomRow = true;
    flipU = 0.0f;
    flipV = 0.0f;
    startFrame.scalar = 0.0f;
    startFrame.Rebuild();
    frameOverTime.minMaxState = kMinMaxStateCurve;
    frameOverTime.scalar = FrameScalarLimit();
    for (AnimationCurve* ramp : {&frameOverTime.maxCurve, &frameOverTime.minCurve})
    {
        ramp->m_Curve.clear();
        ramp->m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 0.0f, 1.0f});
        ramp->m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 1.0f, 1.0f, 0.0f});
        ramp->InvalidateCache();
    }
    frameOverTime.Rebuild();
}

void UVModule::CheckConsistency()
{
    animationType = animationType < kUVAnimationWholeSheet ? kUVAnimationWholeSheet
                                                            : (animationType > kUVAnimationSingleRow ? kUVAnimationSingleRow
                                                                                                     : animationType);
    tilesX = tilesX > 0 ? tilesX : 1;
    tilesY = tilesY > 0 ? tilesY : 1;
    // Truncated toward zero in the float domain, so that huge values stay whole numbers.
    const float wholeCycles = std::trunc(cycles);
    cycles = wholeCycles > 0.0f ? wholeCycles : 1.0f;
    rowIndex = rowIndex < 0 ? 0 : (rowIndex > tilesY - 1 ? tilesY - 1 : rowIndex);
    frameOverTime.scalar = SheetClamp(frameOverTime.scalar, 0.0f, FrameScalarLimit());
    frameOverTime.Rebuild();
    startFrame.scalar = SheetClamp(startFrame.scalar, 0.0f, FrameScalarLimit());
    startFrame.Rebuild();
    flipU = SheetClamp(flipU, 0.0f, 1.0f);
    flipV = SheetClamp(flipV, 0.0f, 1.0f);
}

void UVModule::Update(const ParticleStreams& streams, float* positions) const
{
    const uint32_t n = streams.GetParticleCount();
    if (n == 0)
        return;
    const PositionWriter writer{positions, (reinterpret_cast<uintptr_t>(positions) & 15u) == 0};

    // Scripts may store any tiles and row: the sheet is read as at least 1 x 1, its tile count in
    // 64 bits so that no product wraps, and the row inside it.
    const int64_t columns = tilesX > 0 ? tilesX : 1;
    const int64_t rows = tilesY > 0 ? tilesY : 1;
    const float rowHeight = float(columns) * (1.0f / float(columns * rows));
    const bool singleRow = animationType == kUVAnimationSingleRow;
    const bool constantFrames =
        frameOverTime.minMaxState == kMinMaxStateScalar && startFrame.minMaxState == kMinMaxStateScalar;

    float fixedRowOffset = 0.0f;
    if (singleRow && !randomRow)
    {
        const int64_t row = rowIndex < 0 ? 0 : (rowIndex > rows - 1 ? rows - 1 : rowIndex);
        fixedRowOffset = SheetFloor(float(row) * rowHeight * float(rows)) * rowHeight;
    }

    // Nothing varies between particles: one position for all of them.
    if (constantFrames && (!singleRow || !randomRow))
    {
        const float v = startFrame.scalar + frameOverTime.scalar * cycles;
        const float p = singleRow ? SheetFraction(v) * rowHeight + fixedRowOffset : SheetFraction(v);
        writer.Fill(n, KeepOnSheet(p));
        _mm_sfence();
        return;
    }

    const bool startBlends = UsesMinCurve(startFrame.minMaxState);
    const bool frameBlends = UsesMinCurve(frameOverTime.minMaxState);
    MinMaxCurveCaches startCaches, frameCaches;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < n; i += 4)
    {
        float t[4], rs[4] = {0.0f, 0.0f, 0.0f, 0.0f}, rf[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < 4; ++k)
            t[k] = streams.agePercent[i + k] * kSheetAgeToNormalised;
        if (startBlends)
            DrawSheet4(streams, i, kUVStartFrameRandomOffset, rs);
        if (frameBlends)
            DrawSheet4(streams, i, kUVFrameOverTimeRandomOffset, rf);
        float s[4], f[4], p[4];
        startFrame.Evaluate4(zero, rs, s, startCaches);
        frameOverTime.Evaluate4(t, rf, f, frameCaches);
        if (!singleRow)
        {
            for (uint32_t k = 0; k < 4; ++k)
                p[k] = KeepOnSheet(SheetFraction(s[k] + f[k] * cycles));
        }
        else if (randomRow)
        {
            float rr[4];
            DrawSheet4(streams, i, kUVRowRandomOffset, rr);
            for (uint32_t k = 0; k < 4; ++k)
            {
                // A draw of exactly 1 would name the row below the sheet.
                const float row = std::fmin(SheetFloor(rr[k] * float(rows)), float(rows - 1));
                p[k] = KeepOnSheet(SheetFraction(s[k] + f[k] * cycles) * rowHeight + row * rowHeight);
            }
        }
        else
        {
            for (uint32_t k = 0; k < 4; ++k)
                p[k] = KeepOnSheet(SheetFraction(s[k] + f[k] * cycles) * rowHeight + fixedRowOffset);
        }
        writer.Store(i, p);
    }
    // The geometry reads the positions on another core once this job has been waited for.
    _mm_sfence();
}
