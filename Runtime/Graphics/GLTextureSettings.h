#pragma once
// GLTextureSettings: the sampler state every texture carries and serializes ("m_TextureSettings"):
// how it is filtered, how strongly anisotropic filtering applies, how its mip selection is biased
// and how coordinates outside 0-1 wrap. Also the two process-wide anisotropy limits, and the one
// routine through which every texture class hands its sampler state to the device.
//
// The record is a plain value. The limits are written on the main thread and read by whichever
// thread applies sampler state, each as one whole word.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <cstdint>

enum : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

// Depth-comparison state a texture asks of its sampler.
enum : int32_t
{
    kTexCompareLessEqual = 0,
    kTexCompareNone = 1,
    kTexCompareLeaveAlone = 2,
};

struct GLTextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapMode;

    // Filter bilinear, anisotropy 1, bias 0, wrap repeat.
    void Reset();
    // Filter into 0-2 and wrap into 0-1; anisotropy and bias are left as they are.
    void CheckConsistency();
    // The level that reaches the device: 1 for anisotropy 0 or point filtering; else the level
    // raised to the minimum limit, or else lowered to the maximum (the minimum is tested first, so
    // inverted limits give the minimum to a level below it).
    int GetEffectiveAniso() const;
    // Point filtering for half-float and float texture formats that the device cannot filter. The
    // record itself changes: the downgrade is what scripts read back.
    void ClampFilterForTextureFormat(TextureFormat format);
    // The same for render-texture formats, and for the depth format (1) without depth filtering.
    void ClampFilterForRenderTextureFormat(int renderTextureFormat);

    // Stored as "m_TextureSettings" of type "GLTextureSettings": four 4-byte fields in order.
    static const char* GetTypeName() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// The render-texture formats whose filtering depends on the device: depth (1), the half formats
// (1-3, 13, 15) and the float ones (11, 12, 14). Clamping any other format changes nothing.
inline bool IsFilterLimitedRenderTextureFormat(int renderTextureFormat)
{
    constexpr uint32_t kLimited = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) |
                                  (1u << 15);
    return renderTextureFormat >= 0 && renderTextureFormat < 32 && ((kLimited >> renderTextureFormat) & 1u) != 0;
}

// Stores both limits as given; then logs "gUserMinAniso < 1" for a minimum of 0 or less and
// "gUserMaxAniso > 16" for a maximum above 16. Nothing is re-applied: callers re-apply textures.
void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);

// Sets the sampler state of one device texture: wrap becomes clamp for a non-power-of-two 2D
// texture on a device without full non-power-of-two support (the record keeps its own value), the
// anisotropy its effective level, and the device's SetTextureParams receives the rest.
void ApplyTextureSettingsToGfxDevice(const GLTextureSettings& settings, TextureDevice& device, TextureID textureID,
                                     int dimension, bool hasMipMaps, int colorSpace, int compareMode, bool isNonPowerOfTwo);
// The same on the calling thread's device.
void ApplyTextureSettingsToDevice(const GLTextureSettings& settings, TextureID textureID, int dimension, bool hasMipMaps,
                                  int colorSpace, int compareMode, bool isNonPowerOfTwo);
