#include "Runtime/Graphics/TextureDevice.h"

#include "Runtime/Graphics/SharedTextureData.h"

#include <atomic>

namespace
{
// Ids count from here, so that the first id minted is 11.
constexpr TextureID kFirstTextureIDCounterValue = 10;

constinit std::atomic<TextureID> g_TextureIDCounter{kFirstTextureIDCounterValue};
static_assert(std::atomic<TextureID>::is_always_lock_free, "texture ids are minted from any thread");

// Stands in until the device layer installs its device: ids are minted, sampler state is dropped.
class NullTextureDevice final : public TextureDevice
{
public:
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int, int) override {}
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, TextureFormat, int, uint32_t, int) override {}
    void DeleteTexture(TextureID) override {}
};

constinit NullTextureDevice g_NullTextureDevice;
constinit TextureDevice* g_InstalledTextureDevice = nullptr;
constinit TextureDeviceCaps g_TextureDeviceCaps;
}

TextureID TextureDevice::AllocTextureID()
{
    return g_TextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TextureDevice::FreeTextureID(TextureID)
{
}

void TextureDevice::SetTextureName(TextureID, const char*)
{
}

void TextureDevice::RegisterNativeTexture(TextureID, intptr_t, int)
{
}

void TextureDevice::UnregisterNativeTexture(TextureID)
{
}

intptr_t TextureDevice::GetNativeTexturePointer(TextureID)
{
    return 0;
}

bool TextureDevice::ReadbackImage(const ImageView&, int, int, int, int, int, int)
{
    return false;
}

bool TextureDevice::IsInsideFrame() const
{
    return false;
}

bool TextureDevice::IsBackBufferBound() const
{
    return true;
}

int TextureDevice::GetRendererType() const
{
    return 0;
}

void* TextureDevice::CreateRenderColorSurface(TextureID, int, int, int, int, int, int, uint32_t)
{
    return nullptr;
}

void* TextureDevice::CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t)
{
    return nullptr;
}

void TextureDevice::DestroyRenderSurface(void*)
{
}

void TextureDevice::DiscardContents(void*)
{
}

int TextureDevice::GetDefaultRTFormat() const
{
    return 0;
}

int TextureDevice::GetDefaultHDRRTFormat() const
{
    return 2;
}

void TextureDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

TextureDevice& GetRealTextureDevice()
{
    return g_InstalledTextureDevice != nullptr ? *g_InstalledTextureDevice : g_NullTextureDevice;
}

TextureDevice& GetTextureDeviceForThreadOrMain()
{
    return GetRealTextureDevice();
}

void SetTextureDevice(TextureDevice* device)
{
    g_InstalledTextureDevice = device;
}

TextureDeviceCaps& GetTextureDeviceCaps()
{
    return g_TextureDeviceCaps;
}

bool IsTextureFormatSupported(TextureFormat format)
{
    return format >= 0 && format < kTextureFormatTableSize && g_TextureDeviceCaps.supportsTextureFormat[format] != 0;
}
