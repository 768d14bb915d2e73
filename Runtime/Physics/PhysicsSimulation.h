#pragma once
// The fixed step of the 3D world: one kit step on the job workers, the bodies' poses written back
// into their transforms in hierarchy order (parents first), then the step's trigger and collision
// events delivered to the game objects. Main thread only.

#include <cstdint>

class Rigidbody;

enum
{
    kRigidbodyDepthListCount = 64,
    // The player loop's position of the per-fixed-step hook.
    kPhysicsFixedStepPosition = 40,
};

// Moves the body's node to the tail of the list of its depth (above 62: an error, list 63).
void SetRigidbodyDepth(int32_t depth, Rigidbody& body);
void RemoveRigidbodyDepth(Rigidbody& body);
// The first body of a depth list (tests and the write-back).
Rigidbody* GetRigidbodyDepthList(int32_t depth);

// One fixed step of dt seconds: nothing without a scene or without a dynamic body.
void PhysicsFixedStep(float dt);
// The loop hook: one fixed step of the time manager's fixed delta while the world plays.
void PhysicsFixedStepHook();
// The module's initialisation and clean-up entries: the hook in and out of the player loop.
void InstallPhysicsLoopHooks();
void RemovePhysicsLoopHooks();
// The number of kit steps run since start-up.
uint64_t GetPhysicsStepCount();
