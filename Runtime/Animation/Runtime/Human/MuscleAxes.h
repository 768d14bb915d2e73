#pragma once
// The machinery every muscle-reading and muscle-writing operation shares. A human pose describes a
// body by muscle values, a skeleton pose by bone rotations; a node's Axes record (pre- and
// post-rotation, signs, limits, decomposition type) relates the two: the rotation measured is
// conj(m_PreQ) ⊗ local rotation ⊗ m_PostQ, read as a twist about x and a swing about y and z (or
// Euler angles, or a plain tangent vector), and a muscle is the angle divided by the limit on its
// side of zero, so that -1 and +1 are the limits.
//
// Beside the conversion: rotation-only conversions between local and global poses along a chain,
// and the limb operations that bring a skeleton pose into what muscles can express (a limb bone
// projected onto its muscles keeping its direction, a limb re-aimed at its end position, the
// twist of a hand or foot moved into the forearm or lower leg, the sideways rotation of an elbow
// or knee moved into the upper limb) and the translation offsets read from a pose.
//
// Pure functions over caller records; nothing allocates and nothing is checked: nodes and bones
// must be valid, the bones given to the limb operations present (they are required bones), and
// workspace poses of the human skeleton's node count. Bones are human bone numbers, looked up
// through m_HumanBoneIndex. Any thread, one caller per pose.

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Human;
struct HumanPose;
struct Skeleton;
struct SkeletonPose;

// The node's axes record, null when it has none.
inline const Axes* GetNodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
}

// The muscles (x twist, y and z swing; w 0) of a rotation relative to an axes record; null axes
// give the rotation's tangent vector q / q.w in all four lanes.
float4 AxesRecordRotationToMuscles(const Axes* axes, const float4& rotation);
// The local rotation of three muscle values (w unused) through an axes record; null axes give
// normalise(m.x, m.y, m.z, 1).
float4 AxesRecordMusclesToRotation(const Axes* axes, const float4& muscles);
// The same on a node of a local pose: the muscles of its rotation, and its rotation written from
// muscles (translation and scale untouched).
float4 AxesRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
void AxesMusclesToRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles, int32_t node);

// tan(a'/2) per lane x, y, z (w 0) with a' the angle wrapped into [−π, π] keeping its sign and
// the half angle clamped to ±1.5707954; sine and cosine from the turn polynomial.
float4 HalfAngleTangents(const float4& angles);
// v / v.w, dividing by 1e-6 where |v.w| is below it (the sign of w is lost then).
float4 GuardedTangentVector(const float4& v);

// Rotations of node `from` and its ancestors up to and including `to` (the rotation of to's parent
// is used as it is; a `to` that is not an ancestor runs to the root): global = normalise(parent's
// global ⊗ local), a root copying its local one.
void ComposeSkeletonGlobalRotations(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose,
                                    int32_t from, int32_t to);
void ComposeSkeletonGlobalRotationsAll(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& globalPose);
// The inverse: local = normalise(conj(parent's global) ⊗ global) from `from` towards the root
// until `to` has been done.
void DecomposeSkeletonLocalRotations(const Skeleton& skeleton, const SkeletonPose& globalPose, SkeletonPose& localPose,
                                     int32_t from, int32_t to);
void DecomposeSkeletonLocalRotationsAll(const Skeleton& skeleton, const SkeletonPose& globalPose, SkeletonPose& localPose);

// Writes the bone's muscles from L into the human pose and rebuilds L's rotation from them (what
// has no muscle is lost), then turns the bone so that its direction is again that of G, the pose
// being retargeted: the bone keeps its muscle twist. A is recomposed from L along the chain from
// the bone up to topBone, and L decomposed back.
void ProjectLimbBoneToMuscles(const Human& human, const SkeletonPose& G, HumanPose& humanPose, SkeletonPose& A,
                              SkeletonPose& L, int32_t bone, int32_t topBone);
// Swings the limb about its top joint so that its end lies on the line from the top joint to G's
// end position; lengths do not change. A and L stay consistent from the top bone down to the end.
void AimLimbAtTarget(const Human& human, const SkeletonPose& G, SkeletonPose& A, SkeletonPose& L, int32_t endBone,
                     int32_t topBone);
// The seven translation offsets of G measured against the reference offsets, in units of
// m_Scale, into the human pose; offsets whose bone or parent bone is absent are zero.
void ExtractHumanTranslationDoF(const Human& human, const SkeletonPose& G, const float4* tdofReference,
                                HumanPose& humanPose, SkeletonPose& L, SkeletonPose& A);
// Moves the twist of the end bone (a hand or foot, which has no twist muscle) into the mid bone
// (forearm or lower leg), keeping the end bone's orientation, in at most maxIterations passes that
// stop once the twist is below thresholdDegrees or grows again. scratch is a work pose.
void TransferEndBoneTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t midBone,
                          int32_t endBone, float thresholdDegrees, int32_t maxIterations);
// Moves the rotation of the lower bone (elbow or knee) about its y axis, which has no muscle,
// into the twist of the upper bone, keeping the lower bone's orientation; passes stop below
// thresholdDegrees, below ten times it when the angle grows again, or after maxIterations.
void TransferLowerLimbSideRotation(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t upperBone,
                                   int32_t lowerBone, float thresholdDegrees, int32_t maxIterations);
// The form retargeting uses: 0.1 degrees and 10 passes.
void TransferLowerLimbSideRotation(const Human& human, SkeletonPose& localPose, SkeletonPose& scratch, int32_t upperBone,
                                   int32_t lowerBone);
