#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace
{
const char* const kInvalidAntiAliasingMessage = "Invalid antiAliasing value (must be 1, 2, 4 or 8)";
constexpr int kLastRenderTextureFormat = 22;
constexpr int kLastDepthBufferFormat = 2;
constexpr int kMaxAntiAliasing = 8;
constexpr int kWrapRepeat = 0;
constexpr int kWrapClamp = 1;

void LogRenderTextureError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

constexpr int kRenderTextureLinearColorSpace = 1;
// Bytes per pixel of the render-texture colour formats 0-22, and of the depth formats 0-2.
constexpr uint8_t kRenderTextureFormatBytes[kLastRenderTextureFormat + 1] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16,
                                                                              8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4};
constexpr uint8_t kDepthBufferFormatBytes[kLastDepthBufferFormat + 1] = {0, 2, 4};

// The list of render textures: newest at the head. Main thread.
constinit RenderTexture* g_RenderTextureListHead = nullptr;
constinit int g_RenderTextureCount = 0;
} // namespace

bool RenderTexture::RendersDepthAsTexture(int colorFormat)
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    return (colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
           (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

int ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension,
                                   bool mipMap)
{
    // 32-bit arithmetic, wrapping as the statistic always has, without signed overflow.
    uint32_t bytesPerPixel = colorFormat >= 0 && colorFormat <= kLastRenderTextureFormat ? kRenderTextureFormatBytes[colorFormat] : 0;
    if (RenderTexture::RendersDepthAsTexture(colorFormat))
        bytesPerPixel = 0;
    const uint32_t area = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    uint32_t color = bytesPerPixel * area;
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        color *= static_cast<uint32_t>(volumeDepth);
    else if (dimension == kTexDimCube)
        color *= 6;
    if (mipMap && GetTextureDeviceCaps().hasRenderToMipmaps)
        color = static_cast<uint32_t>(static_cast<int32_t>(color) + static_cast<int32_t>(color) / 3);
    const uint32_t depthBytes = depthFormat >= 0 && depthFormat <= kLastDepthBufferFormat ? kDepthBufferFormatBytes[depthFormat] : 0;
    return static_cast<int32_t>(color + area * depthBytes);
}

int GetRenderTextureCount()
{
    return g_RenderTextureCount;
}

void ReleaseAllRenderTextures()
{
    RenderTexture::ReleaseAll();
}

namespace
{
Texture* FindTextureByInstanceIDForUsage(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}
} // namespace

void RetainTexturePair(int32_t firstInstanceID, int32_t secondInstanceID)
{
    for (const int32_t instanceID : {firstInstanceID, secondInstanceID})
        if (Texture* texture = FindTextureByInstanceIDForUsage(instanceID))
            texture->Retain();
}

void ReleaseTexturePair(int32_t firstInstanceID, int32_t secondInstanceID)
{
    for (const int32_t instanceID : {firstInstanceID, secondInstanceID})
        if (Texture* texture = FindTextureByInstanceIDForUsage(instanceID))
            texture->Release();
}

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(256), m_Height(256), m_AntiAliasing(1), m_VolumeDepth(1), m_ColorFormat(0),
      m_DepthFormat(2), m_Dimension(kTexDim2D), m_ShadowSamplingMode(kTexCompareLeaveAlone), m_VRUsage(0),
      m_MipMap(false), m_GenerateMips(true), m_SRGB(false), m_EyeTexture(false), m_RandomWrite(false),
      m_ScriptOwned(false), m_DepthSurfaceOption(false), m_FlipProjection(true), m_FlipState(true),
      m_DepthIsSampled(false), m_DepthTextureID(GetRealTextureDevice().AllocTextureID()), m_ColorSurface(nullptr),
      m_ResolveSurface(nullptr), m_DepthSurface(nullptr), m_RegisteredMemorySize(0), m_ListNext(nullptr),
      m_ListPrevious(nullptr), m_InList(false), m_TempPoolEntry(nullptr)
{
    m_TextureSettings.m_WrapMode = kWrapClamp;
}

RenderTexture::~RenderTexture()
{
    // Destruction prepared the texture already; these keep a texture freed without it tidy.
    LeaveTempPool();
    DestroySurfacesIfCreated();
    UnlinkFromList();
    FreeDepthTextureID();
}

const ClassRecord* RenderTexture::GetClassRecord() const
{
    return &g_RenderTextureClassRecord;
}

void RenderTexture::PrepareForDestruction()
{
    LeaveTempPool();
    LeaveActiveBeforeRelease();
    DestroySurfacesIfCreated();
    NotifyTargetTextureReleased(this);
    UnlinkFromList();
    UnregisterTextureIDFromMap(m_DepthTextureID);
    Texture::PrepareForDestruction();
}

void RenderTexture::LeaveTempPool()
{
    if (m_TempPoolEntry == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Forget(*this);
    m_TempPoolEntry = nullptr;
}

void RenderTexture::LinkIntoList()
{
    UnlinkFromList();
    m_ListNext = g_RenderTextureListHead;
    m_ListPrevious = nullptr;
    if (g_RenderTextureListHead != nullptr)
        g_RenderTextureListHead->m_ListPrevious = this;
    g_RenderTextureListHead = this;
    m_InList = true;
    ++g_RenderTextureCount;
}

void RenderTexture::UnlinkFromList()
{
    if (!m_InList)
        return;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        g_RenderTextureListHead = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    m_ListNext = nullptr;
    m_ListPrevious = nullptr;
    m_InList = false;
    --g_RenderTextureCount;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    RenderTexture* oldest = g_RenderTextureListHead;
    while (oldest != nullptr && oldest->m_ListNext != nullptr)
        oldest = oldest->m_ListNext;
    for (RenderTexture* texture = oldest; texture != nullptr; texture = texture->m_ListPrevious)
    {
        texture->LeaveActiveBeforeRelease();
        texture->DestroySurfacesIfCreated();
    }
}

void RenderTexture::FreeDepthTextureID()
{
    if (m_DepthTextureID == 0)
        return;
    GetRealTextureDevice().FreeTextureID(m_DepthTextureID);
    m_DepthTextureID = 0;
}

bool RenderTexture::IsDepthFormat() const
{
    return RenderTextureFormatIsDepth(m_ColorFormat);
}

void RenderTexture::ApplySettings()
{
    if (RenderTextureFormatIsDepth(m_ColorFormat) || m_DepthIsSampled || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.ClampFilterForRenderTextureFormat(m_ColorFormat);
    const bool nonPowerOfTwo = !IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height);
    const int colorSpace = GetActiveTextureColorSpace();
    ApplyTextureSettingsToDevice(m_TextureSettings, m_TexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode,
                                 nonPowerOfTwo);
    if (m_DepthIsSampled)
        ApplyTextureSettingsToDevice(m_TextureSettings, m_DepthTextureID, m_Dimension, HasMipMap(), colorSpace,
                                     m_ShadowSamplingMode, nonPowerOfTwo);
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_ColorFormat != kRTFormatShadowMap || mode == m_ShadowSamplingMode)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

bool RenderTexture::MipMapsAllowed(bool requested) const
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    if (!caps.hasRenderToMipmaps)
        return false;
    if (m_Dimension == kTexDim3D && caps.no3DRenderTextureMips)
        return false;
    return requested;
}

int RenderTexture::GetRuntimeMemorySize() const
{
    const int32_t bytes = ComputeRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                         m_Dimension, m_MipMap);
    return static_cast<int32_t>(static_cast<uint32_t>(bytes) * static_cast<uint32_t>(m_AntiAliasing));
}

bool RenderTexture::NeedsProjectionFlip() const
{
    return m_FlipProjection && !GetTextureDeviceCaps().usesOpenGLTextureCoords;
}

intptr_t RenderTexture::GetNativeDepthBufferPtr() const
{
    return GetTextureDeviceForThreadOrMain().GetNativeTexturePointer(m_DepthIsSampled ? m_DepthTextureID : m_TexID);
}

void RenderTexture::SetFlipState(bool flipped)
{
    m_FlipState = flipped;
    if (GetTextureDeviceCaps().usesOpenGLTextureCoords)
        return;
    if ((flipped && m_TexelSizeY < 0.0f) || (!flipped && m_TexelSizeY > 0.0f))
        m_TexelSizeY = -m_TexelSizeY;
}

void RenderTexture::InstallClassHooks()
{
    InstallCoreClassHooks(g_RenderTextureClassRecord, CoreClassHooks{&ObjectFactory<RenderTexture>, nullptr, nullptr, nullptr});
}

int RenderTexture::GetImageCount() const
{
    if (m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray || m_Dimension == kTexDimCubeArray)
        return m_VolumeDepth;
    return m_Dimension == kTexDimCube ? 6 : 1;
}

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    LogRenderTextureError(message, GetInstanceID());
    return true;
}

void RenderTexture::LogError(const char* message) const
{
    LogRenderTextureError(message, GetInstanceID());
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (texture != nullptr)
        return texture->m_DepthFormat > 1;
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetBackBufferDepthFormat() > 1;
}

void RenderTexture::SetGlobalShaderProperty(int32_t name)
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    sheet->SetTextureWithScaleOffset(name, this, scale, offset);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mips)
{
    m_MipCount = 1;
    if (m_Width == 0 || m_Height == 0)
        return;
    m_TexelSizeX = 1.0f / static_cast<float>(m_Width);
    m_TexelSizeY = 1.0f / static_cast<float>(m_Height);
    if (mips)
        m_MipCount = MipLevelCount(m_Width, m_Height, 1);
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        LogRenderTextureError(kInvalidAntiAliasingMessage, GetInstanceID());
        return;
    }
    if (samples == m_AntiAliasing || RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth || RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

void RenderTexture::SetColorFormat(int format)
{
    if (format == kRTFormatDefault)
        format = GetRealTextureDevice().GetDefaultRTFormat();
    if (format < 0 || format > kLastRenderTextureFormat)
    {
        LogRenderTextureError("Invalid RenderTextureFormat!", 0);
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (RenderTextureFormatIsDepth(format) || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (static_cast<unsigned>(format) > static_cast<unsigned>(kLastDepthBufferFormat))
    {
        LogRenderTextureError("Invalid DepthBufferFormat!", 0);
        return;
    }
    if (format == m_DepthFormat || RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension);
        LogRenderTextureError(message, GetInstanceID());
        return;
    }
    if (dimension == m_Dimension || RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    m_MipMap = MipMapsAllowed(mipMap);
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (generate == m_GenerateMips || RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGB(bool sRGB)
{
    // sRGB reads and writes mean something only while the project renders linear, and never for the
    // default high-dynamic-range format.
    const bool effective = sRGB && GetActiveColorSpace() == kRenderTextureLinearColorSpace &&
                           m_ColorFormat != GetRealTextureDevice().GetDefaultHDRRTFormat();
    if (effective == m_SRGB || RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = effective;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (usage == m_VRUsage || RefuseWhenCreated("Setting VR usage of already created render texture is not supported!"))
        return;
    m_VRUsage = usage;
}

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    if (eyeTexture == m_EyeTexture || RefuseWhenCreated("Setting eye texture of already created render texture is not supported!"))
        return;
    m_EyeTexture = eyeTexture;
}

void RenderTexture::SetRandomWrite(bool randomWrite)
{
    if (randomWrite == m_RandomWrite || RefuseWhenCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    m_RandomWrite = randomWrite;
}

void RenderTexture::AfterLoad(int32_t mode)
{
    Texture::AfterLoad(mode);
    if (m_Width < 1)
        m_Width = 1;
    if (m_Height < 1)
        m_Height = 1;
    if (m_VolumeDepth < 1)
        m_VolumeDepth = 1;
    if (m_AntiAliasing < 1)
        m_AntiAliasing = 1;
    else if (m_AntiAliasing > kMaxAntiAliasing)
        m_AntiAliasing = kMaxAntiAliasing;
    const bool depthLike = RenderTextureFormatIsDepth(m_ColorFormat);
    if (depthLike)
        m_MipMap = false;
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    const bool powerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    if (depthLike || (!powerOfTwo && m_TextureSettings.m_WrapMode == kWrapRepeat))
        m_TextureSettings.m_WrapMode = kWrapClamp;
    LinkIntoList();
    UpdateTexelSizeAndMipCount(m_MipMap);
}

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture);

namespace
{
typedef OpenHashMap<TextureID, RenderTexture*> RenderTextureIdMap;
constinit RenderTextureIdMap* g_RenderTextureIdMap = nullptr;

void ReloadAllTexturesForDevice()
{
    Texture::ReloadAllTextures(true, true, false);
}

// The device exists and its capabilities are final: the textures take theirs from them (unless a
// texture device of its own is installed, which brings its own), then the maps are made.
void StartTexturesOnDevice()
{
    if (!IsTextureDeviceInstalled())
        CopyGraphicsCapsToTextureDeviceCaps();
    CreateRenderTextureIdMap();
    InitRenderSurfaceOwnerMap();
}

void StopTexturesOnDevice()
{
    DestroyRenderTextureIdMap();
    CleanupRenderSurfaceOwnerMap();
}

void ActivateBackBufferForDevice()
{
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
}

constexpr GfxDeviceTextureHooks kRenderTextureDeviceHooks = {
    &StartTexturesOnDevice, &StopTexturesOnDevice, &ActivateBackBufferForDevice, &ReloadAllTexturesForDevice,
    &ReleaseAllRenderTextures};
} // namespace

void CreateRenderTextureIdMap()
{
    if (g_RenderTextureIdMap != nullptr)
        return;
    void* storage = AllocateOrEndProcess(sizeof(RenderTextureIdMap), alignof(RenderTextureIdMap), kMemRenderer,
                                         __FILE__, __LINE__);
    g_RenderTextureIdMap = new (storage) RenderTextureIdMap(0u, 0xFFFFFFFFu, kMemSTL, 32);
}

void DestroyRenderTextureIdMap()
{
    RenderTextureIdMap* map = g_RenderTextureIdMap;
    if (map == nullptr)
        return;
    g_RenderTextureIdMap = nullptr;
    map->~RenderTextureIdMap();
    FreeWithLabel(map, kMemRenderer);
}

bool IsRenderTextureIdMapCreated()
{
    return g_RenderTextureIdMap != nullptr;
}

void InstallGfxDeviceTextureHooks()
{
    SetGfxDeviceTextureHooks(&kRenderTextureDeviceHooks);
}

void RemoveGfxDeviceTextureHooks()
{
    if (GetGfxDeviceTextureHooks() != &kRenderTextureDeviceHooks)
        return;
    SetGfxDeviceTextureHooks(nullptr);
    // A device that outlives the texture classes can no longer free the maps: free them here.
    StopTexturesOnDevice();
}
