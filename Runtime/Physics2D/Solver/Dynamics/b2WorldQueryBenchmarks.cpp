// b2World::RayCast of 10,000 rays of length 10 through 10,000 circles scattered over a 100 × 100
// field, the callback keeping the nearest hit, beside its anchor: a loop that casts each ray
// against every circle and keeps the nearest. Both must find the same nearest hit for every ray
// (checked once before timing). The goal is the world's cast at least 20 times faster.

// goal BM_World_RayCastNearest <= 0.05 x BM_FlatLoop_RayCastEveryCircle

#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kRayBenchCircles = 10000;
constexpr int32_t kRayBenchRays = 10000;
constexpr float kRayBenchField = 100.0f;
constexpr float kRayBenchLength = 10.0f;
constexpr float kRayBenchRadius = 0.25f;
volatile uint32_t g_rayBenchSink = 0;

// A fixed linear congruential sequence in [0, 1), so that both sides see the same field.
class RayBenchRandom
{
public:
    float Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<float>(m_state >> 8) / 16777216.0f;
    }

private:
    uint32_t m_state = 12345u;
};

struct NearestHit
{
    // Index of the circle hit, −1 for none.
    int32_t circle;
    float fraction;
};

class NearestHitCallback : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit.circle = static_cast<int32_t>(reinterpret_cast<intptr_t>(fixture->GetUserData()));
        hit.fraction = fraction;
        return fraction;
    }
    NearestHit hit = {-1, 1.0f};
};

class RayBenchField
{
public:
    RayBenchField() : m_world(b2testing::MakeWorld(b2Vec2_zero))
    {
        RayBenchRandom random;
        b2CircleShape circle;
        circle.m_radius = kRayBenchRadius;
        for (int32_t i = 0; i < kRayBenchCircles; ++i)
        {
            b2BodyDef def;
            def.position.Set(random.Next() * kRayBenchField, random.Next() * kRayBenchField);
            b2Body* body = m_world->CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.userData = reinterpret_cast<void*>(static_cast<intptr_t>(i));
            body->CreateFixture(&fixture, false);
            m_transforms.push_back(body->GetTransform());
        }
        m_circle = circle;
        for (int32_t i = 0; i < kRayBenchRays; ++i)
        {
            b2Vec2 p1(random.Next() * kRayBenchField, random.Next() * kRayBenchField);
            float angle = random.Next() * b2_twoPi;
            m_rays.push_back(p1);
            m_rays.push_back(p1 + kRayBenchLength * b2Vec2(cosf(angle), sinf(angle)));
        }
    }

    NearestHit CastWorld(int32_t ray) const
    {
        NearestHitCallback callback;
        m_world->RayCast(&callback, m_rays[2 * ray], m_rays[2 * ray + 1]);
        return callback.hit;
    }

    NearestHit CastEveryCircle(int32_t ray) const
    {
        b2RayCastInput input;
        input.p1 = m_rays[2 * ray];
        input.p2 = m_rays[2 * ray + 1];
        input.maxFraction = 1.0f;
        NearestHit nearest = {-1, 1.0f};
        for (int32_t i = 0; i < kRayBenchCircles; ++i)
        {
            b2RayCastOutput output;
            if (m_circle.RayCast(&output, input, m_transforms[i], 0) && output.fraction < nearest.fraction)
                nearest = NearestHit{i, output.fraction};
        }
        return nearest;
    }

    // Every ray's nearest hit alike on both sides, and enough of them hitting to mean something.
    bool SameNearestHits(int32_t* hits) const
    {
        *hits = 0;
        for (int32_t ray = 0; ray < kRayBenchRays; ++ray)
        {
            NearestHit world = CastWorld(ray);
            NearestHit anchor = CastEveryCircle(ray);
            if (world.circle != anchor.circle || memcmp(&world.fraction, &anchor.fraction, sizeof(float)) != 0)
                return false;
            *hits += world.circle >= 0 ? 1 : 0;
        }
        return true;
    }

private:
    std::unique_ptr<b2World> m_world;
    b2CircleShape m_circle;
    std::vector<b2Transform> m_transforms;
    // Two end points per ray.
    std::vector<b2Vec2> m_rays;
};

uint32_t HitChecksum(const NearestHit& hit)
{
    uint32_t bits;
    memcpy(&bits, &hit.fraction, sizeof(bits));
    return bits * 31u + static_cast<uint32_t>(hit.circle);
}

void BM_World_RayCastNearest(benchmark::State& state)
{
    RayBenchField field;
    int32_t hits = 0;
    if (!field.SameNearestHits(&hits) || hits < kRayBenchRays / 4)
    {
        state.SkipWithError("the world's cast and the loop over every circle disagree on a nearest hit");
        return;
    }
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int32_t ray = 0; ray < kRayBenchRays; ++ray)
            sum = sum * 7u + HitChecksum(field.CastWorld(ray));
        g_rayBenchSink = g_rayBenchSink + sum;
    }
    state.counters["rays"] = benchmark::Counter(
        static_cast<double>(kRayBenchRays) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_World_RayCastNearest)->Unit(benchmark::kMillisecond);

void BM_FlatLoop_RayCastEveryCircle(benchmark::State& state)
{
    RayBenchField field;
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int32_t ray = 0; ray < kRayBenchRays; ++ray)
            sum = sum * 7u + HitChecksum(field.CastEveryCircle(ray));
        g_rayBenchSink = g_rayBenchSink + sum;
    }
    state.counters["rays"] = benchmark::Counter(
        static_cast<double>(kRayBenchRays) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlatLoop_RayCastEveryCircle)->Unit(benchmark::kMillisecond);
} // namespace
