// The device side of a render texture: making its surfaces with every check that precedes them,
// releasing them (alone, all at once, at destruction), the active render texture, and the requests
// that follow rendering (grab, discard, restore, resolve, mips).
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace
{
// Every text creation and the requests can log, together.
const char* const kCreateFailedMessage = "RenderTexture.Create failed";
const char* const kZeroSizeMessage = "RenderTexture.Create failed: width & height must be larger than 0";
const char* const kCubeSizeMessage =
    "RenderTexture.Create failed: cube maps must be power of two and width must match height";
const char* const kTooLargeMessage = "RenderTexture.Create failed: requested size is too large.";
const char* const kMaxSizeTooSmallFormat = "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small";
const char* const kFormatUnsupportedFormat = "RenderTexture.Create failed: format unsupported - %d.";
const char* const kDepthFormatUnsupportedFormat = "RenderTexture.Create failed: depth format unsupported - %d.";
const char* const kRandomWriteUnsupportedFormat = "RenderTexture.Create failed: format unsupported for random writes - %d.";
const char* const kNonPowerOfTwoMessage = "RenderTexture.Create failed: non-power-of-two sizes not supported.";
const char* const kCubemapUnsupportedMessage = "RenderTexture.Create failed: cubemap not supported.";
const char* const kVolumeUnsupportedMessage = "RenderTexture.Create failed: volume texture not supported.";
const char* const kArrayUnsupportedMessage = "RenderTexture.Create failed: 2DArray textures are not supported.";
const char* const kCubeArrayUnsupportedMessage = "RenderTexture.Create failed: CubeArray textures are not supported.";
const char* const kDepthBufferForcedMessage =
    "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.";
const char* const kReleasingActiveMessage = "Releasing render texture that is set to be RenderTexture.active!";
const char* const kMipsNoColorMessage =
    "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.";
const char* const kMipsNoMipsMessage =
    "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).";
// Two blanks after the colon: tools match the text as it has always been.
const char* const kMipsAutomaticMessage =
    "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set "
    "autoGenerateMips to false to disable that behavior).";

constexpr int kMaxSamples = 8;
constexpr int kSmallestHalvedSide = 4;
// The flags the device is told for script-owned surfaces: set 2, clear everything but the two
// lowest bits.
constexpr uint32_t kScriptSurfaceFlagsToSet = 2;
constexpr uint32_t kScriptSurfaceFlagsToClear = static_cast<uint32_t>(-4);

// The bytes of every created render texture's surfaces; any thread may read it.
constinit std::atomic<int64_t> g_RenderTextureMemoryTotal{0};

// The surface bound at the index, or the depth surface where no colour surface is bound.
RenderSurfaceBase* BoundSurfaceForOwner(const GfxDevice& device, int index)
{
    RenderSurfaceBase* color = device.GetActiveRenderColorSurface(index);
    return color != nullptr ? color : device.GetActiveRenderDepthSurface();
}

void DiscardSurface(GfxDevice& device, RenderSurfaceBase* surface)
{
    // The device takes the handle by reference: a copy keeps the caller's.
    RenderSurfaceHandle handle = surface;
    if (handle != nullptr)
        device.DiscardContents(handle);
}
} // namespace

int64_t GetRenderTextureMemoryTotal()
{
    return g_RenderTextureMemoryTotal.load(std::memory_order_relaxed);
}

void DiscardRenderTargetContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderSurfaceBase* colorSurface = texture != nullptr ? texture->GetColorSurfaceHandle() : device->GetBackBufferColorSurface();
    RenderSurfaceBase* resolveSurface = texture != nullptr ? texture->GetResolveSurfaceHandle() : nullptr;
    RenderSurfaceBase* depthSurface = texture != nullptr ? texture->GetDepthSurfaceHandle() : device->GetBackBufferDepthSurface();
    if (color)
    {
        DiscardSurface(*device, colorSurface);
        DiscardSurface(*device, resolveSurface);
    }
    if (depth)
        DiscardSurface(*device, depthSurface);
}

void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || color == nullptr)
        return;
    device->GrabIntoRenderTexture(color, depth, x, y, width, height);
    GfxDeviceStats& stats = device->GetFrameStats();
    if (stats.timingActive != 0)
        ++stats.counters[kGfxStatsRenderTextureGrabs];
}

bool RenderTexture::Create(RenderSurfaceBase* aliasColor, RenderSurfaceBase* aliasDepth)
{
    if (IsCreated())
        return true;
    if (m_Width < 1 || m_Height < 1)
    {
        LogError(kZeroSizeMessage);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height) || m_Width != m_Height))
    {
        LogError(kCubeSizeMessage);
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        LogError(kCreateFailedMessage);
        return false;
    }
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    char message[160];

    // A power-of-two size the device refuses is halved until it takes it; the lowered size stays. A
    // device that refuses even the smallest halved size ends the search.
    if (!device->IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        if (!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height))
        {
            LogError(kTooLargeMessage);
            return false;
        }
        if (caps.maxRenderTextureSize <= 3)
        {
            std::snprintf(message, sizeof(message), kMaxSizeTooSmallFormat, caps.maxRenderTextureSize);
            LogError(message);
            return false;
        }
        do
        {
            const int width = std::max(m_Width / 2, kSmallestHalvedSide);
            const int height = std::max(m_Height / 2, kSmallestHalvedSide);
            if (width == m_Width && height == m_Height)
            {
                LogError(kTooLargeMessage);
                return false;
            }
            m_Width = width;
            m_Height = height;
        } while (!device->IsRenderTargetSizeSupported(m_Width, m_Height));
    }

    // Loaded formats were never checked: outside the tables they are refused here, before anything
    // indexes a table with them.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatTableSize || caps.supportsRenderTextureFormat[m_ColorFormat] == 0)
    {
        std::snprintf(message, sizeof(message), kFormatUnsupportedFormat, m_ColorFormat);
        LogError(message);
        return false;
    }
    if (m_DepthFormat < 0 || m_DepthFormat >= kDepthBufferFormatTableSize)
    {
        std::snprintf(message, sizeof(message), kDepthFormatUnsupportedFormat, m_DepthFormat);
        LogError(message);
        return false;
    }
    if (m_RandomWrite && caps.supportsRandomWriteRenderTextureFormat[m_ColorFormat] == 0)
    {
        std::snprintf(message, sizeof(message), kRandomWriteUnsupportedFormat, m_ColorFormat);
        LogError(message);
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    if (!powerOfTwo && caps.npotRenderTextureSupport == 0)
    {
        LogError(kNonPowerOfTwoMessage);
        return false;
    }
    switch (m_Dimension)
    {
        case kTexDimCube:
            if (!caps.hasRenderToCubemap || m_ColorFormat == kRTFormatDepth || m_ColorFormat == kRTFormatShadowMap)
            {
                LogError(kCubemapUnsupportedMessage);
                return false;
            }
            break;
        case kTexDim3D:
            if (!caps.has3DTextures || !(caps.hasRenderTo3DTexture || m_RandomWrite))
            {
                LogError(kVolumeUnsupportedMessage);
                return false;
            }
            break;
        case kTexDim2DArray:
            if (!caps.has2DArrayTextures)
            {
                LogError(kArrayUnsupportedMessage);
                return false;
            }
            break;
        case kTexDimCubeArray:
            if (!caps.hasCubeArrayTextures)
            {
                LogError(kCubeArrayUnsupportedMessage);
                return false;
            }
            break;
        default:
            break;
    }
    const bool depthAsTexture = RendersDepthAsTexture(m_ColorFormat);
    if (depthAsTexture && m_DepthFormat == 0)
    {
        EmitLogMessage(kDepthBufferForcedMessage, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        m_DepthFormat = 1;
    }
    return CreateSurfaces(aliasColor, aliasDepth);
}

bool RenderTexture::CreateSurfaces(RenderSurfaceBase* aliasColor, RenderSurfaceBase* aliasDepth)
{
    GfxDevice& device = *GetGfxDevice();
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    const bool depthAsTexture = RendersDepthAsTexture(m_ColorFormat);
    const bool powerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    bool mips = MipMapsAllowed(m_MipMap) && powerOfTwo;

    // The formats the device makes; the description keeps the ones it was given.
    int deviceFormat = m_ColorFormat;
    if (deviceFormat == kRTFormatDefault)
        deviceFormat = device.GetDefaultRTFormat();
    else if (deviceFormat == kRTFormatDefaultHDR)
        deviceFormat = device.GetDefaultHDRRTFormat();
    if (deviceFormat < 0 || deviceFormat >= kRenderTextureFormatTableSize)
        deviceFormat = 0;

    // Fewer samples where the device allows fewer for the format and the depth buffer; the stored
    // count stays.
    int samples = std::clamp(m_AntiAliasing, 1, kMaxSamples);
    if (!caps.hasMultiSample)
        samples = 1;
    const uint32_t colorMask = caps.sampleCountMasks[deviceFormat + (m_SRGB ? kRenderTextureFormatTableSize : 0)];
    const uint32_t depthMask = caps.depthSampleCountMasks[m_DepthFormat];
    while (samples > 1 && (((colorMask >> samples) & 1) == 0 || ((depthMask >> samples) & 1) == 0))
        samples /= 2;
    if (m_Dimension == kTexDim2D)
        mips = mips && samples < 2;
    else
        samples = 1;

    // Which surface carries which texture id: a depth texture samples its depth surface; an
    // anti-aliased colour surface that does not resolve by itself leaves the id to its resolve
    // surface; a one-sample 2D depth buffer is sampled through the depth texture id where the device
    // can.
    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    if (depthAsTexture)
    {
        depthID = samples == 1 ? m_TexID : 0;
        m_DepthIsSampled = false;
    }
    else
    {
        if (samples == 1 || caps.hasMultiSampleAutoResolve)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        m_DepthIsSampled = m_Dimension == kTexDim2D && m_DepthFormat != 0 && samples == 1 && caps.hasSampledDepthBuffer;
        depthID = m_DepthIsSampled ? m_DepthTextureID : 0;
    }

    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kRenderSurfaceMipMaps;
    if (m_GenerateMips)
        colorFlags |= kRenderSurfaceGenerateMips;
    if (m_SRGB)
        colorFlags |= kRenderSurfaceSRGB;
    if (m_RandomWrite)
        colorFlags |= kRenderSurfaceRandomWrite;
    if (depthAsTexture)
        colorFlags |= kRenderSurfaceNoStorage;
    if (m_VRUsage != 0)
        colorFlags |= kRenderSurfaceVR;
    m_ColorSurface = aliasColor != nullptr ? device.AliasRenderSurface(colorID, aliasColor)
                                           : device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples,
                                                                             m_VolumeDepth, m_Dimension, deviceFormat,
                                                                             colorFlags);
    if (samples >= 2 && !caps.hasMultiSampleAutoResolve)
        m_ResolveSurface = device.CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension,
                                                           deviceFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kRenderSurfaceShadowMap;
        m_ShadowSamplingMode = 0;
    }
    if (m_DepthSurfaceOption)
        depthFlags |= kRenderSurfaceDepthOption;
    if (m_DepthFormat == 0)
        depthFlags |= kRenderSurfaceNoDepth | (depthID == 0 ? kRenderSurfaceNoStorage : 0u);
    m_DepthSurface = aliasDepth != nullptr ? device.AliasRenderSurface(depthID, aliasDepth)
                                           : device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples,
                                                                             m_Dimension, m_DepthFormat, depthFlags);
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        LogError(kCreateFailedMessage);
        // Whatever was made goes, the resolve surface too when neither of the others exists.
        DestroySurfaces();
        return false;
    }

    m_RegisteredMemorySize = GetRuntimeMemorySize();
    g_RenderTextureMemoryTotal.fetch_add(m_RegisteredMemorySize, std::memory_order_relaxed);
    RegisterTextureID(m_TexID, this);
    if (m_DepthIsSampled)
        RegisterTextureID(m_DepthTextureID, this);
    if (m_ScriptOwned)
    {
        device.SetSurfaceFlags(m_ColorSurface, kScriptSurfaceFlagsToSet, kScriptSurfaceFlagsToClear);
        device.SetSurfaceFlags(m_DepthSurface, kScriptSurfaceFlagsToSet, kScriptSurfaceFlagsToClear);
    }
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    // Multisampled, the picture that is sampled is the resolved one.
    if (m_ResolveSurface != nullptr)
        device.SetRenderSurfaceName(m_ResolveSurface, GetName());
    RegisterRenderSurfaceOwner(m_ColorSurface, this);
    RegisterRenderSurfaceOwner(m_DepthSurface, this);
    SetStoredColorSpace(m_SRGB ? 1 : 0);
    UpdateTexelSizeAndMipCount(mips);
    ApplySettings();
    return true;
}

RenderTexture* RenderTexture::EnsureCreatedOrNull(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::DestroySurfaces()
{
    UnregisterRenderSurfaceOwner(m_ColorSurface);
    UnregisterRenderSurfaceOwner(m_DepthSurface);
    g_RenderTextureMemoryTotal.fetch_sub(m_RegisteredMemorySize, std::memory_order_relaxed);
    m_RegisteredMemorySize = 0;
    GfxDevice* device = GetGfxDevice();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        NotifyRenderBuffersReleased(this, *surface);
        if (device != nullptr)
        {
            RenderSurfaceHandle handle = *surface;
            device->DestroyRenderSurface(handle);
        }
        *surface = nullptr;
    }
}

void RenderTexture::DestroySurfacesIfCreated()
{
    if (IsCreated())
        DestroySurfaces();
}

bool RenderTexture::IsActive() const
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !IsCreated())
        return false;
    return FindRenderTextureBySurface(BoundSurfaceForOwner(*device, 0)) == this;
}

void RenderTexture::LeaveActiveBeforeRelease()
{
    if (!IsActive())
        return;
    LogError(kReleasingActiveMessage);
    SetActive(nullptr);
}

void RenderTexture::Release()
{
    LeaveActiveBeforeRelease();
    DestroySurfacesIfCreated();
}

void RenderTexture::ActivateTarget(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr && texture->Create())
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        if (!texture->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        // Null surfaces stand for the back buffer's.
        texture = nullptr;
        mipLevel = 0;
    }
    SetRenderTargets(1, &color, depth, texture, mipLevel, cubeFace, depthSlice, flags);
}

void RenderTexture::SetActive(RenderTexture* texture, int mipLevel)
{
    ActivateTarget(texture, mipLevel, -1, 0, 0);
}

RenderTexture* RenderTexture::GetActive(int index)
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    return FindRenderTextureBySurface(BoundSurfaceForOwner(*device, index));
}

void RenderTexture::ClampRectToSize(int& x, int& y, int& width, int& height) const
{
    // In 64 bits: a side plus a negative origin cannot wrap.
    int64_t left = x;
    int64_t bottom = y;
    int64_t w = width;
    int64_t h = height;
    if (left < 0)
    {
        w += left;
        left = 0;
    }
    if (bottom < 0)
    {
        h += bottom;
        bottom = 0;
    }
    x = static_cast<int>(left);
    y = static_cast<int>(bottom);
    width = static_cast<int>(std::clamp<int64_t>(w, INT32_MIN, m_Width));
    height = static_cast<int>(std::clamp<int64_t>(h, INT32_MIN, m_Height));
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceBase* target = m_AntiAliasing < 2 ? m_ColorSurface : m_ResolveSurface;
    if (target == nullptr)
        return;
    ClampRectToSize(x, y, width, height);
    GrabIntoRenderSurface(target, m_DepthSurface, x, y, width, height);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (IsCreated())
        DiscardRenderTargetContents(this, color, depth);
}

void RenderTexture::DiscardContentsKeepingTargets()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int count = std::clamp(device->GetActiveRenderTargetCount(), 1, static_cast<int>(kMaxSupportedRenderTargets));
    for (int i = 0; i < count; ++i)
    {
        if (FindRenderTextureBySurface(BoundSurfaceForOwner(*device, i)) == this)
        {
            DiscardContents(true, true);
            return;
        }
    }
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    RenderTexture* owners[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        colors[i] = device->GetActiveRenderColorSurface(i);
        owners[i] = FindRenderTextureBySurface(colors[i]);
    }
    RenderSurfaceBase* depth = device->GetActiveRenderDepthSurface();
    const int cubeFace = device->GetActiveCubeFace();
    // A level beyond the chain binds its last one: the smallest the device loads and stores.
    SetActive(this, m_MipCount);
    DiscardContents(true, true);
    SetRenderTargetsSimple(count, colors, depth, owners, 0, cubeFace);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->ClearSurfaceClearedFlag(m_ColorSurface);
    device->ClearSurfaceClearedFlag(m_DepthSurface);
    device->ClearSurfaceClearedFlag(m_ResolveSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_ResolveSurface != nullptr)
        device->ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        LogError(kMipsNoColorMessage);
        return;
    }
    if (!m_MipMap)
    {
        LogError(kMipsNoMipsMessage);
        return;
    }
    if (m_GenerateMips)
    {
        LogError(kMipsAutomaticMessage);
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->GenerateMips(m_ColorSurface);
}
