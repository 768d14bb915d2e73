#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>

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
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(256), m_Height(256), m_ColorFormat(0), m_DepthFormat(2), m_Dimension(kTexDim2D),
      m_VRUsage(0), m_AntiAliasing(1), m_SRGB(false), m_MipMap(false), m_GenerateMips(true), m_EyeTexture(false),
      m_RandomWrite(false), m_CreationOption(false), m_DiscardOnCreate(false), m_FlipState(true), m_Created(false),
      m_ColorSurface(nullptr), m_DepthSurface(nullptr)
{
    m_VolumeDepth = 1;
    m_TextureSettings.m_WrapMode = kWrapClamp;
}

RenderTexture::~RenderTexture()
{
    ReleaseSurfaces();
}

const ClassRecord* RenderTexture::GetClassRecord() const
{
    return &g_RenderTextureClassRecord;
}

void RenderTexture::PrepareForDestruction()
{
    ReleaseSurfaces();
    Texture::PrepareForDestruction();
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
    if (!m_Created)
        return false;
    LogRenderTextureError(message, GetInstanceID());
    return true;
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
    // Whether the device can render into mip levels is the device surfaces' question; until they
    // answer it, the request stands.
    m_MipMap = mipMap;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (generate == m_GenerateMips || RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (sRGB == m_SRGB || RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = sRGB;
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

void RenderTexture::EnsureCreated()
{
    if (m_Created)
        return;
    TextureDevice& device = GetRealTextureDevice();
    const uint32_t flags = m_CreationOption ? uint32_t(kRenderSurfaceCreationOption) : 0u;
    m_ColorSurface = device.CreateRenderColorSurface(m_TexID, m_Width, m_Height, m_AntiAliasing, 1, m_Dimension, m_ColorFormat, flags);
    m_DepthSurface = device.CreateRenderDepthSurface(m_TexID, m_Width, m_Height, m_AntiAliasing, m_Dimension, m_DepthFormat, flags);
    m_Created = true;
    m_TexelSizeX = m_Width > 0 ? 1.0f / static_cast<float>(m_Width) : 1.0f;
    m_TexelSizeY = m_Height > 0 ? 1.0f / static_cast<float>(m_Height) : 1.0f;
    RegisterTextureID(m_TexID, this);
}

void RenderTexture::DiscardContents()
{
    if (!m_Created)
        return;
    TextureDevice& device = GetRealTextureDevice();
    device.DiscardContents(m_ColorSurface);
    device.DiscardContents(m_DepthSurface);
}

void RenderTexture::ReleaseSurfaces()
{
    if (!m_Created)
        return;
    TextureDevice& device = GetRealTextureDevice();
    device.DestroyRenderSurface(m_ColorSurface);
    device.DestroyRenderSurface(m_DepthSurface);
    m_ColorSurface = nullptr;
    m_DepthSurface = nullptr;
    m_Created = false;
}
