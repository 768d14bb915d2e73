#include "Runtime/GfxDevice/GfxDeviceSelection.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <string>

namespace
{
// Every text the selection prints or logs.
const char* const kForcingDeviceMessage = "Forcing GfxDevice: %s\n";
const char* const kForcedNotBuiltMessage =
    "Forced GfxDevice '%s' was not built from editor, shaders will not be available\n";

// Switches, tested in this order.
const char* const kForceDirectSwitch = "force-gfx-direct";
const char* const kForceSingleThreadedSwitch = "force-gfx-st";
const char* const kForceMultiThreadedSwitch = "force-gfx-mt";
const char* const kForceGraphicsJobsSwitch = "force-gfx-jobs";
const char* const kForceWithoutBuildSwitch = "force-gfx-without-build";

struct OpenGLLevelSwitch
{
    const char* name;
    int level;
};
// The versioned switches come first, so a versioned one wins over the plain ones.
const OpenGLLevelSwitch kOpenGLLevelSwitches[] = {
    {"force-glcore32", 5}, {"force-glcore33", 6}, {"force-glcore40", 7}, {"force-glcore41", 8},
    {"force-glcore42", 9}, {"force-glcore43", 10}, {"force-glcore44", 11}, {"force-glcore45", 12},
    {"force-glcore", 12},  {"force-opengl", 12},
};

constinit int g_RequestedThreading = kGfxThreadingAutomatic;
constinit int g_ForcedDeviceType = -1;
constinit int g_RequestedOpenGLLevel = 0;
constinit uint32_t g_LastCreationFlags = 0;
constinit const GfxDeviceSettingsQueries* g_SettingsQueries = nullptr;
constinit const GfxDeviceTextureHooks* g_TextureHooks = nullptr;
constinit OpenGLDeviceFactory g_OpenGLDeviceFactory = nullptr;
constinit GfxDeviceClientFactory g_GfxDeviceClientFactory = nullptr;

bool IsKnownDeviceType(int type)
{
    return type >= 0 && type < kGfxRendererCount;
}

bool IsOpenGLDeviceType(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

int GetGraphicsAPIList(const int32_t** outTypes)
{
    *outTypes = nullptr;
    if (g_SettingsQueries == nullptr || g_SettingsQueries->getGraphicsAPIs == nullptr)
        return 0;
    const int count = g_SettingsQueries->getGraphicsAPIs(outTypes);
    return *outTypes != nullptr && count > 0 ? count : 0;
}

// Direct3D 12 games list 2 (Direct3D 11) as well, so either counts as built.
bool IsDeviceTypeBuilt(int type)
{
    const int32_t* types = nullptr;
    const int count = GetGraphicsAPIList(&types);
    for (int i = 0; i < count; ++i)
    {
        if (types[i] == type || (type == kGfxRendererD3D12 && types[i] == kGfxRendererD3D11))
            return true;
    }
    return false;
}

void ApplyGraphicsJobsSwitch()
{
    if (!HasARGV(kForceGraphicsJobsSwitch))
        return;
    const std::string value = GetSwitchValue(kForceGraphicsJobsSwitch);
    const GfxDeviceSettingsQueries* queries = g_SettingsQueries;
    auto setJobs = [queries](bool enabled) {
        if (queries != nullptr && queries->setGraphicsJobs != nullptr)
            queries->setGraphicsJobs(enabled);
    };
    auto setMode = [queries](int mode) {
        if (queries != nullptr && queries->setGraphicsJobMode != nullptr)
            queries->setGraphicsJobMode(mode);
    };
    if (value == "native")
    {
        setJobs(true);
        setMode(0);
    }
    else if (value == "legacy")
    {
        setJobs(true);
        setMode(1);
    }
    else if (value == "off")
    {
        setJobs(false);
    }
    else
    {
        setJobs(true);
    }
}

uint32_t ThreadingFlags(int processorCount)
{
    const bool automatic = IsHumanControllingUs() && processorCount > 1;
    switch (g_RequestedThreading)
    {
        case kGfxThreadingThreaded: return kGfxCreateThreaded;
        case kGfxThreadingSingleThreadedClient: return 0;
        case kGfxThreadingDirect: return kGfxCreateNoClient | (automatic ? kGfxCreateThreaded : 0);
        default: return automatic ? kGfxCreateThreaded : 0;
    }
}

GfxDevice* TryCreate(int type, uint32_t flags)
{
    if (!IsThreadedRenderingAllowed(type))
        flags |= kGfxCreateNoClient;
    GfxDevice* device = CreateGfxDeviceClient(type, flags);
    if (device != nullptr)
        g_LastCreationFlags = flags;
    return device;
}

// The back buffer as the active render target, for a device created without the texture library.
void BindBackBuffer(GfxDevice& device)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device.GetBackBufferDepthSurface();
    if (color == nullptr)
        return;
    const RenderTargetSetup setup = BuildRenderTargetSetup(1, &color, depth, 0, -1, 0, false);
    device.SetRenderTargetSetup(setup);
}
} // namespace

void SetGfxDeviceSettingsQueries(const GfxDeviceSettingsQueries* queries)
{
    g_SettingsQueries = queries;
}

bool GetGraphicsJobsSetting()
{
    const GfxDeviceSettingsQueries* queries = g_SettingsQueries;
    return queries != nullptr && queries->getGraphicsJobs != nullptr && queries->getGraphicsJobs();
}

void SetGfxDeviceTextureHooks(const GfxDeviceTextureHooks* hooks)
{
    g_TextureHooks = hooks;
}

const GfxDeviceTextureHooks* GetGfxDeviceTextureHooks()
{
    return g_TextureHooks;
}

void ReloadResources(int flags)
{
    const GfxDeviceTextureHooks* hooks = g_TextureHooks;
    if ((flags & kReloadTextures) != 0 && hooks != nullptr && hooks->reloadAllTextures != nullptr)
        hooks->reloadAllTextures();
    if ((flags & kReloadShaders) != 0)
        EmitLogMessage("Cannot reload shaders on this platform", 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    if ((flags & kReloadRenderTextures) != 0 && hooks != nullptr && hooks->releaseAllRenderTextures != nullptr)
        hooks->releaseAllRenderTextures();
}

void SetOpenGLDeviceFactory(OpenGLDeviceFactory factory)
{
    g_OpenGLDeviceFactory = factory;
}

void ParseGfxDeviceSwitches()
{
    if (HasARGV(kForceDirectSwitch))
        g_RequestedThreading = kGfxThreadingDirect;
    else if (HasARGV(kForceSingleThreadedSwitch))
        g_RequestedThreading = kGfxThreadingSingleThreadedClient;
    else if (HasARGV(kForceMultiThreadedSwitch))
        g_RequestedThreading = kGfxThreadingThreaded;

    for (const OpenGLLevelSwitch& levelSwitch : kOpenGLLevelSwitches)
    {
        if (HasARGV(levelSwitch.name))
        {
            g_ForcedDeviceType = kGfxRendererOpenGLCore;
            g_RequestedOpenGLLevel = levelSwitch.level;
            break;
        }
    }
}

int GetRequestedGfxThreading()
{
    return g_RequestedThreading;
}

int GetForcedGfxDeviceType()
{
    return g_ForcedDeviceType;
}

void SetForcedGfxDeviceType(int type)
{
    g_ForcedDeviceType = type;
}

int GetRequestedOpenGLLevel()
{
    return g_RequestedOpenGLLevel;
}

void ResetGfxDeviceSelection()
{
    g_RequestedThreading = kGfxThreadingAutomatic;
    g_ForcedDeviceType = -1;
    g_RequestedOpenGLLevel = 0;
    g_LastCreationFlags = 0;
}

GfxDevice* CreateGfxDevice(uint32_t flags)
{
    return CreateGfxDevice(flags, GetProcessorCount());
}

GfxDevice* CreateGfxDevice(uint32_t flags, int processorCount)
{
    ApplyGraphicsJobsSwitch();
    if ((flags & kGfxCreateJobClient) == 0)
        GetEngineCallbackLists().beforeGfxDeviceCreated.Invoke();
    flags |= ThreadingFlags(processorCount);

    GfxDevice* device = nullptr;
    const int forced = g_ForcedDeviceType;
    if (IsKnownDeviceType(forced))
    {
        ConsolePrintf(kForcingDeviceMessage, GetDeviceTypeName(forced));
        if (forced != kGfxRendererNull && !IsDeviceTypeBuilt(forced))
        {
            const std::string message = FormatString(kForcedNotBuiltMessage, GetDeviceTypeName(forced));
            EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
            if (!HasARGV(kForceWithoutBuildSwitch))
                return nullptr;
        }
        device = TryCreate(forced, flags);
    }
    if (device == nullptr)
    {
        const int32_t* types = nullptr;
        const int count = GetGraphicsAPIList(&types);
        for (int i = 0; i < count && device == nullptr; ++i)
            device = TryCreate(types[i], flags);
    }
    if (device == nullptr)
    {
        device = CreateGfxDeviceClient(kGfxRendererOpenGLCore, flags);
        if (device == nullptr)
            return nullptr;
        g_LastCreationFlags = flags;
    }

    if ((flags & kGfxCreateJobClient) != 0)
    {
        if (GraphicsCaps* caps = GetGraphicsCaps())
            FinalizeGraphicsCaps(*caps);
        return device;
    }
    SetGfxDevice(device);
    if (GraphicsCaps* caps = GetGraphicsCaps())
        FinalizeGraphicsCaps(*caps);
    CreateTextureIdMap();
    const GfxDeviceTextureHooks* textureHooks = g_TextureHooks;
    if (textureHooks != nullptr && textureHooks->createRenderTextureIdMap != nullptr)
        textureHooks->createRenderTextureIdMap();
    if (textureHooks != nullptr && textureHooks->activateBackBuffer != nullptr)
        textureHooks->activateBackBuffer();
    else
        BindBackBuffer(*device);
    SetPlayerLoopHook(kPlayerLoopDeviceFrameEnd, DeviceFrameEndHook);
    return device;
}

GfxDevice* CreateRealGfxDevice(int type)
{
    if (type == kGfxRendererNull)
        return CreateNullGfxDevice();
    if (IsOpenGLDeviceType(type) && g_OpenGLDeviceFactory != nullptr)
        return g_OpenGLDeviceFactory(type);
    return nullptr;
}

GfxDevice* CreateGfxDeviceClient(int type, uint32_t flags)
{
    if ((flags & kGfxCreateNoClient) != 0)
        return CreateRealGfxDevice(type);
    if (g_GfxDeviceClientFactory != nullptr)
        return g_GfxDeviceClientFactory(type, flags);
    SetGfxThreadingMode(0);
    return CreateRealGfxDevice(type);
}

void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory)
{
    g_GfxDeviceClientFactory = factory;
}

uint32_t GetGfxDeviceCreationFlags()
{
    return g_LastCreationFlags;
}
