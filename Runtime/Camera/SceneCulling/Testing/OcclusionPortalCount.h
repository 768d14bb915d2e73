#pragma once
// How many occlusion portals are in the active list, for tests of a portal's enabling and
// disabling.

#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"

inline int GetActiveOcclusionPortalCount()
{
    int count = 0;
    OcclusionPortal::ForEachActive([](OcclusionPortal&, void* userData) { ++*static_cast<int*>(userData); }, &count);
    return count;
}
