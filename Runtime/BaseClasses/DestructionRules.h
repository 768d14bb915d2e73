#pragma once
// Run-time destruction of engine objects with the engine's rules, now or after a delay. Refusals
// are logged errors naming the object, never results: the caller's object is then left as it was.
//
// What is in place: objects protected by hide flag 64, asset bundles and the transforms of game
// objects are refused; destruction inside physics or animation callbacks (restriction bit 1), of an
// object already being destroyed, or inside an activation pass is refused; a component is
// deactivated, told, taken out of its game object's list and destroyed; a game object is
// deactivated, flagged, and destroyed with its components (components first). Dependency checks
// between components and the walk over child hierarchies arrive with the requirement tables and
// the transform hierarchy.
//
// Main thread only.

class Object;

// Null does nothing. skipDependencyChecks is passed as true only by callers that must remove a
// component others depend on.
void DestroyObjectWithRules(Object* object, bool skipDependencyChecks);

// Schedules DestroyObjectWithRules for the object after `delay` seconds through the delayed-call
// manager (fixed-step and frame passes, run when the manager is cleared). The call runs only while
// the object still exists. Without a delayed-call manager nothing is scheduled (an error is logged).
void ScheduleObjectDestruction(Object* object, float delay);
// The scheduled callback: destroys the object with the rules and answers 0.
int DelayedDestroyCallback(Object* object, void* userData);

// The mode flags of a scheduled destruction: fixed-step pass, frame passes, run when cleared.
enum { kDelayedDestructionModeFlags = 0x43 };
