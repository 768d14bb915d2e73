#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"

#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZANTH_MINMAX_SSE 1
#else
#define ZANTH_MINMAX_SSE 0
#endif

namespace
{
constexpr float kShapeTolerance = 1e-4f;
constexpr float kPolynomialEndTime = 1.01f;
constexpr float kInfinity = __builtin_inff();

// Coefficient factors of the first and second integral of a cubic in Horner order.
constexpr float kIntegrateFactors[4] = {0.25f, 0.33333334f, 0.5f, 1.0f};
constexpr float kDoubleIntegrateFactors[4] = {0.05f, 0.083333336f, 0.16666667f, 0.5f};

struct SegmentCoefficients
{
    float a, b, c, d;
};

float Horner(const float* s, float x)
{
    return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
}

float Horner(const SegmentCoefficients& s, float x)
{
    return ((s.a * x + s.b) * x + s.c) * x + s.d;
}

// The cubic the curve's own segment cache builds for keys lhs and rhs, so that every form agrees
// with AnimationCurve::Evaluate to the bit.
SegmentCoefficients KeySegment(const AnimationCurve& curve, int lhs, int rhs)
{
    AnimationCurve::Cache cache;
    curve.CacheSegment(lhs, rhs, 0.0f, cache);
    return SegmentCoefficients{cache.a, cache.b, cache.c, cache.d};
}

void StoreSegment(float* out, const SegmentCoefficients& s)
{
    out[0] = s.a;
    out[1] = s.b;
    out[2] = s.c;
    out[3] = s.d;
}

void ScaleSegment(float* s, const float factors[4])
{
    for (int i = 0; i < 4; ++i)
        s[i] *= factors[i];
}

void Grow(std::pair<float, float>& range, float value)
{
    range.first = value < range.first ? value : range.first;
    range.second = value > range.second ? value : range.second;
}

// The shape test of the fast form: at most three keys, and from two keys on, ends within the
// tolerance of 0 and 1 (a NaN time fails).
bool HasOptimizableShape(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    if (n >= 2)
    {
        const float first = curve.GetKey(0).time;
        const float last = curve.GetKey(n - 1).time;
        if (!(std::fabs(first) <= kShapeTolerance) || !(std::fabs(last - 1.0f) <= kShapeTolerance))
            return false;
    }
    return true;
}

void ReplaceKeys(AnimationCurve& curve, const AnimationCurve::Keyframe& first, const AnimationCurve::Keyframe& second)
{
    curve.m_Curve.clear();
    curve.m_Curve.push_back(first);
    curve.m_Curve.push_back(second);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// Roots of p*x^2 + q*x + k: linear when p is below 1e-5, none for a flat linear part (at most
// 1e-5) or a negative discriminant. The value ranges solve in float, the cubic roots in double.
template<class T>
int QuadraticRoots(T p, T q, T k, T roots[2])
{
    const T threshold = T(1e-5);
    if (std::fabs(p) < threshold)
    {
        if (std::fabs(q) > threshold)
        {
            roots[0] = -k / q;
            return 1;
        }
        return 0;
    }
    const T discriminant = q * q - T(4) * p * k;
    if (discriminant < T(0))
        return 0;
    const T root = std::sqrt(discriminant);
    roots[0] = (root - q) * (T(0.5) / p);
    roots[1] = (-root - q) * (T(0.5) / p);
    return 2;
}

// The roots of a segment's derivative (value ranges).
int DerivativeRoots(const SegmentCoefficients& s, float roots[2])
{
    return QuadraticRoots(3.0f * s.a, 2.0f * s.b, s.c, roots);
}

// The value range of one curve grown into range.
void GrowByCurveRange(const AnimationCurve& curve, std::pair<float, float>& range)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    Grow(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        const SegmentCoefficients s = KeySegment(curve, i, i + 1);
        const float start = curve.GetKey(i).time;
        const float end = curve.GetKey(i + 1).time;
        float roots[2];
        const int count = DerivativeRoots(s, roots);
        for (int r = 0; r < count; ++r)
        {
            if (roots[r] >= 0.0f && start + roots[r] < end)
                Grow(range, Horner(s, roots[r]));
        }
        Grow(range, Horner(s, end - start));
    }
}

// The cubic before integration of an integrated segment.
void UnintegratedSegment(const float* integrated, float out[4])
{
    out[0] = integrated[0] * 4.0f;
    out[1] = integrated[1] * 3.0f;
    out[2] = integrated[2] * 2.0f;
    out[3] = integrated[3];
}

// Adds the integral at each extreme of one segment [start, end) and at its end.
template<class IntegralAt>
void GrowBySegmentIntegral(const float* integrated, float start, float end, IntegralAt integralAt,
                           std::pair<float, float>& range)
{
    float cubic[4];
    UnintegratedSegment(integrated, cubic);
    double roots[3];
    const int count = minmax_kernels::CubicRoots(cubic[0], cubic[1], cubic[2], cubic[3], roots);
    for (int r = 0; r < count; ++r)
    {
        const float x = float(roots[r]);
        if (x >= 0.0f && start + x < end)
            Grow(range, integralAt(start + x));
    }
    Grow(range, integralAt(end));
}

std::pair<float, float> Combine(const std::pair<float, float>& a, const std::pair<float, float>& b)
{
    return std::pair<float, float>(a.first < b.first ? a.first : b.first, a.second > b.second ? a.second : b.second);
}

template<class Form>
std::pair<float, float> SampledDoubleIntegralRange(const Form& form)
{
    std::pair<float, float> range(0.0f, 0.0f);
    for (int k = 1; k <= 20; ++k)
        Grow(range, form.EvaluateDoubleIntegral(float(k) * 0.05f));
    return range;
}
} // namespace

// ---- OptimizedCurve

float OptimizedCurve::Evaluate(float t) const
{
    if (splitTime < t)
        return Horner(segment1, t - splitTime);
    return Horner(segment0, t);
}

void OptimizedCurve::Integrate()
{
    ScaleSegment(segment0, kIntegrateFactors);
    ScaleSegment(segment1, kIntegrateFactors);
}

void OptimizedCurve::DoubleIntegrate()
{
    float first[4] = {segment0[0], segment0[1], segment0[2], segment0[3]};
    ScaleSegment(first, kIntegrateFactors);
    splitIntegral = splitTime * Horner(first, splitTime);
    ScaleSegment(segment0, kDoubleIntegrateFactors);
    ScaleSegment(segment1, kDoubleIntegrateFactors);
}

float OptimizedCurve::EvaluateIntegral(float t) const
{
    const float x0 = t < splitTime ? t : splitTime;
    const float x1Raw = t - splitTime;
    const float x1 = x1Raw > 0.0f ? x1Raw : 0.0f;
    return x0 * Horner(segment0, x0) + x1 * Horner(segment1, x1);
}

float OptimizedCurve::EvaluateDoubleIntegral(float t) const
{
    const float x0 = t < splitTime ? t : splitTime;
    const float x1Raw = t - splitTime;
    const float x1 = x1Raw > 0.0f ? x1Raw : 0.0f;
    return x0 * x0 * Horner(segment0, x0) + x1 * x1 * Horner(segment1, x1) + splitIntegral * x1;
}

std::pair<float, float> OptimizedCurve::GetIntegralRange() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    auto integralAt = [this](float t) { return EvaluateIntegral(t); };
    GrowBySegmentIntegral(segment0, 0.0f, splitTime, integralAt, range);
    // The second segment runs in its own time from the split.
    float cubic[4];
    UnintegratedSegment(segment1, cubic);
    double roots[3];
    const int count = minmax_kernels::CubicRoots(cubic[0], cubic[1], cubic[2], cubic[3], roots);
    for (int r = 0; r < count; ++r)
    {
        const float x = float(roots[r]);
        if (x >= 0.0f && splitTime + x < 1.0f)
            Grow(range, EvaluateIntegral(splitTime + x));
    }
    Grow(range, EvaluateIntegral(1.0f));
    return range;
}

std::pair<float, float> OptimizedCurve::GetDoubleIntegralRange() const
{
    return SampledDoubleIntegralRange(*this);
}

// ---- PolynomialCurve

bool PolynomialCurve::IsRepresentable(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    int segmentsNeeded = n - 1;
    if (curve.GetKey(0).time != 0.0f)
        ++segmentsNeeded;
    if (curve.GetKey(n - 1).time != 1.0f)
        ++segmentsNeeded;
    return segmentsNeeded <= kMaxSegments;
}

void PolynomialCurve::Build(const AnimationCurve& curve, float scale)
{
    segmentCount = 1;
    for (int i = 0; i < kMaxSegments; ++i)
    {
        for (int k = 0; k < 4; ++k)
            segments[i][k] = 0.0f;
        integrals[i] = 0.0f;
        doubleIntegrals[i] = 0.0f;
        segmentEndTimes[i] = 0.0f;
    }
    segmentEndTimes[0] = kPolynomialEndTime;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return;
    }
    int segment = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        segments[0][3] = curve.GetKey(0).value;
        segmentEndTimes[0] = curve.GetKey(0).time;
        segment = 1;
    }
    // Callers test IsRepresentable first; the bound keeps a curve that was not tested from writing
    // past the storage.
    for (int i = 0; i + 1 < n && segment < kMaxSegments; ++i, ++segment)
    {
        StoreSegment(segments[segment], KeySegment(curve, i, i + 1));
        segmentEndTimes[segment] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f && segment < kMaxSegments)
    {
        segments[segment][3] = curve.GetKey(n - 1).value;
        segmentEndTimes[segment] = kPolynomialEndTime;
        ++segment;
    }
    segmentCount = segment;
    segmentEndTimes[segmentCount - 1] = kPolynomialEndTime;
    for (int i = 0; i < segmentCount; ++i)
    {
        for (int k = 0; k < 4; ++k)
            segments[i][k] *= scale;
    }
}

int PolynomialCurve::FindSegment(float t) const
{
    for (int i = 0; i < segmentCount - 1; ++i)
    {
        if (segmentEndTimes[i] >= t)
            return i;
    }
    return segmentCount - 1;
}

float PolynomialCurve::Evaluate(float t) const
{
    const int i = FindSegment(t);
    return Horner(segments[i], t - SegmentStart(i));
}

void PolynomialCurve::Evaluate4(const float t[4], float out[4]) const
{
    // Segments that every lane has passed are skipped as a group before the per-lane search.
    int first = 0;
    while (first < segmentCount - 1 && segmentEndTimes[first] < t[0] && segmentEndTimes[first] < t[1] &&
           segmentEndTimes[first] < t[2] && segmentEndTimes[first] < t[3])
        ++first;
    for (int lane = 0; lane < 4; ++lane)
    {
        int i = first;
        while (i < segmentCount - 1 && !(segmentEndTimes[i] >= t[lane]))
            ++i;
        out[lane] = Horner(segments[i], t[lane] - SegmentStart(i));
    }
}

void PolynomialCurve::AccumulateIntegrals()
{
    integrals[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        float scaled[4] = {segments[i - 1][0], segments[i - 1][1], segments[i - 1][2], segments[i - 1][3]};
        ScaleSegment(scaled, kIntegrateFactors);
        const float span = segmentEndTimes[i - 1] - SegmentStart(i - 1);
        integrals[i] = integrals[i - 1] + span * Horner(scaled, span);
    }
}

void PolynomialCurve::Integrate()
{
    AccumulateIntegrals();
    for (int i = 0; i < segmentCount; ++i)
        ScaleSegment(segments[i], kIntegrateFactors);
}

void PolynomialCurve::DoubleIntegrate()
{
    AccumulateIntegrals();
    for (int i = 0; i < segmentCount; ++i)
        ScaleSegment(segments[i], kDoubleIntegrateFactors);
    float sum = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        doubleIntegrals[i] = sum;
        const float spanRaw = segmentEndTimes[i] - SegmentStart(i);
        const float span = spanRaw > 0.0f ? spanRaw : 0.0f;
        sum = sum + span * span * Horner(segments[i], span) + integrals[i] * span;
    }
}

float PolynomialCurve::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    const float x = t - SegmentStart(i);
    return integrals[i] + x * Horner(segments[i], x);
}

float PolynomialCurve::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegment(t);
    const float x = t - SegmentStart(i);
    return doubleIntegrals[i] + integrals[i] * x + x * x * Horner(segments[i], x);
}

std::pair<float, float> PolynomialCurve::GetIntegralRange() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const float start = SegmentStart(i);
        const int segment = i;
        auto integralAt = [this, segment, start](float t) {
            const float x = t - start;
            return integrals[segment] + x * Horner(segments[segment], x);
        };
        GrowBySegmentIntegral(segments[i], start, segmentEndTimes[i], integralAt, range);
    }
    return range;
}

std::pair<float, float> PolynomialCurve::GetDoubleIntegralRange() const
{
    return SampledDoubleIntegralRange(*this);
}

// ---- building and seeds

bool BuildOptimizedCurve(OptimizedCurve& out, const AnimationCurve& curve, float scale)
{
    if (!HasOptimizableShape(curve))
        return false;
    for (int k = 0; k < 4; ++k)
    {
        out.segment0[k] = 0.0f;
        out.segment1[k] = 0.0f;
    }
    out.splitTime = 1.0f;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        out.segment0[3] = curve.GetKey(0).value * scale;
        out.segment1[3] = out.segment0[3];
        return true;
    }
    StoreSegment(out.segment0, KeySegment(curve, 0, 1));
    if (n == 2)
    {
        for (int k = 0; k < 4; ++k)
            out.segment1[k] = out.segment0[k];
    }
    else
    {
        StoreSegment(out.segment1, KeySegment(curve, 1, 2));
        out.splitTime = curve.GetKey(1).time;
    }
    for (int k = 0; k < 4; ++k)
    {
        out.segment0[k] *= scale;
        out.segment1[k] *= scale;
    }
    return true;
}

void SetCurveConstant(AnimationCurve& curve, OptimizedCurve& fastForm, float value)
{
    ReplaceKeys(curve, AnimationCurve::Keyframe{0.0f, value, 0.0f, 0.0f}, AnimationCurve::Keyframe{1.0f, value, 0.0f, 0.0f});
    BuildOptimizedCurve(fastForm, curve, 1.0f);
}

void SetCurveLinearRamp(AnimationCurve& curve, OptimizedCurve& fastForm)
{
    ReplaceKeys(curve, AnimationCurve::Keyframe{0.0f, 0.0f, 0.0f, 1.0f}, AnimationCurve::Keyframe{1.0f, 1.0f, 1.0f, 0.0f});
    BuildOptimizedCurve(fastForm, curve, 1.0f);
}

// ---- MinMaxCurve

MinMaxCurve::MinMaxCurve()
    : scalar(1.0f), minMaxState(kMinMaxStateScalar), isOptimized(false), maxCurve(kMemDynamicArray),
      minCurve(kMemDynamicArray)
{
    maxCurve.m_PreInfinity = kInternalClamp;
    maxCurve.m_PostInfinity = kInternalClamp;
    maxCurve.m_RotationOrder = 4;
    minCurve.m_PreInfinity = kInternalClamp;
    minCurve.m_PostInfinity = kInternalClamp;
    minCurve.m_RotationOrder = 4;
    SetCurveConstant(maxCurve, optimizedMax, 1.0f);
    SetCurveConstant(minCurve, optimizedMin, 0.0f);
    optimizedMax.splitIntegral = 0.0f;
    optimizedMin.splitIntegral = 0.0f;
}

bool MinMaxCurve::BuildOptimizedCurves(float scale, int state)
{
    if (!BuildOptimizedCurve(optimizedMax, maxCurve, scale))
        return false;
    return BuildOptimizedCurve(optimizedMin, UsesMinCurve(state) ? minCurve : maxCurve, scale);
}

void MinMaxCurve::SetScalar(float value)
{
    scalar = value;
    minMaxState = kMinMaxStateScalar;
    Rebuild();
}

namespace
{
// A mode-3 curve may have been stored without keys; the missing key counts as 0.
float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}
} // namespace

float MinMaxCurve::Evaluate(float t, float r) const
{
    return EvaluateThrough(t, r, nullptr, nullptr);
}

float MinMaxCurve::Evaluate(float t, float r, MinMaxCurveCaches& caches) const
{
    return EvaluateThrough(t, r, &caches.max, &caches.min);
}

void MinMaxCurve::Evaluate4(const float t[4], const float r[4], float out[4]) const
{
    Evaluate4Through(t, r, out, nullptr);
}

void MinMaxCurve::Evaluate4(const float t[4], const float r[4], float out[4], MinMaxCurveCaches& caches) const
{
    Evaluate4Through(t, r, out, &caches);
}

float MinMaxCurve::EvaluateThrough(float t, float r, AnimationCurve::Cache* maxCache,
                                   AnimationCurve::Cache* minCache) const
{
    if (minMaxState == kMinMaxStateScalar)
        return scalar;
    if (minMaxState == kMinMaxStateTwoScalars)
    {
        const float m = scalar * FirstKeyValue(minCurve);
        const float M = scalar * FirstKeyValue(maxCurve);
        return m + r * (M - m);
    }
    if (isOptimized)
    {
        const float lo = optimizedMin.Evaluate(t);
        const float hi = optimizedMax.Evaluate(t);
        return lo + r * (hi - lo);
    }
    const float hi = scalar * maxCurve.Evaluate(t, maxCache);
    if (minMaxState == kMinMaxStateTwoCurves)
    {
        const float lo = scalar * minCurve.Evaluate(t, minCache);
        return lo + r * (hi - lo);
    }
    return hi;
}

void MinMaxCurve::Evaluate4Through(const float t[4], const float r[4], float out[4], MinMaxCurveCaches* caches) const
{
    if (isOptimized && minMaxState != kMinMaxStateScalar && minMaxState != kMinMaxStateTwoScalars)
    {
#if ZANTH_MINMAX_SSE
        minmax_kernels::EvaluateOptimized4Simd(optimizedMax, optimizedMin, t, r, out);
#else
        minmax_kernels::EvaluateOptimized4Scalar(optimizedMax, optimizedMin, t, r, out);
#endif
        return;
    }
    // The constant forms are the start values' usual case: one look-up for all four lanes.
    if (minMaxState == kMinMaxStateScalar)
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = scalar;
        return;
    }
    if (minMaxState == kMinMaxStateTwoScalars)
    {
        const float m = scalar * FirstKeyValue(minCurve);
        const float M = scalar * FirstKeyValue(maxCurve);
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = m + r[lane] * (M - m);
        return;
    }
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = caches != nullptr ? EvaluateThrough(t[lane], r[lane], &caches->max, &caches->min)
                                      : EvaluateThrough(t[lane], r[lane], nullptr, nullptr);
}

std::pair<float, float> MinMaxCurve::GetValueRange() const
{
    std::pair<float, float> range(kInfinity, -kInfinity);
    GrowByCurveRange(maxCurve, range);
    if (UsesMinCurve(minMaxState))
        GrowByCurveRange(minCurve, range);
    return std::pair<float, float>(scalar * range.first, scalar * range.second);
}

bool MinMaxCurve::IsPolynomialRepresentable(int state) const
{
    if (!PolynomialCurve::IsRepresentable(maxCurve))
        return false;
    return !UsesMinCurve(state) || PolynomialCurve::IsRepresentable(minCurve);
}

void MinMaxCurve::BuildPolynomialCurves(PolynomialCurvePair& pair, float scale, int state) const
{
    pair.max.Build(maxCurve, scale);
    pair.min.Build(UsesMinCurve(state) ? minCurve : maxCurve, scale);
}

std::pair<float, float> MinMaxCurve::GetIntegralRange() const
{
    if (isOptimized)
    {
        OptimizedCurve max = optimizedMax;
        OptimizedCurve min = optimizedMin;
        IntegrateOptimizedPair(max, min);
        return Combine(max.GetIntegralRange(), min.GetIntegralRange());
    }
    // A curve beyond eight segments would overflow the integrable form.
    if (!IsPolynomialRepresentable(minMaxState))
        return std::pair<float, float>(0.0f, 0.0f);
    PolynomialCurvePair pair;
    BuildPolynomialCurves(pair, scalar, minMaxState);
    IntegratePolynomialPair(pair);
    return Combine(pair.max.GetIntegralRange(), pair.min.GetIntegralRange());
}

std::pair<float, float> MinMaxCurve::GetDoubleIntegralRange() const
{
    if (isOptimized)
    {
        OptimizedCurve max = optimizedMax;
        OptimizedCurve min = optimizedMin;
        DoubleIntegrateOptimizedPair(max, min);
        return Combine(max.GetDoubleIntegralRange(), min.GetDoubleIntegralRange());
    }
    if (!IsPolynomialRepresentable(minMaxState))
        return std::pair<float, float>(0.0f, 0.0f);
    PolynomialCurvePair pair;
    BuildPolynomialCurves(pair, scalar, minMaxState);
    DoubleIntegratePolynomialPair(pair);
    return Combine(pair.max.GetDoubleIntegralRange(), pair.min.GetDoubleIntegralRange());
}

void MinMaxCurveIntegral::Build(const MinMaxCurve& curve, bool useFastForms)
{
    keys = &curve;
    if (useFastForms && curve.isOptimized)
    {
        source = kSourceFastForms;
        fastMax = curve.optimizedMax;
        fastMin = curve.optimizedMin;
        IntegrateOptimizedPair(fastMax, fastMin);
        return;
    }
    if (curve.IsPolynomialRepresentable(curve.minMaxState))
    {
        source = kSourcePolynomials;
        curve.BuildPolynomialCurves(polynomials, curve.scalar, curve.minMaxState);
        IntegratePolynomialPair(polynomials);
        return;
    }
    source = kSourceKeys;
}

namespace
{
// Composite Simpson's rule over [0, t] of scale * curve; only for curves past eight segments,
// which no closed form holds.
float IntegrateKeys(const AnimationCurve& curve, float scale, float t)
{
    constexpr int kIntervals = 64;
    const float h = t / float(kIntervals);
    float sum = curve.Evaluate(0.0f) + curve.Evaluate(t);
    for (int i = 1; i < kIntervals; ++i)
        sum += (i % 2 == 1 ? 4.0f : 2.0f) * curve.Evaluate(h * float(i));
    return scale * sum * h / 3.0f;
}
} // namespace

void MinMaxCurveIntegral::Evaluate(float t, float& max, float& min) const
{
    switch (source)
    {
    case kSourceFastForms:
        max = fastMax.EvaluateIntegral(t);
        min = fastMin.EvaluateIntegral(t);
        return;
    case kSourcePolynomials:
        max = polynomials.max.EvaluateIntegral(t);
        min = polynomials.min.EvaluateIntegral(t);
        return;
    case kSourceKeys:
        max = IntegrateKeys(keys->maxCurve, keys->scalar, t);
        min = UsesMinCurve(keys->minMaxState) ? IntegrateKeys(keys->minCurve, keys->scalar, t) : max;
        return;
    }
}

void IntegrateOptimizedPair(OptimizedCurve& max, OptimizedCurve& min)
{
    max.Integrate();
    min.Integrate();
}

void DoubleIntegrateOptimizedPair(OptimizedCurve& max, OptimizedCurve& min)
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

void IntegratePolynomialPair(PolynomialCurvePair& pair)
{
    pair.max.Integrate();
    pair.min.Integrate();
}

void DoubleIntegratePolynomialPair(PolynomialCurvePair& pair)
{
    pair.max.DoubleIntegrate();
    pair.min.DoubleIntegrate();
}

namespace minmax_kernels
{
void EvaluateOptimized4Scalar(const OptimizedCurve& max, const OptimizedCurve& min, const float t[4],
                              const float r[4], float out[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const float lo = min.Evaluate(t[lane]);
        const float hi = max.Evaluate(t[lane]);
        out[lane] = lo + r[lane] * (hi - lo);
    }
}

#if ZANTH_MINMAX_SSE
namespace
{
__m128 SelectLanes(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// One optimized form on four lanes: per lane the segment by the split, then Horner.
__m128 EvaluateForm4(const OptimizedCurve& form, __m128 t)
{
    const __m128 split = _mm_set1_ps(form.splitTime);
    const __m128 late = _mm_cmplt_ps(split, t);
    const __m128 x = SelectLanes(late, _mm_sub_ps(t, split), t);
    const __m128 a = SelectLanes(late, _mm_set1_ps(form.segment1[0]), _mm_set1_ps(form.segment0[0]));
    const __m128 b = SelectLanes(late, _mm_set1_ps(form.segment1[1]), _mm_set1_ps(form.segment0[1]));
    const __m128 c = SelectLanes(late, _mm_set1_ps(form.segment1[2]), _mm_set1_ps(form.segment0[2]));
    const __m128 d = SelectLanes(late, _mm_set1_ps(form.segment1[3]), _mm_set1_ps(form.segment0[3]));
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, x), b), x), c), x), d);
}
} // namespace
#endif

void EvaluateOptimized4Simd(const OptimizedCurve& max, const OptimizedCurve& min, const float t[4], const float r[4],
                            float out[4])
{
#if ZANTH_MINMAX_SSE
    const __m128 times = _mm_loadu_ps(t);
    const __m128 lo = EvaluateForm4(min, times);
    const __m128 hi = EvaluateForm4(max, times);
    _mm_storeu_ps(out, _mm_add_ps(lo, _mm_mul_ps(_mm_loadu_ps(r), _mm_sub_ps(hi, lo))));
#else
    EvaluateOptimized4Scalar(max, min, t, r, out);
#endif
}

int CubicRoots(float af, float bf, float cf, float df, double roots[3])
{
    const double a = af;
    const double b = bf;
    const double c = cf;
    const double d = df;
    if (std::fabs(a) < 1e-4)
        return QuadraticRoots(b, c, d, roots);

    // Cardano on the depressed cubic y^3 + p*y + q of x = y - b / 3a.
    const double A = b / a;
    const double B = c / a;
    const double C = d / a;
    const double shift = A / 3.0;
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    double root;
    if (discriminant > 0.0)
    {
        const double s = std::sqrt(discriminant);
        root = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) - shift;
    }
    else if (p == 0.0)
        root = -shift;
    else
    {
        // Three real roots: the largest of the trigonometric form.
        const double m = 2.0 * std::sqrt(-p / 3.0);
        double cosine = 3.0 * q / (p * m);
        cosine = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
        root = m * std::cos(std::acos(cosine) / 3.0) - shift;
    }
    roots[0] = root;
    double rest[2];
    const int more = QuadraticRoots(a, a * root + b, a * root * root + b * root + c, rest);
    for (int i = 0; i < more; ++i)
        roots[1 + i] = rest[i];
    return 1 + more;
}
} // namespace minmax_kernels
