#pragma once
// The root motion that every level of evaluation produces and mixes (one clip, a mixer of inputs, a
// layer stack, the avatar): how far and how fast the character's root moved over the evaluated
// span, the transforms that motion comes from, and the feet data that keeps a planted foot in
// place. Clip evaluation fills it (MuscleClipEvaluation.h); mixers clear it, accumulate each input
// with its weight and normalise with the weight sum; layer stacks copy the first layer and
// interpolate towards each further one; the owner sets m_DeltaTime and reads the motion through the
// velocity accessors.
//
// Every operation except reset, clear and the accessors works on groups picked by a root flag R, a
// human flag H and a human pose mask M:
//   root        (R, or H with bit 0): both velocities, m_DeltaX, the three motion transforms,
//               m_VerticalWeight
//   human root  (H with bit 0): m_HumanRootX
//   left foot   (H with bit 53): m_LeftFootX and its two speeds; right foot (H with bit 54) alike
//   human       (H): m_FeetPivotActive
// m_DeltaTime belongs to no group. Plain data owned by its caller; no operation allocates.

#include "Runtime/Animation/Runtime/Math/Float4.h"

struct HumanPoseMask;

struct alignas(16) RootMotionResult
{
    // Seconds the result covers.
    float m_DeltaTime;
    // x, y, z used.
    float4 m_Velocity;
    // Rotation axis times radians per second; x, y, z used.
    float4 m_AngularVelocity;
    // The body root relative to the current motion frame (where pose evaluation places the root).
    xform m_DeltaX;
    // The motion transform at the evaluated time, at the clip's start and at its stop.
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float m_LeftFootSpeedT;
    float m_LeftFootSpeedQ;
    float m_RightFootSpeedT;
    float m_RightFootSpeedQ;
    // Mixes as a weighted average.
    float m_VerticalWeight;
    // 0..1: how far the avatar's feet pivot weight may move away from 0.5.
    float m_FeetPivotActive;
    // The human root: the target-matching result.
    xform m_HumanRootX;
};

// Delta time 0, vectors (0,0,0,0), every transform identity, the six floats 0. InitRootMotionResult
// is the same state, for a new record.
void ResetRootMotionResult(RootMotionResult& r);
void InitRootMotionResult(RootMotionResult& r);
// Before an accumulation: vectors 0, every transform t (0,0,0,0), q (0,0,0,0), s (1,1,1,1), the six
// floats 0; m_DeltaTime kept.
void ClearRootMotionResult(RootMotionResult& r);
// Every field of the selected groups.
void CopyRootMotionResult(RootMotionResult& dst, const RootMotionResult& src, bool root, bool human,
                          const HumanPoseMask& mask);
// acc += w × src over the selected groups: vectors and translations on x, y, z, rotations on acc's
// hemisphere, scales kept; foot speeds take the larger.
void AccumulateRootMotionResult(RootMotionResult& acc, const RootMotionResult& src, float w, bool root, bool human,
                                const HumanPoseMask& mask);
// Completes an accumulation of total weight weightSum: the vertical weight and the feet pivot
// become weighted averages, and each selected rotation is topped up with (1 − weightSum) of the
// identity (clamped to 0..1) and normalised.
void NormalizeRootMotionResult(RootMotionResult& acc, bool root, bool human, const HumanPoseMask& mask, float weightSum);
// dst moves towards src by w over the selected groups (rotations on dst's hemisphere, normalised;
// foot speeds the larger); a w not below 1, or not a number, copies.
void LerpRootMotionResult(RootMotionResult& dst, const RootMotionResult& src, float w, bool root, bool human,
                          const HumanPoseMask& mask);

// m_DeltaTime × m_Velocity.
float4 GetRootMotionDeltaT(const RootMotionResult& r);
// The rotation over the span, from the angular velocity; identity for no rotation.
float4 GetRootMotionDeltaQ(const RootMotionResult& r);
xform GetRootMotionDeltaX(const RootMotionResult& r);
// The velocities that move by the translation, and turn by the rotation, over m_DeltaTime; zero
// when m_DeltaTime is 0.
void SetRootMotionVelocity(RootMotionResult& r, const float4& translation);
void SetRootMotionAngularVelocity(RootMotionResult& r, const float4& rotation);
void SetRootMotionDeltaX(RootMotionResult& r, const xform& x);
