#pragma once
// The particle system's collisions with the 3D world, without particles in the kit scene: whole
// batches of particles swept as spheres against a short list of candidate shapes near all of them.
// The world form asks the scene once per call for the candidates; the collider form takes the
// caller's colliders. The physics query interface forwards to these. Main thread, never during the
// physics step.

#include "Runtime/Physics/PhysicsQueryInterface.h"

struct AABB;

namespace PhysicsKit
{
struct KitOverlapHit;
}

void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>& batches, uint32_t particleCount,
                               dynamic_array<ParticleWorldHit>& hits, uint32_t layerMask, bool includeDynamic,
                               int32_t maxShapes, TriggerQueryMode triggerMode, bool interior);
void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>& batches, Collider* const* colliders,
                                   int32_t colliderCount);
// True when a sphere of the radius swept from start along the unit direction over the distance
// touches any candidate whose bounds overlap the particle's box; the first one ends the search.
bool SweepParticleAnyHit(const Vector3f& start, const Vector3f& direction, const AABB& particleBox, float distance,
                         float radius, const PhysicsKit::KitOverlapHit* candidates, const AABB* bounds,
                         uint32_t candidateCount);
