#pragma once
// The full-body IK pass of a humanoid: after the evaluated human pose has been converted to its
// human skeleton, the look-at, then the position goals of the four limbs (stretch, two-bone solve,
// hint), then the rotation goals of the four limb ends, in that fixed order. Goals are in the space
// of the global pose (the avatar's); weights above 1 act as 1 and only weights above 0 count.
//
// On entry global must be the composition of local; afterwards local is the result and global is
// current only where a step recomposed it. work is scratch for the twist transfer. Pure; the
// human pose is only read (its caller clears the weights); allocates nothing.

struct Human;
struct HumanPose;
struct SkeletonPose;

void EvaluateHumanIK(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global,
                     SkeletonPose& work);
