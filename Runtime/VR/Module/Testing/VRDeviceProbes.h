#pragma once
// Reads and sends of a VR device that only tests take: the single-pass stereo the player's
// rendering path and the graphics capabilities allow together, the current set's eye textures
// and its layout, and event 13 to the plug-in's main-thread handler.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/VRPluginInterface.h"

// 0 none, 2 texture arrays, else the graphics capabilities' value.
inline int VRSinglePassSupport()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (player == nullptr || caps == nullptr)
        return 0;
    if (player->m_StereoRenderingPath == 1)
        return caps->singlePassStereo;
    if (player->m_StereoRenderingPath == 2)
        return caps->has2DArrayTextures ? 2 : 0;
    return 0;
}

// The textures of eye 0 and eye 1 of the current set; either output may be null.
inline void GetCurrentEyeTextures(const VRDevice& device, RenderTexture** left, RenderTexture** right)
{
    const EyeTextureManager* eyes = device.GetEyeTextures();
    if (left != nullptr)
        *left = eyes != nullptr ? eyes->GetEyeTexture(0) : nullptr;
    if (right != nullptr)
        *right = eyes != nullptr ? eyes->GetEyeTexture(1) : nullptr;
}

inline bool UsesDoubleWideOrArrayLayout(const VRDevice& device)
{
    const EyeTextureManager* eyes = device.GetEyeTextures();
    const int layout = eyes != nullptr ? eyes->GetCurrentLayout() : 0;
    return layout == kVREyeTextureDoubleWide || layout == kVREyeTextureArray;
}

// Nothing while the device is not active.
inline void SendEvent13(VRDevice& device)
{
    if (device.IsDeviceActive())
        device.SendEvent(kVRMainEvent13, 0);
}
