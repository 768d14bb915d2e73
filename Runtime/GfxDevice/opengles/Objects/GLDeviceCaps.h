#pragma once
// GLDeviceCaps: what the OpenGL device knows of its driver beyond the device layer's capability
// record: the context level it really got, limits, vendor flags and the driver workarounds. Filled
// once by DetectGLCapabilities; other parts of the device test these flags, never the driver.

#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>

class GLStateCache;
struct GraphicsCaps;

enum
{
    // The state cache's arrays are sized by these clamps of the driver's limits.
    kGLMaxVertexAttributes = 15,
    kGLMaxTextureUnits = 32,
    kGLMaxUniformBufferBindings = 64,
    kGLMaxTransformFeedbackBuffers = 4,
    kGLMaxShaderStorageBufferBindings = 24,
    kGLMaxAtomicCounterBufferBindings = 8,
    kGLMaxSupportedProgramTypes = 10,
};

struct GLDeviceCaps
{
    int32_t contextLevel;
    bool forceClamped;
    int32_t maxVertexAttributes;
    int32_t maxSamples;
    bool hasVertexTextures;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxShaderStorageBufferBindings;
    int32_t maxAtomicCounterBufferBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t esVersion;
    int32_t supportedProgramTypes[kGLMaxSupportedProgramTypes];
    int32_t supportedProgramTypeCount;
    int32_t defaultRenderTextureFormat;
    int32_t bufferUpdateTarget;
    bool isPowerVR;
    bool isMali;
    bool isAdreno;
    bool isTegra;
    bool isIntel;
    bool isNVIDIA;
    bool isAMD;
    bool isVivante;
    bool isLowEndES2GPU;
    bool discardByInvalidate;
    bool discardByClear;
    bool hasSRGBDecode;
    bool hasSRGBWriteControl;
    bool hasES3Compatibility;
    bool hasES31Compatibility;
    bool hasGeometryShaders;
    bool hasTessellation;
    bool hasUniformBuffers;
    bool hasDebugOutput;
    bool hasDebugLabel;
    bool hasFullFramebufferBlit;
    bool hasFramebufferBlit;
    uint32_t attachFramebufferTarget;
    bool hasBlitScaled;
    bool hasInvalidateFramebuffer;
    bool hasDrawBuffers;
    bool depthOnlyNeedsDrawBufferNone;
    bool hasDepth24;
    int32_t textureSwizzleMode;
    bool hasTextureStorage;
    bool notCoreLevel;
    bool hasTextureBaseLevel;
    bool hasCopyImage;
    bool hasSeamlessCubemap;
    bool hasES2TextureStorage;
    bool hasSamplerObjects;
    bool hasMapBuffer;
    bool hasMapBufferRange;
    bool hasCopyBuffer;
    bool useMappedDynamicBuffers;
    bool hasVertexArrayObject;
    bool hasDrawIndirect;
    bool hasBaseVertex;
    bool hasPackedDepthStencil;
    bool hasFenceSync;
    bool hasInstancedDraw;
    bool hasHighpFragment;
    bool hasShaderTextureLod;
    bool isVivanteCopy;
    bool noStencilOnDepthTexture;
    bool isMaliCopy;
    bool hasPolygonMode;
    bool hasClearDepthf;
    bool hasDisjointTimerQuery;
    bool hasImplementationReadFormat;
    bool hasInternalFormatQuery2;
    bool hasDepthNonlinear;
    bool hasCoverageSample;
    bool canRenderToMipLevels;
    int32_t majorVersion;
    int32_t minorVersion;

    // Device facts the device layer's record has no field for yet; they move there when it does.
    int32_t vertexFormatFlags;
    bool levelIsNotES2;
    bool hasAlpha8Filtering;
    bool levelIsES;
    bool hasShadowCompare;
    bool isTiledGPU;
    bool isPowerVRGPU;
    bool levelIsCore;
    bool hasTransformFeedbackSkinning;
    bool hasHalfVertexFormat;
    bool levelIsES2;
};

// The record of the device being created, published at the start of detection; null before.
GLDeviceCaps* GetGLDeviceCaps();
void SetGLDeviceCaps(GLDeviceCaps* caps);

// What detection takes from outside the driver: the command-line switches, the GLX extension
// query and the folder of the DRM device ids ("/sys/class/drm/card0/device").
typedef bool (*GLXExtensionQueryFunction)(const char* name);
struct GLDetectionOptions
{
    bool forceClamped;
    bool forceDesktopGLContext;
    bool noExtensions;
    GLXExtensionQueryFunction hasGLXExtension;
    const char* drmDeviceFolder;
};
// The options of this process: the switches from the command line, the GLX extension string of
// the current display, the first DRM card.
GLDetectionOptions GetDefaultGLDetectionOptions();

// Reads the PCI ids from "<folder>/vendor" and "<folder>/device": the first line of each (at most
// 8192 bytes) as hexadecimal, with or without "0x". Unreadable files and junk give 0.
void ReadDRMDeviceIDs(const char* folder, int& vendorID, int& deviceID);

// Asks the driver through the cache's table for version, strings, limits and extensions, fills
// both records and logs the renderer, vendor, version and extensions. The level may be lowered to
// what the driver provides; it is written back through the reference and into contextLevel.
void DetectGLCapabilities(GLStateCache& cache, GraphicsCaps& caps, GLDeviceCaps& glCaps, int& contextLevel,
                          const GLDetectionOptions& options);
