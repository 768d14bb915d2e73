#pragma once
// Bakes a generic clip's curves into the runtime clip the Animator plays: the positions, quaternion
// and Euler rotations and scales of the clip, and its Animator curves that name muscle curves (the
// motion "MotionT.x" and kin), over its range and at its sample rate,
// through the generic clip builder into the clip's own allocator. The data writers bake the clips
// they store; a clip read from a file carries its runtime clip already. Main thread.

class AnimationClip;
struct AnimationClipSettings;

// The runtime clip plays over the clip's range, looping when asked. False (the clip keeps what it
// had) when the clip has no curves or the build fails.
bool BakeGenericRuntimeClip(AnimationClip& clip, bool loop);
// The same with the settings given, their range replaced by the clip's (loop blending, an additive
// reference pose, a humanoid clip's start and stop poses).
bool BakeGenericRuntimeClip(AnimationClip& clip, const AnimationClipSettings& settings, bool human);
