#pragma once
// The light pre-pass loop's order of the opaque objects: one sort, in place, that all of its
// passes then walk. Statically batched objects come together; the others fall into coarse
// front-to-back buckets (where the camera sorts that way) inside which objects of one lightmap
// pair and one material sit next to each other.
//
// Main thread.

#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderLoopContext;
class RenderNodeQueue;
class RenderTexture;
struct CameraCullData;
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

// What the loop hands back besides its leftovers.
struct LegacyDeferredLoopOutputs
{
    // The normals target, or the depth target made from the base pass's depth when one was made.
    RenderTexture* depthTarget = nullptr;
    // Only when the camera asks for depth-normals.
    RenderTexture* depthNormalsTarget = nullptr;
    // A depth target of its own was made (base-pass depth on OpenGL ES 2, the depth copy elsewhere).
    bool depthMade = false;
};

// The opaque pass of the light pre-pass path: the objects sorted in place, their base pass, the
// lights into the light buffer, the final pass over it, with the camera's depth textures and
// command buffers (events 4 to 9) on the way. Objects without a light pre-pass sub-shader are
// appended to the leftovers for the forward loop; every object is when the pool gives no normals
// target.
void RenderLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObject>& objects,
                              dynamic_array<RenderObject>& leftovers, CameraCullData& cullData,
                              LegacyDeferredLoopOutputs& outputs);
// Every object with a light pre-pass sub-shader draws its "PREPASSFINAL" passes into the camera
// target (camera events 8 and 9) with "_LightBuffer" bound: the buffer, or without one the white
// texture (black for HDR cameras), the values a fresh buffer starts from.
void RenderLegacyDeferredFinalPass(LegacyDeferredLoopState& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                                   bool hdr);
