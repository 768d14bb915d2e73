#pragma once
// The engine proper's start and end: InitializeEngine (no graphics yet, from the first start-up
// stage), InitializeEngineGraphics (once the window's context exists, or without one in batch mode,
// from the second stage) and CleanupEngine (from the quit sequence), each calling the subsystems'
// set-up and tear-down in a fixed order. Main thread.

#include <cstdint>

// Always true.
bool InitializeEngine();
// Creates the graphics device and starts the job workers; false when no device could be made. A
// second call after success answers true at once.
bool InitializeEngineGraphics(bool batchMode);
void CleanupEngine();

// The final destruction passes of CleanupEngine.
void DestroyAllObjectsAtCleanup();

// Destroys the objects of the instance ids (missing ids are skipped) in chunks of 256: each chunk
// is resolved first, then removed from the instance-id map and deleted under the object mutex,
// which is taken once per chunk.
void DestroyObjectsBatched(const int32_t* instanceIDs, int count);
// How often DestroyObjectsBatched took the object mutex since the process started (tests).
int GetBatchedDestructionLockCount();
