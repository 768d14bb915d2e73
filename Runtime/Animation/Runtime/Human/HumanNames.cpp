#include "Runtime/Animation/Runtime/Human/HumanNames.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"

namespace
{
// Stored and shown as they stand: clips bind their muscle curves by the CRC-32 of names built from
// these.
const char* const kHumanBoneNames[kHumanBoneCount] = {
    "Hips",          "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot",     "Spine",        "Chest",         "Neck",         "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand",     "LeftToes",     "RightToes",     "LeftEye",      "RightEye",      "Jaw",
};

const char* const kMuscleNames[kHumanMuscleCount] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};

const char* const kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[kMusclesPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

const int8_t kRequiredBones[kHumanBoneCount] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// Per body bone, the muscle of its x, y and z axes.
const int8_t kBoneAxisMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31}, {2, 1, 0},
    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36}, {47, 46, 45}, {40, -1, 39},
    {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33}, {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16},
};

const int8_t kMuscleBones[kHumanMuscleCount] = {
    kSpine,        kSpine,        kSpine,        kChest,        kChest,        kChest,        kNeck,
    kNeck,         kNeck,         kHead,         kHead,         kHead,         kLeftEye,      kLeftEye,
    kRightEye,     kRightEye,     kJaw,          kJaw,          kLeftUpperLeg, kLeftUpperLeg, kLeftUpperLeg,
    kLeftLowerLeg, kLeftLowerLeg, kLeftFoot,     kLeftFoot,     kLeftToes,     kRightUpperLeg, kRightUpperLeg,
    kRightUpperLeg, kRightLowerLeg, kRightLowerLeg, kRightFoot,  kRightFoot,    kRightToes,    kLeftShoulder,
    kLeftShoulder, kLeftUpperArm, kLeftUpperArm, kLeftUpperArm, kLeftLowerArm, kLeftLowerArm, kLeftHand,
    kLeftHand,     kRightShoulder, kRightShoulder, kRightUpperArm, kRightUpperArm, kRightUpperArm, kRightLowerArm,
    kRightLowerArm, kRightHand,   kRightHand,
};

// The axis each muscle measures: the muscle-limit lookup reads it.
const int8_t kMuscleAxes[kHumanMuscleCount] = {
    2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 2, 1, 2, 1, 2, 1, 0, 2, 0, 2, 1, 2,
    2, 1, 0, 2, 0, 2, 1, 2, 2, 1, 2, 1, 0, 2, 0, 2, 1, 2, 1, 2, 1, 0, 2, 0, 2, 1,
};

const int8_t kTDoFBones[kTranslationOffsetCount][2] = {
    {kSpine, kHips},         {kChest, kSpine},         {kNeck, kChest},          {kLeftUpperLeg, kHips},
    {kRightUpperLeg, kHips}, {kLeftShoulder, kChest}, {kRightShoulder, kChest},
};

// Per phalanx, the finger muscle (k within the finger) of its x, y and z axes.
const int8_t kPhalanxAxisMuscles[kPhalanxCount][3] = {{-1, 1, 0}, {-1, -1, 2}, {-1, -1, 3}};
// Per finger muscle k, the phalanx it belongs to.
const int8_t kFingerMusclePhalanx[kMusclesPerFinger] = {kProximal, kProximal, kIntermediate, kDistal};

constexpr AxesTemplate Template(float4 pre, float4 hint, float4 minimum, float4 maximum, float4 sign, int32_t rule)
{
    return AxesTemplate{pre, hint, minimum, maximum, sign, 1u, rule};
}
constexpr float4 V(float x, float y, float z, float w = 0.0f)
{
    return float4{x, y, z, w};
}

const AxesTemplate kBodyTemplates[kHumanBoneCount] = {
    Template(V(0, 0, 0, 1), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 0),
    Template(V(-0.268f, 0, 0, 1), V(1, 0, 0), V(-60, -60, -90), V(60, 60, 50), V(1, 1, 1, 1), 0),
    Template(V(-0.268f, 0, 0, 1), V(1, 0, 0), V(-60, -60, -90), V(60, 60, 50), V(-1, -1, 1, 1), 0),
    Template(V(0.839f, 0, 0, 1), V(1, 0, 0), V(-90, 0, -80), V(90, 0, 80), V(1, 1, -1, 1), 0),
    Template(V(0.839f, 0, 0, 1), V(1, 0, 0), V(-90, 0, -80), V(90, 0, 80), V(-1, 1, -1, 1), 0),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, -30, -50), V(0, 30, 50), V(1, 1, 1, 1), -2),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, -30, -50), V(0, 30, 50), V(1, -1, 1, 1), -2),
    Template(V(0, 0, 0, 1), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 0),
    Template(V(0, 0, 0, 1), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 0),
    Template(V(0, 0, 0, 1), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 0),
    Template(V(0, 0, 0, 1), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 2),
    Template(V(0, 0, 0, 1), V(0, 0, 1), V(0, -15, -15), V(0, 15, 30), V(1, 1, -1, 1), 0),
    Template(V(0, 0, 0, 1), V(0, 0, 1), V(0, -15, -15), V(0, 15, 30), V(1, 1, 1, 1), 0),
    Template(V(0, 0.268f, 0.364f, 1), V(0, 0, 1), V(-90, -100, -60), V(90, 100, 100), V(1, 1, -1, 1), 0),
    Template(V(0, -0.268f, -0.364f, 1), V(0, 0, 1), V(-90, -100, -60), V(90, 100, 100), V(-1, 1, 1, 1), 0),
    Template(V(0, 0.839f, 0, 1), V(0, 1, 0), V(-90, 0, -80), V(90, 0, 80), V(1, 1, -1, 1), 0),
    Template(V(0, -0.839f, 0, 1), V(0, 1, 0), V(-90, 0, -80), V(90, 0, 80), V(-1, 1, 1, 1), 0),
    Template(V(0, 0, 0, 1), V(0, 0, 1), V(0, -40, -80), V(0, 40, 80), V(1, 1, -1, 1), 0),
    Template(V(0, 0, 0, 1), V(0, 0, 1), V(0, -40, -80), V(0, 40, 80), V(1, 1, 1, 1), 0),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, 0, -50), V(0, 0, 50), V(1, 1, 1, 1), 3),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, 0, -50), V(0, 0, 50), V(1, 1, 1, 1), 3),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, -20, -10), V(0, 20, 15), V(1, 1, -1, 1), 3),
    Template(V(0, 0, 0, 1), V(1, 0, 0), V(0, -20, -10), V(0, 20, 15), V(1, -1, -1, 1), 3),
    Template(V(0.09f, 0, 0, 1), V(1, 0, 0), V(0, -10, -10), V(0, 10, 10), V(1, 1, -1, 1), 3),
};

const AxesTemplate kFingerTemplates[kHandBoneCount] = {
    Template(V(0, 0.125f, 0.125f, 1), V(0, 1, 0), V(0, -25, -20), V(0, 25, 20), V(-1, -1, 1, -1), 0),
    Template(V(0, -0.2f, 0, 1), V(0, 1, 0), V(0, 0, -40), V(0, 0, 35), V(-1, 1, 1, -1), 0),
    Template(V(0, -0.2f, 0, 1), V(0, 1, 0), V(0, 0, -40), V(0, 0, 35), V(-1, 1, 1, -1), 0),
    Template(V(0, 0.08f, 0.3f, 1), V(0, 0, 1), V(0, -20, -50), V(0, 20, 50), V(-1, -1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, 0.04f, 0.3f, 1), V(0, 0, 1), V(0, -7.5f, -50), V(0, 7.5f, 50), V(-1, -1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, -0.04f, 0.3f, 1), V(0, 0, 1), V(0, -7.5f, -50), V(0, 7.5f, 50), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, -0.08f, 0.3f, 1), V(0, 0, 1), V(0, -20, -50), V(0, 20, 50), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
    Template(V(0, 0, 0.33f, 1), V(0, 0, 1), V(0, 0, -45), V(0, 0, 45), V(-1, 1, -1, -1), 0),
};
}

const char* GetHumanBoneName(int32_t bone)
{
    return kHumanBoneNames[bone];
}

const char* GetMuscleName(int32_t muscle)
{
    return kMuscleNames[muscle];
}

const char* GetFingerName(int32_t finger)
{
    return kFingerNames[finger];
}

const char* GetPhalanxName(int32_t phalanx)
{
    return kPhalanxNames[phalanx];
}

const char* GetFingerMuscleName(int32_t muscle)
{
    return kFingerMuscleNames[muscle];
}

int32_t IsHumanBoneRequired(int32_t bone)
{
    return static_cast<uint32_t>(bone) < uint32_t(kHumanBoneCount) ? kRequiredBones[bone] : 0;
}

int32_t GetMuscleFromBone(int32_t bone, int32_t axis)
{
    if (static_cast<uint32_t>(bone) >= uint32_t(kHumanBoneCount) || static_cast<uint32_t>(axis) > 2u)
        return -1;
    return kBoneAxisMuscles[bone][axis];
}

int32_t GetBoneFromMuscle(int32_t muscle)
{
    return static_cast<uint32_t>(muscle) < uint32_t(kHumanMuscleCount) ? kMuscleBones[muscle] : -1;
}

int32_t GetMuscleAxis(int32_t muscle)
{
    return kMuscleAxes[muscle];
}

int32_t GetTDoFBone(int32_t t)
{
    return static_cast<uint32_t>(t) < uint32_t(kTranslationOffsetCount) ? kTDoFBones[t][0] : -1;
}

int32_t GetTDoFParentBone(int32_t t)
{
    return static_cast<uint32_t>(t) < uint32_t(kTranslationOffsetCount) ? kTDoFBones[t][1] : -1;
}

int32_t GetFingerMuscleFromBone(int32_t fingerBone, int32_t axis)
{
    const int32_t k = kPhalanxAxisMuscles[fingerBone % kPhalanxCount][axis];
    return k < 0 ? -1 : (fingerBone / kPhalanxCount) * kMusclesPerFinger + k;
}

int32_t GetFingerBoneFromMuscle(int32_t fingerMuscle)
{
    return (fingerMuscle / kMusclesPerFinger) * kPhalanxCount + kFingerMusclePhalanx[fingerMuscle % kMusclesPerFinger];
}

const AxesTemplate& GetHumanBoneAxesTemplate(int32_t bone)
{
    return kBodyTemplates[bone];
}

const AxesTemplate& GetFingerBoneAxesTemplate(int32_t fingerBone)
{
    return kFingerTemplates[fingerBone];
}

void ClearHandBoneIndices(Hand& hand)
{
    for (int32_t& index : hand.m_HandBoneIndex)
        index = -1;
}
