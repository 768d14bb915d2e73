// The natives of the managed classes Cubemap, Texture3D, Texture2DArray, CubemapArray and
// SparseTexture: creation, whole levels of pixels, uploads and sparse tiles. A null or destroyed
// self raises NullReferenceException in the generated entry before these run; the pixel bindings
// and the uploads then raise ZanthException for a texture that is not readable, before anything
// else. A refused creation destroys the half-made texture before it raises, so that no orphan stays
// registered.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Graphics/Bindings/TextureBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

using namespace TextureBindings;

namespace
{
const char* const kCreateFailedMessage = "Failed to create texture because of invalid parameters.";
const char* const kCubeArrayCreateFailedMessage = "Failed to create cubemap array texture because of invalid parameters.";
const char* const kArrayCreateFailedMessage = "Failed to create 2D array texture because of invalid parameters.";
const char* const kSparseCreateFailedMessage = "Failed to create sparse texture because of invalid parameters.";

constexpr uint32_t kCreateWithMipMaps = 1;
constexpr int kCubeFaces = 6;
constexpr int kLargestMipShift = 31;

// A side at a mip level: halved per level, at least 1; 0 for a level no shift reaches, whose read
// then refuses the level into an empty array.
int MipSide(int side, int mip)
{
    if (mip < 0 || mip > kLargestMipShift)
        return 0;
    return std::max(1, side >> mip);
}

int ClampedCount(ScriptingObject* array)
{
    return static_cast<int>(std::min<uintptr_t>(ArrayCount(array), INT_MAX));
}

template<class T>
T* NewTexture(const ClassRecord& record)
{
    Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    T* texture = static_cast<T*>(object);
    texture->ResetToDefaults();
    return texture;
}

// The managed object takes the texture whose storage was made; a refused one is destroyed and the
// text raised.
template<class T>
void BindOrRaise(ScriptingObject* mono, T* texture, bool initialized, const char* failure)
{
    if (texture == nullptr)
        RaiseZanthException("%s", failure);
    if (!initialized)
    {
        DestroyObjectNow(texture);
        RaiseZanthException("%s", failure);
    }
    BindManagedWrapper(mono, texture);
    texture->AfterLoad(kAfterLoadCreatedByCode);
}

// The scripting Apply of the kinds that own their pixels: unreadable first when asked, so that the
// upload already sees it.
void ApplyOwnedPixels(OwnedPixelsTexture& texture, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    RaiseUnlessReadable(texture.IsReadable(), texture);
    if (makeNoLongerReadable != 0)
        texture.MakeDeviceCopyOnly();
    texture.Apply(updateMipmaps != 0);
}

void* FirstElement(ScriptingArrayPtr array)
{
    return array != nullptr ? GetScriptingArrayFirstElementPtr(array) : nullptr;
}

// A returned level of the array kinds: the read fills the array of count elements. An empty array
// is no request to the read, so the indices are checked instead, for their messages.
template<class Element, class Check, class Read>
ScriptingObject* ReadLevel(ScriptingArrayPtr array, uintptr_t count, Check check, Read read)
{
    if (array == nullptr)
        return nullptr;
    if (count == 0)
        check();
    else
        read(static_cast<int>(count), static_cast<Element*>(FirstElement(array)));
    return array;
}
} // namespace

// --- Cubemap -------------------------------------------------------------------------------------

void Cubemap_CUSTOM_INTERNAL_CALL_SetPixel(Cubemap& self, int32_t face, int32_t x, int32_t y, const ColorRGBA* color)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixel(face, x, y, *color);
}

void Cubemap_CUSTOM_INTERNAL_CALL_GetPixel(Cubemap& self, int32_t face, int32_t x, int32_t y, ColorRGBA* value)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    *value = self.GetPixel(face, x, y);
}

ScriptingObject* Cubemap_CUSTOM_GetPixels(Cubemap& self, int32_t face, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const int side = MipSide(self.GetDataWidth(), miplevel);
    ScriptingArrayPtr array = CreateColorArray(static_cast<uintptr_t>(side) * static_cast<uintptr_t>(side));
    if (array == nullptr)
        return nullptr;
    // An empty array still asks, so that the level is refused with its message.
    ColorRGBA scratch;
    ColorRGBA* colors = side != 0 ? static_cast<ColorRGBA*>(FirstElement(array)) : &scratch;
    self.GetPixels(0, 0, std::max(side, 1), std::max(side, 1), miplevel, colors, face);
    return array;
}

void Cubemap_CUSTOM_SetPixels(Cubemap& self, ScriptingObject* colors, int32_t face, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const int side = std::max(MipSide(self.GetDataWidth(), miplevel), 1);
    self.SetPixels(0, 0, side, side, static_cast<const ColorRGBA*>(ArrayData(colors, sizeof(ColorRGBA))),
                   ClampedCount(colors), miplevel, face);
}

int32_t Cubemap_Get_Custom_PropMipmapCount(Cubemap& self)
{
    return self.CountMipLevels();
}

void Cubemap_CUSTOM_Apply(Cubemap& self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

int32_t Cubemap_Get_Custom_PropFormat(Cubemap& self)
{
    return self.GetTextureFormat();
}

void Cubemap_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t size, int32_t format, uint8_t mipmap)
{
    Cubemap* texture = NewTexture<Cubemap>(g_CubemapClassRecord);
    const bool initialized = texture != nullptr &&
                             texture->InitTexture(size, size, format, mipmap != 0 ? kCreateWithMipMaps : 0, kCubeFaces, -1, 0);
    BindOrRaise(mono, texture, initialized, kCreateFailedMessage);
}

void Cubemap_CUSTOM_SmoothEdges(Cubemap& self, int32_t smoothRegionWidthInPixels)
{
    self.SmoothEdges(smoothRegionWidthInPixels);
}

// --- Texture3D -----------------------------------------------------------------------------------

int32_t Texture3D_Get_Custom_PropDepth(Texture3D& self)
{
    return self.GetImageCount();
}

namespace
{
uintptr_t VolumeLevelCount(const Texture3D& texture, int mip)
{
    return static_cast<uintptr_t>(MipSide(texture.GetDataWidth(), mip)) *
           static_cast<uintptr_t>(MipSide(texture.GetDataHeight(), mip)) *
           static_cast<uintptr_t>(MipSide(texture.GetImageCount(), mip));
}
} // namespace

ScriptingObject* Texture3D_CUSTOM_GetPixels(Texture3D& self, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    ScriptingArrayPtr array = CreateColorArray(VolumeLevelCount(self, miplevel));
    if (array != nullptr)
        self.GetPixels(static_cast<ColorRGBA*>(FirstElement(array)), miplevel);
    return array;
}

ScriptingObject* Texture3D_CUSTOM_GetPixels32(Texture3D& self, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    ScriptingArrayPtr array = CreateColor32Array(VolumeLevelCount(self, miplevel));
    if (array != nullptr)
        self.GetPixels32(static_cast<ColorRGBA32*>(FirstElement(array)), miplevel);
    return array;
}

void Texture3D_CUSTOM_SetPixels(Texture3D& self, ScriptingObject* colors, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels(ClampedCount(colors), static_cast<const ColorRGBA*>(ArrayData(colors, sizeof(ColorRGBA))), miplevel);
}

void Texture3D_CUSTOM_SetPixels32(Texture3D& self, ScriptingObject* colors, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels32(ClampedCount(colors), static_cast<const ColorRGBA32*>(ArrayData(colors, sizeof(ColorRGBA32))),
                     miplevel);
}

void Texture3D_CUSTOM_Apply(Texture3D& self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ApplyOwnedPixels(self, updateMipmaps, makeNoLongerReadable);
}

int32_t Texture3D_Get_Custom_PropFormat(Texture3D& self)
{
    return self.GetTextureFormat();
}

void Texture3D_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t width, int32_t height, int32_t depth, int32_t format,
                                      uint8_t mipmap)
{
    Texture3D* texture = NewTexture<Texture3D>(g_Texture3DClassRecord);
    const bool initialized = texture != nullptr && texture->InitTexture(width, height, depth, format, mipmap != 0);
    BindOrRaise(mono, texture, initialized, kCreateFailedMessage);
}

// --- Texture2DArray ------------------------------------------------------------------------------

int32_t Texture2DArray_Get_Custom_PropDepth(Texture2DArray& self)
{
    return self.GetImageCount();
}

int32_t Texture2DArray_Get_Custom_PropFormat(Texture2DArray& self)
{
    return self.GetTextureFormat();
}

void Texture2DArray_CUSTOM_Apply(Texture2DArray& self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ApplyOwnedPixels(self, updateMipmaps, makeNoLongerReadable);
}

void Texture2DArray_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t width, int32_t height, int32_t depth,
                                           int32_t format, uint8_t mipmap, uint8_t linear)
{
    Texture2DArray* texture = NewTexture<Texture2DArray>(g_Texture2DArrayClassRecord);
    const bool initialized = texture != nullptr && texture->InitTexture(width, height, depth, format, mipmap != 0);
    if (initialized)
        texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindOrRaise(mono, texture, initialized, kArrayCreateFailedMessage);
}

void Texture2DArray_CUSTOM_SetPixels(Texture2DArray& self, ScriptingObject* colors, int32_t arrayElement, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels(ClampedCount(colors), static_cast<const ColorRGBA*>(ArrayData(colors, sizeof(ColorRGBA))), arrayElement,
                   miplevel);
}

void Texture2DArray_CUSTOM_SetPixels32(Texture2DArray& self, ScriptingObject* colors, int32_t arrayElement,
                                       int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels32(ClampedCount(colors), static_cast<const ColorRGBA32*>(ArrayData(colors, sizeof(ColorRGBA32))),
                     arrayElement, miplevel);
}

namespace
{
uintptr_t ArrayLevelCount(const Texture2DArray& texture, int mip)
{
    return static_cast<uintptr_t>(MipSide(texture.GetDataWidth(), mip)) *
           static_cast<uintptr_t>(MipSide(texture.GetDataHeight(), mip));
}
} // namespace

ScriptingObject* Texture2DArray_CUSTOM_GetPixels(Texture2DArray& self, int32_t arrayElement, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const uintptr_t count = ArrayLevelCount(self, miplevel);
    return ReadLevel<ColorRGBA>(
        CreateColorArray(count), count, [&]() { self.CheckElementAndMip(arrayElement, miplevel); },
        [&](int length, ColorRGBA* colors) { self.GetPixels(length, colors, arrayElement, miplevel); });
}

ScriptingObject* Texture2DArray_CUSTOM_GetPixels32(Texture2DArray& self, int32_t arrayElement, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const uintptr_t count = ArrayLevelCount(self, miplevel);
    return ReadLevel<ColorRGBA32>(
        CreateColor32Array(count), count, [&]() { self.CheckElementAndMip(arrayElement, miplevel); },
        [&](int length, ColorRGBA32* colors) { self.GetPixels32(length, colors, arrayElement, miplevel); });
}

// --- CubemapArray --------------------------------------------------------------------------------

int32_t CubemapArray_Get_Custom_PropCubemapCount(CubemapArray& self)
{
    return self.GetCubemapCount();
}

int32_t CubemapArray_Get_Custom_PropFormat(CubemapArray& self)
{
    return self.GetTextureFormat();
}

void CubemapArray_CUSTOM_Apply(CubemapArray& self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ApplyOwnedPixels(self, updateMipmaps, makeNoLongerReadable);
}

void CubemapArray_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t faceSize, int32_t cubemapCount, int32_t format,
                                         uint8_t mipmap, uint8_t linear)
{
    CubemapArray* texture = NewTexture<CubemapArray>(g_CubemapArrayClassRecord);
    const bool initialized =
        texture != nullptr && texture->InitTexture(faceSize, faceSize, cubemapCount, format, mipmap != 0);
    if (initialized)
        texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindOrRaise(mono, texture, initialized, kCubeArrayCreateFailedMessage);
}

void CubemapArray_CUSTOM_SetPixels(CubemapArray& self, ScriptingObject* colors, int32_t face, int32_t arrayElement,
                                   int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels(ClampedCount(colors), static_cast<const ColorRGBA*>(ArrayData(colors, sizeof(ColorRGBA))), face,
                   arrayElement, miplevel);
}

void CubemapArray_CUSTOM_SetPixels32(CubemapArray& self, ScriptingObject* colors, int32_t face, int32_t arrayElement,
                                     int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    self.SetPixels32(ClampedCount(colors), static_cast<const ColorRGBA32*>(ArrayData(colors, sizeof(ColorRGBA32))), face,
                     arrayElement, miplevel);
}

namespace
{
uintptr_t FaceLevelCount(const CubemapArray& texture, int mip)
{
    const uintptr_t side = static_cast<uintptr_t>(MipSide(texture.GetDataWidth(), mip));
    return side * side;
}
} // namespace

ScriptingObject* CubemapArray_CUSTOM_GetPixels(CubemapArray& self, int32_t face, int32_t arrayElement, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const uintptr_t count = FaceLevelCount(self, miplevel);
    return ReadLevel<ColorRGBA>(
        CreateColorArray(count), count, [&]() { self.CheckFaceElementMip(face, arrayElement, miplevel); },
        [&](int length, ColorRGBA* colors) { self.GetPixels(length, colors, face, arrayElement, miplevel); });
}

ScriptingObject* CubemapArray_CUSTOM_GetPixels32(CubemapArray& self, int32_t face, int32_t arrayElement, int32_t miplevel)
{
    RaiseUnlessReadable(self.IsReadable(), self);
    const uintptr_t count = FaceLevelCount(self, miplevel);
    return ReadLevel<ColorRGBA32>(
        CreateColor32Array(count), count, [&]() { self.CheckFaceElementMip(face, arrayElement, miplevel); },
        [&](int length, ColorRGBA32* colors) { self.GetPixels32(length, colors, face, arrayElement, miplevel); });
}

// --- SparseTexture -------------------------------------------------------------------------------

int32_t SparseTexture_Get_Custom_PropTileWidth(SparseTexture& self)
{
    return self.GetTileWidth();
}

int32_t SparseTexture_Get_Custom_PropTileHeight(SparseTexture& self)
{
    return self.GetTileHeight();
}

bool SparseTexture_Get_Custom_PropIsCreated(SparseTexture& self)
{
    return self.IsCreated();
}

void SparseTexture_CUSTOM_Internal_Create(ScriptingObject* mono, int32_t width, int32_t height, int32_t format,
                                          int32_t mipCount, uint8_t linear)
{
    SparseTexture* texture = NewTexture<SparseTexture>(g_SparseTextureClassRecord);
    const bool initialized = texture != nullptr && texture->Create(width, height, format, mipCount, linear != 0);
    BindOrRaise(mono, texture, initialized, kSparseCreateFailedMessage);
}

void SparseTexture_CUSTOM_UpdateTile(SparseTexture& self, int32_t tileX, int32_t tileY, int32_t miplevel,
                                     ScriptingObject* data)
{
    self.UpdateTile(tileX, tileY, miplevel, static_cast<const ColorRGBA32*>(ArrayData(data, sizeof(ColorRGBA32))),
                    ClampedCount(data));
}

void SparseTexture_CUSTOM_UpdateTileRaw(SparseTexture& self, int32_t tileX, int32_t tileY, int32_t miplevel,
                                        ScriptingObject* data)
{
    self.UpdateTileRaw(tileX, tileY, miplevel, static_cast<const uint8_t*>(ArrayData(data, 1)),
                       static_cast<uint32_t>(std::min<uintptr_t>(ArrayCount(data), UINT32_MAX)));
}

void SparseTexture_CUSTOM_UnloadTile(SparseTexture& self, int32_t tileX, int32_t tileY, int32_t miplevel)
{
    self.UpdateTileRaw(tileX, tileY, miplevel, nullptr, 0);
}
