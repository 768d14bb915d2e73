#pragma once
// Where a renderer looks for reflection probes: its probe anchor's own probe, or a box around the
// anchor, or its own bounds. Reflection probes and terrain are not registered yet, so an anchor
// gives the box around its position.
//
// Main thread (and render-node fills, which only read).

#include <cstdint>

struct AABB;
class ReflectionProbe;
class Transform;

// Both outs start at -1. No anchor: the lookup box is the bounds. An anchor: centred on its world
// position with the bounds' extent. Returns the anchor's probe, none today.
const ReflectionProbe* ComputeReflectionProbeLookup(const Transform* anchor, const AABB& bounds, AABB& lookupBounds,
                                         int16_t& anchorSlot, int16_t& anchorImportance);
