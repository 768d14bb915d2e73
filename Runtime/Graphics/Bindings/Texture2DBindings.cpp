// The natives of the managed class Texture2D: creation, pixels, images, raw bytes, atlases,
// resizing, compression and read-back. A null or destroyed self raises NullReferenceException in
// the generated entry before these run; the bindings that touch the pixel memory then raise
// ZanthException for a texture that is not readable, before anything else.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Graphics/Bindings/TextureBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

using namespace TextureBindings;

namespace
{
const char* const kTexture2DCreateFailedMessage = "Failed to create texture because of invalid parameters.";
const char* const kNoRawDataMessage = "No texture data provided to LoadRawTextureData";
const char* const kRawDataShortMessage = "LoadRawTextureData: not enough data provided (will result in overread).";
const char* const kRawDataNotReadableMessage =
    "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player";
const char* const kAtlasNotReadableMessage = "Texture atlas needs textures to have Readable flag set!";
const char* const kGetPixels32MipMessage = "GetPixels32 failed: invalid miplevel, must be between 0 and %d";
const char* const kSetPixels32MipMessage = "SetPixels32 failed: invalid miplevel, must be between 0 and %d";
const char* const kSetPixels32AreaMessage = "SetPixels32 failed: array of size %d cannot contain %dx%d area";

constexpr uint32_t kTexture2DCreateWithMipMaps = 1;
constexpr int kLoadImageCompress = 2;

void RaiseUnlessTexture2DReadable(const Texture2D& texture)
{
    TextureBindings::RaiseUnlessReadable(texture.IsReadable(), texture);
}

// A mip level of the texture's chain; otherwise the text is logged with the mip count.
bool CheckMipLevel(const Texture2D& texture, int32_t mipLevel, const char* message)
{
    const int mipCount = texture.CountMipLevels();
    if (mipLevel >= 0 && mipLevel < mipCount)
        return true;
    char text[96];
    snprintf(text, sizeof(text), message, mipCount);
    LogBindingError(text);
    return false;
}

// The bytes of the pixel record that scripts see: its images, without the reading margin behind
// the last one.
size_t RecordByteSize(const SharedTextureData& record)
{
    const int64_t images = static_cast<int64_t>(std::max(record.GetImageSize(), 0)) * std::max(record.GetImageCount(), 0);
    return static_cast<size_t>(images);
}

void LoadRawData(Texture2D& self, const void* data, int64_t size)
{
    if (size == 0 || data == nullptr)
    {
        LogBindingError(kNoRawDataMessage, self.GetInstanceID());
        return;
    }
    // A negative size names no readable bytes: nothing is read from the pointer.
    if (size > 0 && self.LoadRawTextureData(data, static_cast<size_t>(size)))
        return;
    const SharedTextureData* record = self.GetTexData();
    if (record != nullptr && (size < 0 || static_cast<uint64_t>(size) < RecordByteSize(*record)))
        RaiseZanthException("%s", kRawDataShortMessage);
}

ScriptingObject* EncodedBytes(bool encoded, const dynamic_array<uint8_t>& buffer)
{
    return encoded ? CreateByteArray(buffer.data(), buffer.size()) : nullptr;
}
} // namespace

int32_t Texture2D_Get_Custom_PropMipmapCount(Texture2D& self)
{
    return self.CountMipLevels();
}

void Texture2D_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t width, int32_t height, int32_t format, uint8_t mipmap,
                                      uint8_t linear, intptr_t nativeTex)
{
    Object* object = Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        RaiseZanthException("%s", kTexture2DCreateFailedMessage);
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->ResetToDefaults();
    if (!texture->InitTexture(width, height, format, mipmap != 0 ? kTexture2DCreateWithMipMaps : 0, 1, -1, nativeTex))
    {
        DestroyObjectNow(texture);
        RaiseZanthException("%s", kTexture2DCreateFailedMessage);
    }
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindManagedWrapper(mono, texture);
    texture->AfterLoad(kAfterLoadCreatedByCode);
}

void Texture2D_CUSTOM_UpdateExternalTexture(Texture2D& self, intptr_t nativeTex)
{
    GetTextureDeviceForThreadOrMain().RegisterNativeTexture(self.GetMainTextureID(), nativeTex, kTexDim2D);
}

int32_t Texture2D_Get_Custom_PropFormat(Texture2D& self)
{
    return self.GetTextureFormat();
}

ScriptingObject* Texture2D_Get_Custom_PropWhiteTexture()
{
    Texture2D* texture = GetWhiteTexture();
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

ScriptingObject* Texture2D_Get_Custom_PropBlackTexture()
{
    Texture2D* texture = GetBlackTexture();
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(Texture2D& self, int32_t x, int32_t y, const ColorRGBA* color)
{
    RaiseUnlessTexture2DReadable(self);
    self.SetPixel(0, x, y, *color);
}

void Texture2D_CUSTOM_INTERNAL_CALL_GetPixel(Texture2D& self, int32_t x, int32_t y, ColorRGBA* value)
{
    RaiseUnlessTexture2DReadable(self);
    *value = self.GetPixel(0, x, y);
}

void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(Texture2D& self, float u, float v, ColorRGBA* value)
{
    RaiseUnlessTexture2DReadable(self);
    *value = self.GetPixelBilinear(0, u, v);
}

void Texture2D_CUSTOM_SetPixels(Texture2D& self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ScriptingObject* colors, int32_t miplevel)
{
    RaiseUnlessTexture2DReadable(self);
    const uintptr_t count = ArrayCount(colors);
    self.SetPixels(x, y, blockWidth, blockHeight, static_cast<const ColorRGBA*>(ArrayData(colors, sizeof(ColorRGBA))),
                   static_cast<int>(std::min<uintptr_t>(count, INT_MAX)), miplevel, 0);
}

void Texture2D_CUSTOM_SetAllPixels32(Texture2D& self, ScriptingObject* colors, int32_t miplevel)
{
    RaiseUnlessTexture2DReadable(self);
    if (!CheckMipLevel(self, miplevel, kSetPixels32MipMessage))
        return;
    const uintptr_t count = ArrayCount(colors);
    self.SetAllPixels32(miplevel, static_cast<const ColorRGBA32*>(ArrayData(colors, sizeof(ColorRGBA32))),
                        static_cast<int>(std::min<uintptr_t>(count, INT_MAX)));
}

void Texture2D_CUSTOM_SetBlockOfPixels32(Texture2D& self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                         ScriptingObject* colors, int32_t miplevel)
{
    RaiseUnlessTexture2DReadable(self);
    if (!CheckMipLevel(self, miplevel, kSetPixels32MipMessage))
        return;
    const uintptr_t count = ArrayCount(colors);
    const int64_t area = static_cast<int64_t>(blockWidth) * blockHeight;
    if (area < 0 || area > INT_MAX || static_cast<uint64_t>(area) > count)
    {
        char text[128];
        snprintf(text, sizeof(text), kSetPixels32AreaMessage, static_cast<int>(std::min<uintptr_t>(count, INT_MAX)),
                 blockWidth, blockHeight);
        LogBindingError(text);
        return;
    }
    self.SetBlockOfPixels32(x, y, blockWidth, blockHeight, miplevel,
                            static_cast<const ColorRGBA32*>(ArrayData(colors, sizeof(ColorRGBA32))));
}

bool Texture2D_CUSTOM_LoadImage(Texture2D& self, ScriptingObject* data, uint8_t markNonReadable)
{
    // No readable test: loading replaces the pixel memory.
    const TextureFormat format = self.GetTextureFormat();
    const int compress =
        format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5 ? kLoadImageCompress : 0;
    return LoadImage(self, ArrayData(data, 1), ArrayCount(data), compress, markNonReadable != 0);
}

void Texture2D_CUSTOM_LoadRawTextureData_ImplArray(Texture2D& self, ScriptingObject* data)
{
    RaiseUnlessTexture2DReadable(self);
    LoadRawData(self, ArrayData(data, 1), static_cast<int64_t>(ArrayCount(data)));
}

void Texture2D_CUSTOM_LoadRawTextureData_ImplPointer(Texture2D& self, intptr_t data, int32_t size)
{
    RaiseUnlessTexture2DReadable(self);
    LoadRawData(self, reinterpret_cast<const void*>(data), size);
}

ScriptingObject* Texture2D_CUSTOM_GetRawTextureData(Texture2D& self)
{
    const SharedTextureData* record = self.GetTexData();
    const size_t size = record != nullptr ? RecordByteSize(*record) : 0;
    const uint8_t* bytes = record != nullptr ? record->GetData() : nullptr;
    if (bytes != nullptr)
        return CreateByteArray(bytes, std::min(size, record->GetDataSize()));
    if (!self.IsReadable())
        LogBindingError(kRawDataNotReadableMessage, self.GetInstanceID());
    return CreateByteArray(nullptr, size);
}

ScriptingObject* Texture2D_CUSTOM_GetPixels(Texture2D& self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                            int32_t miplevel)
{
    RaiseUnlessTexture2DReadable(self);
    // A negative side (whose product could pass an overflow test) or a product beyond int32 makes
    // no array.
    const int64_t count = static_cast<int64_t>(blockWidth) * blockHeight;
    if (blockWidth < 0 || blockHeight < 0 || count > INT_MAX)
        return nullptr;
    ScriptingArrayPtr array = CreateColorArray(static_cast<uintptr_t>(count));
    if (array == nullptr)
        return nullptr;
    self.GetPixels(x, y, blockWidth, blockHeight, miplevel,
                   static_cast<ColorRGBA*>(GetScriptingArrayFirstElementPtr(array)), 0);
    return array;
}

ScriptingObject* Texture2D_CUSTOM_GetPixels32(Texture2D& self, int32_t miplevel)
{
    RaiseUnlessTexture2DReadable(self);
    if (!CheckMipLevel(self, miplevel, kGetPixels32MipMessage))
        return nullptr;
    const int minimum = GetMinimumMipSizeForFormat(self.GetTextureFormat());
    const int width = std::max(self.GetDataWidth() >> miplevel, minimum);
    const int height = std::max(self.GetDataHeight() >> miplevel, minimum);
    const int64_t count = static_cast<int64_t>(width) * height;
    ScriptingArrayPtr array = CreateColor32Array(static_cast<uintptr_t>(count));
    if (array == nullptr)
        return nullptr;
    self.GetPixels32(miplevel, static_cast<ColorRGBA32*>(GetScriptingArrayFirstElementPtr(array)),
                     static_cast<int>(count));
    return array;
}

void Texture2D_CUSTOM_Apply(Texture2D& self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    RaiseUnlessTexture2DReadable(self);
    self.Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

bool Texture2D_CUSTOM_Resize(Texture2D& self, int32_t width, int32_t height, int32_t format, uint8_t hasMipMap)
{
    return self.Resize(width, height, format, hasMipMap != 0);
}

bool Texture2D_CUSTOM_Internal_ResizeWH(Texture2D& self, int32_t width, int32_t height)
{
    RaiseUnlessTexture2DReadable(self);
    return self.Resize(width, height, self.GetTextureFormat(), (self.GetCreationFlags() & kTexture2DCreateWithMipMaps) != 0);
}

void Texture2D_CUSTOM_INTERNAL_CALL_Compress(Texture2D& self, uint8_t highQuality)
{
    self.Compress(highQuality != 0);
}

ScriptingObject* Texture2D_CUSTOM_PackTextures(Texture2D& self, ScriptingObject* textures, int32_t padding,
                                               int32_t maximumAtlasSize, uint8_t makeNoLongerReadable)
{
    const uintptr_t count = std::min<uintptr_t>(ArrayCount(textures), INT_MAX);
    ScriptingArrayPtr rects = nullptr;
    bool packed = false;
    {
        dynamic_array<Texture2D*> list(kMemTempAlloc);
        if (!list.reserve(count))
            return nullptr;
        list.resize(count);
        for (uintptr_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr element =
                *static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(textures, i, sizeof(ScriptingObjectPtr)));
            Texture2D* texture =
                element != nullptr ? static_cast<Texture2D*>(GetScriptingObjectNativePointer(element)) : nullptr;
            if (texture != nullptr && !texture->IsReadable())
            {
                LogBindingError(kAtlasNotReadableMessage);
                texture = nullptr;
            }
            list[i] = texture;
        }
        rects = CreateRectArray(count);
        if (rects != nullptr)
            packed = self.PackTextures(maximumAtlasSize, static_cast<int>(count), list.data(),
                                       static_cast<Rectf*>(GetScriptingArrayFirstElementPtr(rects)), padding, true,
                                       makeNoLongerReadable != 0);
    }
    return packed ? rects : nullptr;
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(Texture2D& self, const Rectf* source, int32_t destX, int32_t destY,
                                               uint8_t recalculateMipMaps)
{
    RaiseUnlessTexture2DReadable(self);
    const GfxDevice* device = GetGfxDevice();
    const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
    self.ReadPixels(0, TruncateToInt32(source->x), TruncateToInt32(source->y), TruncateToInt32(source->width),
                    TruncateToInt32(source->height), destX, destY, flip, recalculateMipMaps != 0);
}

ScriptingObject* Texture2D_CUSTOM_EncodeToPNG(Texture2D& self)
{
    RaiseUnlessTexture2DReadable(self);
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    const bool encoded = self.EncodeToPNG(buffer);
    return EncodedBytes(encoded, buffer);
}

ScriptingObject* Texture2D_CUSTOM_EncodeToJPG(Texture2D& self, int32_t quality)
{
    RaiseUnlessTexture2DReadable(self);
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    const bool encoded = self.EncodeToJPG(buffer, std::clamp(quality, 0, 100));
    return EncodedBytes(encoded, buffer);
}
