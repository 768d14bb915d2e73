#pragma once
// Every text the navigation core logs, in one place.

// A baked height mesh whose indices, leaves or skips leave its own arrays; %s is the asset's name.
inline constexpr char kHeightMeshInconsistentMessage[] =
    "Height mesh data of NavMeshData '%s' is inconsistent and is ignored";
