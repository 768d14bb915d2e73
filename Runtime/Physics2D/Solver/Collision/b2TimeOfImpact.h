#pragma once
// The earliest fraction of a time step at which two moving shapes come within a target distance,
// by conservative advancement along separating axes. The world's continuous collision pass calls it
// for fast bodies; the 2D physics components use it for their cast queries. Nothing allocates.

#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include <cstdint>

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    // The largest fraction of interest, at most 1.
    float tMax;
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown = 0,
        e_failed = 1,
        // Overlapping at the start: t is 0.
        e_overlapped = 2,
        // Within the target distance at t.
        e_touching = 3,
        // Never within the target distance: t is tMax.
        e_separated = 4
    };

    int32_t state;
    float t;
};

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);

// Statistics that nothing in the solver reads back; plain, unsynchronised.
extern int32_t b2_toiCalls, b2_toiIters, b2_toiMaxIters;
extern int32_t b2_toiRootIters, b2_toiMaxRootIters;
extern float b2_toiTime, b2_toiMaxTime;
