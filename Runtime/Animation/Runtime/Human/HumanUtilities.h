#pragma once
// Small rotation and human operations around retargeting and aiming: the aim rotation that turns
// a pivot so that a point looks at a target with per-axis weights (the look-at solver's step),
// copying one bone's global rotation, setting a limb end's rotation with its twist moved into the
// limb, the human bone mass tree and how close a pose is to rest. Pure functions; nothing
// allocates or checks.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Human;
struct HumanPose;
struct SkeletonPose;

// With L = |target − point| and p = point − pivotRotation(L × offset) (the point looked at along
// −offset of the pivot's frame), the shortest arc from p − pivot to target − pivot, its x, y and z
// scaled by the weights' and normalised. All in one space.
float4 ComputeAimRotation(const float4& pivot, const float4& point, const float4& pivotRotation, const float4& offset,
                          const float4& target, const float4& weights);
// The same rotation under the names of the skeleton toolkit (orientation, direction).
float4 ComputeWeightedAimRotation(const float4& pivot, const float4& point, const float4& orientation,
                                  const float4& direction, const float4& target, const float4& weights);

// The bone's global rotation in globalPose from sourceGlobalPose, and its local rotation solved
// against its parent.
void CopyBoneGlobalRotation(const Human& human, const SkeletonPose& sourceGlobalPose, SkeletonPose& globalPose,
                            SkeletonPose& localPose, int32_t bone);
// The goal's end bone (foot or hand) takes the global rotation given; its twist then moves into
// the limb's middle bone (one pass, 0.05 degrees). globalPose must hold the end's parent.
void SetLimbEndRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& localPose,
                        const SkeletonPose& globalPose, SkeletonPose& scratch);

// masses[bone] = the bone's default mass plus its child bones' subtree masses, for the whole
// subtree; returns masses[bone] (82.5 for the hips).
float AccumulateHumanBoneSubtreeMass(int32_t bone, float masses[]);
// Σ c·w / Σ w over the 52 body muscles, w the subtree mass of the muscle's bone and
// c = clamp((threshold − |muscle|) / threshold, 0, 1): 1 when every muscle is 0. threshold must not
// be 0.
float GetHumanPoseRestFactor(const HumanPose& pose, float threshold);
