#pragma once
// GraphicsCaps: the process-wide record of what the graphics device can do: its names and ids,
// limits, supported texture and render-texture formats, and feature flags. The device being
// created fills it (the OpenGL device from API queries, the null device with fixed values); after
// creation CreateGfxDevice finalises it (derived render-path flags, then the caps-finalised
// callback list); from then on every subsystem reads it through GetGraphicsCaps, from any thread,
// without locks. Nothing writes it after finalisation except SetActiveTier.
//
// The layout is the engine's own; callers use the field names. Fields the device layer does not
// name yet (kept with their start values) are filled by the OpenGL device's caps code.

#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>
#include <string>

enum
{
    kMaxSupportedProgramTypes = 10,
    kTextureFormatCount = 62,
    kRenderTextureFormatCount = 23,
    kDepthBufferFormatCount = 3,
};

// What the OpenGL device knows of its API; the requirements check reads the version.
struct GraphicsCapsGLES
{
    int majorVersion = 0;
    int minorVersion = 0;
    // The OpenGL device streams its transient geometry through mapped buffer ranges; skinned
    // vertex buffers then take the streamed usage too.
    bool useMappedDynamicBuffers = false;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Names the device reports; SystemInfo shows the first four.
    LabelledString rendererString;
    LabelledString vendorString;
    LabelledString driverVersionString;
    LabelledString fixedVersionString;
    LabelledString driverLibraryString;
    int vendorID = 0;
    int rendererID = 0;

    // Shader level x 10 (20 = 2.0, 30, 45, 50).
    int shaderCaps = 20;
    // Graphics tier 0 to 2; written by SetActiveTier.
    int activeTier = 2;
    // The GPU program types the device makes programs of, in the order the device listed them.
    int32_t supportedProgramTypes[kMaxSupportedProgramTypes] = {};
    int supportedProgramTypeCount = 0;
    // Channels batching may fill with defaults when a shader needs them and a mesh lacks them
    // (normal 2, colour 4, texture coordinate 0 8, tangent 128).
    int defaultVertexChannelMask = 4;
    float videoMemoryMB = 16.0f;
    bool usesOpenGLTextureCoords = false;
    bool usesReversedZBuffer = false;

    // Limits.
    int maxVSyncCount = 0;
    int maxAnisoLevel = 1;
    int maxTexImageUnits = 4;
    int maxTexUnits = 8;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    int unnamedLimit = 0;
    int maxRandomWriteTargets = 0;

    // Texturing, multi-sampling and blending features.
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasStereoscopic3D = false;
    bool hasMultiSample = false;
    bool hasMultiSampleAutoResolve = false;
    bool unnamedFlagsAfterMultiSample[4] = {};
    bool hasSeparateMRTBlend = false;
    bool unnamedFlagAfterSeparateMRTBlend = false;
    bool hasBlendMinMax = false;
    bool unnamedFlagAfterBlendMinMax = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool unnamedFlagAfterBlendAdvanced = true;
    // Read by the shader runtime's pass support test.
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    bool hasBlendLogicOps = false;
    bool hasTimerQuery = false;
    bool hasAutoMipMapGeneration = false;

    // Formats: indexed by texture format 0 to 61 and by render-texture format 0 to 22.
    uint8_t supportsTextureFormat[kTextureFormatCount] = {};
    uint8_t supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    uint8_t supportsRandomWriteRenderTextureFormat[kRenderTextureFormatCount] = {};
    // Per render-texture format, bit n set: n anti-aliasing samples allowed; the first 23 masks for
    // plain formats, the next 23 for their sRGB variants.
    uint32_t sampleCountMasks[kRenderTextureFormatCount * 2] = {};
    // The same for the depth-buffer formats 0 to 2.
    uint32_t depthSampleCountMasks[kDepthBufferFormatCount] = {};
    bool hasHalfFloatTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool unnamedFlagAfterFloatTextureFiltering = true;
    bool unnamedFlagsBefore3DTextures[2] = {};
    bool has3DTextures = false;
    bool has2DArrayTextures = false;
    // Single-pass stereo the device can draw: 0 none, 2 into texture arrays, any other value into
    // double-wide targets.
    int singlePassStereo = 0;
    bool hasCubeArrayTextures = false;
    // 0 none, 1 restricted, 2 full.
    int npotSupport = 0;
    int npotRenderTextureSupport = 0;

    // Rendering features.
    bool unnamedFlagAfterNPOT = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    // Draws whose counts come from a GPU buffer.
    bool hasIndirectDraw = false;
    bool unnamedFlagAfterInstancing = true;
    bool presentsWithRegion = false;
    bool unnamedFlagsAfterPresent[2] = {};
    bool hasRenderToCubemap = true;
    bool hasRenderTo3DTexture = false;
    // Render textures can be rendered into at every mip level of their chain: the render-texture
    // code allows mip-mapped render textures only then.
    bool hasRenderToMipmaps = false;
    bool hasShadows = true;
    bool hasRawShadowDepthSampling = true;
    bool unnamedFlagAfterShadowSampling = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasNativeShadowMap = true;
    // Shadow casters take twice the light's bias (the OpenGL device sets it), and shadow maps are
    // always sampled bilinearly (no device here sets it).
    bool doublesShadowDepthBias = false;
    bool forcesBilinearShadowMapFilter = false;
    // Motion vectors render into two half floats: set with render-texture format 13 (the OpenGL
    // device's format detection sets it).
    bool supportsMotionVectors = false;
    bool hasInvalidateFramebuffer = false;
    bool unnamedFlagsAfterInvalidate[2] = {false, true};
    bool hasGPUSkinning = false;
    bool unnamedFlagsAfterGPUSkinning[2] = {};
    bool hasBGRAVertexColors = false;
    // Textures are updated through their pixel copy and applied, instead of sub-rectangle uploads
    // to the device (dynamic font glyphs read it). Off on the OpenGL and null devices.
    bool updatesTexturesThroughPixelCopy = false;
    bool unnamedFlagsAfterBGRA[2] = {};
    // Vertex channel formats the device reads; meshes convert the others to floats after loading.
    // Off until a device says so.
    bool hasHalfVertexFormat = false;
    bool hasSNorm8VertexFormat = false;
    // The device draws quad primitives itself; without, transient quad chunks become triangles.
    // Off on the OpenGL and null devices.
    bool hasNativeQuads = false;
    // The device's clear may be used for any viewport (else only for the whole target), and the
    // device must always clear by drawing a quad. Both off on the OpenGL and null devices: the
    // OpenGL clear ignores the viewport.
    bool clearHonoursViewport = false;
    bool clearNeedsQuad = false;
    // Derived by FinalizeGraphicsCaps.
    bool hasPrePassRenderLoop = false;
    bool hasDeferredShading = false;
    // What cameras ask before choosing a path and a target. Render targets of different bit depths
    // bound together: OpenGL core and ES 3, not ES 2.
    bool hasMixedBitDepthRenderTargets = false;
    // Cameras never multisample; and intermediates that may be multisampled. Set by no device here.
    bool cameraMultisamplingOff = false;
    bool hasMultisampledIntermediates = false;
    // A second multisampling switch read beside the first; set by no device.
    bool hasSecondMultisamplingFlag = false;
    // A camera clearing to a skybox clears colour too (off on llvmpipe and every device here).
    bool clearColorBeforeSkybox = false;
    // The deferred paths can hand their depth on as a texture, so no depth pass is needed.
    bool hasDeferredDepthAsTexture = false;
    // The GPU removes hidden surfaces itself (the PowerVR flag: the OpenGL device sets it when the
    // renderer string contains "PowerVR"), so sorting opaque objects front to back gains nothing.
    bool hasHiddenSurfaceRemovalGPU = false;
    // Lightmaps may be sampled as RGBM (the vertex-lit "VERTEXLMRGBM" passes, with more than two
    // texture units); set by no device here.
    bool hasRGBMLightmaps = false;
    int hasSparseTextures = 0;
    // Bit flags of texture copy support.
    int copyTextureSupport = 0;
    bool unnamedFlagAfterCopyTexture = false;

    GraphicsCapsGLES gles;
};

// The record, created on first use (or by its runtime initialisation entry) under the name
// "GraphicsCaps" with memory label GfxDevice, and destroyed by the matching cleanup. Null only when
// it could not be allocated.
GraphicsCaps* GetGraphicsCaps();

// Derives the render-path flags from what the device filled and the machine's memory, then runs
// the caps-finalised callback list. Called by CreateGfxDevice once the device exists.
void FinalizeGraphicsCaps(GraphicsCaps& caps);
// The same with the physical memory given (in MB; 0 when unknown).
void FinalizeGraphicsCaps(GraphicsCaps& caps, int physicalMemoryMB);

// Empty when the current device meets the player's minimum, else the message that says why not.
std::string CheckGraphicsRequirements(const GraphicsCaps& caps);

// Empties the five name strings (part of destroying the device).
void ReleaseGraphicsCapsStrings();
