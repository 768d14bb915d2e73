#pragma once
// The particle system's number that may vary over a particle's life and between particles: a
// scalar, an upper and a lower curve and a mode (`minMaxState`) that says which of them count.
// Every module keeps its numbers in these (start lifetime, rates, velocity, size and force curves).
//
// Next to the curves each value keeps a fast form (`OptimizedCurve`): the curve times the scalar
// as at most two cubics, so that the module loops evaluate four particles with one comparison and
// one cubic. It exists for curves of at most three keys from time 0 to time 1; other curves are
// evaluated through `AnimationCurve::Evaluate`. `PolynomialCurve` is the integrable form of up to
// eight segments that the velocity, rotation and force modules turn into distances and angles.
//
// Every change of `scalar`, `minMaxState` or a curve ends with
// `isOptimized = BuildOptimizedCurves(scalar, minMaxState)`; `Rebuild` does exactly that.
//
// Threads: particle jobs evaluate values read-only on workers; changes happen on the main thread
// after the particle jobs have been waited for. Evaluation goes through the curves' own cache only
// on the slow path, which the jobs never take for an optimized value.

#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cstdint>
#include <utility>

// Which parts of a MinMaxCurve count; any other value behaves as kMinMaxStateCurve.
enum MinMaxCurveState : int16_t
{
    kMinMaxStateScalar = 0,
    kMinMaxStateCurve = 1,
    kMinMaxStateTwoCurves = 2,
    kMinMaxStateTwoScalars = 3,
};

// Whether a mode reads minCurve.
constexpr bool UsesMinCurve(int state)
{
    return state == kMinMaxStateTwoCurves || state == kMinMaxStateTwoScalars;
}

// Two cubics (a, b, c, d) in Horner form: segment0 at x = t for t <= splitTime, segment1 at
// x = t - splitTime beyond it.
struct alignas(16) OptimizedCurve
{
    float segment0[4];
    float segment1[4];
    float splitTime;
    // The first integral of segment0 from 0 to splitTime; written only by DoubleIntegrate.
    float splitIntegral;

    float Evaluate(float t) const;
    // In place: the first integral from 0 (evaluate with EvaluateIntegral afterwards).
    void Integrate();
    // In place: the second integral from 0 (evaluate with EvaluateDoubleIntegral afterwards).
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // Exact range over 0..1 of an integrated form, found at the roots of the cubics before
    // integration; (0, 0) is always included.
    std::pair<float, float> GetIntegralRange() const;
    // Range of a double-integrated form sampled at 0.05, 0.10 .. 1.00; (0, 0) is always included.
    std::pair<float, float> GetDoubleIntegralRange() const;
};

// Up to eight cubics, each in its own time x = t - start of the segment; segment i starts where
// segment i - 1 ends, the first at 0, and the last ends at 1.01 so that t = 1 always falls inside.
struct PolynomialCurve
{
    static constexpr int kMaxSegments = 8;

    float segments[kMaxSegments][4];
    // First and second integral from 0 to the start of each segment.
    float integrals[kMaxSegments];
    float doubleIntegrals[kMaxSegments];
    float segmentEndTimes[kMaxSegments];
    int32_t segmentCount;

    // Whether the curve needs at most eight segments; Build must only be given curves that pass.
    static bool IsRepresentable(const AnimationCurve& curve);
    // The curve times scale, with constant segments before the first and after the last key when
    // those are not at 0 and 1 exactly.
    void Build(const AnimationCurve& curve, float scale);

    float Evaluate(float t) const;
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // As OptimizedCurve's, over the segments up to the last end time.
    std::pair<float, float> GetIntegralRange() const;
    std::pair<float, float> GetDoubleIntegralRange() const;
    // Evaluates four times at once; segments that all four have passed are skipped together.
    void Evaluate4(const float t[4], float out[4]) const;

private:
    int FindSegment(float t) const;
    // The first integral up to the start of each segment, from the coefficients as they are.
    void AccumulateIntegrals();
    float SegmentStart(int segment) const { return segment == 0 ? 0.0f : segmentEndTimes[segment - 1]; }
};

// The max and min forms of one MinMaxCurve.
struct PolynomialCurvePair
{
    PolynomialCurve max;
    PolynomialCurve min;
};

// The fast form of the curve times scale; false, out untouched, for more than three keys or ends
// more than 1e-4 away from 0 and 1.
bool BuildOptimizedCurve(OptimizedCurve& out, const AnimationCurve& curve, float scale);
// The curve becomes (0, value) (1, value) with zero slopes, and its fast form is written with
// scale 1. Keys that are not finite are dropped before the build.
void SetCurveConstant(AnimationCurve& curve, OptimizedCurve& fastForm, float value);
// The same for a straight ramp from (0, 0) to (1, 1).
void SetCurveLinearRamp(AnimationCurve& curve, OptimizedCurve& fastForm);

// The per-particle random value of a module: the particle's seed plus the module's own offset,
// so that the same particle draws the same value every frame and two modules draw differently.
inline float ParticleRandom01(uint32_t seed, uint32_t offset)
{
    return Random01FromSeed(seed + offset);
}

// The evaluation caches of one MinMaxCurve's two curves, owned by the caller: a curve that has no
// fast form is then evaluated without touching the caches inside the curve, so that the geometry
// job, the trail geometry, the update job and scripts may read one curve at the same time.
struct MinMaxCurveCaches
{
    AnimationCurve::Cache max;
    AnimationCurve::Cache min;
};

struct MinMaxCurve
{
    OptimizedCurve optimizedMax;
    // From minCurve in the modes that read it, else from maxCurve.
    OptimizedCurve optimizedMin;
    float scalar;
    int16_t minMaxState;
    bool isOptimized;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    // Scalar 1, mode 0, maxCurve constant 1 and minCurve constant 0; isOptimized stays false until
    // the owner rebuilds.
    MinMaxCurve();

    static const char* GetTypeName() { return "MinMaxCurve"; }

    // Builds both fast forms; the result of the last build made (false at the first failure).
    bool BuildOptimizedCurves(float scale, int state);
    // isOptimized = BuildOptimizedCurves(scalar, minMaxState).
    void Rebuild() { isOptimized = BuildOptimizedCurves(scalar, minMaxState); }
    // Mode 0 with the given scalar, rebuilt.
    void SetScalar(float value);

    // The value at normalised time t with random value r. Curves that are not optimized are
    // evaluated through their caches, so that path serves one thread at a time.
    float Evaluate(float t, float r) const;
    // Four (t, r) pairs; the optimized modes run on four lanes, the others lane by lane.
    void Evaluate4(const float t[4], const float r[4], float out[4]) const;
    // The same through the caller's caches (the curves' own are neither read nor written).
    float Evaluate(float t, float r, MinMaxCurveCaches& caches) const;
    void Evaluate4(const float t[4], const float r[4], float out[4], MinMaxCurveCaches& caches) const;

    // Lowest and highest value the curve can produce, scaled (unswapped for a negative scalar).
    std::pair<float, float> GetValueRange() const;
    bool IsPolynomialRepresentable(int state) const;
    void BuildPolynomialCurves(PolynomialCurvePair& pair, float scale, int state) const;
    // Ranges over t in 0..1 of the first and second integral of the value; (0, 0) for a value that
    // is neither optimized nor representable in eight segments.
    std::pair<float, float> GetIntegralRange() const;
    std::pair<float, float> GetDoubleIntegralRange() const;

    // "scalar", "maxCurve", "minCurve", "minMaxState", aligned; reads rebuild the fast forms.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Evaluate with the curves' own caches when both are null.
    float EvaluateThrough(float t, float r, AnimationCurve::Cache* maxCache, AnimationCurve::Cache* minCache) const;
    void Evaluate4Through(const float t[4], const float r[4], float out[4], MinMaxCurveCaches* caches) const;
};

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        Rebuild();
}

// The first integrals from 0 of one value's max and min forms (the min form from maxCurve in the
// modes that do not read minCurve), built once for a pass over many ages. The fast forms serve
// when asked and present, else the eight-segment form; a longer curve is integrated from its keys
// by Simpson's rule. Every mode integrates its curves, the constant one too (a flat max curve of 1
// gives the scalar times t).
struct MinMaxCurveIntegral
{
    void Build(const MinMaxCurve& curve, bool useFastForms);
    // Both integrals from 0 to t.
    void Evaluate(float t, float& max, float& min) const;

    enum Source : uint8_t
    {
        kSourceFastForms,
        kSourcePolynomials,
        kSourceKeys,
    };
    OptimizedCurve fastMax;
    OptimizedCurve fastMin;
    PolynomialCurvePair polynomials;
    const MinMaxCurve* keys = nullptr;
    Source source = kSourceFastForms;
};

// Integrate and DoubleIntegrate of both forms of one value.
void IntegrateOptimizedPair(OptimizedCurve& max, OptimizedCurve& min);
void DoubleIntegrateOptimizedPair(OptimizedCurve& max, OptimizedCurve& min);
void IntegratePolynomialPair(PolynomialCurvePair& pair);
void DoubleIntegratePolynomialPair(PolynomialCurvePair& pair);

// The four-lane evaluation of optimized forms and its scalar twin, which gives the same bits.
namespace minmax_kernels
{
void EvaluateOptimized4Simd(const OptimizedCurve& max, const OptimizedCurve& min, const float t[4], const float r[4],
                            float out[4]);
void EvaluateOptimized4Scalar(const OptimizedCurve& max, const OptimizedCurve& min, const float t[4],
                              const float r[4], float out[4]);
// Real roots of a*x^3 + b*x^2 + c*x + d, found in double precision; returns how many (0..3).
int CubicRoots(float a, float b, float c, float d, double roots[3]);
}
