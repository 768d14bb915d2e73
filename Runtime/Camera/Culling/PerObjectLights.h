#pragma once
// Per-object light lists: before a camera renders, each node of its render-node queue gets the
// active lights that reach it, most important first, so the forward loop can pick its lights per
// object. One job group per camera, batched by node-light pairs; each batch writes its own entries
// and its slice of the offsets, and the merge alone writes the output, so no job locks and the lists
// come out the same whatever the number of workers.

#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ParsedShader;
class RenderNodeQueue;
struct ActiveLight;
struct ActiveLights;
struct RenderNode;
struct Vector3f;

enum RenderingPath : int32_t
{
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathDeferredLighting = 2,
    kRenderingPathDeferredShading = 3,
};

enum : uint32_t
{
    // Set in a node offset when the node has at least one light.
    kPerObjectLightsPresentBit = 0x80000000u,
    kPerObjectLightPairsPerBatch = 500,
    kPerObjectLightsReservedPerNode = 5,
    // Materials drawn after this queue are transparent and lit forward under every path.
    kPerObjectLightsOpaqueQueueLimit = 2500,
};

struct PerObjectLightOutput
{
    JobToken token;
    // Every node's lights, node after node.
    dynamic_array<PerObjectLightEntry> entries{kMemTempJobAlloc};
    // Node count + 1 entries: node i's first entry (kPerObjectLightsPresentBit when it has one); the
    // last holds the total.
    dynamic_array<int32_t> offsets{kMemTempJobAlloc};
};

// The queue and lights must stay unchanged until the token completes. Nothing is scheduled without
// nodes or lights. Without a job pool the batches and the merge run at once.
void SchedulePerObjectLights(int32_t renderingPath, RenderNodeQueue& queue, const ActiveLights& lights,
                             PerObjectLightOutput& output);

// The smallest batch that holds about 500 node-light pairs: max(1, N / floor((N x L + 499) / 500)),
// in 64 bits, since N x L of a large scene wraps 32 bits and could make the divisor 0.
uint32_t ComputePerObjectLightBatchMinimum(uint32_t nodeCount, uint32_t lightCount);
// Under the deferred paths a material needs forward lights when it is drawn after the opaque queues
// (its custom queue, or the shader's when that is -1) or its shader has no pass for the path; a
// material without a shader has none. Paths 0 and 1 light every material.
bool MaterialNeedsPerObjectLights(int32_t renderingPath, int32_t customRenderQueue, const ParsedShader* shader);
bool NodeNeedsPerObjectLights(int32_t renderingPath, const RenderNode& node);
// How much the light matters to a node whose world box has that centre.
float ComputeLightImportance(const ActiveLight& light, const Vector3f& nodeCenter);
// Whether the node's local box, placed by its world matrix, lies inside the spot light's cone.
bool IsNodeInsideSpotCone(const ActiveLight& light, const RenderNode& node);
