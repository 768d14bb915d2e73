#pragma once
// Retargeting between a particular avatar's human skeleton and the skeleton-independent human
// pose, in both directions. Skeleton to human pose reads a posed skeleton (the caller maps the
// avatar's own skeleton onto the human skeleton first) into the root, the goals, the body and
// finger muscles and, when asked, the translation offsets; it serves the human-pose query of the
// scripting layer. Human pose to skeleton, the direction every humanoid takes each frame, writes
// the human skeleton's local pose from a pose placed in the avatar's space, with the translation
// offsets; the twist of arms and legs is then spread over the limb bones by the human's twist
// settings.
//
// Pure functions over caller records; nothing allocates or checks. The hips, limbs, hands and feet
// must be present (they are required bones); workspace poses have the human skeleton's node count
// and hold intermediate results afterwards.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Human;
struct HumanPose;
struct SkeletonPose;

// localPose (read only) into humanPose: root, goals, body and hand muscles, and with m_HasTDoF
// and a reference (seven offsets, null for none) the translation offsets. Fields it does not
// write keep their values, so callers reset the pose first. G, A, L and S are work poses.
void RetargetSkeletonToHumanPose(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose, SkeletonPose& G,
                                 SkeletonPose& A, SkeletonPose& L, SkeletonPose& S, const float4* tdofReference);

// bodyPose places the body (root and muscles); pose, when not null, supplies the goals and the
// final muscles and offsets. placement puts the human space into the output's space. workPose
// receives the working copy (root and goals in placement space, muscles folded), localPose the
// human skeleton's local pose, globalPose the global pose of bodyPose's muscles.
void RetargetHumanToSkeletonPose(const Human& human, const HumanPose& bodyPose, const HumanPose* pose,
                                 const xform& placement, HumanPose& workPose, SkeletonPose& localPose,
                                 SkeletonPose& globalPose);
// Adds the pose's seven translation offsets to localPose, each bone moved inside its parent bone's
// post-rotated frame in units of m_Scale; globalPose is scratch.
void ApplyHumanTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);
// The seven reference offsets of the human's reference pose that the skeleton-to-human direction
// measures against (not divided by m_Scale); globalPose is scratch.
void ComputeHumanTranslationDoFReference(const Human& human, SkeletonPose& globalPose, float4 reference[7]);

// Spreads each limb's twist by the twist settings, lower pair before upper pair for each of the
// left arm, right arm, left leg, right leg; globalPose is scratch.
void DistributeLimbTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose);
// The mid bone keeps weight × its twist angle and its child absorbs the rest, keeping the child's
// orientation relative to the mid bone's parent.
void ScaleMidBoneTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int32_t midBone,
                       int32_t endBone, float weight);
