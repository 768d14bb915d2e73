#pragma once
// The category counts of an active-light list set by hand, for tests that shape the lists culling
// would have built.

#include "Runtime/Camera/Lighting/ActiveLights.h"

#include <cstdint>

// Nothing for categories other than the five ActiveLightCategory values.
inline void SetActiveLightCategoryCount(ActiveLights& lights, int32_t category, int32_t count)
{
    switch (category)
    {
        case kActiveLightDirectional: lights.directionalCount = count; break;
        case kActiveLightSpot: lights.spotCount = count; break;
        case kActiveLightPoint: lights.pointCount = count; break;
        case kActiveLightOffscreenSpot: lights.offscreenSpotCount = count; break;
        case kActiveLightOffscreenPoint: lights.offscreenPointCount = count; break;
        default: break;
    }
}
