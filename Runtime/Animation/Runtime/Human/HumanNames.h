#pragma once
// The human vocabulary: the names of body bones, body muscles, fingers, phalanges and finger
// muscles in the numbering of HumanBones.h, the maps between bones, axes and muscles, the
// translation-offset bones with their parents, the required bones, and the default axes templates
// from which the human set-up (HumanSetup.h) builds every bone's axes. The muscle curve names of
// clips are built from the names (MuscleCurveNames.h), and the avatar side shows them and reads
// the templates' default ranges. Constant data; any thread.
//
// Functions whose comment names no range check trust their argument; the others take it unsigned
// and answer -1 (or 0) outside their table.

#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>

struct Hand;

// "Hips" to "Jaw", bone 0-23.
const char* GetHumanBoneName(int32_t bone);
// "Spine Front-Back" to "Right Hand In-Out", muscle 0-51.
const char* GetMuscleName(int32_t muscle);
// "Thumb", "Index", "Middle", "Ring", "Little".
const char* GetFingerName(int32_t finger);
// "Proximal", "Intermediate", "Distal".
const char* GetPhalanxName(int32_t phalanx);
// "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
const char* GetFingerMuscleName(int32_t muscle);

// 1 for the fifteen required bones, else 0 (also for a number outside 0-23).
int32_t IsHumanBoneRequired(int32_t bone);
// The muscle that measures the bone's rotation about axis 0 (x), 1 (y) or 2 (z); -1 for none or
// outside the tables.
int32_t GetMuscleFromBone(int32_t bone, int32_t axis);
// The bone a muscle belongs to; -1 outside 0-51.
int32_t GetBoneFromMuscle(int32_t muscle);
// The axis (0 x, 1 y, 2 z) a muscle measures, muscle 0-51; no range check.
int32_t GetMuscleAxis(int32_t muscle);
// The bone of translation offset t and the bone it is measured from; -1 outside 0-6.
int32_t GetTDoFBone(int32_t t);
int32_t GetTDoFParentBone(int32_t t);
// Finger × 4 + k for finger bone 0-14 (finger × 3 + phalanx) and axis 0-2, or -1 where that axis
// carries no finger muscle; no range check.
int32_t GetFingerMuscleFromBone(int32_t fingerBone, int32_t axis);
// The finger bone of finger muscle 0-19; no range check.
int32_t GetFingerBoneFromMuscle(int32_t fingerMuscle);

// How a bone's main axis is found when its axes are set up.
enum AxesRule : int32_t
{
    kAxesRuleTowardsChild = 0,
    kAxesRulePositiveX = 1,
    kAxesRulePositiveY = 2,
    kAxesRulePositiveZ = 3,
    kAxesRuleNegativeX = -1,
    kAxesRuleNegativeY = -2,
    // Any other value: -z.
};

// The constant record a bone's axes are set up from.
struct alignas(16) AxesTemplate
{
    // Rest rotation of the muscle frame; not normalised (w is 1).
    float4 m_PreRotation;
    // The reference direction that fixes the secondary axes.
    float4 m_HintAxis;
    // Muscle limits per axis in degrees.
    float4 m_Minimum;
    float4 m_Maximum;
    float4 m_Sign;
    uint32_t m_Type;
    int32_t m_AxisRule;
};

// The template of body bone 0-23, and of finger bone 0-14 (the same records serve both hands); no
// range check.
const AxesTemplate& GetHumanBoneAxesTemplate(int32_t bone);
const AxesTemplate& GetFingerBoneAxesTemplate(int32_t fingerBone);

// Every finger bone of the hand absent (-1).
void ClearHandBoneIndices(Hand& hand);
