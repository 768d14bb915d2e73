#pragma once
// How a character's transforms map onto the human body: the human bones with their limits and the
// skeleton's bones with their rest pose, as the avatar builder reads them and scripts pass them.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <string>
#include <vector>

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
