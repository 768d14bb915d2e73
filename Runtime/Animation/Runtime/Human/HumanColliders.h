#pragma once
// The body colliders of a human description: one box or capsule-like volume per present body
// bone with its joint description (motion type per axis, angular limits in degrees), sized at
// build time from the bones' axes lengths and the hip and shoulder widths of the reference pose,
// and the two transforms between a bone's global transform and its collider's. A ragdoll or a
// hit test on the avatar side reads them.
//
// Pure functions; BuildHumanColliders writes the human it is given and trusts that its collider
// array holds a collider for every present body bone (CreateHuman's collider count).

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Human;
struct SkeletonPose;

// Numbers the present bones' colliders in bone order (m_ColliderIndex, -1 for absent bones) and
// sizes, places and limits each from the reference global pose; collider rotations stay as they
// were.
void BuildHumanColliders(Human& human, const SkeletonPose& globalPose);
// The collider's global transform from its bone's, through the bone's post-rotation; identity when
// the bone is absent, has no collider or its node no axes record.
xform GetColliderXform(const Human& human, const xform& boneGlobalXform, int32_t bone);
// The bone's global transform from its collider's (scale 1 except in lanes below 1e-9); identity
// under the same conditions.
xform GetBoneXformFromCollider(const Human& human, const xform& colliderGlobalXform, int32_t bone);
