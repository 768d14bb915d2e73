#pragma once
// What the mass reset of a dynamic body asks of the component that owns it. The owner is the body's
// user data, an object above the solver that decides the body's mass, centre of mass and inertia;
// the 2D physics module installs these hooks once, before it makes its first body. Without hooks,
// or for a body without user data, the mass reset keeps the values it computed from the fixtures
// and notifies nobody. Main thread only.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

// The owner's mass settings as the mass reset reads them.
struct b2BodyMassSettings
{
    float mass;
    // The computed mass, clamped, is written back as the owner's mass.
    bool useAutoMass;
    // Body-local.
    b2Vec2 customCenterOfMass;
    bool hasCustomCenterOfMass;
    float customInertia;
    bool hasCustomInertia;
};

struct b2BodyOwnerHooks
{
    void (*GetMassSettings)(void* owner, b2BodyMassSettings* settings);
    // Stores the clamped computed mass as the owner's mass (auto mass only).
    void (*SetAutoMass)(void* owner, float mass);
    // Called last by every mass reset of a dynamic body, with removeOnly false: the owner re-applies
    // its constraints (fixed rotation, the joints that freeze its position); with removeOnly set
    // it would only remove those joints.
    void (*OnMassChanged)(void* owner, bool removeOnly);
};

// Null uninstalls. The record must outlive every world.
void b2InstallBodyOwnerHooks(const b2BodyOwnerHooks* hooks);
