#pragma once
// The forward loop: draws one list of render objects with per-object lights. For each object it
// chooses the sub-shader, asks the light assignment for the object's lights and selects the passes
// to draw ("ALWAYS", "FORWARDBASE", one "FORWARDADD" per additional pixel light; the vertex-lit
// passes on that path); the passes are sorted in a job and drawn by device render jobs, each over a
// range of the sorted passes, which set per pass only the state that differs from what they applied
// last, let the batch renderer merge consecutive compatible draws and draw the queue's custom nodes
// at their render queue.
//
// RenderForward runs on the main thread; the jobs on worker threads when graphics jobs are on, each
// on its own device and shader state.

#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadowReceivers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Pass;
struct ActiveLight;
struct CameraCullData;
struct RenderObject;
class RenderLoopContext;

// Flags of RenderForward: 128 leaves out the VR interface's pre-render notification.
enum : uint32_t
{
    kForwardNoVRNotification = 128,
};

// Bits of a selected pass.
enum : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassLightModeShift = 8,
    kForwardPassFirstOfObject = 1u << 24,
    kForwardPassMultiPass = 1u << 25,
    kForwardPassLightmapOrProbes = 1u << 27,
};

// Loop flags.
enum : uint32_t
{
    kForwardLoopShadows = 1u << 0,
    kForwardLoopDynamicBatching = 1u << 1,
    kForwardLoopInstancing = 1u << 2,
    kForwardLoopSoftShadows = 1u << 3,
    kForwardLoopGrabTaken = 1u << 4,
};

// The custom-node queue windows of the two kinds of list.
enum : int32_t
{
    kForwardOpaqueCustomQueueEnd = 2501,
    kForwardTransparentCustomQueueEnd = 5000,
    kForwardMinimumPassesPerJob = 128,
};

// The opaque order of one pass as six words compared in turn, most significant first: the same
// answers as the order's keys compared one by one, in a few predictable compares where a chain of
// a dozen branches walked to its end for most pairs of a frame (one material, one pass, one queue).
enum : int32_t
{
    kForwardOpaqueOrderWords = 6,
};
struct ForwardOpaqueOrder
{
    uint64_t words[kForwardOpaqueOrderWords];
};

struct ForwardPass
{
    Pass* pass;
    int32_t objectIndex;
    uint32_t flags;

    int GetPassIndex() const { return static_cast<int>(flags & kForwardPassIndexMask); }
    int GetLightMode() const { return static_cast<int>((flags >> kForwardPassLightModeShift) & 0xFFu); }
};

// The textures lit passes fall back to, bound once per call; null when there is none.
struct ForwardLightTextures
{
    ShaderTextureBinding spotCookieBinding;
    ShaderTextureBinding attenuationBinding;
    const ShaderTextureBinding* spotCookie;
    const ShaderTextureBinding* attenuation;
};

// One call's state, shared with its render jobs (label TempJobAlloc).
class ForwardRenderLoop : public RenderJobObject
{
public:
    explicit ForwardRenderLoop(RenderLoopContext& context);
    // Drops the context reference.
    ~ForwardRenderLoop() override;

    RenderLoopContext* context;
    dynamic_array<RenderObject> objects;
    // Per object, where its light block starts in lightBlocks.
    dynamic_array<uint32_t> lightBlockOffsets;
    dynamic_array<uint8_t> lightBlocks;
    dynamic_array<ForwardPass> passes;
    // An opaque list's order of each selected pass, made as the pass is selected, while its object
    // and node are at hand; the sort takes them.
    dynamic_array<ForwardOpaqueOrder> opaqueOrders;
    LightProbeContext lightProbeContext;
    // The scene's lightmaps as the loop began (a reference held until it ends, since render jobs may
    // run after the settings change) and the decode values of the static and the real-time ones.
    SharedLightmapData* lightmapData;
    LightmapRenderData lightmapRenderData;
    Vector4f lightmapDecode[2];
    ForwardLightTextures lightTextures;
    uint32_t flags;
    bool opaque;
    // 1 yes, 2 no, 0 the device's preference: the front-to-back flag of the opaque sort.
    bool frontToBack;
    JobToken sortToken;
    // The camera's opaque order of its last frame, which the opaque sort checks first and leaves
    // as it sorted; null when the loop keeps none.
    dynamic_array<uint32_t>* keptOpaqueOrder;

    // Shadows, for opaque lists of cameras that cull shadow casters: the first shadowed main light
    // of the pass (light null when none) and every other shadowed light, with their receivers.
    CameraCullData* cullData;
    // The cull data's shadow range, copied: render jobs may run after the cull data is gone.
    ShadowCullData shadowCull;
    ForwardShadowedLight mainLightShadow;
    dynamic_array<ForwardShadowedLight> shadowedLights;
    int32_t shadowProjection;
    float shadowDistance;
    ForwardShadowFade shadowFade;
};

// The record of a light that has a shadow texture; null when the light has none in this loop.
const ForwardShadowedLight* FindForwardShadowTexture(const ForwardRenderLoop& loop, const ActiveLight* light);

// One render job's share of a loop's passes.
class ForwardRenderJobData : public RenderJobData
{
public:
    ForwardRenderJobData(const ShaderPassContext& globalState, RenderLoopContext& context);
    ~ForwardRenderJobData() override;

    ShaderPassContext shaderState;
    RenderLoopContext* context;
    int32_t firstPass;
    int32_t endPass;
    int32_t firstCustomNode;
    int32_t currentQueue;
    int32_t customQueueEnd;
    int32_t rendererNodeCount;
    bool lastJob;
};

// Draws the objects: the forward path's opaque objects (true, false, true, 0), a deferred path's
// leftovers (true, true, false, 128), the transparent ones (false, false, false, 0).
void RenderForward(RenderLoopContext& context, const dynamic_array<RenderObject>& objects, CameraCullData& cullData,
                   bool opaque, bool afterDeferred, bool clearCamera, uint32_t flags);

// The sort orders of the selected passes (first difference decides).
bool ForwardOpaqueLess(const ForwardRenderLoop& loop, const ForwardPass& a, const ForwardPass& b);
bool ForwardTransparentLess(const ForwardRenderLoop& loop, const ForwardPass& a, const ForwardPass& b);
// The sort job's work: the loop's passes in its order (opaque or transparent). Opaque passes that
// the order finds alike keep the order they were selected in. An opaque frame whose passes the
// kept order of the last frame already puts in that order takes it without a sort.
void SortForwardPasses(ForwardRenderLoop& loop);

// Jobs for the passes: 1 with a grab taken, else the worker count with parallel graphics jobs on,
// else 1; each gets max(passes / jobs + 1, 128) passes.
int ComputeForwardRenderJobCount(uint32_t loopFlags, bool graphicsJobs, int workerCount, int passCount,
                                 int* passesPerJob);
// The render job of a pass range (the device's render-job function).
void ForwardRenderJob(RenderJobData* data, RenderJobObject* userData);
