#pragma once
// The records the island solver hands to the contact solver and to every joint for one step or
// time-of-impact sub-step.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

struct b2TimeStep
{
    // Seconds of this step or sub-step.
    float dt;
    // 1 / dt, or 0 when dt is not positive.
    float inv_dt;
    // This step's dt times the previous step's inv_dt; scales warm-start impulses.
    float dtRatio;
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

struct b2Position
{
    // World centre of mass.
    b2Vec2 c;
    // Angle in radians.
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    // Radians per second.
    float w;
};

// A joint or contact reads and writes its bodies' entries at the bodies' island indices.
struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
