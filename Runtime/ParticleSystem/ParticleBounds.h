#pragma once
// The particle pass of a system's bounds: minimum and maximum over positions four particles at a
// time, and for stretched billboards over each particle's tail point as well. The streams are
// padded to whole groups of four before the pass runs. A four-lane form and its scalar twin that
// gives the same bits; particle jobs call it on their own system's streams.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct ParticleBoundsInput
{
    const float* position[3];
    // A multiple of 4.
    uint32_t paddedCount;
    // With velocities, each particle's tail p - v * (lengthScale * size / |v| + velocityScale) counts
    // too, v being velocity plus animated velocity (1 / |v| taken as 0 when |v|^2 <= 0.00001).
    const float* velocity[3] = {nullptr, nullptr, nullptr};
    const float* animatedVelocity[3] = {nullptr, nullptr, nullptr};
    const float* size = nullptr;
    float lengthScale = 0.0f;
    float velocityScale = 0.0f;
};

namespace particle_bounds_kernels
{
// Grows (boundsMin, boundsMax) by the points of the input.
void ParticleBounds4Simd(const ParticleBoundsInput& input, Vector3f& boundsMin, Vector3f& boundsMax);
void ParticleBounds4Scalar(const ParticleBoundsInput& input, Vector3f& boundsMin, Vector3f& boundsMax);
}
