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

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class GameObject;
class Transform;
struct Skeleton;

// The rest limits of one human bone.
struct HumanLimit
{
    Vector3f m_Min = Vector3f(0, 0, 0);
    Vector3f m_Max = Vector3f(0, 0, 0);
    Vector3f m_Center = Vector3f(0, 0, 0);
    float m_AxisLength = 0.0f;
    // The limits are the bone's own rather than the defaults.
    bool m_Modified = false;
};

// One entry of the description's human list (the human bone enumeration already owns the short name).
struct HumanBoneDescription
{
    // The transform's name, and the body part it is.
    std::string m_BoneName;
    std::string m_HumanName;
    HumanLimit m_Limit;
};

struct SkeletonBone
{
    std::string m_Name;
    std::string m_ParentName;
    Vector3f m_Position = Vector3f(0, 0, 0);
    Quaternionf m_Rotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Scale = Vector3f(1, 1, 1);
};

// How a character's transforms map onto the human body, in the order of the avatar builder.
struct HumanDescription
{
    std::vector<HumanBoneDescription> m_Human;
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    // A further transform that StripUnusedTransforms keeps.
    std::string m_RootMotionBoneName;
    // The rotation a generic avatar's root-motion bone is measured in.
    Quaternionf m_RootMotionBoneRotation = Quaternionf(0, 0, 0, 1);
    bool m_HasTranslationDoF = false;
    // The avatar builder also checks each listed transform's parent against the skeleton list.
    bool m_SkeletonParentCheck = false;
};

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
