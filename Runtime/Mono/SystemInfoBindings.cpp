// The natives of ZanthEngine.SystemInfo (area 1). Every value is asked anew on each call: the
// machine's facts come from the Linux services (which keep what cannot change), the device's from
// the graphics capability record, which the device fills once when it is created.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/SystemInfoBindingFunctions.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Platform/Linux/SystemInfo.h"

#include <cstdint>

namespace
{
constinit SystemInfoBindingFunctions g_SystemInfoBindingFunctions = {nullptr, nullptr};

// The device can draw shadows: shadow maps, render-to-cubemap (point lights) and render textures
// of any size.
bool DeviceSupportsShadows(const GraphicsCaps& caps)
{
    return caps.hasShadows && caps.hasRenderToCubemap && caps.npotRenderTextureSupport != 0;
}

// Shadows need the build to have them and the device to draw them.
bool ShadowsSupported(const GraphicsCaps* caps)
{
    const auto buildHasShadows = g_SystemInfoBindingFunctions.buildHasShadows;
    return caps != nullptr && buildHasShadows != nullptr && buildHasShadows() && DeviceSupportsShadows(*caps);
}

// Answers as if nothing were supported when the record could not be allocated.
const GraphicsCaps* SystemInfoCaps()
{
    return GetGraphicsCaps();
}

ScriptingObject* SystemInfoString(const char* text)
{
    return ScriptingStringNew(text != nullptr ? text : "");
}
} // namespace

ScriptingObject* SystemInfo_Get_Custom_PropOperatingSystem()
{
    return ScriptingStringNewFromStdString(GetOperatingSystemText());
}

// Linux in the operating-system family numbering scripts use.
int32_t SystemInfo_Get_Custom_PropOperatingSystemFamily() { return 3; }

ScriptingObject* SystemInfo_Get_Custom_PropProcessorType()
{
    return ScriptingStringNewFromStdString(GetProcessorTypeText());
}

int32_t SystemInfo_Get_Custom_PropProcessorFrequency() { return GetProcessorFrequencyMHz(); }
int32_t SystemInfo_Get_Custom_PropProcessorCount() { return GetProcessorCount(); }
int32_t SystemInfo_Get_Custom_PropSystemMemorySize() { return GetPhysicalMemoryMB(); }

int32_t SystemInfo_Get_Custom_PropGraphicsMemorySize()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return caps != nullptr ? static_cast<int32_t>(caps->videoMemoryMB) : 0;
}

ScriptingObject* SystemInfo_Get_Custom_PropGraphicsDeviceName()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return SystemInfoString(caps != nullptr ? caps->rendererString.c_str() : nullptr);
}

ScriptingObject* SystemInfo_Get_Custom_PropGraphicsDeviceVendor()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return SystemInfoString(caps != nullptr ? caps->vendorString.c_str() : nullptr);
}

ScriptingObject* SystemInfo_Get_Custom_PropGraphicsDeviceVersion()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return SystemInfoString(caps != nullptr ? caps->driverVersionString.c_str() : nullptr);
}

// A thread that never set a device (a script job, a test) reads the null renderer rather than
// following a null pointer.
int32_t SystemInfo_Get_Custom_PropGraphicsDeviceType()
{
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

// Only a threaded client counts; a direct client runs its device on the calling thread.
bool SystemInfo_Get_Custom_PropGraphicsMultiThreaded() { return GetGfxThreadingMode() == 1; }

#define ZANTH_CAPS_VALUE(Name, Type, expression)                                                    \
    Type SystemInfo_Get_Custom_Prop##Name()                                                          \
    {                                                                                               \
        const GraphicsCaps* caps = SystemInfoCaps();                                                \
        return caps != nullptr ? static_cast<Type>(expression) : Type{};                           \
    }

ZANTH_CAPS_VALUE(GraphicsDeviceID, int32_t, caps->rendererID)
ZANTH_CAPS_VALUE(GraphicsDeviceVendorID, int32_t, caps->vendorID)
ZANTH_CAPS_VALUE(GraphicsShaderLevel, int32_t, caps->shaderCaps)
ZANTH_CAPS_VALUE(UsesOpenGLTextureCoords, bool, caps->usesOpenGLTextureCoords)
ZANTH_CAPS_VALUE(UsesReversedZBuffer, bool, caps->usesReversedZBuffer)
ZANTH_CAPS_VALUE(MaxTextureSize, int32_t, caps->maxTextureSize)
ZANTH_CAPS_VALUE(MaxRenderTextureSize, int32_t, caps->maxRenderTextureSize)
ZANTH_CAPS_VALUE(SupportedRenderTargetCount, int32_t, caps->maxMRTs)
ZANTH_CAPS_VALUE(NpotSupport, int32_t, caps->npotSupport)
ZANTH_CAPS_VALUE(CopyTextureSupport, int32_t, caps->copyTextureSupport)
ZANTH_CAPS_VALUE(Supports3DTextures, bool, caps->has3DTextures)
ZANTH_CAPS_VALUE(Supports2DArrayTextures, bool, caps->has2DArrayTextures)
ZANTH_CAPS_VALUE(SupportsCubemapArrayTextures, bool, caps->hasCubeArrayTextures)
ZANTH_CAPS_VALUE(SupportsComputeShaders, bool, caps->hasComputeShaders)
ZANTH_CAPS_VALUE(SupportsInstancing, bool, caps->hasInstancing)
ZANTH_CAPS_VALUE(SupportsRenderToCubemap, bool, caps->hasRenderToCubemap)
ZANTH_CAPS_VALUE(SupportsSparseTextures, bool, caps->hasSparseTextures != 0)

#undef ZANTH_CAPS_VALUE

bool SystemInfo_Get_Custom_PropSupportsRenderTextures() { return true; }
bool SystemInfo_Get_Custom_PropSupportsStencil() { return true; }

// Desktop.
int32_t SystemInfo_Get_Custom_PropDeviceType() { return 3; }

ScriptingObject* SystemInfo_Get_Custom_PropDeviceModel() { return SystemInfoString(GetDeviceModel()); }
ScriptingObject* SystemInfo_Get_Custom_PropDeviceName() { return SystemInfoString(GetHostName()); }
ScriptingObject* SystemInfo_Get_Custom_PropDeviceUniqueIdentifier() { return SystemInfoString(GetMachineId()); }

bool SystemInfo_Get_Custom_PropSupportsAccelerometer() { return false; }
bool SystemInfo_Get_Custom_PropSupportsGyroscope() { return false; }
bool SystemInfo_Get_Custom_PropSupportsLocationService() { return false; }
bool SystemInfo_Get_Custom_PropSupportsVibration() { return false; }

// Format 0 names no texture format; the record's table has a slot for it all the same, so the
// range is tested here and not left to the table's size.
bool SystemInfo_CUSTOM_SupportsTextureFormat(int32_t format)
{
    if (format < 1 || format >= kTextureFormatCount)
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    const GraphicsCaps* caps = SystemInfoCaps();
    return caps != nullptr && caps->supportsTextureFormat[format] != 0;
}

bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    const GraphicsCaps* caps = SystemInfoCaps();
    return caps != nullptr && caps->supportsRenderTextureFormat[format] != 0;
}

SystemInfoBindingFunctions& GetSystemInfoBindingFunctions()
{
    return g_SystemInfoBindingFunctions;
}

bool SystemInfo_Get_Custom_PropSupportsShadows()
{
    return ShadowsSupported(SystemInfoCaps());
}

bool SystemInfo_Get_Custom_PropSupportsRawShadowDepthSampling()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return caps != nullptr && caps->hasRawShadowDepthSampling && ShadowsSupported(caps);
}

// Image effects render into textures of the screen's size, which need non-power-of-two render
// textures.
bool SystemInfo_Get_Custom_PropSupportsImageEffects()
{
    const GraphicsCaps* caps = SystemInfoCaps();
    return caps != nullptr && caps->npotRenderTextureSupport > 0;
}

bool SystemInfo_Get_Custom_PropSupportsMotionVectors()
{
    const auto supportsMotionVectors = g_SystemInfoBindingFunctions.supportsMotionVectors;
    return supportsMotionVectors != nullptr && supportsMotionVectors();
}

bool SystemInfo_Get_Custom_PropSupportsAudio()
{
    AudioInterface* audio = GetAudioInterface();
    return audio != nullptr && audio->GetOutputDriverCount() != 0;
}
