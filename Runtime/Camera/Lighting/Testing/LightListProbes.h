#pragma once
// Reads of the light list and the halo manager that only tests take: how many lights are enabled,
// and the halo entry a handle names.

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"

#include <cstddef>
#include <cstdint>

inline size_t CountListedLights(const LightList& list)
{
    size_t count = 0;
    list.ForEach([&count](const Light&) { ++count; });
    return count;
}

// Null when no entry has the handle.
inline const HaloEntry* FindHalo(const HaloManager& manager, int32_t handle)
{
    for (const HaloEntry& halo : manager.GetHalos())
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}
