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
} // namespace AnimatorMessages
