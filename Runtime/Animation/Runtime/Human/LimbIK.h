#pragma once
// The limb solvers: a chain of three nodes (hip, knee and ankle, or shoulder joint, elbow and
// wrist) moved so that its end reaches a target position. StretchLimb may lengthen the limb,
// SolveTwoBoneLimb bends the middle joint by the law of cosines and aims the upper bone, and
// ApplyLimbHint swings the bent limb about its own axis so that the middle joint points towards a
// hint. SolveThreeBoneChain curls a three-bone chain by an amount taken from the distance alone and
// aims its first bone.
//
// Each works on one skeleton and two poses of it: `local` (the result) and `global` (read as the
// caller left it; kept current only where stated). Pure functions; nothing allocates or checks.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Skeleton;
struct SkeletonPose;

// With r the target's distance from the upper node over the chain length and s = stretch.x: when
// r > 1 − s both segments (the local translations of middle and end) grow by s × k² + 1,
// k = clamp((r − (1 − s)) / 2s, 0, 1). The global pose is not updated.
void StretchLimb(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                 const float4& stretch, SkeletonPose& local, SkeletonPose& global);
// Writes the local rotations of upper and middle: the middle pre-bent (no y muscle, z × 0.9), bent
// to the target's interior angle and blended by weight, the upper aimed and blended by (1 − w)⁴
// towards its old rotation. global holds middle and end before the aim, and the aimed upper.
void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target,
                      float weight, SkeletonPose& local, SkeletonPose& global);
// May rotate the upper node about the limb axis towards the hint (its global and local rotation);
// a limb bent less than threshold × its length is left alone, up to twice that the turn ramps in.
void ApplyLimbHint(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& hint, float weight,
                   SkeletonPose& local, SkeletonPose& global, float threshold);
// Both outer joints take the z muscle 2r⁴ − 1 (r the target's distance over the chain length),
// then the first bone is aimed at the target; all blended by weight; nothing at weight 0 or below.
void SolveThreeBoneChain(const Skeleton& skeleton, int32_t first, int32_t second, int32_t third, const float4& target,
                         float weight, SkeletonPose& local, SkeletonPose& global);
// The far end of the node's bone: t + q(s × (m_Length × X(m_PostQ))) from its axes record (the
// default record for a node without one).
float4 GetBoneTipPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose);
