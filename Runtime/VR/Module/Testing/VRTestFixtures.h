#pragma once
// Test support for the VR module's tests: the build settings manager in its global slot with the
// enabled devices a test names, and a recording graphics device that makes eye textures of any
// size the tests use.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace VRTestFixtures
{
// Build settings in slot 10 and an empty device registry, for the test's lifetime.
class ScopedBuildSettings
{
public:
    ScopedBuildSettings()
    {
        BindManagerSlotClasses();
        build = ProjectSettingsTestFixtures::NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        SetGlobalManager(kBuildSettingsSlot, build);
        ClearVRDeviceRegistry();
    }
    ~ScopedBuildSettings()
    {
        ClearVRDeviceRegistry();
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        DestroyObjectNow(build);
        ProjectSettingsTestFixtures::ForgetPreloadingEntries();
    }
    ScopedBuildSettings(const ScopedBuildSettings&) = delete;
    ScopedBuildSettings& operator=(const ScopedBuildSettings&) = delete;

    // Replaces the enabled devices.
    void Enable(const std::vector<const char*>& names)
    {
        build->enabledVRDevices.clear();
        for (const char* name : names)
            build->enabledVRDevices.push_back(InlineString(name));
    }

    BuildSettings* build = nullptr;
};

// The recording device as the current graphics device, with non-power-of-two render textures up
// to 16384 pixels a side and 2D arrays.
class ScopedEyeTextureDevice
{
public:
    ScopedEyeTextureDevice()
    {
        m_SavedCaps = GetTextureDeviceCaps();
        GetTextureDeviceCaps().maxRenderTextureSize = 16384;
        GetTextureDeviceCaps().npotRenderTextureSupport = 1;
        GetTextureDeviceCaps().has2DArrayTextures = true;
        SetGfxDevice(&device);
        InitRenderSurfaceOwnerMap();
    }
    ~ScopedEyeTextureDevice()
    {
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
        GetTextureDeviceCaps() = m_SavedCaps;
    }
    ScopedEyeTextureDevice(const ScopedEyeTextureDevice&) = delete;
    ScopedEyeTextureDevice& operator=(const ScopedEyeTextureDevice&) = delete;

    TargetRecordingDevice device;

private:
    TextureDeviceCaps m_SavedCaps;
};
} // namespace VRTestFixtures
