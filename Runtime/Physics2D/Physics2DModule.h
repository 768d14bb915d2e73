#pragma once
// The 2D physics module state: the one solver world every 2D body, fixture and joint lives in, its
// static ground body (which carries the fixtures of colliders without a Rigidbody2D), and the
// manager behind the module interface. Physics2DSettings' class initialisation makes the state and
// its clean-up ends it; the engine-initialised and engine-cleanup callbacks make and destroy the
// manager. Main thread only.

#include "Runtime/Math/Vector2.h"

class b2Body;
class b2World;
class PhysicsManager2D;

// Valid between InitializePhysics2DModule and CleanupPhysics2DModule; no checks.
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
PhysicsManager2D* GetPhysicsManager2D();
// Whether the module state exists.
bool IsPhysics2DModuleInitialized();

// The state (memory label "Physics"), the world with gravity (0, -9.81) and its ground body, the
// body owner hooks, the fixed-step hook (player-loop slot 41) and the interpolation hook (45).
void InitializePhysics2DModule();
// The ground body, the world and the state go; the hooks leave the player loop.
void CleanupPhysics2DModule();
// A new world with the gravity and a ground body in the state.
void CreatePhysics2DWorld(const Vector2f& gravity);
// After a scene unload: only a world left with nothing but an empty ground body and no joint is
// destroyed and made again with the settings' gravity.
void RecreatePhysics2DWorldIfEmpty();

// The engine-initialised callback: the manager (label "Physics2D") becomes the module interface.
void CreatePhysicsManager2D();
// The engine-cleanup callback: the manager goes and the interface is cleared.
void DestroyPhysicsManager2D();

enum
{
    // The player loop's positions of the two hooks.
    kPhysics2DFixedUpdatePosition = 41,
    kPhysics2DInterpolationPosition = 45,
};
void Physics2DFixedUpdateHook();
void Physics2DInterpolationHook();
