#pragma once
// Blits: one texture drawn over the whole of a render target through the passes of a shader, as a
// unit quad under an orthographic projection with the source bound as _MainTex. Scripts reach them
// through Graphics.Blit and its material and multi-tap forms; command buffers, the image-effect
// chain, the camera's cubemap rendering and the render loops use them for copies.
//
// The module keeps the two copy materials ("Hidden/BlitCopy" for colour sources,
// "Hidden/BlitCopyDepth" for depth-format sources), made after graphics start-up or by the first
// blit that needs them, and never destroyed. A null render texture stands for the back buffer.
//
// While an image filter runs, ImageEffectStepState names the pass's source and destination: a
// blit into the destination of the source's size keeps the source's depth surface bound, so what
// is drawn after the chain still tests against the camera's depth.
//
// Main thread, on the current device.

#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct Rectf;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Bits of the blit flags.
enum BlitFlags
{
    // Bind the destination before drawing.
    kBlitBindTarget = 1,
    // Set _MainTex to the source, with its scale and offset.
    kBlitSetMainTexture = 2,
};

// Process-wide; the image-effect chain saves, sets and restores it around each of its passes.
struct ImageEffectStepState
{
    bool step = false;
    RenderTexture* chainSource = nullptr;
    RenderTexture* chainDestination = nullptr;
};
ImageEffectStepState& GetImageEffectStepState();

// The start-up registration's two halves: the first appends CreateBlitMaterials to the list run
// after graphics initialisation (and registers the blit property names), the second forgets both
// materials.
void RegisterBlitMaterialCreation(void* userData);
void ForgetBlitMaterials(void* userData);
// Destroys whichever copy material exists, then forgets both: for a program that replaces its
// device and shaders while it runs (the player's clean-up destroys them with every other object).
void DestroyBlitMaterials();
// Makes whichever copy material is still missing; a missing shader logs "Unable to use Blit. Shader
// is not yet initialized!" and is looked up again next time.
void CreateBlitMaterials();
// Null when the shader is not there.
Material* GetBlitCopyMaterial();
Material* GetBlitCopyDepthMaterial();

// The surfaces a blit binds for the texture (the back buffer's for null); false, outputs untouched,
// when the texture cannot be created on the device.
bool GetBlitTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth);
// Binds the destination as the single target; set-up flag 2 resolves a bound anti-aliased texture
// that stays bound. Without kRenderTargetKeepViewport the viewport follows the target.
void SetupBlitTarget(RenderTexture* destination, uint32_t setupFlags, int cubeFace);
// Binds the destination when the blit flags ask, an anti-aliased texture is bound or random-write
// targets are; else the blit draws into what is bound.
void SetupBlitTargetIfNeeded(GfxDevice& device, RenderTexture* destination, int blitFlags, int cubeFace);
void DrawBlitQuad(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect);

// Every pass of the shader's first sub-shader (whichever is active); the name is not used.
void BlitAllPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination,
                   SharedMaterialData* sharedData, const char* materialName, Shader* shader, int blitFlags);
// One pass, or all for -1; another pass number logs "Invalid pass number (%d) for Graphics.Blit
// (Material \"%s\" with %d passes)" and touches nothing.
void BlitPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination, SharedMaterialData* sharedData,
                const char* materialName, Shader* shader, int pass, int blitFlags, int cubeFace, const float scale[2],
                const float offset[2]);

// The anti-aliasing hint on a multisampled colour surface and its depth; nothing for one sample.
void HintMultisampledSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The same on a texture's surfaces, or the back buffer's for null.
void HintMultisampledTarget(RenderTexture* texture);

namespace Graphics
{
// A destination without a source grabs the current camera's rectangle into it (the whole texture
// without a current camera); else a copy through the copy material (the depth one for a
// depth-format source). Without the copy shader nothing is drawn.
void Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination);
// Through the material's pass (-1: all); a material whose shader is not loaded draws nothing.
void BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int pass, int blitFlags, int cubeFace, const float scale[2], const float offset[2]);
// Every pass with one texture coordinate per offset (units 0-3 reach the device); the destination
// is always bound. _BlurOffsets keeps the first offset ((0, 0) without one), and the material's
// _MainTex is cleared afterwards when it had one.
void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int offsetCount, const float* offsets, int cubeFace);
} // namespace Graphics
