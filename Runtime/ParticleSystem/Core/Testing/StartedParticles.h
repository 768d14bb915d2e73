#pragma once
// Particles as the start values leave them, for the shape tests to emit onto: at the origin,
// moving along +z at speed 1, all of one colour.

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cstdint>

struct StartedParticles
{
    explicit StartedParticles(uint32_t count, uint32_t startColor = 0xFFFFFFFFu)
    {
        streams = ParticleStreams::Create();
        streams->Reserve(count);
        streams->Resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            streams->position.x[i] = streams->position.y[i] = streams->position.z[i] = 0.0f;
            streams->velocity.x[i] = streams->velocity.y[i] = 0.0f;
            streams->velocity.z[i] = 1.0f;
            streams->color[i] = startColor;
        }
    }
    ~StartedParticles() { ParticleStreams::Destroy(streams); }
    StartedParticles(const StartedParticles&) = delete;
    StartedParticles& operator=(const StartedParticles&) = delete;
    ParticleStreams* streams;
};

// A colour stream entry: bytes r, g, b, a in memory order.
inline uint32_t PackColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}
