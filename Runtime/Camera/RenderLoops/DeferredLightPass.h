#pragma once
// The per-light decisions of the deferred light pass: how many times a light is drawn and with
// which stencil reference bits (by how much of its lighting is baked), whether its volume or a
// full-screen quad is drawn, whether the volume is tagged in the stencil first, and the stencil,
// raster and depth states of its passes.
//
// Plain functions of the light; main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class SharedLightData;
struct ActiveLight;

struct DeferredLightPasses
{
    int count;
    // The stencil reference bits each pass adds to 128 (64: dynamic objects only).
    uint32_t passValues[2];
    // The stencil read mask of the light's passes before its excluded-layer bits.
    uint32_t readMask;
};

// 2 for area lights; 0 without baked data; 1 for mixed lights; else 2.
int GetDeferredLightmapClass(const SharedLightData& light);
// Class 0: once (value 0, mask 0x80); 1: once (64, 0xC0); 2: twice (64 then 0, 0x80).
DeferredLightPasses GetDeferredLightPasses(int lightmapClass);
// Directional lights, and lights whose volume reaches through both camera planes.
bool DeferredLightDrawsAsQuad(const ActiveLight& light, int lightType);
// Spot and point lights of class 0 whose volume lies between the camera planes.
bool DeferredLightUsesTagging(const ActiveLight& light, int lightType, int lightmapClass);

// Enabled, equal, keep everywhere, write 255; read mask = the class mask | excluded-layer bits and
// reference 128 + the pass value. After tagging the read mask and reference also hold 16, the
// write mask is 16 and every operation zeroes, so each pixel's tag is cleared as it is lit.
GfxStencilState MakeDeferredLightStencilState(uint32_t classReadMask, uint32_t excludedLayerBits, bool tagged);
int GetDeferredLightStencilRef(uint32_t passValue, bool tagged);
// Back faces culled and less-or-equal; a spot or point light holding the camera (its volume
// crosses the near plane but not the far one) culls front faces and passes where its back faces
// lie behind the surface (greater). No depth writes, no bias.
GfxRasterState MakeDeferredLightRasterState(const ActiveLight& light, int lightType);
GfxDepthState MakeDeferredLightDepthState(const ActiveLight& light, int lightType);
// Disabled, masks 255, always, keep: what the loop puts back between lights.
GfxStencilState MakeDeferredDefaultStencilState();

class Camera;
class DeferredShadingLoop;
class GfxDevice;
class Material;
class RenderTexture;
struct DeviceStencilState;
struct LayerStencilTable;
struct PrePassLightEntry;
struct PrePassLightList;
class RenderLoopContext;
struct ShaderPassContext;
struct Vector4f;

// The fades of a light's pass `pass`: the first fades with the shadows, a baked light's second with
// the lightmaps instead ("_LightShadowData" and the lightmap fade).
void SetDeferredLightPassFade(GfxDevice& device, ShaderPassContext& state, const Vector4f& fade, float shadowStrength,
                              int pass);

// A light of either deferred path's light pass: its type keywords, light matrix and cookie,
// "_LightAsQuad", "_LightPos" (w: 1 / range²), "_LightDir", "_LightColor" on the pass context and the
// attenuation texture "_LightTextureB0" on the material. Answers whether it draws as a quad.
bool SetDeferredLightParameters(GfxDevice& device, ShaderPassContext& state, Material& material, const ActiveLight& light);

// What both deferred paths' light passes shadow a light with.
struct DeferredLightShadowFrame
{
    GfxDevice* device;
    Camera* camera;
    RenderLoopContext* context;
    ShaderPassContext* state;
    // Takes "_ShadowMapTexture".
    Material* material;
    // Put back on the device while a shadow map renders.
    const DeviceStencilState* stencilOff;
    bool receiversFound;
    int32_t qualityShadows;
    int32_t shadowProjection;
};

// The shadow texture a light of the list is lit with, or null (its shadow keywords cleared): a
// cached record, or its map rendered now (a directional light's collected in screen space), with
// the shadow parameters set on the pass context and the texture on the material. A new record
// joins the camera's cache when receivers were found (or in stereo); `release` is set when the
// caller hands the texture back to the pool after the light.
RenderTexture* SetupDeferredLightShadows(const DeferredLightShadowFrame& frame, const PrePassLightEntry& entry,
                                         bool& release);

// What both deferred paths' light passes set up for a light of the list before they draw it: its
// parameters (SetDeferredLightParameters, on the frame's device, pass context and material), its
// shadows (SetupDeferredLightShadows), and what its passes and stencil read.
struct DeferredLightSetup
{
    const ActiveLight* light;
    SharedLightData* data;
    Vector3f position;
    bool asQuad;
    RenderTexture* shadow;
    // The caller hands the shadow texture back to the pool after the light.
    bool releaseShadow;
    DeferredLightPasses passes;
    // Volumes tagged in the stencil first (DeferredLightUsesTagging).
    bool tagging;
    uint32_t cullBits;
};
DeferredLightSetup SetupDeferredLight(const DeferredLightShadowFrame& frame, const PrePassLightEntry& entry,
                                      const LayerStencilTable& table);

// What a path applies of its material for one pass of a light; answers the pass's channels.
typedef const uint32_t* (*DeferredLightPassApply)(Material& material, ShaderPassContext& state, bool hdr);
// Both paths' drawing of a set-up light into the bound target: a quad's orthographic viewport, the
// volume tagged in the stencil first where that pays, then each pass with its fade under the light's
// stencil, raster and depth states; the shadow texture goes back to the pool when the set-up says
// so, and the view and projection come back.
void DrawDeferredLight(GfxDevice& device, ShaderPassContext& state, Camera& camera, Material& material,
                       const DeferredLightSetup& setup, const Vector4f& fade, bool hdr, DeferredLightPassApply applyPass);

// Every light of the list, then the main light, into the light target (G-buffer target 3, the
// camera target in HDR) with pass 0 of the deferred shading material, between camera events 6 and
// 7: each light's keywords, matrices, cookie, colour and shadows, then its passes under the stencil
// of covered pixels of its layers (dynamic ones for mixed lights), volumes tagged first where
// that pays. Additive in HDR, multiplying the encoded light otherwise.
void RenderDeferredLights(DeferredShadingLoop& loop, const PrePassLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const targets[4], int targetCount, const Vector4f& fade,
                          const LayerStencilTable& table, bool receiversFound, Material& material, bool hdr);
