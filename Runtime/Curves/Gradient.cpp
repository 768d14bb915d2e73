#include "Runtime/Curves/Gradient.h"

#include "Runtime/Math/FloatUtilities.h"

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZANTH_GRADIENT_SSE 1
#else
#define ZANTH_GRADIENT_SSE 0
#endif

namespace
{
constexpr uint16_t kGradientLastTime = 65535;
constexpr float kGradientTimeScale = 65535.0f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlphaByteMask = 0xFF000000u;
// The smallest span a blend divides by.
constexpr float kMinBlendSpan = 0.00001f;
// The float nearest 1 / 65535.
constexpr float kReciprocalGradientTimeScale = std::bit_cast<float>(0x37800080u);

// trunc(clamp(v, 0, 1) * scale + 0.5); NaN counts as 0 so that no conversion of a NaN happens.
int RoundClampedUnit(float v, float scale)
{
    if (!(v > 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    return int(v * scale + 0.5f);
}

uint8_t UnitToByte(float v)
{
    return uint8_t(RoundClampedUnit(v, 255.0f));
}

uint16_t UnitToGradientTime(float t)
{
    return uint16_t(RoundClampedUnit(t, kGradientTimeScale));
}

// A count read from a data file may exceed the slots; nothing past them is ever read.
int UsableKeyCount(uint8_t count)
{
    return count < Gradient::kMaxKeyCount ? count : Gradient::kMaxKeyCount;
}

// Per byte: c0 + floor(((c1 - c0) * weight + 128) / 256), weight 0..255.
uint32_t BlendColorWords(uint32_t c0, uint32_t c1, int weight)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int from = int((c0 >> shift) & 0xFF);
        const int to = int((c1 >> shift) & 0xFF);
        const int blended = from + (((to - from) * weight + 128) >> 8);
        result |= uint32_t(blended) << shift;
    }
    return result;
}

// One pass (colour or alpha) of the scalar rule over count >= 2 keys: the whole slot word of the
// blend or pick, or opaque white when no key qualifies (a NaN time).
uint32_t EvaluateKeyPass(const ColorRGBA32* slots, const uint16_t* times, int count, int32_t mode, float scaledTime)
{
    const float clamped = Min(Max(scaledTime, float(times[0])), float(times[count - 1]));
    if (mode == Gradient::kGradientModeBlend)
    {
        for (int i = 1; i < count; ++i)
        {
            if (float(times[i]) >= clamped)
            {
                const float t0 = float(times[i - 1]);
                const float t1 = float(times[i]);
                float f = Min((clamped - t0) / Max(kMinBlendSpan, t1 - t0), 1.0f);
                // Only keys out of time order (unsorted data) can make it negative.
                f = Max(f, 0.0f);
                return BlendColorWords(slots[i - 1].GetUInt32(), slots[i].GetUInt32(), int(f * 255.0f));
            }
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            if (float(times[i]) >= clamped)
                return slots[i].GetUInt32();
        }
    }
    return kOpaqueWhite;
}

uint32_t MergeAlpha(uint32_t color, uint32_t alphaSource)
{
    return (color & ~kAlphaByteMask) | (alphaSource & kAlphaByteMask);
}

#if ZANTH_GRADIENT_SSE
// The four-lane blend of whole slot words with per-lane weights 0..255: the byte differences
// times the weight plus 128, as pairs (difference, 1) times (weight, 128) summed by madd.
__m128i BlendColorWords4(__m128i c0, __m128i c1, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i c0Low = _mm_unpacklo_epi8(c0, zero);
    const __m128i c0High = _mm_unpackhi_epi8(c0, zero);
    const __m128i differenceLow = _mm_sub_epi16(_mm_unpacklo_epi8(c1, zero), c0Low);
    const __m128i differenceHigh = _mm_sub_epi16(_mm_unpackhi_epi8(c1, zero), c0High);
    const __m128i weightPairs = _mm_or_si128(weights, _mm_set1_epi32(128 << 16));

    const __m128i lane0 = _mm_madd_epi16(_mm_unpacklo_epi16(differenceLow, ones), _mm_shuffle_epi32(weightPairs, 0x00));
    const __m128i lane1 = _mm_madd_epi16(_mm_unpackhi_epi16(differenceLow, ones), _mm_shuffle_epi32(weightPairs, 0x55));
    const __m128i lane2 = _mm_madd_epi16(_mm_unpacklo_epi16(differenceHigh, ones), _mm_shuffle_epi32(weightPairs, 0xAA));
    const __m128i lane3 = _mm_madd_epi16(_mm_unpackhi_epi16(differenceHigh, ones), _mm_shuffle_epi32(weightPairs, 0xFF));
    // The arithmetic shift floors, as the scalar rule does.
    const __m128i stepLow = _mm_packs_epi32(_mm_srai_epi32(lane0, 8), _mm_srai_epi32(lane1, 8));
    const __m128i stepHigh = _mm_packs_epi32(_mm_srai_epi32(lane2, 8), _mm_srai_epi32(lane3, 8));
    return _mm_packus_epi16(_mm_add_epi16(stepLow, c0Low), _mm_add_epi16(stepHigh, c0High));
}

__m128i SelectBits(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

__m128 SelectFloats(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// EvaluateKeyPass on four lanes. The key search runs until every lane has found its key.
__m128i EvaluateKeyPass4(const ColorRGBA32* slots, const uint16_t* times, int count, int32_t mode, __m128 scaledTimes)
{
    const __m128 clamped = _mm_min_ps(_mm_set1_ps(float(times[count - 1])), _mm_max_ps(_mm_set1_ps(float(times[0])), scaledTimes));
    const bool blend = mode == Gradient::kGradientModeBlend;
    __m128 found = _mm_setzero_ps();
    __m128 t0 = _mm_setzero_ps();
    __m128 t1 = _mm_setzero_ps();
    __m128i c0 = _mm_setzero_si128();
    __m128i c1 = _mm_setzero_si128();
    for (int i = blend ? 1 : 0; i < count; ++i)
    {
        const __m128 keyTime = _mm_set1_ps(float(times[i]));
        const __m128 hit = _mm_andnot_ps(found, _mm_cmpge_ps(keyTime, clamped));
        const __m128i hitBits = _mm_castps_si128(hit);
        c1 = SelectBits(hitBits, _mm_set1_epi32(int(slots[i].GetUInt32())), c1);
        if (blend)
        {
            t0 = SelectFloats(hit, _mm_set1_ps(float(times[i - 1])), t0);
            t1 = SelectFloats(hit, keyTime, t1);
            c0 = SelectBits(hitBits, _mm_set1_epi32(int(slots[i - 1].GetUInt32())), c0);
        }
        found = _mm_or_ps(found, hit);
        if (_mm_movemask_ps(found) == 0xF)
            break;
    }

    __m128i result = c1;
    if (blend)
    {
        __m128 f = _mm_div_ps(_mm_sub_ps(clamped, t0), _mm_max_ps(_mm_set1_ps(kMinBlendSpan), _mm_sub_ps(t1, t0)));
        f = _mm_max_ps(_mm_min_ps(f, _mm_set1_ps(1.0f)), _mm_setzero_ps());
        const __m128i weights = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(255.0f)));
        result = BlendColorWords4(c0, c1, weights);
    }
    return SelectBits(_mm_castps_si128(found), result, _mm_set1_epi32(-1));
}

// Both passes at four scaled times in the given mode; the alpha pass replaces only the alpha bytes.
void StoreScaled4InMode(const Gradient& g, int32_t mode, __m128 times, ColorRGBA32 out[4])
{
    const int colorCount = UsableKeyCount(g.m_NumColorKeys);
    const int alphaCount = UsableKeyCount(g.m_NumAlphaKeys);
    __m128i color = _mm_set1_epi32(-1);
    if (colorCount >= 2)
        color = EvaluateKeyPass4(g.m_Keys, g.m_ColorTimes, colorCount, mode, times);
    if (alphaCount >= 2)
    {
        const __m128i alpha = EvaluateKeyPass4(g.m_Keys, g.m_AlphaTimes, alphaCount, mode, times);
        color = SelectBits(_mm_set1_epi32(int(kAlphaByteMask)), alpha, color);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), color);
}
#endif
}

void Gradient::Construct()
{
    for (int i = 0; i < kMaxKeyCount; ++i)
    {
        m_Keys[i] = ColorRGBA32(i < 2 ? kOpaqueWhite : 0u);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_ColorTimes[1] = kGradientLastTime;
    m_AlphaTimes[1] = kGradientLastTime;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, unsigned count)
{
    if (keys == nullptr)
        count = 0;
    if (count > unsigned(kMaxKeyCount))
        count = kMaxKeyCount;
    for (unsigned i = 0; i < count; ++i)
    {
        m_Keys[i].r = UnitToByte(keys[i].color.r);
        m_Keys[i].g = UnitToByte(keys[i].color.g);
        m_Keys[i].b = UnitToByte(keys[i].color.b);
        m_ColorTimes[i] = UnitToGradientTime(keys[i].time);
    }
    m_NumColorKeys = uint8_t(count);

    // Gnome sort: stable for equal times, and at most eight keys.
    for (int j = 0; j + 1 < int(count);)
    {
        if (m_ColorTimes[j + 1] < m_ColorTimes[j])
        {
            SwapColorKeys(j, j + 1);
            if (j > 0)
                --j;
        }
        else
            ++j;
    }
    if (count <= 1)
        ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, unsigned count)
{
    if (keys == nullptr)
        count = 0;
    if (count > unsigned(kMaxKeyCount))
        count = kMaxKeyCount;
    for (unsigned i = 0; i < count; ++i)
    {
        m_Keys[i].a = UnitToByte(keys[i].alpha);
        m_AlphaTimes[i] = UnitToGradientTime(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(count);

    for (int j = 0; j + 1 < int(count);)
    {
        if (m_AlphaTimes[j + 1] < m_AlphaTimes[j])
        {
            SwapAlphaKeys(j, j + 1);
            if (j > 0)
                --j;
        }
        else
            ++j;
    }
    if (count <= 1)
        ValidateAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, unsigned colorCount, const GradientAlphaKey* alphaKeys,
                       unsigned alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > kMaxKeyCount)
        m_NumColorKeys = kMaxKeyCount;
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kGradientLastTime;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxKeyCount)
        m_NumAlphaKeys = kMaxKeyCount;
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kGradientLastTime;
    m_Keys[1].a = m_Keys[0].a;
}

void Gradient::SwapColorKeys(int i, int j)
{
    if (unsigned(i) >= unsigned(kMaxKeyCount) || unsigned(j) >= unsigned(kMaxKeyCount))
        return;
    ColorRGBA32& a = m_Keys[i];
    ColorRGBA32& b = m_Keys[j];
    const ColorRGBA32 keptA = a;
    a.r = b.r;
    a.g = b.g;
    a.b = b.b;
    b.r = keptA.r;
    b.g = keptA.g;
    b.b = keptA.b;
    const uint16_t time = m_ColorTimes[i];
    m_ColorTimes[i] = m_ColorTimes[j];
    m_ColorTimes[j] = time;
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    if (unsigned(i) >= unsigned(kMaxKeyCount) || unsigned(j) >= unsigned(kMaxKeyCount))
        return;
    const uint8_t alpha = m_Keys[i].a;
    m_Keys[i].a = m_Keys[j].a;
    m_Keys[j].a = alpha;
    const uint16_t time = m_AlphaTimes[i];
    m_AlphaTimes[i] = m_AlphaTimes[j];
    m_AlphaTimes[j] = time;
}

void Gradient::SetConstantColor(ColorRGBA32 color)
{
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
}

ColorRGBA32 Gradient::Evaluate(float t) const
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return gradient_kernels::EvaluateScaled(*this, clamped * kGradientTimeScale + 0.5f);
}

void Gradient::Evaluate4(const float t[4], ColorRGBA32 out[4]) const
{
    float scaled[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const float clamped = t[lane] < 0.0f ? 0.0f : (t[lane] > 1.0f ? 1.0f : t[lane]);
        scaled[lane] = clamped * kGradientTimeScale + 0.5f;
    }
#if ZANTH_GRADIENT_SSE
    gradient_kernels::EvaluateScaled4Simd(*this, scaled, out);
#else
    gradient_kernels::EvaluateScaled4Scalar(*this, scaled, out);
#endif
}

void OptimizedGradient::Init(const Gradient& g)
{
    const int colorCount = UsableKeyCount(g.m_NumColorKeys);
    const int alphaCount = UsableKeyCount(g.m_NumAlphaKeys);
    for (int i = 0; i < kMaxEntries; ++i)
    {
        m_Colors[i] = ColorRGBA32(0u);
        m_Times[i] = 1.0f;
        m_InvDeltas[i] = 0.0f;
    }

    // The two kinds convert differently (a product by the reciprocal, a true division); they
    // differ in the last bit for some times, and such a pair stays two entries.
    for (int i = 0; i < colorCount; ++i)
        m_Times[i] = float(g.m_ColorTimes[i]) * kReciprocalGradientTimeScale;
    for (int j = 0; j < alphaCount; ++j)
        m_Times[colorCount + j] = float(g.m_AlphaTimes[j]) / kGradientTimeScale;

    int n = colorCount + alphaCount;
    for (int r = 0; r < n - 1; ++r)
    {
        for (int j = r + 1; j < n;)
        {
            if (m_Times[j] == m_Times[r])
            {
                const float swapped = m_Times[j];
                m_Times[j] = m_Times[n - 1];
                m_Times[n - 1] = swapped;
                --n;
            }
            else
                ++j;
        }
    }

    if (g.m_Mode == Gradient::kGradientModeFixed)
    {
        for (int i = 0; i < n; ++i)
            m_Times[i] -= kReciprocalGradientTimeScale;
    }

    for (int j = 0; j + 1 < n;)
    {
        if (m_Times[j + 1] < m_Times[j])
        {
            const float swapped = m_Times[j];
            m_Times[j] = m_Times[j + 1];
            m_Times[j + 1] = swapped;
            if (j > 0)
                --j;
        }
        else
            ++j;
    }

    int count;
    if (n >= kMaxEntries)
    {
        m_Times[n - 1] = 1.0f;
        count = n;
    }
    else
    {
        m_Times[n] = 1.0f;
        count = n + 1;
    }
    for (int k = count; k < kMaxEntries; ++k)
        m_Times[k] = 1.0f;

    const int padded = (count + 3) & ~3;
    for (int k = 0; k < padded; k += 4)
    {
        float scaled[4];
        for (int lane = 0; lane < 4; ++lane)
            scaled[lane] = m_Times[k + lane] * kGradientTimeScale + 0.5f;
#if ZANTH_GRADIENT_SSE
        gradient_kernels::EvaluateScaled4Simd(g, scaled, m_Colors + k);
#else
        gradient_kernels::EvaluateScaled4Scalar(g, scaled, m_Colors + k);
#endif
    }

    m_Count = count;
    for (int i = 1; i < count; ++i)
        m_InvDeltas[i] = 1.0f / (m_Times[i] - m_Times[i - 1]);
}

namespace gradient_kernels
{
ColorRGBA32 EvaluateScaled(const Gradient& g, float scaledTime)
{
    const int colorCount = UsableKeyCount(g.m_NumColorKeys);
    const int alphaCount = UsableKeyCount(g.m_NumAlphaKeys);
    uint32_t color = kOpaqueWhite;
    if (colorCount >= 2)
        color = EvaluateKeyPass(g.m_Keys, g.m_ColorTimes, colorCount, g.m_Mode, scaledTime);
    if (alphaCount >= 2)
        color = MergeAlpha(color, EvaluateKeyPass(g.m_Keys, g.m_AlphaTimes, alphaCount, g.m_Mode, scaledTime));
    return ColorRGBA32(color);
}

void EvaluateScaled4Scalar(const Gradient& g, const float scaledTimes[4], ColorRGBA32 out[4])
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = EvaluateScaled(g, scaledTimes[lane]);
}

void EvaluateScaled4Simd(const Gradient& g, const float scaledTimes[4], ColorRGBA32 out[4])
{
#if ZANTH_GRADIENT_SSE
    StoreScaled4InMode(g, g.m_Mode, _mm_loadu_ps(scaledTimes), out);
#else
    EvaluateScaled4Scalar(g, scaledTimes, out);
#endif
}
}

namespace
{
// The particle forms scale without clamping; a NaN time takes the first key, as the vector clamp
// max(time, first key time) gives it, where the shared kernel would find no key at all.
void EvaluateUnclamped4InMode(const Gradient& g, int32_t mode, const float t[4], ColorRGBA32 out[4])
{
#if ZANTH_GRADIENT_SSE
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), _mm_set1_ps(kGradientTimeScale)), _mm_set1_ps(0.5f));
    const __m128 ordered = _mm_cmpord_ps(scaled, scaled);
    const __m128 times = SelectFloats(ordered, scaled, _mm_set1_ps(-__builtin_inff()));
    StoreScaled4InMode(g, mode, times, out);
#else
    Gradient forced = g;
    forced.m_Mode = mode;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float scaled = t[lane] * kGradientTimeScale + 0.5f;
        out[lane] = gradient_kernels::EvaluateScaled(forced, scaled == scaled ? scaled : -__builtin_inff());
    }
#endif
}
} // namespace

void Gradient::EvaluateBlend4(const float t[4], ColorRGBA32 out[4]) const
{
    EvaluateUnclamped4InMode(*this, kGradientModeBlend, t, out);
}

void Gradient::EvaluateFixed4(const float t[4], ColorRGBA32 out[4]) const
{
    EvaluateUnclamped4InMode(*this, kGradientModeFixed, t, out);
}

void LerpColor4(const ColorRGBA32 lower[4], const ColorRGBA32 upper[4], const int weights[4], ColorRGBA32 out[4])
{
#if ZANTH_GRADIENT_SSE
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
    const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), BlendColorWords4(from, to, w));
#else
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ColorRGBA32(BlendColorWords(lower[lane].GetUInt32(), upper[lane].GetUInt32(), weights[lane]));
#endif
}

static_assert(offsetof(Gradient, m_Keys) == 0 && offsetof(Gradient, m_ColorTimes) == sizeof(ColorRGBA32) * Gradient::kMaxKeyCount &&
                  offsetof(Gradient, m_AlphaTimes) == offsetof(Gradient, m_ColorTimes) + sizeof(uint16_t) * Gradient::kMaxKeyCount &&
                  offsetof(Gradient, m_NumColorKeys) == offsetof(Gradient, m_AlphaTimes) + sizeof(uint16_t) * Gradient::kMaxKeyCount &&
                  offsetof(Gradient, m_NumAlphaKeys) == offsetof(Gradient, m_NumColorKeys) + 1 &&
                  offsetof(Gradient, m_Mode) > offsetof(Gradient, m_NumAlphaKeys),
              "Gradient fields lie in the order other subsystems read them");
