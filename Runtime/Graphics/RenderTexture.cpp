#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Logging/Log.h"

namespace
{
const char* const kInvalidAntiAliasingMessage = "Invalid antiAliasing value (must be 1, 2, 4 or 8)";
}

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(256), m_Height(256), m_ColorFormat(0), m_DepthFormat(2), m_Dimension(kTexDim2D),
      m_VRUsage(0), m_AntiAliasing(1), m_SRGB(false), m_CreationOption(false), m_DiscardOnCreate(false), m_FlipState(true),
      m_Created(false), m_ColorSurface(nullptr), m_DepthSurface(nullptr)
{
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

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        EmitLogMessage(kInvalidAntiAliasingMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    m_AntiAliasing = samples;
}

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
