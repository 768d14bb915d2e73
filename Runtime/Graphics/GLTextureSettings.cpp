#include "Runtime/Graphics/GLTextureSettings.h"

#include "Runtime/Logging/Log.h"

#include <atomic>

namespace
{
const char* const kMinimumAnisoTooSmallMessage = "gUserMinAniso < 1";
const char* const kMaximumAnisoTooLargeMessage = "gUserMaxAniso > 16";

constexpr int32_t kHighestMaximumAniso = 16;
constexpr int kRenderTextureFormatDepth = 1;

constinit std::atomic<int32_t> g_UserMinAniso{1};
constinit std::atomic<int32_t> g_UserMaxAniso{16};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the limits are read on the rendering threads");

void LogSettingsError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

int32_t ClampInto(int32_t value, int32_t lowest, int32_t highest)
{
    return value < lowest ? lowest : (value > highest ? highest : value);
}

int EffectiveAniso(int32_t aniso, int32_t filterMode)
{
    if (aniso == 0 || filterMode == kTexFilterNearest)
        return 1;
    const int32_t minimum = g_UserMinAniso.load(std::memory_order_relaxed);
    if (aniso < minimum)
        return minimum;
    const int32_t maximum = g_UserMaxAniso.load(std::memory_order_relaxed);
    return aniso < maximum ? aniso : maximum;
}
}

void GLTextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = ClampInto(m_FilterMode, kTexFilterNearest, kTexFilterTrilinear);
    m_WrapMode = ClampInto(m_WrapMode, kTexWrapRepeat, kTexWrapClamp);
}

int GLTextureSettings::GetEffectiveAniso() const
{
    return EffectiveAniso(m_Aniso, m_FilterMode);
}

void GLTextureSettings::ClampFilterForTextureFormat(TextureFormat format)
{
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    if (TextureFormatIsHalf(format) && !caps.hasHalfFloatTextureFiltering)
        m_FilterMode = kTexFilterNearest;
    if (TextureFormatIsFloat(format) && !caps.hasFloatTextureFiltering)
        m_FilterMode = kTexFilterNearest;
}

void GLTextureSettings::ClampFilterForRenderTextureFormat(int renderTextureFormat)
{
    if (!IsFilterLimitedRenderTextureFormat(renderTextureFormat))
        return;
    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    if (RenderTextureFormatIsHalf(renderTextureFormat) && !caps.hasHalfFloatTextureFiltering)
        m_FilterMode = kTexFilterNearest;
    if (RenderTextureFormatIsFloat(renderTextureFormat) && !caps.hasFloatTextureFiltering)
        m_FilterMode = kTexFilterNearest;
    if (renderTextureFormat == kRenderTextureFormatDepth && !caps.hasFilterableDepthTextures)
        m_FilterMode = kTexFilterNearest;
}

void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum)
{
    g_UserMinAniso.store(minimum, std::memory_order_relaxed);
    g_UserMaxAniso.store(maximum, std::memory_order_relaxed);
    if (minimum <= 0)
        LogSettingsError(kMinimumAnisoTooSmallMessage);
    if (maximum > kHighestMaximumAniso)
        LogSettingsError(kMaximumAnisoTooLargeMessage);
}

void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = g_UserMinAniso.load(std::memory_order_relaxed);
    maximum = g_UserMaxAniso.load(std::memory_order_relaxed);
}

void ApplyTextureSettingsToGfxDevice(const GLTextureSettings& settings, TextureDevice& device, TextureID textureID,
                                     int dimension, bool hasMipMaps, int colorSpace, int compareMode, bool isNonPowerOfTwo)
{
    int wrapMode = settings.m_WrapMode;
    if (isNonPowerOfTwo && GetTextureDeviceCaps().npotSupport <= 1 && dimension == kTexDim2D)
        wrapMode = kTexWrapClamp;
    const int aniso = EffectiveAniso(settings.m_Aniso, settings.m_FilterMode);
    device.SetTextureParams(textureID, dimension, settings.m_FilterMode, wrapMode, aniso, settings.m_MipBias, hasMipMaps,
                            colorSpace, compareMode);
}

void ApplyTextureSettingsToDevice(const GLTextureSettings& settings, TextureID textureID, int dimension, bool hasMipMaps,
                                  int colorSpace, int compareMode, bool isNonPowerOfTwo)
{
    ApplyTextureSettingsToGfxDevice(settings, GetTextureDeviceForThreadOrMain(), textureID, dimension, hasMipMaps,
                                    colorSpace, compareMode, isNonPowerOfTwo);
}
