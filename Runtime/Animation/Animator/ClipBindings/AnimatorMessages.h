#pragma once
// Every text the Animator's skeleton bindings, clip sets and clip builder report, in one place;
// logs and tools match the wording (the line break included).

namespace AnimatorMessages
{
inline constexpr const char kBonesDoNotMatchAvatarFormat[] =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
inline constexpr const char kNoAnimatedPose[] = "no animated pose. thread failure.";
// A clip whose curves outgrow the 16-bit index maps of a clip set.
inline constexpr const char kTooManyCurvesForSetFormat[] = "AnimationClip '%s' has too many curves for an animation set.";
inline constexpr const char kCannotBuildDenseClipFormat[] = "Cannot build the dense part of clip '%s'.";
inline constexpr const char kGenericCurveOnTransform[] =
    "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.";
// A stored avatar whose constant fails validation (the avatar's name, the fault).
inline constexpr const char kInvalidAvatarFormat[] = "Avatar '%s' is not valid and holds no data: %s";
// A stored controller whose constant or behaviour table fails its check (the controller's name, the
// fault); the controller then plays nothing.
inline constexpr const char kInvalidControllerFormat[] = "AnimatorController '%s' is not valid and holds no data: %s";
inline constexpr const char kBehaviourRangeOutOfRange[] =
    "a state's behaviour range lies past the behaviour indices";
inline constexpr const char kBehaviourIndexOutOfRange[] = "a behaviour index lies past the behaviours";
// A behaviour search for a class outside the state machine behaviours (that class's name, then
// StateMachineBehaviour's).
inline constexpr const char kNotAStateMachineBehaviourFormat[] = "'%s' is not a sub class of '%s'";
// An override controller given another override controller to play (the assigned one's name, then
// its own).
inline constexpr const char kCannotNestOverrideControllerFormat[] = "Cannot nest AnimatorOverrideController '%s' with '%s'.";
// The avatar builder's texts; every failure reaches the caller as kAvatarBuilderFormat (the game
// object's name, then one of the others).
inline constexpr const char kAvatarBuilderFormat[] = "AvatarBuilder '%s': %s";
inline constexpr const char kRequiredHumanBoneNotFoundFormat[] = "Required human bone '%s' not found";
inline constexpr const char kDuplicateHumanBoneFormat[] = "Found duplicate human bone '%s' with transform '%s' and '%s'";
inline constexpr const char kDuplicateTransformFormat[] = "Found duplicate transform '%s' for human bone '%s' and '%s'";
inline constexpr const char kNotTopMostParentFormat[] = "Transform '%s' must be the top most parent, found '%s'.";
inline constexpr const char kRootMotionTransformNotFoundFormat[] = "Cannot find root motion transform '%s'.";
inline constexpr const char kHumanBoneTransformNotFoundFormat[] = "Transform '%s' for human bone '%s' not found";
inline constexpr const char kHipsWithoutParentFormat[] = "Hips bone '%s' must have a parent";
inline constexpr const char kHipsParentNotInSkeletonFormat[] =
    "Hips bone parent '%s' must be included in the HumanDescription Skeleton";
inline constexpr const char kNotAnAncestorFormat[] = "Transform '%s' is not an ancestor of '%s'";
inline constexpr const char kParentNotInSkeletonFormat[] =
    "Transform '%s' parent '%s' must be included in the HumanDescription Skeleton";
inline constexpr const char kTransformNotInDescriptionFormat[] = "Transform '%s' not found in HumanDescription.";
// The pose check's report lines (the transform's name, the error).
inline constexpr const char kPosePositionErrorFormat[] = "\t'%s' : position error = %f mm\n";
inline constexpr const char kPoseRotationErrorFormat[] = "\t'%s' : rotation error = %f deg\n";
inline constexpr const char kParentDiffersFormat[] =
    "Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of '%s'.";
} // namespace AnimatorMessages

// The texts of the Animator component itself.
namespace AnimatorComponentMessages
{
// An override controller that overrides no controller (its name).
inline constexpr const char kOverrideWithoutControllerFormat[] =
    "Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.";
inline constexpr const char kCallbackRegistrationFailed[] = "Callback registration failed. Increase kMaxCallback.";
// A script's failed parameter call (the name, or "Hash %d" with the id); formed, never logged.
inline constexpr const char kParameterTypeMismatchFormat[] = "Parameter type '%s' does not match.";
inline constexpr const char kParameterDoesNotExistFormat[] = "Parameter '%s' does not exist.";
inline constexpr const char kParameterControlledByCurveFormat[] = "Parameter '%s' is controlled by a curve.";
} // namespace AnimatorComponentMessages
