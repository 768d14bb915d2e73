#pragma once
// Every text the animation runtime reports, in one place: the faults ValidateAvatarConstant,
// ValidateClip and ValidateControllerConstant find in what is read from a file.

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
inline constexpr const char kOptionalHumanBoneWithoutAxes[] =
    "Avatar constant: a present chest or eye bone has no axes";
inline constexpr const char kHumanHipsNotBelowRoot[] =
    "Avatar constant: the human skeleton's hips are not a child of its root node";
inline constexpr const char kHumanRootUnmapped[] =
    "Avatar constant: the human skeleton's root node maps to no avatar node";
inline constexpr const char kHandMissing[] = "Avatar constant: a hand is described but has no bone table";
inline constexpr const char kColliderIndexOutOfRange[] =
    "Avatar constant: a human bone's collider index lies past the collider array";
inline constexpr const char kRootMotionBoneOutOfRange[] =
    "Avatar constant: the root-motion bone index lies past the avatar skeleton";
inline constexpr const char kRootMotionIndexMismatch[] =
    "Avatar constant: the root-motion index array does not match the root-motion skeleton or names a node past the "
    "avatar skeleton";
inline constexpr const char kValidationOutOfMemory[] = "Avatar constant: no memory to check the reverse index array";

inline constexpr const char kClipArrayMissing[] = "Clip: an array has a count but no elements";
inline constexpr const char kClipStreamUnterminated[] =
    "Clip: the key stream runs out before a frame at +infinity";
inline constexpr const char kClipStreamTooLong[] = "Clip: the key stream is longer than its cursor can address";
inline constexpr const char kClipFrameKeysPastEnd[] = "Clip: a key frame's key count runs past the end of the key stream";
inline constexpr const char kClipKeyCurvePastCount[] = "Clip: a key names a curve past the streamed curve count";
inline constexpr const char kClipDenseSamplesShort[] =
    "Clip: the dense sample array holds fewer than frames times dense curves values";
inline constexpr const char kClipCurveCountTooLarge[] = "Clip: the clip's curve count does not fit 32 bits";
inline constexpr const char kClipMuscleClipMissing[] = "Clip: the muscle constant has no clip";
inline constexpr const char kClipIndexPastCurves[] =
    "Clip: a muscle curve slot names a curve past the clip's curve count";
inline constexpr const char kClipDeltaCountMismatch[] =
    "Clip: the value delta array holds fewer entries than the clip has curves";
inline constexpr const char kClipReferencePoseCountMismatch[] =
    "Clip: the reference pose array holds values, but fewer than the clip has curves";

inline constexpr const char kControllerArrayMissing[] = "Controller constant: an array has a count but no elements";
inline constexpr const char kControllerRecordMissing[] = "Controller constant: an array of records holds a missing record";
inline constexpr const char kLayerStateMachineOutOfRange[] =
    "Controller constant: a layer's state machine or motion set lies past its table";
inline constexpr const char kDefaultStateOutOfRange[] =
    "Controller constant: a state machine's default state lies past its states";
inline constexpr const char kMotionSetCountMismatch[] =
    "Controller constant: a state has more motion sets than its state machine, or a state machine more than the controller has layers";
inline constexpr const char kDestinationOutOfRange[] =
    "Controller constant: a transition's destination lies past the states or selectors";
inline constexpr const char kBlendTreeIndexOutOfRange[] =
    "Controller constant: a state's blend tree index lies past its blend trees";
inline constexpr const char kBlendTreeChildOutOfRange[] =
    "Controller constant: a blend tree node's child does not come after it inside the tree";
inline constexpr const char kBlendTreeClipOutOfRange[] = "Controller constant: a blend tree leaf's clip lies past the clip table";
inline constexpr const char kBlendDataMismatch[] =
    "Controller constant: a blend node's thresholds, positions or parameters do not match its children";
inline constexpr const char kBlendNeighborOutOfRange[] =
    "Controller constant: a 2D blend node's neighbour lies past its children";
inline constexpr const char kValueIndexOutOfRange[] =
    "Controller constant: a value's index lies past the values of its kind";
}
