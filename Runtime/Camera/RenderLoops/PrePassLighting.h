#pragma once
// The light pre-pass loop's light pass: every visible light drawn as its volume with the lighting
// material into the "Light Buffer", under the stencil codes the base pass wrote (drawn pixels, of
// the layers the light may light, without baked lighting for partly baked lights), small local
// lights first restricted to the pixels inside their volume. The lighting material comes from the
// graphics settings' legacy deferred shader and lives for the process.
//
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Material;
class RenderLoopContext;
class RenderTexture;
struct LayerStencilTable;
struct PrePassLightList;
struct Vector4f;

enum
{
    // The render loop's texture slot of the light buffer.
    kLightBufferTextureSlot = 8,
    // Pass 0 lights cameras without HDR, pass 1 HDR cameras.
    kPrePassLightingMinimumPassCount = 2,
};

// The lighting material in step with the graphics settings' legacy deferred shader; null while the
// setting names no shader with at least two passes (and no earlier one made a material).
Material* UpdatePrePassMaterial();
// The lighting material goes (engine clean-up; the next light pass makes it again).
void ReleasePrePassMaterial();

// Every entry of the list, then the main light, between camera events 6 and 7. Answers the light
// buffer (in the loop's slot 8): the first light drawn makes it; without lights a 16 x 16 "Fake
// Light Buffer" cleared white (black for HDR cameras) stands in. Null without the lighting
// material, or when the pool gives no buffer: no light is drawn then.
RenderTexture* RenderLightBuffer(RenderLoopContext& context, const PrePassLightList& list, RenderTexture* cameraTarget,
                                 RenderTexture* normalsTarget, TextureID depthTextureID, const Vector4f& fade,
                                 const LayerStencilTable& table, bool receiversFound, int qualityShadows,
                                 int shadowProjection);
