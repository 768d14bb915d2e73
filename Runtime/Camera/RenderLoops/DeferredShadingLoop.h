#pragma once
// The records of one deferred shading render and the G-buffer draw job. DeferredShadingLoop holds
// what the main thread and the render's jobs share: the sorted copy of the opaque objects with a
// flag byte each, the order the draw jobs walk, the shadow receivers' bounds, the layer stencil
// table and the lighting inputs of the draws. GBufferJobData is one draw job's share of the sorted
// order, with its own copy of the global shader state.
//
// Both are counted records handed to the device as render jobs and user data, so that a threaded
// device's references keep them alive until its workers have drawn. The draw job runs on the job's
// device, on a worker thread with graphics jobs; it only reads the loop record.

#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class SharedLightmapData;
struct ProbeVolumeBindingArray;
struct RenderNode;

// Flag bits of an object of the loop.
enum : uint8_t
{
    kDeferredObjectInShadowRange = 1,
    kDeferredObjectDrawnForward = 2,
};

// Option bits of the loop.
enum : uint32_t
{
    kDeferredOptionReflections = 1,
    kDeferredOptionDynamicBatching = 2,
};

class DeferredShadingLoop : public RenderJobObject
{
public:
    // One reference held on nothing: the context outlives the loop within its render.
    explicit DeferredShadingLoop(RenderLoopContext& context);
    // Drops the lightmap data reference.
    ~DeferredShadingLoop() override;

    // Takes a reference to the lightmap data (null allowed) and reads its tables for the draws.
    void SetLightmapData(SharedLightmapData* data);

    RenderLoopContext* context;
    SharedLightmapData* lightmapData;
    LightmapRenderData lightmapRenderData;
    dynamic_array<RenderObject> objects;
    dynamic_array<uint8_t> objectFlags;
    // Empty (min +inf, max -inf) until a receiver inside the shadow distance grows it.
    MinMaxAABB receiverBounds;
    bool receiversFound;
    dynamic_array<RenderObject>* leftovers;
    dynamic_array<int32_t> order;
    LayerStencilTable layerStencilTable;
    // Decode values of the baked and the realtime lightmaps.
    Vector4f lightmapDecode[2];
    LightProbeContext lightProbeContext;
    // The frame's probe volumes; null draws every object without one.
    const ProbeVolumeBindingArray* probeVolumes;
    uint32_t options;
};

class GBufferJobData : public RenderJobData
{
public:
    // A copy of the global state and a reference to the context.
    GBufferJobData(const ShaderPassContext& globalState, RenderLoopContext& context);
    ~GBufferJobData() override;

    ShaderPassContext shaderState;
    RenderLoopContext* context;
    const DeviceStencilState* stencilState;
    bool mainLightMixed;
    // Positions in the loop's sorted order.
    int32_t first;
    int32_t end;
};

// Every G-buffer object writes its stencil with this: replace under write mask 0xEF (bit 4 is the
// light passes' scratch bit), always passing.
GfxStencilState MakeGBufferStencilState();

// 128, plus 64 for an object neither lightmapped nor lit by light probes, plus 32 outside the
// shadow distance, plus its layer's bit in the table.
uint32_t GetGBufferStencilRef(const RenderNode& node, bool inShadowRange, const LayerStencilTable& table,
                              const LightProbeContext& lightProbeContext);

// Draws the "DEFERRED" passes of the job's range (a render job: the loop is the user data).
void GBufferDrawJob(RenderJobData* data, RenderJobObject* loop);

class Material;
class RenderTexture;

// The opaque pass of deferred shading: the opaque objects' surfaces into the G-buffer, the lights
// into the light target, then (low dynamic range) the light target decoded into the camera target.
// Objects the G-buffer cannot take go into leftovers for the forward loop: all of them when the
// pool gives no G-buffer target. Without a deferred shading material nothing is drawn and the
// leftovers stay empty. The outputs are the depth target (the first G-buffer target, or the depth
// copy that replaced it), the depth-normals target when the camera asks for one, and whether the
// depth was copied. The global keywords are the same afterwards.
void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObject>& objects,
                           dynamic_array<RenderObject>& leftovers, CameraCullData& cullData,
                           RenderTexture*& outDepthTarget, RenderTexture*& outDepthNormalsTarget,
                           bool& outDepthCopied);
// The light target (null: white) through pass 1 of the material into the camera target, its colour
// cleared first; depth and stencil stay. Camera events 8 and 9 around the draw.
void RenderDeferredFinalPass(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightTarget,
                             Material& material);
// The shadow receivers' bounds a hundredth of a unit larger on every side, so that receivers on
// their faces stay inside; bounds that no receiver set stay infinite.
void GrowDeferredReceiverBounds(MinMaxAABB& bounds);
// The process's deferred shading material, kept in step with its setting; null without a usable
// shader.
Material* UpdateDeferredShadingMaterial();
// The same for the deferred reflections material (at least one pass).
Material* UpdateDeferredReflectionsMaterial();
// The process's deferred reflections material as the last update left it; null when none was
// made or it has been destroyed since.
Material* GetDeferredReflectionsMaterial();
// The deferred shading and reflections materials go (engine clean-up; the next render makes them).
void CleanupDeferredShadingMaterials();
