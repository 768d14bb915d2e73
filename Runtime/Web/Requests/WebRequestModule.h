#pragma once
// The web request module: its registration into the engine's module lists (binding registration,
// initialisation, clean-up), the module state every request needs (the initialised flag, the job
// pool "ZanthWebRequestJobs" of 16 workers made once graphics are initialised), the per-frame pump
// at player-loop position 11, and the hand-over of worker work that must run on the main thread.

#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

class JobWorkerPool;
class Object;

// Once per process; the player adds it with AddModuleRegistration. Appends the binding
// registration, the initialisation (which also stores the pump at player-loop position 11 and
// installs the download functions) and the clean-up to the module lists.
void RegisterWebRequestModule();

// Nothing when initialised already: one library user more, the library initialised, the pool's
// creation added to the graphics-initialised list, the initialised flag set.
void InitializeWebRequestModule();
// Nothing when not initialised: aborts the transmitting requests, takes the pool's creation off the
// list, shuts the pool down, one library user fewer, the flag cleared.
void ShutdownWebRequestModule();
bool IsWebRequestModuleInitialized();
// True while the shutdown waits for the transfers: a transfer job that starts then ends at once with
// "Request aborted".
bool IsWebRequestModuleShuttingDown();
// Transfer jobs scheduled and not yet ended.
int32_t GetWebRequestTransfersInFlight();

// The pool (16 workers "Worker Thread", priority 2); nothing when it exists.
void CreateWebRequestJobPool();
// Null until created.
JobWorkerPool* GetWebRequestJobPool();

// Player-loop position 11.
enum
{
    kWebRequestPumpPosition = 11,
};

// Runs the function on the main thread and returns when it has run: at once on the main thread
// (or without a main job pool), else as a main-thread job of the main pool that the calling worker
// waits for on a semaphore.
void RunOnMainThreadAndWait(JobFunction function, void* userData);

// The object of the instance id: from the object table (objects made at run time have negative ids,
// which only the table knows), else loaded again when it is a stored one; null for 0 or none.
Object* FindOrLoadObjectByInstanceID(int32_t instanceID);
