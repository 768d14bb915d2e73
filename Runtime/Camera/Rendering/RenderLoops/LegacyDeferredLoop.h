#pragma once
// The light pre-pass loop's order of the opaque objects: one sort, in place, that all of its
// passes then walk. Statically batched objects come together; the others fall into coarse
// front-to-back buckets (where the camera sorts that way) inside which objects of one lightmap
// pair and one material sit next to each other.
//
// Main thread.

#include "Runtime/Utilities/dynamic_array.h"

class RenderNodeQueue;
struct RenderObject;

// a draws before b. frontToBack adds the coarse distance bucket (GBufferSortsFrontToBack gives it
// from the camera's opaque sort mode); the queue holds the objects' nodes.
bool LegacyDeferredObjectLess(bool frontToBack, const RenderNodeQueue& queue, const RenderObject& a,
                              const RenderObject& b);
// Sorts the objects in place with LegacyDeferredObjectLess; not stable.
void SortLegacyDeferredObjects(dynamic_array<RenderObject>& objects, bool frontToBack, const RenderNodeQueue& queue);
