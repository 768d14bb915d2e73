#pragma once
// The engine's colour over normalised time: up to eight colour keys and eight alpha keys, each
// with its own time, blended between neighbouring keys or held (fixed mode). Stored in 8-bit colour
// and 16-bit time so that a gradient is a small plain value that serializes as one block and
// evaluates in integer arithmetic. Line and trail renderers keep one as their colour, particle
// colour values keep two, scripts edit them; `OptimizedGradient` is the merged table that the
// particle system evaluates per particle.
//
// A plain value: no constructor work (call `Construct` for the default gradient), nothing to
// release, copied by assignment. Not locked; const evaluation may run on any thread.

#include "Runtime/Math/Color.h"

#include <cstdint>

// Key records of the setters (the scripting API's arrays); times 0..1.
struct GradientColorKey
{
    ColorRGBA color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

struct Gradient
{
    static constexpr int kMaxKeyCount = 8;
    enum GradientMode
    {
        kGradientModeBlend = 0,
        // Any mode other than blend holds each key's colour up to its time.
        kGradientModeFixed = 1,
    };

    // The default: white opaque keys at times 0 and 65535 of both kinds, blend mode.
    void Construct();

    // Replace one kind of key: at most eight are kept, values and times are clamped to 0..1 and
    // rounded to bytes and 16-bit times, the keys are sorted by time (equal times keep their
    // order), and fewer than two keys become two at times 0 and 65535 of the first key's value.
    // The colour keys never change an alpha byte and the alpha keys never change r, g, b.
    void SetColorKeys(const GradientColorKey* keys, unsigned count);
    void SetAlphaKeys(const GradientAlphaKey* keys, unsigned count);
    void SetKeys(const GradientColorKey* colorKeys, unsigned colorCount, const GradientAlphaKey* alphaKeys,
                 unsigned alphaCount);

    // Repair a key set after it has been read: fewer than two keys become two at times 0 and 65535
    // holding slot 0's value, and a count above kMaxKeyCount is clamped to it. Valid sets stay.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // Exchange two keys of one kind (r, g, b bytes and time; or alpha byte and time). Indices
    // outside 0..7 change nothing.
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);

    // Slot 0 becomes the colour and both counts become 1; until the gradient is validated or set
    // again it evaluates to opaque white.
    void SetConstantColor(ColorRGBA32 color);

    // The colour at time t, clamped to 0..1.
    ColorRGBA32 Evaluate(float t) const;
    // Four times at once, with the same results as four Evaluate calls.
    void Evaluate4(const float t[4], ColorRGBA32 out[4]) const;
    // Four times at once in blend or fixed mode whatever m_Mode holds, for callers that have
    // already chosen by it. Times are not clamped to 0..1: past either end the nearest key's time
    // holds, and a NaN time takes the first key.
    void EvaluateBlend4(const float t[4], ColorRGBA32 out[4]) const;
    void EvaluateFixed4(const float t[4], ColorRGBA32 out[4]) const;

    // Slot i: colour key i in r, g, b and alpha key i in a; the two kinds are independent.
    ColorRGBA32 m_Keys[kMaxKeyCount];
    // 0..65535 for 0..1; entries beyond the counts are ignored.
    uint16_t m_ColorTimes[kMaxKeyCount];
    uint16_t m_AlphaTimes[kMaxKeyCount];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

// Four lanes of the gradient's byte blend: per byte lower + floor(((upper - lower) * w + 128) / 256)
// with lane i's weight 0..255. Weight 255 lands within one step of upper, not always on it.
void LerpColor4(const ColorRGBA32 lower[4], const ColorRGBA32 upper[4], const int weights[4], ColorRGBA32 out[4]);

// A gradient's colour and alpha key times merged into one ascending table with the gradient's
// colour at each, for per-particle evaluation: at time t take the first i >= 1 with
// m_Times[i] >= t and blend m_Colors[i-1] and m_Colors[i] by (t - m_Times[i-1]) * m_InvDeltas[i].
struct alignas(16) OptimizedGradient
{
    static constexpr int kMaxEntries = 16;

    // Fills the table from g; never fails. Fixed-mode key times are moved one step (1/65535)
    // early, so that evaluating at them picks the key's own colour.
    void Init(const Gradient& g);

    ColorRGBA32 m_Colors[kMaxEntries];
    // Ascending in 0..1 with a closing 1.0; every entry past m_Count holds 1.0.
    float m_Times[kMaxEntries];
    // 1 / (m_Times[i] - m_Times[i-1]) for 1 <= i < m_Count (+infinity for equal times); entry 0
    // is not used.
    float m_InvDeltas[kMaxEntries];
    // 1..16.
    int32_t m_Count;
};

// The evaluation core at scaled times T = t * 65535 + 0.5 (t not clamped), in its four-wide form
// and the scalar twin the tests hold it against.
namespace gradient_kernels
{
ColorRGBA32 EvaluateScaled(const Gradient& g, float scaledTime);
void EvaluateScaled4Simd(const Gradient& g, const float scaledTimes[4], ColorRGBA32 out[4]);
void EvaluateScaled4Scalar(const Gradient& g, const float scaledTimes[4], ColorRGBA32 out[4]);
}
