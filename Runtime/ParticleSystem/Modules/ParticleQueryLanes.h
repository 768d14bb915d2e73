#pragma once
// What the collision and trigger modules hand the physics queries of one particle: its sweep over
// the step (from where it was to where it is) and its radius, written into one lane of a batch of
// four. Shared by the module files that build batches; any thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"

#include <algorithm>
#include <cstdint>

inline Vector3f ParticlePositionAt(const ParticleStreams& s, uint32_t i)
{
    return Vector3f(s.position.x[i], s.position.y[i], s.position.z[i]);
}

// Velocity plus animated velocity: what moved the particle over the step.
inline Vector3f ParticleTotalVelocityAt(const ParticleStreams& s, uint32_t i)
{
    return Vector3f(s.velocity.x[i] + s.animatedVelocity.x[i], s.velocity.y[i] + s.animatedVelocity.y[i],
                    s.velocity.z[i] + s.animatedVelocity.z[i]);
}

// The particle's size (the largest of three when the storage keeps three) times the factor.
inline float ParticleSweepRadius(const ParticleStreams& s, uint32_t i, float radiusFactor)
{
    const float size = s.has3DSize ? std::max(std::max(s.size.x[i], s.size.y[i]), s.size.z[i]) : s.size.x[i];
    return size * radiusFactor;
}

inline void SetQueryLane(ParticleQueryBatch& batch, int lane, uint32_t index, const Vector3f& from, const Vector3f& to,
                         float radius)
{
    batch.particleIndex[lane] = index;
    batch.previousX[lane] = from.x;
    batch.previousY[lane] = from.y;
    batch.previousZ[lane] = from.z;
    batch.currentX[lane] = to.x;
    batch.currentY[lane] = to.y;
    batch.currentZ[lane] = to.z;
    batch.radius[lane] = radius;
}

// Lane 0's sweep again under the given index: padding past the last particle.
inline void RepeatFirstQueryLane(ParticleQueryBatch& batch, int lane, uint32_t index)
{
    SetQueryLane(batch, lane, index, Vector3f(batch.previousX[0], batch.previousY[0], batch.previousZ[0]),
                 Vector3f(batch.currentX[0], batch.currentY[0], batch.currentZ[0]), batch.radius[0]);
}
