#pragma once
// Physics2DContactFilter: the 2D world's contact filter. The solver asks it whenever the broad phase
// finds a new fixture pair and whenever a fixture was re-filtered; a refused pair makes no contact
// and so no touch, no message and no response. Refused: a disabled collider; two bodies of which
// none is dynamic, unless a kinematic one asks for full kinematic contacts or a fixture is a
// trigger; game objects on layers the settings keep apart, or, when an effector side uses its
// collider mask, a pair its effectors' masks refuse; a pair in the manager's ignored pairs.
// Lives in the module state; main thread, inside the world's step and fixture changes.

#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

class Physics2DContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
