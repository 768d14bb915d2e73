#pragma once
// The registry of LOD groups that LOD selection works from, as far as it is built today: the two
// settings the quality level pushes into it. The LOD group class creates the registry when it
// starts and destroys it when it shuts down; before that there is none.
//
// Main thread only.

#include <cstdint>

struct LODGroupRegistry
{
    // Scales the screen-relative size at which LOD levels change.
    float lodBias;
    // The finest LOD level selection may use; finer ones are skipped.
    int32_t maximumLODLevel;
};

// Null before the registry exists.
LODGroupRegistry* GetLODGroupRegistry();
// Creates the registry (label Renderer) with zeroed settings unless it exists.
void CreateLODGroupRegistry();
void DestroyLODGroupRegistry();
