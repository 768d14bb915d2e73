#pragma once
// Mixing human poses in the playables. A weighted mixer clears an accumulator
// (ClearHumanPoseForAccumulation), adds each input with its weight (AccumulateHumanPose) and
// completes the rotations with the weight sum (FinishHumanPoseAccumulation). A layer mixer clears
// what the base's mask leaves out (ClearHumanPoseUnmasked, HumanPose.h), then per layer in order
// blends towards the layer (BlendHumanPoseMasked) or adds it as a weighted delta
// (AddHumanPoseMasked), over the parts its mask selects. None of them touches the look-at, the goal
// weights and hints, or the hands' grab transforms and controls. Pure functions of their arguments;
// they allocate nothing.

struct HumanPose;
struct HumanPoseMask;

// Muscles and offsets 0; every transform t (0,0,0,0), q (0,0,0,0), s (1,1,1,1).
void ClearHumanPoseForAccumulation(HumanPose& acc);
// acc += w × src: muscles; offsets and translations on x, y, z; rotations on acc's hemisphere.
// Scales unchanged.
void AccumulateHumanPose(HumanPose& acc, const HumanPose& src, float w);
// Each rotation topped up with clamp(1 − weightSum, 0, 1) of the identity and normalised; muscles,
// translations and offsets stay the weighted sums.
void FinishHumanPoseAccumulation(HumanPose& acc, float weightSum);
// For each part the mask selects: w ≥ 1 copies src (a transform whole), 0 < w < 1 interpolates
// (rotations on dst's hemisphere, normalised). Nothing happens for w ≤ 0; parts outside the mask
// are never read from src.
void BlendHumanPoseMasked(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask);
// For each part the mask selects: muscles dst += w × src, offsets on x, y, z; a transform becomes
// dst ∘ (w × src.t, N(w·src.q.xyz, src.q.w)), dst's scale kept. Nothing happens for w ≤ 0.
void AddHumanPoseMasked(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask);
