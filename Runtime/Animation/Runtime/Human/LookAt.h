#pragma once
// The look-at solver: a humanoid's spine, chest, neck, head and eyes turn so that it looks at the
// pose's look-at target. The four look-at weights (each clamped to 0..1) are the clamp weight,
// which limits the target to the turn allowed from the head's current look direction, and the
// body (spine and chest), head (neck and head) and eyes weights; each pass runs only when its
// weight is above 0. The head looks along −y of its post-rotated frame, an eye along +x.
//
// Works on the human skeleton's local and global poses after a human pose has been converted to
// it; global must be current for the head and its ancestors. Pure; allocates nothing. The head and
// present eyes need axes records; the chest, neck and eyes are used when present.

#include "Runtime/Animation/Runtime/Math/Float4.h"

struct Human;
struct HumanPose;
struct SkeletonPose;

void SolveLookAt(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global);
// The clamp pass: the target as the other passes see it, for a clamp weight in 0..1 above 0. A
// target within the allowed turn, π × (1 − clampWeight) from the head's look direction, stays; one
// beyond it is pulled back, towards straight ahead as the angle grows.
float4 ClampLookAtTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight);
