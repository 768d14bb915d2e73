#pragma once
// The pieces both forms of reflection-probe selection share: where a renderer looks for probes
// (its probe anchor's own probe, a box around the anchor, or its own bounds), how much of that box
// a probe's box covers, the order of the candidates, the first probe's blend weight, and the
// decode values of a probe's texture.
//
// Any thread: everything here only reads its arguments (ComputeReflectionProbeLookup reads the
// anchor's game object, on the main thread or in render-node fills).

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

struct AABB;
class ReflectionProbe;
class Texture;
class Transform;

// One probe that may light a renderer, while the probes are chosen.
struct ReflectionProbeCandidate
{
    // Index into the boxes the candidates are sorted against.
    int32_t slot;
    float weight;
    int32_t importance;
};

// Both outs start at -1. No anchor: the lookup box is the bounds; returns null. An anchor whose game
// object's first probe is a registered cube probe: the bounds, that probe's slot and importance;
// returns the probe. Otherwise a box centred on the anchor's world position with the bounds' extent.
const ReflectionProbe* ComputeReflectionProbeLookup(const Transform* anchor, const AABB& bounds, AABB& lookupBounds,
                                                    int16_t& anchorSlot, int16_t& anchorImportance);

// -1 for boxes that do not meet; else the volume of their intersection, at least 0.00001, so boxes
// that only touch overlap.
float ComputeProbeBoxOverlapVolume(const AABB& lookupBounds, const AABB& probeBox);

// The first probe's weight; the second gets the rest. With no second probe pass importance -1,
// weight 0 and a zero box.
float ComputeReflectionProbeBlendWeight(int32_t firstImportance, const AABB& firstBox, int32_t secondImportance,
                                        float firstWeight, float secondWeight, const AABB& secondBox,
                                        const AABB& lookupBounds, int usage);

// Higher importance first; at equal importance the larger weight when the weights differ by more
// than about 0.00316, otherwise the box centre nearer to the lookup centre.
bool IsBetterProbeCandidate(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b,
                            const Vector3f& lookupCenter, const AABB* boxes);
// In place by IsBetterProbeCandidate. The weight tolerance makes that order inconsistent for some
// triples (0.500, 0.502, 0.504 chain through the distance rule), so this is an insertion sort: it
// never leaves the array whatever the comparator answers, and lists hold a handful of probes.
void SortReflectionProbeCandidates(ReflectionProbeCandidate* candidates, size_t count, const Vector3f& lookupCenter,
                                   const AABB* boxes);

// (1, 1, 0, 0) for null; else the texture's encoding and colour space with the intensity.
Vector4f GetReflectionProbeHDRDecodeValues(const Texture* texture, float intensity);
