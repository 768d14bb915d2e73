#include "Runtime/ParticleSystem/Modules/TrailModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// count particles with trail rings at the origin, each living 4 seconds, at the start of their
// life, stepped by a trail module in world space.
struct TrailRig
{
    explicit TrailRig(uint32_t count, bool perAxisSizes = false) : count(count)
    {
        mainState.Reset();
        mainState.moveWithTransform = kSimulationSpaceWorld;
        streams = ParticleStreams::Create();
        if (perAxisSizes)
            streams->Require3DSize();
        streams->RequireTrails();
        streams->Reserve(32);
        streams->Resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            streams->position.x[i] = streams->position.y[i] = streams->position.z[i] = 0.0f;
            streams->agePercent[i] = 0.0f;
            streams->invStartLifetime[i] = 0.25f;
            streams->size.x[i] = 1.0f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 5);
        }
        trail.enabled = true;
    }
    ~TrailRig() { streams->Release(); }
    TrailRig(const TrailRig&) = delete;
    TrailRig& operator=(const TrailRig&) = delete;

    void Step(float dt)
    {
        trail.Update(mainState, state, *streams, 0, &dt);
    }
    // Moves every particle dx along x, then steps.
    void MoveAndStep(float dx, float dt)
    {
        for (uint32_t i = 0; i < count; ++i)
            streams->position.x[i] += dx;
        Step(dt);
    }
    uint32_t Points(uint32_t i) const { return streams->trailCount[i]; }
    // Particle i's points from oldest to newest.
    std::vector<ParticleTrailPoint> Trail(uint32_t i) const
    {
        std::vector<ParticleTrailPoint> points;
        const uint32_t length = streams->trailLength;
        for (uint32_t k = 0; k < streams->trailCount[i]; ++k)
            points.push_back(streams->trailPoints[size_t(i) * length + (streams->trailStart[i] + k) % length]);
        return points;
    }

    uint32_t count;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    ParticleStreams* streams;
    TrailModule trail;
};
} // namespace

TEST(TrailModule, DefaultsRecordAPointOnceAParticleHasMovedFarEnough)
{
    const TrailModule fresh;
    EXPECT_FALSE(fresh.enabled);
    EXPECT_EQ(1.0f, fresh.ratio);
    EXPECT_EQ(0.2f, fresh.minVertexDistance);
    EXPECT_EQ(kMinMaxStateScalar, fresh.lifetime.minMaxState);
    EXPECT_EQ(1.0f, fresh.lifetime.scalar);
    EXPECT_EQ(1.0f, fresh.widthOverTrail.scalar);
    EXPECT_TRUE(fresh.dieWithParticles);
    EXPECT_TRUE(fresh.sizeAffectsWidth);
    EXPECT_TRUE(fresh.inheritParticleColor);
    EXPECT_FALSE(fresh.sizeAffectsLifetime);
    EXPECT_FALSE(fresh.worldSpace);
    EXPECT_EQ(0, fresh.textureMode);

    // 0.15 per step against a distance of 0.2: the first point at once, then every second step.
    TrailRig rig(4);
    const uint32_t expected[] = {1, 1, 2, 2, 3, 3, 4};
    rig.Step(0.125f);
    for (uint32_t step = 0; step < 7; ++step)
    {
        EXPECT_EQ(expected[step], rig.Points(0)) << "step " << step;
        EXPECT_EQ(expected[step], rig.Points(3)) << "step " << step;
        rig.MoveAndStep(0.15f, 0.125f);
    }
    const std::vector<ParticleTrailPoint> points = rig.Trail(0);
    ASSERT_EQ(4u, points.size());
    EXPECT_NEAR(0.3f, points[1].x, 1e-6f);
    EXPECT_EQ(0.125f, points[0].time);
    EXPECT_EQ(0.375f, points[1].time);
    EXPECT_EQ(1.0f, rig.trail.trailClock);
}

TEST(TrailModule, APointIsAddedOnlyPastTheMinimumVertexDistance)
{
    // At 0.5: a particle exactly 0.5 from its newest point adds none, one a hair farther adds one.
    TrailRig rig(1);
    rig.trail.minVertexDistance = 0.5f;
    rig.Step(0.125f);
    ASSERT_EQ(1u, rig.Points(0));
    rig.MoveAndStep(0.5f, 0.125f);
    EXPECT_EQ(1u, rig.Points(0));
    rig.MoveAndStep(std::nextafter(0.5f, 1.0f) - 0.5f, 0.125f);
    EXPECT_EQ(2u, rig.Points(0));
}

TEST(TrailModule, PointsExpireAfterTheirShareOfTheParticlesLife)
{
    // A lifetime of half of a 4 s life: a point lives 2 s past its stamp, and longer when size
    // counts, by the largest axis.
    TrailRig rig(4);
    TrailRig sized(4, true);
    for (TrailRig* r : {&rig, &sized})
        r->trail.lifetime.SetScalar(0.5f);
    sized.trail.sizeAffectsLifetime = true;
    for (uint32_t i = 0; i < 4; ++i)
    {
        sized.streams->size.x[i] = 1.0f;
        sized.streams->size.y[i] = 3.0f;
        sized.streams->size.z[i] = 2.0f;
    }
    struct Expect
    {
        float clock;
        uint32_t plain, sized;
    };
    const Expect expects[] = {{0.25f, 1, 1}, {2.25f, 1, 1}, {2.75f, 0, 1}, {6.25f, 0, 1}, {6.75f, 0, 0}};
    float clock = 0.0f;
    for (const Expect& e : expects)
    {
        rig.Step(e.clock - clock);
        sized.Step(e.clock - clock);
        clock = e.clock;
        // Past its end a particle records no new point, so only expiry changes the trail.
        for (TrailRig* r : {&rig, &sized})
            for (uint32_t i = 0; i < 4; ++i)
                r->streams->agePercent[i] = 100.00001f;
        EXPECT_EQ(e.plain, rig.Points(2)) << "at " << e.clock;
        EXPECT_EQ(e.sized, sized.Points(2)) << "at " << e.clock << " with sizes (1, 3, 2)";
    }
}

TEST(TrailModule, TheRatioPicksTheSameParticlesEveryStep)
{
    struct Case
    {
        float ratio;
        bool all, none;
    };
    for (const Case c : {Case{0.0f, false, true}, Case{1.0f, true, false}, Case{0.5f, false, false}})
    {
        TrailRig rig(16);
        rig.trail.ratio = c.ratio;
        rig.Step(0.1f);
        rig.MoveAndStep(1.0f, 0.1f);
        uint32_t trailed = 0;
        for (uint32_t i = 0; i < 16; ++i)
        {
            const bool picked = c.ratio != 0.0f && !(c.ratio < ParticleRandom01(rig.streams->randomSeed[i], kTrailRatioRandomOffset));
            EXPECT_EQ(picked ? 2u : 0u, rig.Points(i)) << c.ratio << ", particle " << i;
            trailed += rig.Points(i) != 0;
        }
        if (c.all)
        {
            EXPECT_EQ(16u, trailed);
        }
        if (c.none)
        {
            EXPECT_EQ(0u, trailed);
        }
        if (!c.all && !c.none)
        {
            EXPECT_GT(trailed, 2u);
            EXPECT_LT(trailed, 14u);
        }
    }
}

TEST(TrailModule, AFullRingDoublesEveryRingKeepingTheOrder)
{
    // Particle 0's points expire after 2.5 s, so its ring has wrapped when particle 1's fifth
    // point doubles the rings.
    TrailRig rig(2);
    rig.streams->invStartLifetime[0] = 0.4f;
    ASSERT_EQ(4u, rig.streams->trailLength);
    for (int step = 1; step <= 5; ++step)
    {
        rig.MoveAndStep(1.0f, 1.0f);
        if (step == 4)
        {
            EXPECT_EQ(4u, rig.streams->trailLength);
        }
    }
    EXPECT_EQ(8u, rig.streams->trailLength);
    const std::vector<ParticleTrailPoint> grown = rig.Trail(1);
    ASSERT_EQ(5u, grown.size());
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(float(k + 1), grown[k].x) << k;
        EXPECT_EQ(float(k + 1), grown[k].time) << k;
    }
    const std::vector<ParticleTrailPoint> wrapped = rig.Trail(0);
    ASSERT_EQ(3u, wrapped.size());
    EXPECT_EQ(3.0f, wrapped[0].x);
    EXPECT_EQ(4.0f, wrapped[1].x);
    EXPECT_EQ(5.0f, wrapped[2].x);
    EXPECT_EQ(0u, rig.streams->trailStart[0]) << "the copy starts every ring at its oldest point";
    EXPECT_EQ(2u, rig.streams->trailHead[0]);
    // The next record lands behind the newest point.
    rig.MoveAndStep(1.0f, 1.0f);
    EXPECT_EQ(6.0f, rig.Trail(1).back().x);
    EXPECT_EQ(5u, rig.Points(1)) << "the first point expired";
}

TEST(TrailModule, DeadParticlesOnlyLetTheirTrailsFade)
{
    TrailRig rig(4);
    rig.trail.dieWithParticles = false;
    rig.Step(0.5f);
    rig.streams->agePercent[1] = 100.00001f;
    rig.MoveAndStep(1.0f, 0.5f);
    EXPECT_EQ(2u, rig.Points(0));
    EXPECT_EQ(1u, rig.Points(1)) << "a dead particle records nothing";
    rig.Step(4.0f);
    EXPECT_EQ(0u, rig.Points(1)) << "but its points still expire";
}

TEST(TrailModule, WorldSpacePointsOfALocalSystem)
{
    struct Case
    {
        int32_t space;
        bool worldSpace;
        float x;
    };
    for (const Case c : {Case{0, true, 11.0f}, Case{0, false, 1.0f}, Case{kSimulationSpaceWorld, true, 1.0f}})
    {
        TrailRig rig(1);
        rig.mainState.moveWithTransform = c.space;
        rig.trail.worldSpace = c.worldSpace;
        rig.state.localToWorld.MakeTranslation(Vector3f(10.0f, 0.0f, 0.0f));
        rig.streams->position.x[0] = 1.0f;
        rig.Step(0.1f);
        ASSERT_EQ(1u, rig.Points(0));
        EXPECT_EQ(c.x, rig.Trail(0)[0].x) << c.space << (c.worldSpace ? " world points" : " local points");
    }
}

TEST(TrailModule, VertexTotalsCountTwoPerPointAndFourPerTrail)
{
    // Particles 0 and 1 stay on their first point, particle 2 moves a unit a step; then particle 0's
    // trail is emptied as a disabled module would.
    TrailRig rig(3);
    for (int step = 0; step < 3; ++step)
    {
        rig.Step(0.1f);
        rig.streams->position.x[2] += 1.0f;
    }
    rig.streams->trailCount[0] = 0;
    rig.trail.ComputeVertexCount(*rig.streams);
    ASSERT_EQ(0u, rig.Points(0));
    ASSERT_EQ(1u, rig.Points(1));
    ASSERT_EQ(3u, rig.Points(2));
    EXPECT_EQ(0u + 6u + 10u, rig.trail.vertexTotal);
}

TEST(TrailModule, LoadingClampsResetKeepsModesAndEveryTransferRoundTrips)
{
    TrailModule module;
    module.ratio = 2.0f;
    module.lifetime.SetScalar(1.5f);
    module.minVertexDistance = -1.0f;
    module.widthOverTrail.SetScalar(-0.5f);
    module.CheckConsistency();
    EXPECT_EQ(1.0f, module.ratio);
    EXPECT_EQ(1.0f, module.lifetime.scalar);
    EXPECT_EQ(0.0f, module.minVertexDistance);
    EXPECT_EQ(0.0f, module.widthOverTrail.scalar);

    module.lifetime.minMaxState = kMinMaxStateTwoScalars;
    module.colorOverTrail.minMaxState = kMinMaxGradientTwoColors;
    module.colorOverTrail.maxColor = ColorRGBA32(1, 2, 3, 4);
    module.trailClock = 9.0f;
    module.Reset();
    EXPECT_EQ(kMinMaxStateTwoScalars, module.lifetime.minMaxState) << "reset keeps the curve's mode";
    EXPECT_EQ(kMinMaxGradientColor, module.colorOverTrail.minMaxState);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), module.colorOverTrail.maxColor) << "and the gradient's colours";
    EXPECT_EQ(0.0f, module.trailClock);

    TrailModule stored;
    stored.enabled = true;
    stored.ratio = 0.25f;
    stored.lifetime.SetScalar(0.75f);
    stored.minVertexDistance = 0.5f;
    stored.textureMode = 1;
    stored.worldSpace = true;
    stored.dieWithParticles = false;
    stored.inheritParticleColor = false;
    stored.colorOverLifetime.maxColor = ColorRGBA32(10, 20, 30, 40);
    stored.widthOverTrail.SetScalar(2.0f);
    stored.trailClock = 3.0f;
    const std::vector<std::string> fields = {"enabled",          "ratio",           "lifetime",
                                             "minVertexDistance", "textureMode",     "worldSpace",
                                             "dieWithParticles",  "sizeAffectsWidth", "sizeAffectsLifetime",
                                             "inheritParticleColor", "colorOverLifetime", "widthOverTrail",
                                             "colorOverTrail"};
    EXPECT_EQ(fields, ModuleFieldNames(stored));
    ExpectEveryTransferRoundTrips(stored, [&](const TrailModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_EQ(0.25f, read.ratio) << kind;
        EXPECT_EQ(0.75f, read.lifetime.scalar) << kind;
        EXPECT_EQ(0.5f, read.minVertexDistance) << kind;
        EXPECT_EQ(1, read.textureMode) << kind;
        EXPECT_TRUE(read.worldSpace) << kind;
        EXPECT_FALSE(read.dieWithParticles) << kind;
        EXPECT_TRUE(read.sizeAffectsWidth) << kind;
        EXPECT_FALSE(read.inheritParticleColor) << kind;
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), read.colorOverLifetime.maxColor) << kind;
        EXPECT_EQ(2.0f, read.widthOverTrail.scalar) << kind;
    });
}
