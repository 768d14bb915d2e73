#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cfloat>
#include <cmath>
#include <xmmintrin.h>

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

ClampVelocityModule::~ClampVelocityModule() = default;

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    dampen = 1.0f;
}

void ClampVelocityModule::CheckConsistency()
{
    if (dampen < 0.0f)
        dampen = 0.0f;
    else if (dampen > 1.0f)
        dampen = 1.0f;
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
    {
        limit->scalar = limit->scalar > 0.0f ? limit->scalar : 0.0f;
        limit->Rebuild();
    }
}

namespace ClampVelocityDetail
{
constexpr float kAgePercentToNormalised = 0.01f;
constexpr float kMinSquaredSpeed = 0.00001f;

// The share of the excess one step removes. A dampen above 1 (scripts and animations store it
// unchecked) would raise a negative base to a fractional power and give NaN velocities; a base held
// at 0 makes it a hard limit instead. A dampen below 0 keeps its base above 1, so the excess grows.
void RemovedShares(float dampen, const float dt[4], float out[4])
{
    float base = 1.0f - dampen;
    base = base < 0.0f ? 0.0f : base;
    for (int k = 0; k < 4; ++k)
        out[k] = 1.0f - powf(base, 30.0f * dt[k]);
}

// The magnitude limit: the fast forms (blended in the two-value modes) or, without them, the
// scaled curves, of which only the two-curve mode blends.
float MagnitudeLimit(const MinMaxCurve& c, float t, float r)
{
    if (c.minMaxState == kMinMaxStateScalar)
        return c.scalar;
    if (c.isOptimized)
    {
        const float hi = c.optimizedMax.Evaluate(t);
        if (!UsesMinCurve(c.minMaxState))
            return hi;
        const float lo = c.optimizedMin.Evaluate(t);
        return lo + (hi - lo) * r;
    }
    const float hi = c.scalar * c.maxCurve.Evaluate(t);
    if (c.minMaxState != kMinMaxStateTwoCurves)
        return hi;
    const float lo = c.scalar * c.minCurve.Evaluate(t);
    return lo + (hi - lo) * r;
}

// One component pulled towards its limit; a NaN limit fails the test and leaves it.
inline float LimitComponent(float c, float limit, float share)
{
    const float size = std::fabs(c);
    if (!(limit < size))
        return c;
    const float pulled = size + (limit - size) * share;
    return c < 0.0f ? -pulled : pulled;
}

void LimitMagnitudes(const ClampVelocityModule& m, ParticleStreams& s, uint32_t first, uint32_t end,
                     const float share[4])
{
    for (uint32_t i = first; i < end; i += 4)
    {
        float q[4], y[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = i + k;
            const float vx = s.velocity.x[p] + s.animatedVelocity.x[p];
            const float vy = s.velocity.y[p] + s.animatedVelocity.y[p];
            const float vz = s.velocity.z[p] + s.animatedVelocity.z[p];
            q[k] = vx * vx + vy * vy + vz * vz;
        }
        ClampVelocityReciprocalSqrt4(q, y);
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = i + k;
            const float t = s.agePercent[p] * kAgePercentToNormalised;
            Rand random(s.randomSeed[p] + kClampVelocityRandomOffset);
            const float limit = MagnitudeLimit(m.magnitude, t, random.GetFloat());
            const float ax = s.animatedVelocity.x[p], ay = s.animatedVelocity.y[p], az = s.animatedVelocity.z[p];
            const float vx = s.velocity.x[p] + ax, vy = s.velocity.y[p] + ay, vz = s.velocity.z[p] + az;
            const float speed = std::sqrt(q[k]);
            const float scale = q[k] > kMinSquaredSpeed ? y[k] : 0.0f;
            const float limited = limit < speed ? speed + (limit - speed) * share[k] : speed;
            s.velocity.x[p] = vx * scale * limited - ax;
            s.velocity.y[p] = vy * scale * limited - ay;
            s.velocity.z[p] = vz * scale * limited - az;
        }
    }
}

template<bool kConvert>
void LimitAxes(const ClampVelocityModule& m, const Matrix3x3f& there, const Matrix3x3f& back, ParticleStreams& s,
               uint32_t first, uint32_t end, const float share[4])
{
    for (uint32_t i = first; i < end; i += 4)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = i + k;
            const float t = s.agePercent[p] * kAgePercentToNormalised;
            Rand random(s.randomSeed[p] + kClampVelocityRandomOffset);
            const float r1 = random.GetFloat();
            const float r2 = random.GetFloat();
            const float r3 = random.GetFloat();
            const Vector3f animated(s.animatedVelocity.x[p], s.animatedVelocity.y[p], s.animatedVelocity.z[p]);
            Vector3f w = Vector3f(s.velocity.x[p], s.velocity.y[p], s.velocity.z[p]) + animated;
            if constexpr (kConvert)
                w = there.MultiplyVector3(w);
            w.z = LimitComponent(w.z, m.z.Evaluate(t, r1), share[k]);
            w.y = LimitComponent(w.y, m.y.Evaluate(t, r2), share[k]);
            w.x = LimitComponent(w.x, m.x.Evaluate(t, r3), share[k]);
            if constexpr (kConvert)
                w = back.MultiplyVector3(w);
            s.velocity.x[p] = w.x - animated.x;
            s.velocity.y[p] = w.y - animated.y;
            s.velocity.z[p] = w.z - animated.z;
        }
    }
}
} // namespace ClampVelocityDetail

void ClampVelocityReciprocalSqrt4(const float q[4], float out[4])
{
    const __m128 value = _mm_loadu_ps(q);
    __m128 y = _mm_mul_ps(_mm_rsqrt_ps(value), _mm_set1_ps(0.9999998f));
    // The estimate of 0 is infinity; capped, the refinement stays finite (the caller drops it).
    y = _mm_min_ps(y, _mm_set1_ps(FLT_MAX));
    const __m128 y2 = _mm_mul_ps(y, y);
    const __m128 refined = _mm_mul_ps(_mm_mul_ps(y, _mm_set1_ps(0.5f)),
                                      _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(value, y2)));
    _mm_storeu_ps(out, refined);
}

void ClampVelocityModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                 ParticleStreams& streams, uint32_t first, uint32_t end, const float dt[4]) const
{
    if (first >= end)
        return;
    float share[4];
    ClampVelocityDetail::RemovedShares(dampen, dt, share);
    if (!separateAxis)
    {
        ClampVelocityDetail::LimitMagnitudes(*this, streams, first, end, share);
        return;
    }
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    Matrix3x3f there, back;
    SelectSpaceRotation(world, inWorldSpace, state.worldToLocal, state.localToWorld, there, back);
    if (world == inWorldSpace)
        ClampVelocityDetail::LimitAxes<false>(*this, there, back, streams, first, end, share);
    else
        ClampVelocityDetail::LimitAxes<true>(*this, there, back, streams, first, end, share);
}
