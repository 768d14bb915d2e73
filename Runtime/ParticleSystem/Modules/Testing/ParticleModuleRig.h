#pragma once
// A particle storage of a few particles at the origin, at rest, with chosen ages and seeds far
// apart, and the main settings and state a module update reads; for the module tests.

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cstdint>

struct ParticleModuleRig
{
    explicit ParticleModuleRig(uint32_t count) : count(count)
    {
        mainState.Reset();
        mainState.moveWithTransform = kSimulationSpaceLocal;
        streams = ParticleStreams::Create();
        streams->Reserve(32 * ((count + 31) / 32));
        streams->Resize(count);
        // The padding of the last group of four too, which the module loops compute alongside.
        for (uint32_t i = 0; i < streams->GetCapacity(); ++i)
        {
            streams->position.x.data[i] = streams->position.y.data[i] = streams->position.z.data[i] = 0.0f;
            SetVelocity(i, 0.0f, 0.0f, 0.0f);
            streams->animatedVelocity.x.data[i] = streams->animatedVelocity.y.data[i] =
                streams->animatedVelocity.z.data[i] = 0.0f;
            streams->agePercent.data[i] = 0.0f;
            streams->invStartLifetime.data[i] = 1.0f;
            streams->randomSeed.data[i] = 0x9E3779B9u * (i + 1);
            streams->color.data[i] = 0xFFFFFFFFu;
        }
    }
    ~ParticleModuleRig() { streams->Release(); }
    ParticleModuleRig(const ParticleModuleRig&) = delete;
    ParticleModuleRig& operator=(const ParticleModuleRig&) = delete;

    void SetVelocity(uint32_t i, float x, float y, float z)
    {
        streams->velocity.x.data[i] = x;
        streams->velocity.y.data[i] = y;
        streams->velocity.z.data[i] = z;
    }
    Vector3f Velocity(uint32_t i) const
    {
        return Vector3f(streams->velocity.x[i], streams->velocity.y[i], streams->velocity.z[i]);
    }
    Vector3f Position(uint32_t i) const
    {
        return Vector3f(streams->position.x[i], streams->position.y[i], streams->position.z[i]);
    }
    // The emitter turned a quarter about z (x to y), with a translation that rotations never show.
    void TurnEmitterQuarterAboutZ()
    {
        Matrix4x4f m = Matrix4x4f::kIdentity;
        m.Get(0, 0) = 0.0f;
        m.Get(1, 0) = 1.0f;
        m.Get(0, 1) = -1.0f;
        m.Get(1, 1) = 0.0f;
        m.Get(0, 3) = 5.0f;
        m.Get(1, 3) = 6.0f;
        state.localToWorld = m;
        Matrix4x4f::InvertAffine(m, state.worldToLocal);
    }

    uint32_t count;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    ParticleStreams* streams;
};

inline void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}
