#pragma once
// The light pre-pass loop's order of the opaque objects: one sort, in place, that all of its
// passes then walk. Statically batched objects come together; the others fall into coarse
// front-to-back buckets (where the camera sorts that way) inside which objects of one lightmap
// pair and one material sit next to each other.
//
// Main thread.

#include "Runtime/Camera/Rendering/Lighting/LightProbeContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderLoopContext;
class RenderNodeQueue;
struct RenderObject;

// What the loop's passes share for one camera render: the sorted objects and the order every pass
// walks them in, the probe lighting of the render, and the camera's shadow distance.
struct LegacyDeferredLoopState
{
    RenderLoopContext* context = nullptr;
    // The context's opaque objects, sorted in place.
    dynamic_array<RenderObject>* objects = nullptr;
    dynamic_array<int32_t> order{kMemTempAlloc};
    LightProbeContext lightProbeContext{};
    // The smaller of the camera's far plane and the quality level's shadow distance.
    float shadowDistance = 0.0f;
};

// a draws before b. frontToBack adds the coarse distance bucket (GBufferSortsFrontToBack gives it
// from the camera's opaque sort mode); the queue holds the objects' nodes.
bool LegacyDeferredObjectLess(bool frontToBack, const RenderNodeQueue& queue, const RenderObject& a,
                              const RenderObject& b);
// Sorts the objects in place with LegacyDeferredObjectLess; not stable.
void SortLegacyDeferredObjects(dynamic_array<RenderObject>& objects, bool frontToBack, const RenderNodeQueue& queue);
