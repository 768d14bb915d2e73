#pragma once
// The natives of the script classes ZanthEngine.AvatarBuilder, ZanthEngine.AnimatorUtility and
// ZanthEngine.HumanPoseHandler.
//
// Both builders make a new avatar, build it from the game object's hierarchy, log a failed build as
// an error and return the avatar either way (one that failed is not valid); a null or destroyed
// game object raises NullReferenceException "go is null".
//
// A script's HumanPoseHandler holds its native handler in its first field (null before it is made
// and after Dispose). A pose read or written through a handler that holds none, or with fewer than
// 92 muscle values, answers false and writes nothing.
//
// Main thread, called from scripts.

#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;
struct HumanDescription;
struct Quaternionf;
struct Vector3f;

// A new avatar built of the description with the build type and options, its failure reported, not
// raised: the new avatar's wrapper.
ScriptingObjectPtr BuildAvatarForScripts(GameObject& gameObject, const HumanDescription& description, int32_t type,
                                         uint32_t options);

namespace AvatarBuilder
{
// The human build's steps after the description's conversion: the new avatar's wrapper. Inline, since
// the builder's own members are the avatar library's.
inline ScriptingObjectPtr BuildHumanAvatarMono(GameObject& gameObject, const HumanDescription& description)
{
    return BuildAvatarForScripts(gameObject, description, kHuman, kRestrictToSkeleton);
}
} // namespace AvatarBuilder

ScriptingObject* AvatarBuilder_CUSTOM_BuildGenericAvatar(ScriptingObject* go, ScriptingObject* rootMotionTransformName);
// `monoHumanDescription` is the data of the script's ZanthEngine.HumanDescription value.
ScriptingObject* AvatarBuilder_CUSTOM_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObject* go,
                                                                         const void* monoHumanDescription);

// The hierarchy under an Animator's game object flattened, keeping the transforms at the given paths
// (null elements are empty paths, which match nothing), and restored. A null or destroyed game object
// raises NullReferenceException with an empty message; nothing else is reported.
void AnimatorUtility_CUSTOM_OptimizeTransformHierarchy(ScriptingObject* go, ScriptingArrayPtr exposedTransforms);
void AnimatorUtility_CUSTOM_DeoptimizeTransformHierarchy(ScriptingObject* go);

void HumanPoseHandler_CUSTOM_Dispose(ScriptingObject* self);
// No native handler is made for a null avatar or root, or an avatar without a human to pose (an error
// says so): the script's handler then answers false.
void HumanPoseHandler_CUSTOM_Internal_HumanPoseHandler(ScriptingObject* self, ScriptingObject* avatar,
                                                       ScriptingObject* root);
bool HumanPoseHandler_CUSTOM_INTERNAL_CALL_Internal_GetHumanPose(ScriptingObject* self, Vector3f* bodyPosition,
                                                                 Quaternionf* bodyRotation, ScriptingObject* humanMuscles);
bool HumanPoseHandler_CUSTOM_INTERNAL_CALL_Internal_SetHumanPose(ScriptingObject* self, const Vector3f* bodyPosition,
                                                                 const Quaternionf* bodyRotation,
                                                                 ScriptingObject* humanMuscles);
