#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/StringUtilities.h"

namespace
{
constinit StaticObjectHolder g_GraphicsCapsHolder = {nullptr, kMemGfxDevice, 16, "", "GraphicsCaps"};
RuntimeInitCleanupRegistrar g_GraphicsCapsRegistrar(&StaticObjectHolderInit<GraphicsCaps>, &StaticObjectHolderCleanup<GraphicsCaps>, 0,
                                                    &g_GraphicsCapsHolder);

// Every requirement message, by the API that fails it.
const char* const kLinearRenderingMessage = "Your GPU (%s) or driver doesn't support linear rendering";
const char* const kOpenGLCoreMessage =
    "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i";
const char* const kOpenGLES2Message =
    "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i";
const char* const kOpenGLES3MissingMessage = "Your GPU (%s) or driver doesn't support OpenGL ES 3";
const char* const kOpenGLES30Message =
    "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i";
const char* const kOpenGLES31Message =
    "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i";

// Render-texture format 1 is the depth format the deferred paths render into.
const int kRenderTextureFormatDepth = 1;
// Below this much memory the deferred paths' buffers are too large to keep.
const int kMinimumDeferredMemoryMB = 450;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    supportsRenderTextureFormat[7] = 1;
    supportsRenderTextureFormat[9] = 1;
    for (uint8_t& supported : supportsRandomWriteRenderTextureFormat)
        supported = 1;
    for (uint32_t& mask : sampleCountMasks)
        mask = 0xFFFFFFFFu;
    for (uint32_t& mask : depthSampleCountMasks)
        mask = 0xFFFFFFFFu;
}

GraphicsCaps* GetGraphicsCaps()
{
    return StaticObjectHolderGetOrCreate<GraphicsCaps>(g_GraphicsCapsHolder);
}

void FinalizeGraphicsCaps(GraphicsCaps& caps)
{
    FinalizeGraphicsCaps(caps, GetPhysicalMemoryMB());
}

void FinalizeGraphicsCaps(GraphicsCaps& caps, int physicalMemoryMB)
{
    const bool memoryTooSmall = physicalMemoryMB != 0 && physicalMemoryMB < kMinimumDeferredMemoryMB;
    if (caps.shaderCaps < 30 || !caps.supportsRenderTextureFormat[kRenderTextureFormatDepth] || memoryTooSmall)
    {
        caps.hasPrePassRenderLoop = false;
        caps.hasDeferredShading = false;
    }
    else
    {
        caps.hasPrePassRenderLoop = true;
        caps.hasDeferredShading = caps.maxMRTs > 3;
    }
    GetEngineCallbackLists().graphicsCapsReady.Invoke();
}

std::string CheckGraphicsRequirements(const GraphicsCaps& caps)
{
    const GfxDevice* device = GetGfxDevice();
    const int type = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    const char* renderer = caps.rendererString.c_str();
    const int major = caps.gles.majorVersion;
    const int minor = caps.gles.minorVersion;
    const int version = major * 10 + minor;

    if (!caps.hasSRGBReadWrite && GetActiveColorSpace() == 1 && type != kGfxRendererNull)
        return FormatString(kLinearRenderingMessage, renderer);
    if (type == kGfxRendererOpenGLCore)
    {
        if (version < 32)
            return FormatString(kOpenGLCoreMessage, renderer, major, minor);
        return std::string();
    }
    if (type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x)
    {
        const int level = device != nullptr ? device->GetContextLevel() : 0;
        if (level == 1 && version < 20)
            return FormatString(kOpenGLES2Message, renderer, major, minor);
        if (level == 2 && version == 0)
            return FormatString(kOpenGLES3MissingMessage, renderer);
        if (level == 2 && version < 30)
            return FormatString(kOpenGLES30Message, renderer, major, minor);
        if ((level == 3 || level == 4) && version < 31)
            return FormatString(kOpenGLES31Message, renderer, major, minor);
    }
    return std::string();
}

void ReleaseGraphicsCapsStrings()
{
    GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return;
    for (LabelledString* text : {&caps->rendererString, &caps->vendorString, &caps->driverVersionString,
                                 &caps->fixedVersionString, &caps->driverLibraryString})
    {
        LabelledString().swap(*text);
    }
}
