#pragma once
// Stripping an Animator's bone transforms and putting them back. Optimising moves skinned meshes to
// their root bones and empties their bone arrays (they then skin from the Animator's pose), hangs
// every skeleton transform directly under the avatar root, and destroys every game object below the
// Animator that nothing needs: kept are those with a component besides their Transform, the exposed
// transforms and the ancestors of both. Deoptimising rebuilds the bones from the avatar's path table
// and default pose, reusing transforms that still exist, and gives the skinned meshes their bones
// back. Both switch the Animator's m_HasTransformHierarchy and do nothing when it already has the
// value they make, or without a valid avatar. The native human description also lets any hierarchy
// be stripped to what a human rig needs. Main thread.

#include "Runtime/Animation/Animator/Avatar/HumanDescription.h"

#include <cstdint>
#include <vector>

class GameObject;
class Transform;
struct Skeleton;

void OptimizeTransformHierarchy(GameObject& gameObject, const char* const* exposedPaths, uint32_t count);
void DeoptimizeTransformHierarchy(GameObject& gameObject);
// Destroys every game object of the hierarchy that nothing keeps: kept are those with more than one
// component, the description's human bones and extra bone, the transforms at the paths, with
// keepBones the skinned meshes' bones, and the ancestors of all of them.
void StripUnusedTransforms(GameObject& gameObject, const HumanDescription* description, const char* const* paths,
                           uint32_t count, bool keepBones);

// Appends, below transform, the topmost transforms that are no skeleton node (their subtrees stay
// whole); transforms that are nodes are walked into.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform,
                                  std::vector<Transform*>& keptSubtrees);
// Moves transform's children that are not kept subtrees, and theirs, under avatarRoot keeping their
// world pose.
void FlattenSkeletonTransforms(const std::vector<Transform*>& keptSubtrees, Transform& avatarRoot, Transform& transform);
