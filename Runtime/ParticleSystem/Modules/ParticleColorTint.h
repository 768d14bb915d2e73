#pragma once
// The tint of a whole system's drawing colours by a MinMaxGradient, shared by colour over lifetime
// and colour by speed, which differ only in the time each particle samples the gradient at (its
// age, its speed) and the offset of its random value. The gradient's fast forms are built per call
// on the stack, and one of twelve loops is picked per call by the mode class (one gradient, two
// gradients, anything else) and whether each gradient steps, so that the loops of the gradient
// modes test nothing per particle. Four particles per iteration; the colour arrays hold the count
// rounded up to a multiple of four, and the padding is computed like the rest.
//
// Also the single-particle form both modules give the mesh geometry, the lights and the scripts:
// the gradients sampled directly, multiplied with truncation.
//
// Called on geometry job threads and the main thread; reads the gradient, writes only the colours.

#include "Runtime/ParticleSystem/MinMaxGradient.h"

#include <cstdint>
#include <emmintrin.h>

namespace particle_tint
{
enum ModeClass
{
    kOneGradient,
    kTwoGradients,
    kOtherMode,
};

// Per channel x = c * g + 128, then (x + (x >> 8)) >> 8: c * g / 255 rounded, in 16-bit lanes.
inline void MultiplyRounded4(uint32_t* colors, const ColorRGBA32 tint[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tint));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(g, zero)), bias);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(g, zero)), bias);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors), _mm_packus_epi16(lo, hi));
}

// One particle's rule: (c * (g + 1)) >> 8 per channel, truncating.
inline ColorRGBA32 MultiplyTruncated(ColorRGBA32 color, ColorRGBA32 tint)
{
    return ColorRGBA32(uint8_t((color.r * (tint.r + 1)) >> 8), uint8_t((color.g * (tint.g + 1)) >> 8),
                       uint8_t((color.b * (tint.b + 1)) >> 8), uint8_t((color.a * (tint.a + 1)) >> 8));
}

// One particle's tint at (t, r), every gradient sampled directly in its own mode.
inline ColorRGBA32 EvaluateDirect(const MinMaxGradient& gradient, float t, float r)
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0];
}

inline void RandomWeights4(const float r[4], int weights[4])
{
    for (int k = 0; k < 4; ++k)
        weights[k] = RandomToColorWeight(r[k]);
}

// Inputs provides Times(first, t[4]) and Randoms(first, r[4]) for the group starting at first.
template<int kClass, bool kUpperSteps, bool kLowerSteps, class Inputs>
void TintLoop(const MinMaxGradient& gradient, const OptimizedGradient& upper, const OptimizedGradient& lower,
              uint32_t count, uint32_t* colors, const Inputs& inputs)
{
    for (uint32_t i = 0; i < count; i += 4)
    {
        float t[4], r[4];
        ColorRGBA32 tint[4];
        if constexpr (kClass == kOneGradient)
        {
            inputs.Times(i, t);
            EvaluateOptimizedGradient4(upper, kUpperSteps, t, tint);
        }
        else if constexpr (kClass == kTwoGradients)
        {
            inputs.Times(i, t);
            inputs.Randoms(i, r);
            ColorRGBA32 a[4], b[4];
            EvaluateOptimizedGradient4(lower, kLowerSteps, t, a);
            EvaluateOptimizedGradient4(upper, kUpperSteps, t, b);
            int weights[4];
            RandomWeights4(r, weights);
            LerpColor4(a, b, weights, tint);
        }
        else
        {
            // The modes of fixed and random colours: a test per group of four, never per lane.
            if (gradient.minMaxState == kMinMaxGradientColor)
            {
                for (int k = 0; k < 4; ++k)
                    tint[k] = gradient.maxColor;
            }
            else if (gradient.minMaxState == kMinMaxGradientTwoColors)
            {
                inputs.Randoms(i, r);
                const ColorRGBA32 a[4] = {gradient.minColor, gradient.minColor, gradient.minColor, gradient.minColor};
                const ColorRGBA32 b[4] = {gradient.maxColor, gradient.maxColor, gradient.maxColor, gradient.maxColor};
                int weights[4];
                RandomWeights4(r, weights);
                LerpColor4(a, b, weights, tint);
            }
            else
            {
                inputs.Randoms(i, r);
                if constexpr (kUpperSteps)
                    gradient.maxGradient.EvaluateFixed4(r, tint);
                else
                    gradient.maxGradient.EvaluateBlend4(r, tint);
            }
        }
        MultiplyRounded4(colors + i, tint);
    }
}

template<class Inputs>
using TintLoopFunction = void (*)(const MinMaxGradient&, const OptimizedGradient&, const OptimizedGradient&, uint32_t,
                                  uint32_t*, const Inputs&);

template<int kClass, class Inputs>
constexpr TintLoopFunction<Inputs> kLoops[2][2] = {
    {&TintLoop<kClass, false, false, Inputs>, &TintLoop<kClass, false, true, Inputs>},
    {&TintLoop<kClass, true, false, Inputs>, &TintLoop<kClass, true, true, Inputs>},
};

// Colours 0 .. count - 1 (and the padding to four) multiplied by the gradient's colour of each
// particle; count 0 touches nothing.
template<class Inputs>
void TintColors(const MinMaxGradient& gradient, uint32_t count, uint32_t* colors, const Inputs& inputs)
{
    if (count == 0)
        return;
    OptimizedGradient upper, lower;
    gradient.BuildOptimizedGradients(upper, lower);
    const bool upperSteps = gradient.maxGradient.m_Mode != Gradient::kGradientModeBlend;
    const bool lowerSteps = gradient.minGradient.m_Mode != Gradient::kGradientModeBlend;
    TintLoopFunction<Inputs> loop;
    if (gradient.minMaxState == kMinMaxGradientGradient)
        loop = kLoops<kOneGradient, Inputs>[upperSteps][lowerSteps];
    else if (gradient.minMaxState == kMinMaxGradientTwoGradients)
        loop = kLoops<kTwoGradients, Inputs>[upperSteps][lowerSteps];
    else
        loop = kLoops<kOtherMode, Inputs>[upperSteps][lowerSteps];
    loop(gradient, upper, lower, count, colors, inputs);
}
} // namespace particle_tint
