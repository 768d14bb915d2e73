#pragma once
// The player shell's object passes around a scene load: the sweep that destroys the objects of the
// scenes a single-mode load replaces, and the clean-up that follows every replacing scene load (an
// additive load runs neither). The scene load operation calls both on the main thread.
//
// The scene list and the render manager live above this library: they install how the replaced
// scenes are dropped and how the renderers are prepared.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Destroys every loaded game object that is neither persistent, nor flagged with hide-flag value 4,
// nor kept on scene replacement: the roots first (they take their children), then what is left;
// drops the replaced scenes, runs the scene-objects-unloaded callbacks and prints the time taken.
void UnloadPreviousSceneObjects();
// The after-scene-load callbacks, the free temporary render textures destroyed, the graphics
// device's cached state forgotten, the once-only log messages forgotten (each may be logged once
// more), a full managed garbage collection, the render manager's frame preparation, the physics
// manager's after-load, the delayed calls of a level load and the current quality level applied
// again without expensive changes.
void CleanupAfterSceneLoad();

typedef void (*DropReplacedScenesFunction)();
void SetDropReplacedScenesFunction(DropReplacedScenesFunction function);
// The render manager lives above this library: it installs its frame preparation while it exists.
typedef void (*PrepareFrameRenderingFunction)();
void SetPrepareFrameRenderingFunction(PrepareFrameRenderingFunction function);

// The instance ids of every loaded game object a scene change may destroy, ascending.
void CollectSceneGameObjects(dynamic_array<int32_t>& out);

// "UnloadTime: %f ms\n"
extern const char* const kUnloadTimeFormat;
// The delayed calls that run when a level has loaded.
enum { kDelayedCallsAfterLevelLoad = 16 };
