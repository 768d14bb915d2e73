#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
WindZoneRecord Zone(int32_t mode, const Vector3f& position, const Vector3f& direction, float radius, float strength)
{
    return WindZoneRecord{{position.x, position.y, position.z},
                          {direction.x, direction.y, direction.z},
                          mode,
                          radius,
                          strength};
}

} // namespace

TEST(ExternalForcesModule, DirectionalWindPushesAlongTheZoneInTheSimulationFrame)
{
    struct Case
    {
        const char* name;
        int32_t space;
        float multiplier;
        Vector3f direction;
        Vector3f perSecond;
    };
    // Strength 2 along world x; the emitter turned a quarter about z (world x is its -y).
    const Case cases[] = {
        {"world simulation", kSimulationSpaceWorld, 1.0f, {1, 0, 0}, {2, 0, 0}},
        {"multiplier 0", kSimulationSpaceWorld, 0.0f, {1, 0, 0}, {0, 0, 0}},
        {"multiplier -1", kSimulationSpaceWorld, -1.0f, {1, 0, 0}, {-2, 0, 0}},
        {"zone scaled by 2", kSimulationSpaceWorld, 1.0f, {2, 0, 0}, {4, 0, 0}},
        {"local simulation", kSimulationSpaceLocal, 1.0f, {1, 0, 0}, {0, -2, 0}},
    };
    for (const Case& c : cases)
    {
        ParticleModuleRig rig(4);
        rig.mainState.moveWithTransform = c.space;
        rig.TurnEmitterQuarterAboutZ();
        ExternalForcesModule module;
        module.multiplier = c.multiplier;
        WindZoneRecord zones[1] = {Zone(kWindZoneModeDirectional, {9, 9, 9}, c.direction, 0.0f, 2.0f)};
        rig.state.windZones = zones;
        rig.state.windZoneCount = 1;
        const float dt[4] = {0.5f, 0.25f, 0.0f, 1.0f};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 4, dt);
        for (uint32_t k = 0; k < 4; ++k)
            ExpectVectorNear(c.perSecond * dt[k], rig.Velocity(k), 1e-5f, c.name);
        rig.state.windZones = nullptr;
    }
}

TEST(ExternalForcesModule, SphereZonesPullTowardsTheirCentreAndFadeAtTheRadius)
{
    ParticleModuleRig rig(4);
    rig.mainState.moveWithTransform = kSimulationSpaceWorld;
    ExternalForcesModule module;
    WindZoneRecord zones[1] = {Zone(kWindZoneModeSpherical, {0, 0, 0}, {0, 0, 1}, 4.0f, 1.0f)};
    rig.state.windZones = zones;
    rig.state.windZoneCount = 1;
    // At the centre, at half the radius, beyond it.
    rig.streams->position.x[1] = 2.0f;
    rig.streams->position.y[2] = 5.0f;
    rig.state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    rig.state.boundsMax = Vector3f(2.0f, 5.0f, 1.0f);
    const float dt[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 3, dt);
    ExpectVectorNear(Vector3f(0, 0, 0), rig.Velocity(0), 1e-5f, "centre");
    ExpectVectorNear(Vector3f(-0.75f, 0, 0), rig.Velocity(1), 1e-5f, "half the radius");
    ExpectVectorNear(Vector3f(0, 0, 0), rig.Velocity(2), 1e-5f, "beyond the radius");

    // A sphere that misses the bounds is skipped, even for a particle that has since moved inside.
    rig.state.boundsMin = Vector3f(10.0f, 10.0f, 10.0f);
    rig.state.boundsMax = Vector3f(11.0f, 11.0f, 11.0f);
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 3, dt);
    ExpectVectorNear(Vector3f(-0.75f, 0, 0), rig.Velocity(1), 1e-5f, "missed bounds");
    // Radius 0 never reaches anything.
    zones[0].radius = 0.0f;
    rig.state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    module.Update(rig.mainState, rig.state, *rig.streams, 0, 3, dt);
    ExpectVectorNear(Vector3f(-0.75f, 0, 0), rig.Velocity(1), 1e-5f, "radius 0");
    rig.state.windZones = nullptr;

    // The distance to the centre is taken over all three axes: half the radius along y and along z
    // pulls as along x.
    ParticleModuleRig axes(4);
    axes.mainState.moveWithTransform = kSimulationSpaceWorld;
    zones[0].radius = 4.0f;
    axes.state.windZones = zones;
    axes.state.windZoneCount = 1;
    axes.streams->position.y[0] = 2.0f;
    axes.streams->position.z[1] = -2.0f;
    axes.state.boundsMin = Vector3f(-1.0f, -1.0f, -2.0f);
    axes.state.boundsMax = Vector3f(1.0f, 2.0f, 1.0f);
    module.Update(axes.mainState, axes.state, *axes.streams, 0, 2, dt);
    ExpectVectorNear(Vector3f(0, -0.75f, 0), axes.Velocity(0), 1e-5f, "half the radius along y");
    ExpectVectorNear(Vector3f(0, 0, 0.75f), axes.Velocity(1), 1e-5f, "half the radius along z");
    axes.state.windZones = nullptr;
}

// A sphere reaches the particles when it comes within its radius of their bounds on either side
// along x, the bounds lying well off the origin (10 to 12 on x, -1 to 1 on y and z). A zone of
// radius 3 at x 14 or 8 lies 2 from them and pulls, by (1 - (d / 3)^2) a second at distance d: 0.75
// at 1.5, 5 / 9 at 2. One at x 16 or 6 lies 4 from them and pulls nothing, though its particle lies
// 1.5 from it.
TEST(ExternalForcesModule, ASphereOffTheBoundsAlongXPullsOnlyWithinItsRadiusOfThem)
{
    const struct
    {
        float zoneX;
        float particleX;
        float pullX;
    } cases[] = {{14.0f, 12.5f, 0.75f}, {8.0f, 10.0f, -5.0f / 9.0f}, {16.0f, 14.5f, 0.0f}, {6.0f, 7.5f, 0.0f}};
    for (const auto& c : cases)
    {
        ParticleModuleRig rig(4);
        rig.mainState.moveWithTransform = kSimulationSpaceWorld;
        ExternalForcesModule module;
        WindZoneRecord zones[1] = {Zone(kWindZoneModeSpherical, {c.zoneX, 0, 0}, {0, 0, 1}, 3.0f, 1.0f)};
        rig.state.windZones = zones;
        rig.state.windZoneCount = 1;
        rig.state.boundsMin = Vector3f(10.0f, -1.0f, -1.0f);
        rig.state.boundsMax = Vector3f(12.0f, 1.0f, 1.0f);
        rig.streams->position.x[0] = c.particleX;
        const float dt[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        module.Update(rig.mainState, rig.state, *rig.streams, 0, 1, dt);
        ExpectVectorNear(Vector3f(c.pullX, 0, 0), rig.Velocity(0), 1e-5f, "zone off the bounds along x");
        rig.state.windZones = nullptr;
    }
}

TEST(ExternalForcesModule, PulseAroundTheMainStrength)
{
    EXPECT_FLOAT_EQ(2.0f * 1.999f, PulsedWindStrength(2.0f, 1.0f, 0.7f, 0.0f));
    EXPECT_FLOAT_EQ(2.0f, PulsedWindStrength(2.0f, 0.0f, 0.7f, 3.0f));
    // At pi a = pi: cos(pi) + cos(0.375 pi) + cos(0.05 pi).
    const float a = 3.1415927f;
    EXPECT_FLOAT_EQ(1.0f + 0.333f * 0.5f * (cosf(a) + cosf(0.375f * a) + cosf(0.05f * a)),
                    PulsedWindStrength(1.0f, 0.5f, 1.0f, 1.0f));
    ExternalForcesModule module;
    EXPECT_EQ(1.0f, module.multiplier);
}
