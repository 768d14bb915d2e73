#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/Log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kBuiltinDimensionMismatchMessage =
    "Error assigning %s texture to %s texture property '%s': Dimensions must match";
// The property name the default records are assigned under (it shows only in that message).
const char* const kBuiltinDefaultTexEnvsName = "default TexEnvs";
const char* const kBuiltinDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};

// Hidden and never saved: the 2D textures of the table take 125, every other built-in 61.
constexpr uint32_t kBuiltinHideFlags2D = 125;
constexpr uint32_t kBuiltinHideFlagsOther = 61;
constexpr int kBuiltinDimensionCount = 7;
constexpr int kBuiltinAnyDimension = 1;
// Entries of the device's table that the built-ins fill; the two after them are the probes'.
constexpr int kBuiltinAssignedCount = 20;
constexpr int kBuiltinWrapClamp = 1;
constexpr int kBuiltinFilterPoint = 0;
constexpr uint8_t kBuiltinDefaultTexel = 128;

// The built-in textures in the order they are made.
enum BuiltinSlot
{
    kNormalMapSlot,
    kWhiteSlot,
    kBlackSlot,
    kRandomRotationSlot,
    kRedSlot,
    kGreySlot,
    kGrayscaleRampSlot,
    kHaloSlot,
    kAttenuationSlot,
    kBlackCubeSlot,
    kDefault2DSlot,
    kDefault3DSlot,
    kDefault2DArraySlot,
    kDefaultCubeArraySlot,
    kDefaultCubeSlot,
    kDitherMask2DSlot,
    kDitherMask3DSlot,
    kNHxRoughnessSlot,
    kBuiltinSlotCount,
};

// The texture each of the first 20 built-in property names is given.
const BuiltinSlot kPropertyTextures[kBuiltinAssignedCount] = {
    kWhiteSlot,          // white
    kBlackSlot,          // black
    kRedSlot,            // red
    kGreySlot,           // gray
    kGreySlot,           // grey
    kGrayscaleRampSlot,  // grayscaleRamp
    kGrayscaleRampSlot,  // greyscaleRamp
    kNormalMapSlot,      // bump
    kBlackCubeSlot,      // blackCube
    kBlackSlot,          // lightmap
    kBlackSlot,          // zanth_Lightmap
    kBlackSlot,          // zanth_LightmapInd
    kBlackSlot,          // zanth_DynamicLightmap
    kBlackSlot,          // zanth_DynamicDirectionality
    kBlackSlot,          // zanth_DynamicNormal
    kDitherMask3DSlot,   // _DitherMaskLOD
    kDitherMask2DSlot,   // _DitherMaskLOD2D
    kRandomRotationSlot, // zanth_RandomRotation16
    kNHxRoughnessSlot,   // zanth_NHxRoughness
    kBlackCubeSlot,      // zanth_SpecCube0
};

// The 16 dither patterns of 4 x 4 pixels, rows first, '1' standing for 255: pattern L sets about
// L of 16 pixels.
const char* const kBuiltinDitherPatterns[16] = {
    "0000000000000000", "1000000000000000", "1000000000100000", "1000000010100000",
    "1010000010100000", "1010010010100000", "1010010010100001", "1010010010100101",
    "0101101101011010", "0101101101011110", "0101101101011111", "0101111101011111",
    "0111111101011111", "0111111111011111", "0111111111111111", "1111111111111111",
};
constexpr int kBuiltinDitherMaskBytes = 256;

// The xorshift128 generator of the random rotations: the seeding rule s(next) = 1812433253 s + 1
// applied to the seed 0.
struct RandomState
{
    uint32_t x, y, z, w;
};
constexpr RandomState kBuiltinInitialRandomState = {0, 1, 0x6C078966u, 0x714ACB3Fu};

constinit bool g_BuiltinTexturesCreated = false;
constinit RandomState g_Random = kBuiltinInitialRandomState;
constinit Texture* g_Builtins[kBuiltinSlotCount] = {};
// The built-ins' instance ids, so that the test reset destroys only what is still alive.
constinit int32_t g_BuiltinInstanceIDs[kBuiltinSlotCount] = {};
constinit TextureID g_DefaultTextureIds[kBuiltinDimensionCount] = {};
constinit BuiltinTextureValue g_DefaultTexEnvs[kBuiltinDimensionCount] = {
    {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1},
    {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1},
};

uint32_t NextRandom()
{
    const uint32_t t = g_Random.x ^ (g_Random.x << 11);
    g_Random.x = g_Random.y;
    g_Random.y = g_Random.z;
    g_Random.z = g_Random.w;
    g_Random.w = g_Random.w ^ (g_Random.w >> 19) ^ t ^ (t >> 8);
    return g_Random.w;
}

uint8_t UnitToByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

const char* DimensionName(int dimension)
{
    return dimension >= 0 && dimension < kBuiltinDimensionCount ? kBuiltinDimensionNames[dimension] : "unknown";
}

// A mismatch between the texture's dimension and the one the record accepts is logged; the texture
// stays assigned either way.
void AssignBuiltinTextureValue(BuiltinTextureValue& record, TextureID textureID, int dimension, const char* propertyName)
{
    record.textureID = textureID;
    record.dimension = dimension;
    if ((textureID != 0 || dimension != 0) && record.word2 != kBuiltinAnyDimension && record.word2 != dimension)
    {
        char message[256];
        snprintf(message, sizeof(message), kBuiltinDimensionMismatchMessage, DimensionName(dimension), DimensionName(record.word2),
                 propertyName);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    record.word3 = 0;
}

// --- Pixel functions ---

template<uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void SolidPixel(Texture2D&, uint8_t* pixel, int, int, int, int)
{
    pixel[0] = R;
    pixel[1] = G;
    pixel[2] = B;
    pixel[3] = A;
}

void RampPixel(Texture2D&, uint8_t* pixel, int x, int, int, int)
{
    std::memset(pixel, x, 4);
}

void RandomRotationPixel(Texture2D&, uint8_t* pixel, int, int, int, int)
{
    // 2^-23 rounded up (0x34000001) spreads the 23 random bits over one turn.
    const float angle = static_cast<float>(NextRandom() & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u) * 6.2831855f;
    const float c = cosf(angle);
    const float s = sinf(angle);
    pixel[0] = UnitToByte(0.5f + 0.5f * c);
    pixel[1] = UnitToByte(0.5f - 0.5f * s);
    pixel[2] = UnitToByte(0.5f + 0.5f * s);
    pixel[3] = pixel[0];
}

void HaloPixel(Texture2D&, uint8_t* pixel, int x, int y, int width, int height)
{
    const int halfWidth = width >> 1;
    const int halfHeight = height >> 1;
    const float u = (static_cast<float>(x - halfWidth) + 0.5f) / static_cast<float>(halfWidth);
    const float v = (static_cast<float>(y - halfHeight) + 0.5f) / static_cast<float>(halfHeight);
    const float d = u * u + v * v;
    *pixel = d > 1.0f ? 0 : static_cast<uint8_t>((1.0f - d) * 255.0f + 0.5f);
}

float AttenuationAt(int x, int width)
{
    return LightFalloff(static_cast<float>(x) / static_cast<float>(width));
}

void AttenuationPixel(Texture2D&, uint8_t* pixel, int x, int, int width, int)
{
    *pixel = static_cast<uint8_t>(AttenuationAt(x, width) * 255.0f + 0.5f);
}

void AttenuationPixel16(Texture2D&, uint16_t* pixel, int x, int, int width, int)
{
    *pixel = static_cast<uint16_t>(AttenuationAt(x, width) * 65535.0f + 0.5f);
}

// The specular lookup: the normalised Blinn-Phong lobe of the roughness of the row at the cosine of
// the column, encoded with the sRGB curve.
float NHxRoughnessAt(int x, int y, int width, int height)
{
    const float a = powf(static_cast<float>(x) / static_cast<float>(width - 1), 0.25f);
    const float r = static_cast<float>(y) / (static_cast<float>(height) - 0.5f);
    const float root = 10.0f / log2f((1.0f - r) * 0.968f + 0.03f);
    const float n = 0.25f * (root * root);
    float v = (n + 2.0f) / 6.2831855f * powf(a, n) / 445.72195f;
    if (v < 0.0f)
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    else if (v <= 0.0031308f)
        v = 12.92f * v;
    else
        v = 1.055f * powf(v, 0.41666669f) - 0.055f;
    // The smoothest rows fade out in the last column, where the lobe would otherwise clamp to 1.
    if (r <= 0.05f && x >= width - 1)
        v *= r / 0.05f;
    return v;
}

void NHxRoughnessPixel(Texture2D&, uint8_t* pixel, int x, int y, int width, int height)
{
    *pixel = static_cast<uint8_t>(NHxRoughnessAt(x, y, width, height) * 255.0f + 0.5f);
}

void NHxRoughnessPixel16(Texture2D&, uint16_t* pixel, int x, int y, int width, int height)
{
    *pixel = static_cast<uint16_t>(NHxRoughnessAt(x, y, width, height) * 65535.0f + 0.5f);
}

// The 16 patterns one after another: pattern L is bytes 16L to 16L + 15.
void WriteDitherPatterns(uint8_t* bytes)
{
    for (int pattern = 0; pattern < 16; ++pattern)
        for (int pixel = 0; pixel < 16; ++pixel)
            bytes[pattern * 16 + pixel] = kBuiltinDitherPatterns[pattern][pixel] == '1' ? 255 : 0;
}

// --- Making the textures ---

void Remember(BuiltinSlot slot, Texture* texture)
{
    g_Builtins[slot] = texture;
    g_BuiltinInstanceIDs[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
}

TextureID TextureIDOf(BuiltinSlot slot)
{
    return g_Builtins[slot] != nullptr ? g_Builtins[slot]->GetTextureID() : 0;
}

// Registered under label BaseObject, reset, told it was made by code and hidden.
template<class T>
T* NewBuiltinObject(const ClassRecord& record, uint32_t hideFlags)
{
    Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    object->ResetToDefaults();
    object->AfterLoad(kAfterLoadCreatedByCode);
    object->SetHideFlags(hideFlags);
    return static_cast<T*>(object);
}

void NameAndSample(Texture& texture, const char* name, int colorSpace)
{
    texture.SetStoredColorSpace(colorSpace);
    if (name != nullptr)
        texture.SetName(name);
    texture.GetSettings().m_Aniso = 0;
}

void ClampAndApply(Texture* texture)
{
    if (texture == nullptr)
        return;
    texture->GetSettings().m_WrapMode = kBuiltinWrapClamp;
    texture->ApplySettings();
}

void PointFilterAndApply(Texture& texture)
{
    texture.GetSettings().m_Aniso = 0;
    texture.GetSettings().m_FilterMode = kBuiltinFilterPoint;
    texture.ApplySettings();
}

// A 1 x 1 cube map of format 4, every byte the value, uploaded.
Cubemap* CreateBuiltinCubemap(const char* name, uint8_t value)
{
    Cubemap* cubemap = NewBuiltinObject<Cubemap>(g_CubemapClassRecord, kBuiltinHideFlagsOther);
    if (cubemap == nullptr)
        return nullptr;
    if (!cubemap->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0))
    {
        DestroyObjectNow(cubemap);
        return nullptr;
    }
    NameAndSample(*cubemap, name, kTexColorSpaceSRGB);
    cubemap->UnshareImageData();
    SharedTextureData* pixels = cubemap->GetTexData();
    std::memset(pixels->GetData(), value, static_cast<size_t>(pixels->GetImageSize()) * Cubemap::kFaceCount);
    cubemap->Reupload();
    return cubemap;
}

// Volume, array and cube-array textures share the shape of their storage calls: sides, a third
// count, a format and the mip flag; the pixels are written straight into their buffer and uploaded
// without mip rebuild.
template<class T, class WritePixels>
T* CreateBuiltinBlock(const ClassRecord& record, const char* name, int width, int height, int count,
                      TextureFormat format, int colorSpace, bool pointFiltered, WritePixels writePixels)
{
    T* texture = NewBuiltinObject<T>(record, kBuiltinHideFlagsOther);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, count, format, false))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    NameAndSample(*texture, name, colorSpace);
    if (pointFiltered)
        PointFilterAndApply(*texture);
    writePixels(texture->GetPixelData(), texture->GetDataSize());
    texture->Apply(false);
    return texture;
}

void FillWithDefaultTexel(uint8_t* bytes, uint32_t size)
{
    std::memset(bytes, kBuiltinDefaultTexel, size);
}

Texture2D* CreateBuiltinTexture2DOfFormat9Or1(const char* name, int width, int height, BuiltinPixelFunction16 function16,
                                              BuiltinPixelFunction function8)
{
    if (IsTextureFormatSupported(kTexFormatAlpha16))
        return CreateBuiltinTexture2D16(name, width, height, function16);
    return CreateBuiltinTexture2D(name, width, height, kTexFormatAlpha8, function8, kTexColorSpaceLinear, false);
}

// The first pixel of image 0 and the row pitch for the pixel functions; null without pixels.
uint8_t* FirstPixel(Texture2D& texture, int& width, int& height, int& bytesPerPixel)
{
    texture.UnshareImageData();
    SharedTextureData* pixels = texture.GetTexData();
    if (pixels == nullptr || pixels->GetData() == nullptr)
        return nullptr;
    // The pixel record's own sides bound the walk: rows never run past the buffer.
    width = pixels->GetWidth();
    height = pixels->GetHeight();
    bytesPerPixel = GetBytesPerPixel(texture.GetTextureFormat());
    return pixels->GetData();
}
} // namespace

void FillTexturePixels(Texture2D& texture, BuiltinPixelFunction function)
{
    int width = 0, height = 0, bytesPerPixel = 0;
    uint8_t* data = FirstPixel(texture, width, height, bytesPerPixel);
    if (data == nullptr)
        return;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
        for (int x = 0; x < width; ++x)
            function(texture, row + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel), x, y, width, height);
    }
}

void FillTexturePixels16(Texture2D& texture, BuiltinPixelFunction16 function)
{
    int width = 0, height = 0, bytesPerPixel = 0;
    uint8_t* data = FirstPixel(texture, width, height, bytesPerPixel);
    if (data == nullptr)
        return;
    const size_t step = static_cast<size_t>(bytesPerPixel & ~1);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
        for (int x = 0; x < width; ++x)
            function(texture, reinterpret_cast<uint16_t*>(row + static_cast<size_t>(x) * step), x, y, width, height);
    }
}

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelFunction function, int colorSpace, bool mipmaps)
{
    Texture2D* texture = NewBuiltinObject<Texture2D>(g_Texture2DClassRecord, kBuiltinHideFlags2D);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, format, mipmaps ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    NameAndSample(*texture, name, colorSpace);
    FillTexturePixels(*texture, function);
    if (mipmaps)
        texture->RebuildMipMapsAndUpload();
    else
        texture->Reupload();
    return texture;
}

Texture2D* CreateBuiltinTexture2D16(const char* name, int width, int height, BuiltinPixelFunction16 function)
{
    Texture2D* texture = NewBuiltinObject<Texture2D>(g_Texture2DClassRecord, kBuiltinHideFlags2D);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, kTexFormatAlpha16, 0, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    NameAndSample(*texture, name, kTexColorSpaceLinear);
    FillTexturePixels16(*texture, function);
    texture->Reupload();
    return texture;
}

void CreateDitherMaskTextures()
{
    uint8_t patterns[kBuiltinDitherMaskBytes];
    WriteDitherPatterns(patterns);

    Texture2D* mask2D = NewBuiltinObject<Texture2D>(g_Texture2DClassRecord, kBuiltinHideFlagsOther);
    if (mask2D != nullptr && !mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0))
    {
        DestroyObjectNow(mask2D);
        mask2D = nullptr;
    }
    if (mask2D != nullptr)
    {
        NameAndSample(*mask2D, "ZanthDitherMask2D", kTexColorSpaceLinear);
        PointFilterAndApply(*mask2D);
        mask2D->UnshareImageData();
        std::memcpy(mask2D->GetTexData()->GetData(), patterns, kBuiltinDitherMaskBytes);
    }
    Remember(kDitherMask2DSlot, mask2D);

    if (GetTextureDeviceCaps().has3DTextures)
    {
        // Slice z is pattern z.
        Texture3D* mask3D = CreateBuiltinBlock<Texture3D>(
            g_Texture3DClassRecord, "ZanthDitherMask3D", 4, 4, 16, kTexFormatAlpha8, kTexColorSpaceLinear, true,
            [&patterns](uint8_t* bytes, uint32_t size) {
                std::memcpy(bytes, patterns, std::min<uint32_t>(size, kBuiltinDitherMaskBytes));
            });
        Remember(kDitherMask3DSlot, mask3D);
    }
    if (mask2D != nullptr)
        mask2D->RebuildMipMapsAndUpload();
}

void SetDefaultTextureProperties()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (int name = 0; name < kBuiltinAssignedCount; ++name)
    {
        const Texture* texture = g_Builtins[kPropertyTextures[name]];
        AssignBuiltinTextureValue(device->GetBuiltinTexture(name), texture != nullptr ? texture->GetTextureID() : 0,
                                  texture != nullptr ? texture->GetDimension() : 0, GetBuiltinTextureName(name));
    }
}

void InitializeBuiltinTextures()
{
    if (g_BuiltinTexturesCreated)
        return;
    g_BuiltinTexturesCreated = true;

    const TextureDeviceCaps& caps = GetTextureDeviceCaps();
    Remember(kNormalMapSlot, CreateBuiltinTexture2D("ZanthNormalMap", 4, 4, kTexFormatRGBA32, &SolidPixel<127, 127, 255, 127>,
                                                    kTexColorSpaceLinear, false));
    Remember(kWhiteSlot, CreateBuiltinTexture2D("ZanthWhite", 4, 4, kTexFormatRGBA32, &SolidPixel<255, 255, 255, 255>,
                                                kTexColorSpaceSRGB, false));
    Remember(kBlackSlot,
             CreateBuiltinTexture2D("ZanthBlack", 4, 4, kTexFormatRGBA32, &SolidPixel<0, 0, 0, 0>, kTexColorSpaceSRGB, false));
    Remember(kRandomRotationSlot, CreateBuiltinTexture2D("ZanthRandomRotation", 16, 16, kTexFormatRGBA32,
                                                         &RandomRotationPixel, kTexColorSpaceLinear, false));
    Remember(kRedSlot,
             CreateBuiltinTexture2D("ZanthRed", 4, 4, kTexFormatRGBA32, &SolidPixel<255, 0, 0, 0>, kTexColorSpaceSRGB, true));
    Remember(kGreySlot, CreateBuiltinTexture2D("ZanthGrey", 4, 4, kTexFormatRGBA32, &SolidPixel<127, 127, 127, 127>,
                                               kTexColorSpaceSRGB, false));
    Remember(kGrayscaleRampSlot, CreateBuiltinTexture2D("ZanthGrayscaleRamp", 256, 2, kTexFormatRGBA32, &RampPixel,
                                                        kTexColorSpaceLinear, false));
    ClampAndApply(g_Builtins[kGrayscaleRampSlot]);
    Remember(kHaloSlot,
             CreateBuiltinTexture2D("ZanthHalo", 64, 64, kTexFormatAlpha8, &HaloPixel, kTexColorSpaceLinear, false));
    ClampAndApply(g_Builtins[kHaloSlot]);
    Remember(kAttenuationSlot,
             CreateBuiltinTexture2DOfFormat9Or1("ZanthAttenuation", 1024, 1, &AttenuationPixel16, &AttenuationPixel));
    ClampAndApply(g_Builtins[kAttenuationSlot]);
    Remember(kBlackCubeSlot, CreateBuiltinCubemap("ZanthBlackCube", 0));
    ClampAndApply(g_Builtins[kBlackCubeSlot]);

    Remember(kDefault2DSlot, CreateBuiltinTexture2D("ZanthDefault2D", 16, 16, kTexFormatRGBA32,
                                                    &SolidPixel<128, 128, 128, 128>, kTexColorSpaceSRGB, false));
    g_DefaultTextureIds[kTexDim2D] = TextureIDOf(kDefault2DSlot);
    if (caps.has3DTextures)
    {
        Remember(kDefault3DSlot, CreateBuiltinBlock<Texture3D>(g_Texture3DClassRecord, "ZanthDefault3D", 1, 1, 1,
                                                               kTexFormatRGBA32, kTexColorSpaceSRGB, false,
                                                               &FillWithDefaultTexel));
        g_DefaultTextureIds[kTexDim3D] = TextureIDOf(kDefault3DSlot);
    }
    if (caps.has2DArrayTextures)
    {
        Remember(kDefault2DArraySlot, CreateBuiltinBlock<Texture2DArray>(g_Texture2DArrayClassRecord, "ZanthDefault2DArray",
                                                                         1, 1, 1, kTexFormatRGBA32, kTexColorSpaceSRGB,
                                                                         false, &FillWithDefaultTexel));
        g_DefaultTextureIds[kTexDim2DArray] = TextureIDOf(kDefault2DArraySlot);
    }
    if (caps.hasCubeArrayTextures)
    {
        Remember(kDefaultCubeArraySlot, CreateBuiltinBlock<CubemapArray>(g_CubemapArrayClassRecord,
                                                                         "ZanthDefaultCubeArray", 1, 1, 1,
                                                                         kTexFormatRGBA32, kTexColorSpaceSRGB, false,
                                                                         &FillWithDefaultTexel));
        g_DefaultTextureIds[kTexDimCubeArray] = TextureIDOf(kDefaultCubeArraySlot);
    }
    Remember(kDefaultCubeSlot, CreateBuiltinCubemap("ZanthDefaultCube", kBuiltinDefaultTexel));
    ClampAndApply(g_Builtins[kDefaultCubeSlot]);
    g_DefaultTextureIds[kTexDimCube] = TextureIDOf(kDefaultCubeSlot);

    // The record of "any" is assigned while its id is still 0: it holds no texture.
    for (int dimension = 0; dimension < kBuiltinDimensionCount; ++dimension)
        AssignBuiltinTextureValue(g_DefaultTexEnvs[dimension], g_DefaultTextureIds[dimension], dimension,
                                  kBuiltinDefaultTexEnvsName);

    CreateDitherMaskTextures();
    Remember(kNHxRoughnessSlot,
             CreateBuiltinTexture2DOfFormat9Or1("ZanthNHxRoughness", 256, 64, &NHxRoughnessPixel16, &NHxRoughnessPixel));
    ClampAndApply(g_Builtins[kNHxRoughnessSlot]);

    g_DefaultTextureIds[kBuiltinAnyDimension] = g_DefaultTextureIds[kTexDim2D];
    SetDefaultTextureProperties();
    SetDefaultTextureValues(g_DefaultTexEnvs, g_DefaultTextureIds);
}

void ResetBuiltinTexturesForTests()
{
    for (int slot = 0; slot < kBuiltinSlotCount; ++slot)
    {
        if (g_BuiltinInstanceIDs[slot] != 0)
        {
            if (Object* object = Object::FindByInstanceID(g_BuiltinInstanceIDs[slot]))
                DestroyObjectNow(object);
        }
        g_Builtins[slot] = nullptr;
        g_BuiltinInstanceIDs[slot] = 0;
    }
    for (int dimension = 0; dimension < kBuiltinDimensionCount; ++dimension)
    {
        g_DefaultTextureIds[dimension] = 0;
        g_DefaultTexEnvs[dimension] = BuiltinTextureValue{0, 0, 1, 0, -1};
    }
    SetDefaultTextureValues(nullptr, nullptr);
    g_Random = kBuiltinInitialRandomState;
    g_BuiltinTexturesCreated = false;
}

Texture2D* GetWhiteTexture()
{
    return static_cast<Texture2D*>(g_Builtins[kWhiteSlot]);
}

Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(g_Builtins[kBlackSlot]);
}

Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(g_Builtins[kHaloSlot]);
}

Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(g_Builtins[kAttenuationSlot]);
}

Cubemap* GetBlackCubeTexture()
{
    return static_cast<Cubemap*>(g_Builtins[kBlackCubeSlot]);
}

Texture2D* GetDitherMaskTexture2D()
{
    return static_cast<Texture2D*>(g_Builtins[kDitherMask2DSlot]);
}

Texture3D* GetDitherMaskTexture3D()
{
    return static_cast<Texture3D*>(g_Builtins[kDitherMask3DSlot]);
}

TextureID GetBlackTextureId()
{
    return TextureIDOf(kBlackSlot);
}

TextureID GetBlackCubeTextureId()
{
    return TextureIDOf(kBlackCubeSlot);
}

TextureID GetDefaultTextureIdForDimension(int dimension)
{
    return dimension >= 0 && dimension < kBuiltinDimensionCount ? g_DefaultTextureIds[dimension] : 0;
}

BuiltinTextureValue* GetDefaultTexEnvForDimension(int dimension)
{
    return dimension >= 0 && dimension < kBuiltinDimensionCount ? &g_DefaultTexEnvs[dimension] : nullptr;
}

float LightFalloff(float x)
{
    // 0.8^2 and 1 - 0.8^2 in single precision: the fade covers the last 36% of the squared range.
    constexpr float kFadeStart = 0.64000005f;
    constexpr float kFadeLength = 0.35999995f;
    if (x > 1.0f)
        return 0.0f;
    const float falloff = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return falloff;
    return falloff * (1.0f - (x - kFadeStart) / kFadeLength);
}
