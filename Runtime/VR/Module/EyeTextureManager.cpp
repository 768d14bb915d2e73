#include "Runtime/VR/Module/EyeTextureManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include <cstdio>

const char* const kSeparateEyeTextureName = "RTEyeTexture%s%d";
const char* const kDoubleWideEyeTextureName = "RTEyeTextureDoubleWide%d";
const char* const kArrayEyeTextureName = "RTEyeTextureArray%d";

namespace
{
const uint32_t kHideFlagsEyeTexture = 61;
const int kVRUsageOneEye = 1;
const int kVRUsageBothEyes = 2;
const int kDimension2DArray = 5;
const int kDepthNone = 0;
const int kDepth16 = 1;
const int kDepth24 = 2;
const uint32_t kClearColorDepthStencil = 7;
const uint32_t kDoubleWideAlignment = 128;

int RoundScaled(uint32_t size, float scale)
{
    return RoundEyeTexturePixels(static_cast<float>(size) * scale);
}

int TruncateScaled(uint32_t size, float scale)
{
    return static_cast<int>(static_cast<float>(size) * scale);
}

// The layouts in the order a mask picks them.
int32_t FirstLayout(int32_t layouts)
{
    for (int32_t layout : {kVREyeTextureSeparate, kVREyeTextureDoubleWide, kVREyeTextureArray})
        if ((layouts & layout) != 0)
            return layout;
    return 0;
}

bool DestroyTexture(RenderTexture*& slot)
{
    if (slot == nullptr)
        return false;
    DestroyObjectNow(slot);
    slot = nullptr;
    return true;
}
} // namespace

int RoundEyeTexturePixels(float value)
{
    float v = value + 0.5f;
    if (v < 0.0f)
        v -= 0.99999994f;
    return static_cast<int>(v);
}

void EyeTextureManager::Init()
{
    *this = EyeTextureManager();
}

void EyeTextureManager::Configure(int32_t requestedLayout, bool sRGB, int32_t antiAliasing)
{
    m_RequestedLayout = requestedLayout;
    m_SRGB = sRGB;
    m_AntiAliasing = antiAliasing > 0 ? antiAliasing : 1;
}

void EyeTextureManager::SetDescriptor(const EyeTextureDesc& descriptor)
{
    m_Desc = descriptor;
    if (m_Desc.eyeWidth != 0 && m_Desc.eyeHeight != 0)
        return;
    const ScreenManager* screen = GetScreenManagerIfAny();
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
    m_Desc.eyeWidth = static_cast<uint32_t>(static_cast<float>(width) * 0.5f);
    m_Desc.eyeHeight = static_cast<uint32_t>(height);
}

bool EyeTextureManager::AllocateEyeTextures(float scale)
{
    m_RenderScale = scale < kMinRenderScale ? kMinRenderScale : (scale > kMaxRenderScale ? kMaxRenderScale : scale);
    const int32_t layouts = m_Desc.supportedLayouts & m_RequestedLayout;
    for (int eye = 0; eye < 2; ++eye)
        m_SharedColor[eye] = m_SharedDepth[eye] = nullptr;

    bool result;
    if (layouts != 0 && m_Desc.alwaysCopy == 0)
    {
        m_CopyMode = false;
        result = CreateRing(layouts, true, m_AntiAliasing);
    }
    else
    {
        // The ring takes what the plug-in can consume, without anti-aliasing or depth; the cameras
        // get a render set in the layout they asked for.
        m_CopyMode = true;
        result = CreateRing(m_Desc.supportedLayouts, true, 1) &&
                 CreateSet(m_RequestedLayout, false, m_AntiAliasing, 0, m_RenderSet);
    }
    ClearTextures(kClearColorDepthStencil);
    return result;
}

void EyeTextureManager::SelectSet(uint32_t frameIndex)
{
    if (m_Desc.ringSize <= 0 || m_Ring.empty())
        return;
    const size_t index = frameIndex % static_cast<uint32_t>(m_Desc.ringSize);
    if (index >= m_Ring.size())
        return;
    if (m_CopyMode)
    {
        m_Current = &m_RenderSet;
        m_Target = &m_Ring[index];
    }
    else
        m_Current = &m_Ring[index];
}

RenderTexture* EyeTextureManager::GetEyeTexture(int eye) const
{
    if (m_Current == nullptr)
        return nullptr;
    if ((m_Current->layout & (kVREyeTextureDoubleWide | kVREyeTextureArray)) != 0)
        return m_Current->textures[0];
    return eye == 0 || eye == 1 ? m_Current->textures[eye] : nullptr;
}

int EyeTextureManager::GetEyeTextureWidth(int32_t layouts) const
{
    int width = RoundScaled(m_Desc.eyeWidth, m_RenderScale);
    if ((layouts & kVREyeTextureDoubleWide) != 0 && m_Desc.noWidthAlignment == 0)
        width = static_cast<int>((static_cast<uint32_t>(width) + kDoubleWideAlignment - 1) & ~(kDoubleWideAlignment - 1));
    return width;
}

int EyeTextureManager::GetEyeTextureHeight() const
{
    return RoundScaled(m_Desc.eyeHeight, m_RenderScale);
}

int32_t EyeTextureManager::EstimateTextureMemory(const RenderTexture* texture, float scale) const
{
    if (texture == nullptr)
        return 0;
    return EstimateSurfaceBytes(texture->GetVolumeDepth(), texture->GetColorFormat(), texture->GetDepthFormat(),
                                texture->GetDimension(), texture->GetMipMap(), scale);
}

bool EyeTextureManager::RegisterSurface(RenderSurfaceBase* surface, int& eye, int& setIndex, uint8_t& alwaysCopy)
{
    if (surface == nullptr)
        return false;
    for (size_t i = 0; i < m_Ring.size(); ++i)
    {
        EyeTextureSet& set = m_Ring[i];
        for (int e = 0; e < 2; ++e)
        {
            if (set.textures[e] == nullptr || set.textures[e]->GetTextureID() != surface->textureID)
                continue;
            set.surfaces[e] = surface;
            eye = e;
            setIndex = static_cast<int>(i);
            alwaysCopy = m_Desc.alwaysCopy;
            return true;
        }
    }
    return false;
}

bool EyeTextureManager::FindSurface(const RenderSurfaceBase* surface, int& eye, int& setIndex) const
{
    for (size_t i = 0; i < m_Ring.size(); ++i)
    {
        for (int e = 0; e < 2; ++e)
        {
            if (m_Ring[i].surfaces[e] == surface)
            {
                eye = e;
                setIndex = static_cast<int>(i);
                return true;
            }
        }
    }
    return false;
}

void EyeTextureManager::ClearTextures(uint32_t clearFlags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto clear = [&](RenderTexture* texture) {
        if (texture == nullptr || (texture->GetColorSurfaceHandle() == nullptr && texture->GetDepthSurfaceHandle() == nullptr))
            return;
        RenderTexture::SetActive(texture);
        device->Clear(clearFlags, black, 1.0f, 0);
    };
    for (EyeTextureSet& set : m_Ring)
    {
        clear(set.textures[0]);
        clear(set.textures[1]);
    }
    if (m_CopyMode)
    {
        clear(m_RenderSet.textures[0]);
        clear(m_RenderSet.textures[1]);
    }
    RenderTexture::SetActive(previous);
}

bool EyeTextureManager::ReleaseTextures()
{
    bool destroyed = false;
    if (m_CopyMode)
        destroyed = ReleaseSet(m_RenderSet);
    for (EyeTextureSet& set : m_Ring)
        destroyed = ReleaseSet(set) || destroyed;
    return destroyed;
}

bool EyeTextureManager::ReleaseSet(EyeTextureSet& set)
{
    const bool first = DestroyTexture(set.textures[0]);
    const bool second = DestroyTexture(set.textures[1]);
    return first || second;
}

bool EyeTextureManager::CreateTextures(int32_t layouts, bool intoRing, int32_t antiAliasing)
{
    if (intoRing)
        return CreateRing(layouts, true, antiAliasing);
    return CreateSet(layouts, false, antiAliasing, 0, m_RenderSet);
}

void EyeTextureManager::FreeRing()
{
    std::vector<EyeTextureSet>().swap(m_Ring);
    m_Current = m_Target = nullptr;
}

bool EyeTextureManager::CreateRing(int32_t layouts, bool shared, int32_t antiAliasing)
{
    // Sets past a shrunken ring are dropped as they are: the device never shrinks a ring that holds textures.
    const size_t ringSize = m_Desc.ringSize > 0 ? static_cast<size_t>(m_Desc.ringSize) : 0;
    m_Ring.resize(ringSize);
    m_Current = m_Target = nullptr;
    for (size_t i = 0; i < m_Ring.size(); ++i)
        if (!CreateSet(layouts, shared, antiAliasing, static_cast<int>(i), m_Ring[i]))
            return false;
    return true;
}

bool EyeTextureManager::CreateSet(int32_t layouts, bool shared, int32_t antiAliasing, int index, EyeTextureSet& set)
{
    const int width = GetEyeTextureWidth(layouts);
    const int height = GetEyeTextureHeight();
    set.layout = FirstLayout(layouts);
    char name[64];
    switch (set.layout)
    {
        case kVREyeTextureSeparate:
            std::snprintf(name, sizeof(name), kSeparateEyeTextureName, "Left", index);
            if (!CreateEyeTexture(set.textures[0], shared, kVRUsageOneEye, width, height, antiAliasing, false, 0, name))
                return false;
            std::snprintf(name, sizeof(name), kSeparateEyeTextureName, "Right", index);
            return CreateEyeTexture(set.textures[1], shared, kVRUsageOneEye, width, height, antiAliasing, false, 1, name);
        case kVREyeTextureDoubleWide:
            std::snprintf(name, sizeof(name), kDoubleWideEyeTextureName, index);
            return CreateEyeTexture(set.textures[0], shared, kVRUsageBothEyes, width * 2, height, antiAliasing, false, 0, name);
        case kVREyeTextureArray:
            std::snprintf(name, sizeof(name), kArrayEyeTextureName, index);
            return CreateEyeTexture(set.textures[0], shared, kVRUsageBothEyes, width, height, antiAliasing, true, 0, name);
        default:
            return true;
    }
}

bool EyeTextureManager::CreateEyeTexture(RenderTexture*& slot, bool shared, int vrUsage, int width, int height,
                                         int32_t antiAliasing, bool arrayForm, int eye, const char* name)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (texture == nullptr)
        return false;
    texture->ResetToDefaults();
    texture->AfterLoad(kAfterLoadCreatedByCode);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(m_Desc.colorFormat);
    int depthFormat = kDepth24;
    if (m_CopyMode && shared)
        depthFormat = kDepthNone;
    else if (m_Desc.allow16BitDepth != 0)
    {
        const PlayerSettings* player = GetPlayerSettingsPtr();
        if (player != nullptr && player->uiUse16BitDepthBuffer)
            depthFormat = kDepth16;
    }
    texture->SetDepthFormat(depthFormat);
    texture->SetSRGB(m_SRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetHideFlags(kHideFlagsEyeTexture);
    texture->SetVRUsage(vrUsage);
    texture->SetEyeTexture(true);
    texture->SetFlipState(m_Desc.renderUnflipped == 0);
    if (arrayForm)
    {
        texture->SetDimension(kDimension2DArray);
        texture->SetVolumeDepth(2);
    }
    if (name != nullptr)
        texture->SetName(name);
    // Stored before creation, so that a failure leaves it in the set for the release.
    slot = texture;

    const int32_t bytes = EstimateSurfaceBytes(texture->GetVolumeDepth(), texture->GetColorFormat(),
                                               texture->GetDepthFormat(), texture->GetDimension(), texture->GetMipMap(),
                                               m_RenderScale);
    if (bytes <= 0)
        return false;

    if (!shared)
        return texture->EnsureCreated();

    if (!texture->Create(m_SharedColor[eye], m_SharedDepth[eye]))
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool resolvesItself = caps != nullptr && caps->hasMultiSampleAutoResolve;
    if (m_SharedColor[eye] == nullptr && antiAliasing > 1 && !resolvesItself)
        m_SharedColor[eye] = texture->GetColorSurfaceHandle();
    if (m_SharedDepth[eye] == nullptr)
        m_SharedDepth[eye] = texture->GetDepthSurfaceHandle();
    return true;
}

// The surface estimate times the anti-aliasing, both in signed 32-bit arithmetic as the plug-ins
// expect; the product is formed in 64 bits so that a size past 2^31 - 1 fails without overflowing.
int32_t EyeTextureManager::EstimateSurfaceBytes(int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                                bool mipMap, float scale) const
{
    const int size = ComputeRenderTextureMemorySize(TruncateScaled(m_Desc.eyeWidth, scale), TruncateScaled(m_Desc.eyeHeight, scale),
                                                    volumeDepth, colorFormat, depthFormat, dimension, mipMap);
    if (size <= 0)
        return size;
    const int64_t product = static_cast<int64_t>(size) * m_AntiAliasing;
    return product > INT32_MAX ? INT32_MIN : static_cast<int32_t>(product);
}
