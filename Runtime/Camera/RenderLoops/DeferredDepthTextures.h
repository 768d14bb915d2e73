#pragma once
// The depth textures of the deferred loops, made at fixed points of their frames. How the scene's
// depth becomes readable depends on the device: OpenGL Core and OpenGL ES 3 copy the depth buffer
// the opaque pass filled ("Deferred Depth"), OpenGL ES 2 draws the opaque objects' "PREPASSBASE"
// passes a second time into a depth texture of its own ("Deferred BasePassDepth"). The objects the
// deferred pass leaves to the forward loop add their depth through the depth render jobs, and the
// light pass's depth and normals combine into "Camera DepthNormals".
//
// Main (render) thread, inside a camera's render; the textures come from the temporary pool and
// stay in the render loop's slots until its EndFrame returns them. A pool that gives no texture
// makes nothing: the outputs stay untouched and the pass stops.

#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class RenderTexture;
struct ShaderPassContext;

// The render loop slots of the textures made here.
enum
{
    kRenderLoopSlotDepthNormals = 4,
    kRenderLoopSlotDeferredDepth = 5,
    kRenderLoopSlotBasePassDepth = 6,
};

extern const char* const kDeferredDepthTextureName;
extern const char* const kBasePassDepthTextureName;
extern const char* const kCameraDepthNormalsTextureName;
extern const char* const kCombineDepthNormalsShaderName;

// Copies the bound depth buffer into "Deferred Depth" (slot 5) on device types 17 and 11 only; the
// bound target stays. made is set only when a texture was made.
void ResolveDeferredDepthTexture(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& outTexture,
                                 TextureID& outDepthTextureID, bool& outMade);
// Draws the objects' "PREPASSBASE" passes of their legacy deferred sub-shader, in the order given
// (null: as listed), into "Deferred BasePassDepth" (slot 6), which stays the active target; null
// when the pool has none.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObject>& objects,
                                   const int32_t* order, ShaderPassContext& shaderState);
// The leftovers' shadow-caster depth into the given surfaces: all of them when the camera wants a
// depth texture, else only the shadow receivers that have a caster; nothing bound when none is left.
void DrawLeftoverObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget,
                              const dynamic_array<RenderObject>* leftovers, RenderSurfaceHandle colorSurface,
                              RenderSurfaceHandle depthSurface, bool wantsDepthTexture);
// "Camera DepthNormals" (slot 4) through the combine shader, published as the global
// "_CameraDepthNormalsTexture"; null while the shader cannot be found or the pool has no texture.
RenderTexture* RenderCombinedDepthNormals(RenderLoopContext& context);
// The camera's depth textures brought up to date with objects drawn after the deferred pass (its
// leftovers, the transparent objects): their depth into the depth target when the camera asks for
// a depth texture and this is not the opaque pass, their depth-normals into that target when it
// exists and the camera asks for it. Nothing without a depth target or objects. The camera's set-up
// is applied again after each (keeping the deferred pass's target bound unless afterDeferred).
void UpdateCameraDepthTextures(RenderLoopContext& context, RenderTexture* depthTarget, RenderTexture* depthNormalsTarget,
                               const dynamic_array<RenderObject>& objects, bool keepTarget, bool afterOpaque,
                               bool afterDeferred);
// The combine material goes (engine clean-up; the next combine makes it again).
void CleanupCombineDepthNormalsMaterial();
