#pragma once
// The custom-data streams of a particle store made to exist, for tests that write custom data into
// particles without going through a module or the script data access.

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cstdint>

// Makes customData[index] exist with the particle count (zeros); other indices do nothing.
inline void RequireCustomData(ParticleStreams& streams, int32_t index)
{
    if (index < 0 || index > 1)
        return;
    dynamic_array<Vector4f>& data = streams.customData[index];
    if (data.capacity() == 0)
        data.reserve(streams.GetCapacity() > 0 ? streams.GetCapacity() : 1);
    data.resize(streams.GetParticleCount());
}
