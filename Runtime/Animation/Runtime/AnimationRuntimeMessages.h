#pragma once
// Every text the animation runtime reports, in one place: the faults ValidateAvatarConstant finds in
// a constant read from a file.

namespace AnimationRuntimeMessages
{
inline constexpr const char kSkeletonArraysMissing[] =
    "Avatar constant: a skeleton's node, identifier or axes array is missing";
inline constexpr const char kSkeletonRootNotFirst[] = "Avatar constant: a skeleton's node 0 is not its only root";
inline constexpr const char kSkeletonParentNotBefore[] =
    "Avatar constant: a skeleton node's parent does not come before the node";
inline constexpr const char kSkeletonAxesOutOfRange[] =
    "Avatar constant: a skeleton node's axes index lies past the axes array";
inline constexpr const char kPoseCountMismatch[] =
    "Avatar constant: a skeleton pose's entry count differs from its skeleton's node count";
inline constexpr const char kArrayMissing[] = "Avatar constant: an array has a count but no elements";
inline constexpr const char kNameIDCountMismatch[] =
    "Avatar constant: the node name identifiers do not match the avatar skeleton's node count";
inline constexpr const char kHumanIndexCountMismatch[] =
    "Avatar constant: the human skeleton index array does not match the human skeleton's node count";
inline constexpr const char kHumanIndexOutOfRange[] =
    "Avatar constant: the human skeleton index array names a node past the avatar skeleton";
inline constexpr const char kHumanReverseIndexMismatch[] =
    "Avatar constant: the human skeleton reverse index array is not the inverse of the index array";
inline constexpr const char kHumanBoneIndexOutOfRange[] =
    "Avatar constant: a human or hand bone index lies past the human skeleton";
inline constexpr const char kRequiredHumanBoneMissing[] =
    "Avatar constant: a required human bone is missing or has no axes";
inline constexpr const char kHandMissing[] = "Avatar constant: a hand is described but has no bone table";
inline constexpr const char kColliderIndexOutOfRange[] =
    "Avatar constant: a human bone's collider index lies past the collider array";
inline constexpr const char kRootMotionBoneOutOfRange[] =
    "Avatar constant: the root-motion bone index lies past the avatar skeleton";
inline constexpr const char kRootMotionIndexMismatch[] =
    "Avatar constant: the root-motion index array does not match the root-motion skeleton or names a node past the "
    "avatar skeleton";
inline constexpr const char kValidationOutOfMemory[] = "Avatar constant: no memory to check the reverse index array";
}
