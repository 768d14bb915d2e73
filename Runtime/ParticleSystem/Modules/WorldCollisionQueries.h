#pragma once
// The world side of a CollisionModule of type 1 (and any type other than 0): each step the
// particles' spheres are swept along the segment they travelled through the physics module's
// particle query of the mode, four particles to a batch. At medium and low quality only the frame
// budget's share is queried, in turn over the frames, and the others reuse the module's
// ParticleCollisionCache. Runs in the system's update job.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct ParticleQueryBatch;
struct ParticleWorldHit;
struct CastParticleBlock;
struct ParticleCastHit;

// Where a cached query looks: from start along the unit direction to end for length, the
// direction from the engine's refined reciprocal square root. A segment of zero or non-finite
// length has no direction, so the query is sent as a point (end = start).
Vector3f CacheRayEnd(const Vector3f& start, const Vector3f& end, float length);

// The world query's batch as the 2D cast reads it, and its hit as the response reads it: the two
// physics modules agree on the layout, not on the type.
void ToCastParticleBlock(const ParticleQueryBatch& batch, CastParticleBlock& block);
ParticleWorldHit FromParticleCastHit(const ParticleCastHit& hit);
