#pragma once
// Building the human description of an avatar at run time, as the avatar builder does: the human
// constant and its hands created with their defaults, the mass of absent optional bones folded
// into present ones, the body root, reference pose and every bone's axes set up from a reference
// global pose (ground at y = 0), the per-finger axes, and read access to bone axes and muscle
// limits. One bone's axes come from its template (HumanNames.h): the frame in which its muscles
// are measured, its limits in radians, signs, length and decomposition type.
//
// All allocation goes through the caller's RuntimeAllocator; a human or hand that cannot be had
// comes back null with nothing kept. The set-up functions change only the records they are given
// and allocate nothing; they check nothing beyond the presence tests stated.

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

class RuntimeAllocator;
struct AxesTemplate;
struct Hand;
struct Human;
struct SkeletonPose;

// Fills the node's axes record from the template and the reference global pose: limits in
// radians, signs and rest rotation (mirrored for a right-hand finger, isLeft false), the frame
// whose x axis points at `child` scaled by lengthFactor (or the template's fixed axis), and the
// length: lengthFactor² × the distance with a usable child, else |lengthFactor|. `child` is -1 or
// any node (a parent, with a negative factor, for hands and heads). Nothing for a node without an
// axes record.
void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesTemplate& axesTemplate, int32_t node,
                   int32_t child, bool isLeft, float lengthFactor);

// The defaults of a new human: identity root, no links, bones absent, masses the default masses
// over their sum, scale 1, twists 0.5, stretches 0.05, no feet spacing, flags clear.
void InitHumanDefaults(Human& human);
// A human with defaults linked to the skeleton and its pose (either may be null), with
// handleCount identity handles of no bone and colliderCount new colliders.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* skeletonPose, uint32_t handleCount, uint32_t colliderCount,
                   RuntimeAllocator& allocator);
// Null does nothing; else the handles, the colliders and the record (not the linked records).
void DestroyHuman(Human* human, RuntimeAllocator& allocator);
// A hand of fifteen absent finger bones.
Hand* CreateHand(RuntimeAllocator& allocator);
void DestroyHand(Hand* hand, RuntimeAllocator& allocator);

// Neck and shoulders into Chest, then Chest into Spine, toes into their feet, for each that is
// absent; eyes and jaw keep their zero mass.
void FoldMissingBoneMasses(Human& human);
// A copy of the bone's axes record; the default record (rotations identity, signs 1, limits
// min 1 max -1, length 1, type 3) for an absent bone or a node without one.
Axes GetHumanBoneAxes(const Human& human, int32_t bone);
// The muscle's limits in radians on its axis; min 1 and max -1 for a muscle of an absent bone.
void GetMuscleLimits(const Human& human, int32_t muscle, float& minimum, float& maximum);
// Whole axes records of every body bone (finger bone) present with one in both.
void CopyHumanAxes(const Human& src, Human& dst);
void CopyHandAxes(const Hand& srcHand, const Skeleton& srcSkeleton, const Hand& dstHand, Skeleton& dstSkeleton);

// The human's root (centre of mass and body frame of the pose), scale (the centre of mass's
// height), reference local pose and the axes of every present body bone, from the reference
// global pose. The human's skeleton, pose and bone indices must be set.
void SetupHumanFromPose(Human& human, const SkeletonPose& globalPose);
// The axes of every present finger bone of one hand.
void SetupHandAxes(const Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool isLeft);
// Per finger, the sum of the axes lengths of its present bones (the default length 1 for a bone
// without an axes record).
void GetFingerLengths(const Hand& hand, const Skeleton& skeleton, float lengths[5]);
