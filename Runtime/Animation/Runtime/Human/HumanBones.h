#pragma once
// The numbering every human operation of the animation runtime shares: body bones, finger bones,
// translation offsets and goals, with the combined numbering of the avatar side and the default
// bone masses.

#include <cstdint>

// The 24 body bones.
enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};
constexpr int32_t kHumanBoneCount = 24;

// The finger bones of one hand are numbered finger × 3 + phalanx.
enum HumanFinger : int32_t
{
    kThumb = 0,
    kIndex,
    kMiddle,
    kRing,
    kLittle,
};
constexpr int32_t kFingerCount = 5;
enum HumanPhalanx : int32_t
{
    kProximal = 0,
    kIntermediate,
    kDistal,
};
constexpr int32_t kPhalanxCount = 3;
constexpr int32_t kHandBoneCount = kFingerCount * kPhalanxCount;

// Finger muscles are numbered finger × 4 + k.
enum HumanFingerMuscle : int32_t
{
    kFingerStretched1 = 0,
    kFingerSpread,
    kFingerStretched2,
    kFingerStretched3,
};
constexpr int32_t kMusclesPerFinger = 4;
constexpr int32_t kHandMuscleCount = kFingerCount * kMusclesPerFinger;

constexpr int32_t kHumanMuscleCount = 52;

// The bones that may carry a translation offset, in offset order (parent bone in brackets).
enum HumanTranslationOffset : int32_t
{
    kSpineTDoF = 0, // (Hips)
    kChestTDoF,     // (Spine)
    kNeckTDoF,      // (Chest)
    kLeftUpperLegTDoF, // (Hips)
    kRightUpperLegTDoF, // (Hips)
    kLeftShoulderTDoF, // (Chest)
    kRightShoulderTDoF, // (Chest)
};
constexpr int32_t kTranslationOffsetCount = 7;

enum HumanGoalIndex : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
};
constexpr int32_t kGoalCount = 4;

// The avatar side's combined numbering: bones 0-53 (body, left-hand fingers, right-hand fingers),
// muscles 0-91 (body, left-hand fingers, right-hand fingers).
constexpr int32_t kCombinedLeftHandBoneStart = kHumanBoneCount;
constexpr int32_t kCombinedRightHandBoneStart = kCombinedLeftHandBoneStart + kHandBoneCount;
constexpr int32_t kCombinedBoneCount = kCombinedRightHandBoneStart + kHandBoneCount;
constexpr int32_t kCombinedLeftHandMuscleStart = kHumanMuscleCount;
constexpr int32_t kCombinedRightHandMuscleStart = kCombinedLeftHandMuscleStart + kHandMuscleCount;
constexpr int32_t kCombinedMuscleCount = kCombinedRightHandMuscleStart + kHandMuscleCount;

// True for the fifteen bones a human description cannot do without: hips, legs, feet, spine, head,
// arms and hands.
constexpr bool IsRequiredHumanBone(int32_t bone)
{
    return (bone >= kHips && bone <= kSpine) || bone == kHead || (bone >= kLeftUpperArm && bone <= kRightHand);
}

// The un-normalised default mass of each body bone, and their sum.
extern const float kHumanBoneDefaultMass[kHumanBoneCount];
constexpr float kHumanBoneDefaultMassSum = 82.5f;
