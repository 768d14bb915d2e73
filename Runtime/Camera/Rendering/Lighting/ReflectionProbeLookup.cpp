#include "Runtime/Camera/Rendering/Lighting/ReflectionProbeLookup.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Transform/Transform.h"

const ReflectionProbe* ComputeReflectionProbeLookup(const Transform* anchor, const AABB& bounds, AABB& lookupBounds,
                                         int16_t& anchorSlot, int16_t& anchorImportance)
{
    anchorSlot = -1;
    anchorImportance = -1;
    if (anchor == nullptr)
    {
        lookupBounds = bounds;
        return nullptr;
    }
    lookupBounds.m_Center = anchor->GetPosition();
    lookupBounds.m_Extent = bounds.m_Extent;
    return nullptr;
}
