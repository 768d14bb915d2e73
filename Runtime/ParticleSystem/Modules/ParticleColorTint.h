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

#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"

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

// The fast form at four times in one pass, the same colours as EvaluateOptimizedGradient4: each
// lane's entry is found by counting the entries whose time it has reached (the times ascend), and
// the two colours of its segment are blended as LerpColor does, in 16-bit lanes through
// (lower * (256 - w) + upper * w + 128) >> 8, which never leaves 16 bits. A lane past the last
// entry takes that entry's colour (both ends of its segment are it).
inline void EvaluateFastForm4(const OptimizedGradient& form, bool stepped, const float t[4], ColorRGBA32 out[4])
{
    const int count = form.m_Count;
    if (count < (stepped ? 1 : 2))
    {
        EvaluateOptimizedGradient4(form, stepped, t, out);
        return;
    }
    const __m128 times = _mm_loadu_ps(t);
    __m128i reached = _mm_setzero_si128();
    for (int k = stepped ? 0 : 1; k < count; ++k)
        reached = _mm_sub_epi32(reached, _mm_castps_si128(_mm_cmpnlt_ps(times, _mm_set1_ps(form.m_Times[k]))));
    alignas(16) int32_t passed[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(passed), reached);
    const uint32_t* colors = reinterpret_cast<const uint32_t*>(form.m_Colors);
    const int last = count - 1;
    if (stepped)
    {
        for (int k = 0; k < 4; ++k)
            out[k] = form.m_Colors[passed[k] < last ? passed[k] : last];
        return;
    }
    alignas(16) uint32_t lower[4], upper[4];
    alignas(16) float start[4], inverse[4];
    for (int k = 0; k < 4; ++k)
    {
        const int i = 1 + passed[k];
        const bool inside = i <= last;
        lower[k] = colors[inside ? i - 1 : last];
        upper[k] = colors[inside ? i : last];
        start[k] = inside ? form.m_Times[i - 1] : 0.0f;
        inverse[k] = inside ? form.m_InvDeltas[i] : 0.0f;
    }
    __m128 offset = _mm_sub_ps(times, _mm_load_ps(start));
    offset = _mm_min_ps(_mm_max_ps(offset, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i w32 = _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(offset, _mm_load_ps(inverse)), _mm_set1_ps(255.0f)));
    const __m128i w16 = _mm_packs_epi32(w32, w32);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    const __m128i wLo = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i wHi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(lower));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(upper));
    auto blend = [&](__m128i from, __m128i to, __m128i w) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(from, _mm_sub_epi16(full, w)),
                                                        _mm_mullo_epi16(to, w)),
                                          bias);
        return _mm_srli_epi16(sum, 8);
    };
    const __m128i lo = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wLo);
    const __m128i hi = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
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
            EvaluateFastForm4(upper, kUpperSteps, t, tint);
        }
        else if constexpr (kClass == kTwoGradients)
        {
            inputs.Times(i, t);
            inputs.Randoms(i, r);
            ColorRGBA32 a[4], b[4];
            EvaluateFastForm4(lower, kLowerSteps, t, a);
            EvaluateFastForm4(upper, kUpperSteps, t, b);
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
