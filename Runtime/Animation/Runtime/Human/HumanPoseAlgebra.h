#pragma once
// Whole-pose arithmetic on human poses, for clip evaluation and the playables: adding a delta onto a
// base (additive clips, loop blending), subtracting a reference to make a delta, scaling a delta by
// a weight, and mirroring a pose left to right. The four act on every part that carries motion (the
// root and goal transforms, body and finger muscles, translation offsets); the destination's
// look-at, goal weights and hints and the hands' grab transforms and controls stay as they were.
// Pure functions of their arguments; they allocate nothing. Destination and source may be the same
// pose.

struct HumanPose;

// dst = base ∘ delta for the transforms (t = base.t + base.q(base.s × delta.t), q = base.q ⊗
// delta.q, s = base.s × delta.s); dst = base + delta for muscles and offsets.
void AddHumanPose(HumanPose& dst, const HumanPose& base, const HumanPose& delta);
// dst = a relative to b for the transforms (t = conj(b.q)(a.t − b.t), q = conj(b.q) ⊗ a.q, scale 1,
// not divided out); dst = a − b for muscles and offsets.
void SubtractHumanPose(HumanPose& dst, const HumanPose& a, const HumanPose& b);
// dst = w × src: translations scaled, rotations N(w·xyz, w) (the power w, approximately), scale 1;
// muscles and offsets scaled. A weight of 0 gives identity transforms and zero muscles.
void ScaleHumanPose(HumanPose& dst, const HumanPose& src, float w);
// Left and right exchanged and reflected across the x = 0 plane, in place.
void MirrorHumanPose(HumanPose& pose);
