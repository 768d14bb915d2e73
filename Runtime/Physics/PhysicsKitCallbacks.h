#pragma once
// The engine's side of the physics kit's interfaces: the allocator callback (every kit block from
// label "Physics", 16-byte aligned), the error callback (debug and performance warnings dropped,
// debug information logged twice) and the CPU dispatcher (one engine job per kit task). The three
// objects are process-wide: the runtime initialisation table makes
// them and its clean-up frees them, so no static constructor builds them.
//
// The callbacks run on any thread the kit uses, job workers included.

#include <cstddef>
#include <cstdint>

namespace PhysicsKit
{
class AllocatorCallback;
class ErrorCallback;
class CpuDispatcher;
class LightCpuTask;
}

// Null before the runtime initialisation and after the clean-up.
PhysicsKit::AllocatorCallback* GetPhysicsAllocatorCallback();
PhysicsKit::ErrorCallback* GetPhysicsErrorCallback();
PhysicsKit::CpuDispatcher* GetPhysicsCpuDispatcher();

// Bytes the kit holds through the allocator callback right now (0 once the kit has released all).
int64_t GetPhysicsKitAllocatedBytes();

// The runtime initialisation and clean-up entries; tests call them directly.
void CreatePhysicsKitCallbacks();
void DestroyPhysicsKitCallbacks();

// The worker count the dispatcher reports: the job system's, or the test's override (-1: none).
void SetPhysicsDispatcherWorkerCountOverride(int32_t workers);
// Called on each thread that runs a kit task, before it runs, so that tests see where the step's
// work goes; null for none.
typedef void (*PhysicsKitTaskObserver)(const PhysicsKit::LightCpuTask& task);
void SetPhysicsKitTaskObserver(PhysicsKitTaskObserver observer);
