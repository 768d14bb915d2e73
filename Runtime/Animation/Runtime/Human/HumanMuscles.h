#pragma once
// Which muscle of a human pose feeds which axis of which node: the local rotations of a human
// skeleton's body and finger bones written from a pose's muscles and read back into them, the
// folding of absent optional bones' muscles into present neighbours, and the small transforms
// between a node's rotation and its axes frame and between a handle and its bone. The conversion
// of one node's three muscles is MuscleAxes.h's.
//
// Pure functions over caller records; nothing allocates or checks: bones and hand bones name valid
// nodes or -1 (absent), and the post-rotation operations need a node that owns an axes record.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Hand;
struct HandPose;
struct Handle;
struct Human;
struct HumanPose;
struct Skeleton;
struct SkeletonPose;

// The bone's local rotation from its muscles (0 on an axis without one); nothing for an absent
// bone.
void HumanBoneMusclesToRotation(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose, int32_t bone);
// Body bones 1-23 (never the hips), then each hand the human has.
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose);
// The bone's muscles from its local rotation, axes without a muscle skipped; nothing for an absent
// bone.
void HumanBoneRotationToMuscles(const Human& human, const SkeletonPose& skeletonPose, HumanPose& pose, int32_t bone);
// Body bones 1-23, then each hand the human has (offset 0).
void SkeletonRotationsToHumanPose(const Human& human, const SkeletonPose& skeletonPose, HumanPose& pose);
// Every present finger bone: proximal (0, spread, stretch 1), intermediate (0, 0, stretch 2),
// distal (0, 0, stretch 3).
void HandPoseToSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose,
                                 SkeletonPose& skeletonPose);
// The reverse, offset added to every muscle read; muscles of absent finger bones keep their values.
void SkeletonRotationsToHandPose(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& skeletonPose,
                                 HandPose& handPose, float offset);
// The muscles of an absent neck go to the head, of an absent chest to the spine, of an absent
// shoulder partly (0.15 down-up, 0.28125 front-back) to its upper arm; in that order.
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);

// normalise(q ⊗ m_PostQ) and normalise(q ⊗ conj(m_PostQ)) of the node's axes.
float4 ApplyBonePostRotation(const Human& human, int32_t node, const float4& q);
float4 RemoveBonePostRotation(const Human& human, int32_t node, const float4& q);
// The handle in its bone's post-rotated frame, scaled by the bone's reference scale; identity when
// its bone is absent.
xform GetHandleXformInBoneFrame(const Human& human, const Handle& handle);
