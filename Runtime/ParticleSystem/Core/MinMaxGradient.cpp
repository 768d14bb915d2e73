#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The first entry i >= from with t < time i, or -1.
int FindEntryAfter(const OptimizedGradient& form, int from, float t)
{
    for (int i = from; i < form.m_Count; ++i)
    {
        if (t < form.m_Times[i])
            return i;
    }
    return -1;
}

ColorRGBA32 BlendEntries(const OptimizedGradient& form, int i, float t)
{
    float offset = t - form.m_Times[i - 1];
    offset = offset < 0.0f ? 0.0f : (offset > 1.0f ? 1.0f : offset);
    const int weight = int(offset * form.m_InvDeltas[i] * 255.0f);
    return LerpColor(form.m_Colors[i - 1], form.m_Colors[i], weight);
}

ColorRGBA32 LastEntry(const OptimizedGradient& form)
{
    return form.m_Colors[form.m_Count - 1];
}

// A gradient as the value evaluates it: in its own mode, t clamped to 0..1.
ColorRGBA32 EvaluateGradient(const Gradient& gradient, float t)
{
    return gradient.Evaluate(t);
}

void EvaluateGradientInItsMode4(const Gradient& gradient, const float t[4], ColorRGBA32 out[4])
{
    if (gradient.m_Mode != Gradient::kGradientModeBlend)
        gradient.EvaluateFixed4(t, out);
    else
        gradient.EvaluateBlend4(t, out);
}

// One vector store, so that the blend's vector load of the weights is forwarded from it.
void RandomsToColorWeights(const float r[4], int weights[4])
{
#if defined(__SSE2__)
    const __m128i w = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(r), _mm_set1_ps(255.0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), w);
#else
    for (int lane = 0; lane < 4; ++lane)
        weights[lane] = RandomToColorWeight(r[lane]);
#endif
}
} // namespace

ColorRGBA32 LerpColor(ColorRGBA32 lower, ColorRGBA32 upper, int weight)
{
    const uint32_t c0 = lower.GetUInt32();
    const uint32_t c1 = upper.GetUInt32();
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int from = int((c0 >> shift) & 0xFF);
        const int to = int((c1 >> shift) & 0xFF);
        const int blended = from + (((to - from) * weight + 128) >> 8);
        result |= (uint32_t(blended) & 0xFFu) << shift;
    }
    return ColorRGBA32(result);
}

int RandomToColorWeight(float r)
{
    return int(r * 255.0f);
}

ColorRGBA32 EvaluateOptimizedGradientBlend(const OptimizedGradient& form, float t)
{
    if (form.m_Count < 2)
        return ColorRGBA32(kOpaqueWhite);
    const int i = FindEntryAfter(form, 1, t);
    return i < 0 ? LastEntry(form) : BlendEntries(form, i, t);
}

ColorRGBA32 EvaluateOptimizedGradientStepped(const OptimizedGradient& form, float t)
{
    if (form.m_Count < 1)
        return ColorRGBA32(kOpaqueWhite);
    const int i = FindEntryAfter(form, 0, t);
    return i < 0 ? LastEntry(form) : form.m_Colors[i];
}

void EvaluateOptimizedGradient4(const OptimizedGradient& form, bool stepped, const float t[4], ColorRGBA32 out[4])
{
    const int minimum = stepped ? 1 : 2;
    if (form.m_Count < minimum)
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = ColorRGBA32(kOpaqueWhite);
        return;
    }
    int first = stepped ? 0 : 1;
    while (first < form.m_Count && !(t[0] < form.m_Times[first]) && !(t[1] < form.m_Times[first]) &&
           !(t[2] < form.m_Times[first]) && !(t[3] < form.m_Times[first]))
        ++first;
    for (int lane = 0; lane < 4; ++lane)
    {
        const int i = FindEntryAfter(form, first, t[lane]);
        if (i < 0)
            out[lane] = LastEntry(form);
        else
            out[lane] = stepped ? form.m_Colors[i] : BlendEntries(form, i, t[lane]);
    }
}

MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMinMaxGradientColor)
{
    maxGradient.Construct();
    minGradient.Construct();
}

void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& forMax, OptimizedGradient& forMin) const
{
    forMax.Init(maxGradient);
    if (minMaxState == kMinMaxGradientTwoGradients)
        forMin.Init(minGradient);
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientColor:
        return maxColor;
    case kMinMaxGradientGradient:
        return EvaluateGradient(maxGradient, t);
    case kMinMaxGradientTwoColors:
        return LerpColor(minColor, maxColor, RandomToColorWeight(r));
    case kMinMaxGradientTwoGradients:
        return LerpColor(EvaluateGradient(minGradient, t), EvaluateGradient(maxGradient, t), RandomToColorWeight(r));
    default:
        // Modes below 0 are not produced by any writer; they read as the random colour too.
        return EvaluateGradient(maxGradient, r);
    }
}

void MinMaxGradient::Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientColor:
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = maxColor;
        return;
    case kMinMaxGradientGradient:
        EvaluateGradientInItsMode4(maxGradient, t, out);
        return;
    case kMinMaxGradientTwoColors:
    {
        ColorRGBA32 lower[4], upper[4];
#if defined(__SSE2__)
        // One vector store each, which the blend's vector loads are forwarded from.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lower), _mm_set1_epi32(int(minColor.GetUInt32())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), _mm_set1_epi32(int(maxColor.GetUInt32())));
#else
        for (int lane = 0; lane < 4; ++lane)
        {
            lower[lane] = minColor;
            upper[lane] = maxColor;
        }
#endif
        int weights[4];
        RandomsToColorWeights(r, weights);
        LerpColor4(lower, upper, weights, out);
        return;
    }
    case kMinMaxGradientTwoGradients:
        EvaluateTwoGradients4(t, r, out);
        return;
    default:
        EvaluateGradientInItsMode4(maxGradient, r, out);
        return;
    }
}

void MinMaxGradient::EvaluateTwoGradients4(const float t[4], const float r[4], ColorRGBA32 out[4]) const
{
    ColorRGBA32 lower[4];
    ColorRGBA32 upper[4];
    EvaluateGradientInItsMode4(minGradient, t, lower);
    EvaluateGradientInItsMode4(maxGradient, t, upper);
    int weights[4];
    RandomsToColorWeights(r, weights);
    LerpColor4(lower, upper, weights, out);
}

uint8_t ColorChannelToByte(float v)
{
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    return uint8_t(int(v * 255.0f + 0.5f));
}
