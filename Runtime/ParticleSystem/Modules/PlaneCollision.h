#pragma once
// The collision planes of a CollisionModule of type 0: one per plane slot that names a scene
// Transform, through its world position with its local up axis as the normal. Built on the main
// thread at the frame start, moved into the system's simulation space by the update job, read by
// every step of the job, freed at the finish (ParticleSystemState::ReleaseCollisionPlanes).

#include "Runtime/Math/Vector3.h"

#include <cstdint>

// A point p lies dot(normal, p) + distance from the plane, positive on the side the normal points to.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    // The plane transform's.
    int32_t instanceID;
};
static_assert(sizeof(CollisionPlane) == 20, "five words: the plane list is laid out for the job's loops");
