#include "Runtime/VR/Module/VRModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/StringSplitting.h"
#include "Runtime/VR/Module/TrackingState.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"

#include <cstring>

const char* const kVRDeviceCreatedMessage = "[VRDevice] Successfully created device %s.\n";
const char* const kVRModeSwitch = "vrmode";

namespace
{
const int kVRFramePosition = 5;

struct VRModuleState
{
    bool loadPending = false;
    bool enableAfterLoad = false;
    std::vector<std::string> deviceNames;
    // The descriptor's name the device was made from.
    std::string loadedDevice = kVRNoneDeviceName;
    bool deviceLoaded = false;
    VRDevice* device = nullptr;
};

VRModuleState* g_Module = nullptr;

bool IsNoneDescriptor(const VRDeviceDescriptor& descriptor)
{
    return strncmp(descriptor.name, kVRNoneDeviceName, sizeof(descriptor.name)) == 0;
}

void DestroyDeviceObject()
{
    VRDevice* device = g_Module->device;
    g_Module->device = nullptr;
    device->Shutdown();
    SetVRInterface(nullptr);
    ZANTH_DELETE(device, kMemVR);
}

// Tries the candidates in order; with initialisation a device must also initialise to be kept.
void SearchDevice(const std::vector<std::string>& candidates, bool initialise)
{
    DestroyVRDevice();
    for (const std::string& name : candidates)
    {
        const VRDeviceDescriptor* descriptor = FindVRDevice(name);
        if (descriptor == nullptr)
            continue;
        if (IsNoneDescriptor(*descriptor))
        {
            g_Module->loadedDevice = kVRNoneDeviceName;
            g_Module->loadPending = false;
            g_Module->deviceLoaded = initialise;
            return;
        }
        VRDevice* device = ZANTH_NEW(VRDevice, kMemVR)(*descriptor);
        g_Module->device = device;
        SetVRInterface(device);
        if (!initialise)
        {
            g_Module->loadedDevice = device->GetDeviceName();
            g_Module->loadPending = false;
            g_Module->deviceLoaded = false;
            return;
        }
        const bool enable = g_Module->loadPending ? g_Module->enableAfterLoad : true;
        if (device->Initialize(enable))
        {
            g_Module->loadedDevice = device->GetDeviceName();
            g_Module->deviceLoaded = true;
            g_Module->loadPending = false;
            ConsolePrintf(kVRDeviceCreatedMessage, name.c_str());
            return;
        }
        DestroyDeviceObject();
    }
}

void DeactivateCallback()
{
    if (g_Module != nullptr && g_Module->device != nullptr)
        g_Module->device->Deactivate();
}

void PausedUpdateCallback()
{
    if (g_Module == nullptr || g_Module->device == nullptr)
        return;
    VRDevice* device = g_Module->device;
    if (device->QuitRequested())
    {
        if (InputManager* input = GetInputManagerOrNull())
            input->RequestQuit();
    }
    else
        device->UpdatePresence();
}

void AudioConfigurationCallback()
{
    if (g_Module != nullptr && g_Module->device != nullptr)
        g_Module->device->UpdateAudioOutput();
}

void SceneLoadedCallback(int, LoadedObjectQueue*, int loadMode)
{
    if (g_Module == nullptr || g_Module->device == nullptr || loadMode != 0)
        return;
    if (TrackingState* tracking = g_Module->device->GetTracking())
        tracking->RestoreTransforms();
}
} // namespace

void RegisterVRModule()
{
    if (g_Module != nullptr)
        return;
    g_Module = ZANTH_NEW(VRModuleState, kMemVR)();
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.graphicsCapsReady.Register(&CreateVRDeviceAfterGraphics);
    lists.applicationQuit.Register(&DeactivateCallback);
    lists.registrationOnly17.Register(&LoadVRDevice);
    lists.initializedPlayerGraphics.Register(&LoadVRDevice);
    lists.registrationOnly27.Register(&DestroyVRDevice);
    lists.playerPaused.Register(&PausedUpdateCallback);
    lists.audioConfigurationChanged.Register(&AudioConfigurationCallback);
    lists.sceneLoaded.Register(&SceneLoadedCallback);
    lists.registrationOnly31.Register(&DeactivateCallback);
    SetPlayerLoopHook(kVRFramePosition, &VRFrameUpdate);
}

void UnregisterVRModule()
{
    if (g_Module == nullptr)
        return;
    DestroyVRDevice();
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.graphicsCapsReady.Unregister(&CreateVRDeviceAfterGraphics);
    lists.applicationQuit.Unregister(&DeactivateCallback);
    lists.registrationOnly17.Unregister(&LoadVRDevice);
    lists.initializedPlayerGraphics.Unregister(&LoadVRDevice);
    lists.registrationOnly27.Unregister(&DestroyVRDevice);
    lists.playerPaused.Unregister(&PausedUpdateCallback);
    lists.audioConfigurationChanged.Unregister(&AudioConfigurationCallback);
    lists.sceneLoaded.Unregister(&SceneLoadedCallback);
    lists.registrationOnly31.Unregister(&DeactivateCallback);
    SetPlayerLoopHook(kVRFramePosition, nullptr);
    ZANTH_DELETE(g_Module, kMemVR);
    g_Module = nullptr;
}

void LoadVRDeviceByName(const std::vector<std::string>& names, bool enable)
{
    if (g_Module == nullptr)
        return;
    g_Module->loadPending = true;
    g_Module->deviceNames = names;
    g_Module->enableAfterLoad = enable;
}

void SetVREnabled(bool enable)
{
    if (g_Module != nullptr && g_Module->device != nullptr)
        g_Module->device->SetEnabled(enable);
}

std::vector<std::string> BuildVRDeviceCandidates()
{
    std::vector<std::string> candidates;
    if (const BuildSettings* build = GetBuildSettingsPtr())
        for (const InlineString& name : build->enabledVRDevices)
            candidates.emplace_back(name.c_str(), name.size());
    if (candidates.empty())
        return {kVRNoneDeviceName};
    if (HasARGV(kVRModeSwitch))
    {
        const std::string value = GetSwitchValue(kVRModeSwitch);
        if (!value.empty())
        {
            // Used as given: unknown names are skipped by the search, nothing is trimmed.
            std::vector<std::string> parts;
            SplitString(value, ',', parts);
            candidates.insert(candidates.begin(), parts.begin(), parts.end());
        }
    }
    return candidates;
}

void DestroyVRDevice()
{
    if (g_Module == nullptr)
        return;
    if (g_Module->device != nullptr)
        DestroyDeviceObject();
    g_Module->loadedDevice = kVRNoneDeviceName;
    g_Module->deviceLoaded = false;
}

void CreateVRDeviceAfterGraphics()
{
    if (g_Module == nullptr)
        return;
    RegisterBuiltinVRDevices();
    SearchDevice(BuildVRDeviceCandidates(), false);
}

void LoadVRDevice()
{
    if (g_Module == nullptr)
        return;
    bool done = false;
    if (g_Module->device != nullptr)
    {
        const std::vector<std::string> candidates = BuildVRDeviceCandidates();
        done = g_Module->deviceLoaded && !candidates.empty() && candidates[0] == g_Module->device->GetDeviceName();
    }
    if (!done && !g_Module->deviceLoaded && g_Module->device != nullptr)
    {
        const bool enable = g_Module->loadPending ? g_Module->enableAfterLoad : true;
        if (g_Module->device->Initialize(enable))
        {
            g_Module->deviceLoaded = true;
            done = true;
        }
    }
    if (!done)
        SearchDevice(BuildVRDeviceCandidates(), true);
    if (g_Module->device != nullptr)
        g_Module->device->Activate();
}

void VRFrameUpdate()
{
    if (g_Module == nullptr)
        return;
    if (VRDevice* device = g_Module->device)
    {
        if (device->QuitRequested())
        {
            if (InputManager* input = GetInputManagerOrNull())
                input->RequestQuit();
        }
        else
            device->UpdatePresence();
    }
    if (VRDevice* device = g_Module->device)
    {
        device->UpdateConnection();
        if (device->ConsumeReloadRequest())
            LoadVRDeviceByName({device->GetDeviceName()}, device->IsEnabled());
    }
    const GfxDevice* graphics = GetGfxDevice();
    if (g_Module->loadPending && graphics != nullptr && graphics->GetRenderer() != kGfxRendererNull)
        SearchDevice(g_Module->deviceNames, true);
    if (g_Module->enableAfterLoad && g_Module->device != nullptr)
    {
        g_Module->device->Activate();
        if (g_Module->device->IsDeviceActive())
            g_Module->enableAfterLoad = false;
    }
    if (g_Module->device != nullptr)
        g_Module->device->UpdateSplash();
}

VRDevice* GetCurrentVRDevice()
{
    return g_Module != nullptr ? g_Module->device : nullptr;
}

std::string GetLoadedVRDeviceName()
{
    return g_Module != nullptr ? g_Module->loadedDevice : std::string(kVRNoneDeviceName);
}

bool IsVRDeviceLoaded()
{
    return g_Module != nullptr && g_Module->deviceLoaded;
}

bool IsVRLoadPending()
{
    return g_Module != nullptr && g_Module->loadPending;
}
