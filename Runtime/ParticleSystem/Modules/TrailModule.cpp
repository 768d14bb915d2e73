#include "Runtime/ParticleSystem/Modules/TrailModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

namespace TrailDetail
{
constexpr float kTrailAgeToNormalised = 0.01f;

float TrailClamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The point lifetime's share of the particle's life: the constant forms read no age and draw
// nothing per step beyond the two-constant blend.
float TrailLifetimeFraction(const MinMaxCurve& lifetime, float t, uint32_t seed, MinMaxCurveCaches& caches)
{
    if (lifetime.minMaxState == kMinMaxStateScalar)
        return lifetime.scalar;
    const float r = UsesMinCurve(lifetime.minMaxState) ? ParticleRandom01(seed, kTrailLifetimeRandomOffset) : 0.0f;
    return lifetime.Evaluate(t, r, caches);
}

float LargestTrailSize(const ParticleStreams& s, uint32_t i)
{
    float size = s.size.x[i];
    if (s.has3DSize)
    {
        size = s.size.y[i] > size ? s.size.y[i] : size;
        size = s.size.z[i] > size ? s.size.z[i] : size;
    }
    return size;
}
} // namespace TrailDetail

using namespace TrailDetail;

TrailModule::TrailModule() : ParticleSystemModule(false)
{
    Reset();
}

TrailModule::~TrailModule() = default;

void TrailModule::Reset()
{
    enabled = false;
    ratio = 1.0f;
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    lifetime.scalar = 1.0f;
    lifetime.Rebuild();
    widthOverTrail.scalar = 1.0f;
    widthOverTrail.Rebuild();
    colorOverLifetime.minMaxState = kMinMaxGradientColor;
    colorOverTrail.minMaxState = kMinMaxGradientColor;
    trailClock = 0.0f;
    vertexTotal = 0;
}

void TrailModule::CheckConsistency()
{
    ratio = TrailClamp01(ratio);
    lifetime.scalar = TrailClamp01(lifetime.scalar);
    lifetime.Rebuild();
    minVertexDistance = minVertexDistance < 0.0f ? 0.0f : minVertexDistance;
    widthOverTrail.scalar = widthOverTrail.scalar < 0.0f ? 0.0f : widthOverTrail.scalar;
    widthOverTrail.Rebuild();
}

void TrailModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                         ParticleStreams& s, uint32_t first, const float* stepTime)
{
    if (!s.hasTrails || s.trailLength == 0)
        return;
    trailClock += stepTime[0];
    const float clock = trailClock;
    const float d2 = minVertexDistance * minVertexDistance;
    const bool toWorld = worldSpace && mainState.moveWithTransform != kSimulationSpaceWorld;
    // A ratio of 1 or more trails every particle, so the draw is taken only for a true share.
    const bool recordsNone = ratio == 0.0f;
    const bool drawsRatio = !recordsNone && ratio < 1.0f;
    MinMaxCurveCaches caches;
    const bool constantLifetime = lifetime.minMaxState == kMinMaxStateScalar;
    const float lifetimeScalar = lifetime.scalar;
    const bool sizedLifetime = sizeAffectsLifetime;
    const float share = ratio;

    // The streams in locals: the stores into the rings and indices would otherwise make every
    // pointer and the ring length be read again for each particle.
    const uint32_t n = s.GetParticleCount() < s.trailParticles ? s.GetParticleCount() : s.trailParticles;
    const float* __restrict px = s.position.x.data;
    const float* __restrict py = s.position.y.data;
    const float* __restrict pz = s.position.z.data;
    const float* __restrict age = s.agePercent.data;
    const float* __restrict inverseLife = s.invStartLifetime.data;
    uint32_t* __restrict heads = s.trailHead.data;
    uint32_t* __restrict starts = s.trailStart.data;
    uint32_t* __restrict counts = s.trailCount.data;
    uint32_t capacity = s.trailLength;
    ParticleTrailPoint* __restrict rings = s.trailPoints.data();
    for (uint32_t i = first; i < n; ++i)
    {
        ParticleTrailPoint* ring = rings + size_t(i) * capacity;
        uint32_t count = counts[i];

        float f = constantLifetime ? lifetimeScalar
                                   : TrailLifetimeFraction(lifetime, age[i] * kTrailAgeToNormalised, s.randomSeed[i], caches);
        if (sizedLifetime)
            f *= LargestTrailSize(s, i);
        const float pointLifetime = f / inverseLife[i];
        if (count != 0)
        {
            uint32_t oldest = starts[i];
            while (count != 0 && clock > ring[oldest].time + pointLifetime)
            {
                oldest = oldest + 1 == capacity ? 0 : oldest + 1;
                --count;
            }
            starts[i] = oldest;
            counts[i] = count;
        }

        // A dead particle kept for its trail only lets the trail fade.
        if (age[i] >= 100.0f || recordsNone ||
            (drawsRatio && share < ParticleRandom01(s.randomSeed[i], kTrailRatioRandomOffset)))
            continue;
        Vector3f p(px[i], py[i], pz[i]);
        if (toWorld)
            p = state.localToWorld.MultiplyPoint3(p);
        if (count != 0)
        {
            const ParticleTrailPoint& newest = ring[heads[i]];
            const float dx = p.x - newest.x, dy = p.y - newest.y, dz = p.z - newest.z;
            if (!(dx * dx + dy * dy + dz * dz > d2))
                continue;
        }
        if (__builtin_expect(count == capacity, 0))
        {
            if (!s.GrowTrails())
                continue;
            capacity = s.trailLength;
            rings = s.trailPoints.data();
            heads = s.trailHead.data;
            starts = s.trailStart.data;
            counts = s.trailCount.data;
            ring = rings + size_t(i) * capacity;
        }
        const uint32_t head = heads[i] + 1 >= capacity ? 0 : heads[i] + 1;
        ring[head] = ParticleTrailPoint{p.x, p.y, p.z, clock};
        heads[i] = head;
        counts[i] = count + 1;
    }
}

void TrailModule::ComputeVertexCount(const ParticleStreams& streams)
{
    // Only particles the rings are laid out for have points.
    const uint32_t count = streams.GetParticleCount();
    const uint32_t n = streams.hasTrails ? (count < streams.trailParticles ? count : streams.trailParticles) : 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (streams.trailCount[i] != 0)
            total += 2 * streams.trailCount[i] + 4;
    vertexTotal = total;
}
