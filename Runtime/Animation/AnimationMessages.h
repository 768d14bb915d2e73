#pragma once
// Every text the animation clips report, in one place. The wording (the odd capitals and missing
// commas included) is what logs and tools match.

namespace AnimationMessages
{
inline constexpr const char kNegativeTimeKeysFormat[] =
    "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!";
inline constexpr const char kInconsistentRuntimeClipFormat[] =
    "AnimationClip '%s' has an inconsistent runtime clip; it is ignored.";
inline constexpr const char kFramerateNotAllowed[] = "Framerate of 0 or less is not allowed";
inline constexpr const char kSetCurveNotLegacy[] = "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips";
inline constexpr const char kSetCurveNotComponent[] = "Can't assign curve because the type does not inherit from Component.";
inline constexpr const char kAssignCurveStart[] = "Can't assign curve because ";
inline constexpr const char kGetCurveStart[] = "Can't get curve because ";
inline constexpr const char kInvalidTransformPropertyEnd[] = " is not a valid Transform property.";
inline constexpr const char kRemoveRotationStart[] = "Can't remove individual animation rotation curve ";
inline constexpr const char kRemoveRotationEnd[] = " you must remove the entire animation curve with m_LocalRotation.";
inline constexpr const char kRemoveEulerStart[] = "Can't remove individual rotation animation curve ";
inline constexpr const char kRemoveEulerEnd[] = " you must remove the entire animation curve with m_LocalEuler.";
inline constexpr const char kRemovePositionStart[] = "Can't remove individual position animation curve ";
inline constexpr const char kRemovePositionEnd[] = " you must remove the entire animation curve with m_LocalPosition.";
inline constexpr const char kRemoveScaleStart[] = "Can't remove individual scale animation curve ";
inline constexpr const char kRemoveScaleEnd[] = " you must remove the entire animation curve with m_LocalScale.";
inline constexpr const char kFailedToCallEvent[] =
    "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.";
inline constexpr const char kInconsistentRuntimeClip[] = "AnimationClip '%s' has an inconsistent runtime clip; it is ignored.";
inline constexpr const char kScriptClassNotFound[] = "The script class couldn't be found";
inline constexpr const char kEventElementIsNull[] = "Element %d is null";
inline constexpr const char kUnknownWrapMode[] = "Unknown wrapMode";
inline constexpr const char kRemoveMixingTransformFormat[] =
    "RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove transforms that have been added through AddMixingTransform";
inline constexpr const char kStateNotAttachedFormat[] =
    "The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation state that is attached to the same animation component.";
inline constexpr const char kStateNotFoundFormat[] =
    "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this function only for existing animations.";
inline constexpr const char kDefaultClipNotFound[] = "Default clip could not be found in attached animations list.";
inline constexpr const char kClipMustBeLegacyFormat[] =
    "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.";
inline constexpr const char kStateOutOfBounds[] = "Animation State out of bounds!";
} // namespace AnimationMessages
