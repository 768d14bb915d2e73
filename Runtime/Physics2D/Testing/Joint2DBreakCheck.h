#pragma once
// A joint's break check for one fixed step of a given length, for tests that step the reactions
// themselves; the manager's step takes the check with the step's inverse once for every listed
// joint.

#include "Runtime/Physics2D/Joints/Joint2D.h"

// Whether the reaction force or torque for dt passes a threshold. For too short a step both
// reactions read zero and thresholds are never negative: nothing breaks.
inline bool Joint2DShouldBreak(const Joint2D& joint, float dt)
{
    return dt >= kJoint2DMinimumReactionStep && joint.ShouldBreakForInverseStep(1.0f / dt);
}
