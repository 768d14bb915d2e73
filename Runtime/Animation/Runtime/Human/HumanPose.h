#pragma once
// The human pose: a humanoid character's pose in a form that does not depend on its skeleton. It
// holds the body root (translation = centre of mass, rotation = body orientation), the look-at
// target with its weights, the four limb goals, 52 body muscles, 20 finger muscles per hand and
// seven translation offsets, numbered as HumanBones.h says. A muscle value is a bone rotation
// angle divided by the limit on its side of zero (-1 and +1 are the limits); positions are stored
// divided by the human's m_Scale. The human pose mask flags its parts for layered blending.
//
// Poses are plain records owned by their caller (evaluation memories, clip constants) and reset
// with ResetHumanPose when created. No operation here allocates or checks its inputs: bone numbers
// must lie in their ranges and the human constant must hold the required bones.
//
// Stored form "HumanPose": `m_RootX` ("xform"), `m_LookAtPosition` ("float3"), `m_LookAtWeight`
// ("float4"), `m_GoalArray` ("staticvector" of 4 "HumanGoal": `m_X`, `m_WeightT`, `m_WeightR`,
// `m_HintT`, `m_HintWeightT`), `m_LeftHandPose` and `m_RightHandPose` ("HandPose": `m_GrabX`,
// `m_DoFArray` ("staticvector" of 20 "float"), `m_Override`, `m_CloseOpen`, `m_InOut`, `m_Grab`),
// `m_DoFArray` ("staticvector" of 52 "float"), `m_TDoFArray` ("staticvector" of 7 "float3").

#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Human;
struct SkeletonPose;

struct alignas(16) HumanGoal
{
    // Goal position, rotation and scale in the body's space.
    xform m_X;
    float m_WeightT;
    float m_WeightR;
    // Where the limb's middle joint (knee or elbow) should point.
    float3 m_HintT;
    float m_HintWeightT;

    static const char* GetTypeName() { return "HumanGoal"; }
    static constexpr uint32_t kMinimumStoredSize = 64;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) HandPose
{
    // A hand-attached transform, reset to identity.
    xform m_GrabX;
    // The finger muscles, finger × 4 + HumanFingerMuscle.
    float m_DoFArray[kHandMuscleCount];
    float m_Override;
    float m_CloseOpen;
    float m_InOut;
    float m_Grab;

    static const char* GetTypeName() { return "HandPose"; }
    static constexpr uint32_t kMinimumStoredSize = 140;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) HumanPose
{
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kHumanMuscleCount];
    float3 m_TDoFArray[kTranslationOffsetCount];

    static const char* GetTypeName() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// 66 flags over three words; bit n is bit n % 32 of word n / 32: bit 0 the root, bits 1-52 the body
// muscles, 53-56 the goals' m_X, 57 and 58 the left and right hand's finger muscles, 59-65 the
// translation offsets. Bits 66-95 are always clear.
struct HumanPoseMask
{
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;

    // Stored as "HumanPoseMask" with "word0", "word1" and "word2" ("unsigned int").
    static const char* GetTypeName() { return "HumanPoseMask"; }
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr uint32_t kHumanPoseMaskRootBit = 0;
constexpr uint32_t kHumanPoseMaskFirstMuscleBit = 1;
constexpr uint32_t kHumanPoseMaskFirstGoalBit = kHumanPoseMaskFirstMuscleBit + kHumanMuscleCount;
constexpr uint32_t kHumanPoseMaskLeftHandBit = kHumanPoseMaskFirstGoalBit + kGoalCount;
constexpr uint32_t kHumanPoseMaskRightHandBit = kHumanPoseMaskLeftHandBit + 1;
constexpr uint32_t kHumanPoseMaskFirstTDoFBit = kHumanPoseMaskRightHandBit + 1;
constexpr uint32_t kHumanPoseMaskBitCount = kHumanPoseMaskFirstTDoFBit + kTranslationOffsetCount;

inline bool HumanPoseMaskBit(const HumanPoseMask& mask, uint32_t bit)
{
    const uint32_t word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
    return ((word >> (bit % 32)) & 1u) != 0;
}

void InitFullHumanPoseMask(HumanPoseMask& mask);
bool IsFullHumanPoseMask(const HumanPoseMask& mask);
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// Grab transform identity, muscles and controls 0.
void ResetHandPose(HandPose& hand);
// The 20 finger muscles only.
void CopyHandPoseMuscles(const HandPose& src, HandPose& dst);
// dst muscle k = (1 − src m_Override) × src muscle k + (src m_InOut for the spread muscles, else
// src m_CloseOpen); nothing else of dst changes.
void ApplyHandPoseControls(const HandPose& src, HandPose& dst);

// Root and goals identity, look-at, weights, hints, muscles and offsets 0, both hands reset.
void ResetHumanPose(HumanPose& pose);
// Root and goal transforms identity; body and finger muscles and offsets 0; the rest unchanged.
void ResetHumanPoseMuscles(HumanPose& pose);
// Root and goal transforms (unless musclesOnly), body and finger muscles and offsets; never the
// look-at, goal weights and hints, nor the hands' grab transforms and controls.
void CopyHumanPose(HumanPose& dst, const HumanPose& src, bool musclesOnly);
// A full mask copies as CopyHumanPose(dst, src, false); otherwise each flagged part is copied and
// each other one becomes neutral (muscles 0, transforms identity, offsets 0).
void CopyHumanPoseMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
// Every part whose flag is clear becomes neutral; flagged parts are untouched.
void ClearHumanPoseUnmasked(HumanPose& pose, const HumanPoseMask& mask);

// Body measures from a global pose of the human skeleton (the translation of a bone's node is its
// position). The bone's centre point, w from the same arithmetic; bones above 16 give their own
// position.
float4 GetHumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int32_t bone);
// Σ massᵢ × centreᵢ / Σ massᵢ over the bones present; w 0.
float4 GetHumanCentreOfMass(const Human& human, const SkeletonPose& globalPose);
// Σ massᵢ × |centreᵢ − centre of mass|² over the bones present.
float GetHumanMassSpread(const Human& human, const SkeletonPose& globalPose);
// The body orientation, relative to the human's reference orientation (m_RootX.q), a unit quaternion.
float4 GetHumanBodyOrientation(const Human& human, const SkeletonPose& globalPose);
// Centre of mass, body orientation, scale 1: what a human pose's root means.
xform GetHumanBodyXform(const Human& human, const SkeletonPose& globalPose);
// The fixed rotation offset of a goal, which the avatar side applies when it reports or sets a goal
// rotation.
float4 GetHumanGoalRotationOffset(int32_t goal);
// A hand goal: the elbow's position. A foot goal: the knee's, moved 0.25 × m_Scale against the
// foot's up axis.
float4 GetHumanGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal);
// The m_Length of the foot's axes record: the foot's height above the ground.
float GetHumanFootBottomHeight(const Human& human, bool left);
float4 GetHumanFootBottomHeightVector(const Human& human, bool left);
