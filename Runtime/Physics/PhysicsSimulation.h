#pragma once
// The fixed step of the 3D world: one kit step on the job workers, the bodies' poses written back
// into their transforms in hierarchy order (parents first), then the step's trigger and collision
// events delivered to the game objects. Main thread only.

#include <cstdint>

class Collider;
class Rigidbody;
namespace PhysicsKit
{
class KitScene;
}

// A message a collider queues for the next fixed step, which logs it once per text, kind and
// collider with the collider's hierarchy path appended. The owner keeps the entry; it is linked
// at most once, the last queued first, and must be withdrawn before the owner goes.
struct DeferredMessageEntry
{
    DeferredMessageEntry* next = nullptr;
    DeferredMessageEntry* previous = nullptr;
    bool linked = false;
    const char* text = nullptr;
    Collider* collider = nullptr;
    bool warning = true;
};
void QueueDeferredMessage(DeferredMessageEntry& entry);
void WithdrawDeferredMessage(DeferredMessageEntry& entry);
// Logs and unlinks every queued entry (the start of each fixed step).
void ReportDeferredMessages();
// Forgets which deferred messages were logged (the module's clean-up).
void ForgetReportedDeferredMessages();

enum
{
    kRigidbodyDepthListCount = 64,
    // The player loop's position of the per-fixed-step hook.
    kPhysicsFixedStepPosition = 40,
    // Before and after the frame's fixed steps: the true poses back, then the interpolated ones.
    kPhysicsBeforeFixedLoopPosition = 32,
    kPhysicsAfterFixedLoopPosition = 44,
};

// Moves the body's node to the tail of the list of its depth (above 62: an error, list 63).
void SetRigidbodyDepth(int32_t depth, Rigidbody& body);
void RemoveRigidbodyDepth(Rigidbody& body);
// The first body of a depth list (tests and the write-back).
Rigidbody* GetRigidbodyDepthList(int32_t depth);

// The interpolation list (bodies with a mode other than none), owned by the bodies.
void LinkInterpolatedRigidbody(Rigidbody& body);
void UnlinkInterpolatedRigidbody(Rigidbody& body);
Rigidbody* GetInterpolatedRigidbodies();
// Puts the kit poses of the awake interpolated bodies back into their transforms, silently.
void RestoreInterpolatedPoses();
// Shows each awake interpolated body elapsed seconds after its last fixed step: between its
// previous and current pose (interpolate, t = elapsed / fixedDeltaTime within 0..1) or moved on by
// its velocities (extrapolate).
void InterpolateRigidbodies(double elapsed, float fixedDeltaTime);
void PhysicsBeforeFixedLoopHook();
void PhysicsAfterFixedLoopHook();

// One kit step with the physics scene's completion task, the stepping thread running queued jobs
// until it has run, then the results fetched; false when the kit refused to step.
bool SimulateAndWait(PhysicsKit::KitScene& scene, float dt);
// One fixed step of dt seconds: the deferred messages, then nothing more without a scene or
// without a dynamic body.
void PhysicsFixedStep(float dt);
// The loop hook: one fixed step of the time manager's fixed delta while the world plays.
void PhysicsFixedStepHook();
// The module's initialisation and clean-up entries: the hook in and out of the player loop.
void InstallPhysicsLoopHooks();
void RemovePhysicsLoopHooks();
// The number of kit steps run since start-up.
uint64_t GetPhysicsStepCount();
