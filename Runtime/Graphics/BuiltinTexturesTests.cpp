#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace builtin_texture_tests
{
// Every texture's description as the table of built-ins gives it: image count 6 for cube maps,
// the depth or slice count of volumes and arrays.
struct BuiltinRow
{
    std::string name;
    std::string className;
    int width;
    int height;
    int images;
    TextureFormat format;
    int colorSpace;
    uint32_t hideFlags;

    bool operator==(const BuiltinRow&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const BuiltinRow& row)
{
    return stream << row.name << " " << row.className << " " << row.width << "x" << row.height << "x" << row.images
                  << " format " << row.format << " cs " << row.colorSpace << " hide " << row.hideFlags;
}

TextureFormat FormatOf(const Texture& texture)
{
    const ClassRecord* record = texture.GetClassRecord();
    if (record == &g_Texture3DClassRecord)
        return static_cast<const Texture3D&>(texture).GetTextureFormat();
    if (record == &g_Texture2DArrayClassRecord)
        return static_cast<const Texture2DArray&>(texture).GetTextureFormat();
    if (record == &g_CubemapArrayClassRecord)
        return static_cast<const CubemapArray&>(texture).GetTextureFormat();
    return static_cast<const Texture2D&>(texture).GetTextureFormat();
}

// The built-ins that exist, in the order they were made.
std::vector<BuiltinRow> BuiltinRows()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_TextureClassRecord, ids, false);
    // Objects made by code count their ids down from -1: the larger the magnitude, the later made.
    std::sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) { return std::abs(int64_t(a)) < std::abs(int64_t(b)); });
    std::vector<BuiltinRow> rows;
    for (int32_t id : ids)
    {
        const Texture& texture = *static_cast<const Texture*>(Object::FindByInstanceID(id));
        if (std::string(texture.GetName()).rfind("Zanth", 0) != 0)
            continue;
        EXPECT_EQ(kMemBaseObject, texture.GetMemoryLabel()) << texture.GetName();
        rows.push_back({texture.GetName(), texture.GetClassRecord()->className, texture.GetDataWidth(),
                        texture.GetDataHeight(), texture.GetImageCount(), FormatOf(texture), texture.GetStoredColorSpace(),
                        texture.GetHideFlags()});
    }
    return rows;
}

const uint8_t* PixelsOf(const Texture2D* texture)
{
    return texture != nullptr && texture->GetTexData() != nullptr ? texture->GetTexData()->GetData() : nullptr;
}

const Texture2D* FindTexture2D(const char* name)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfType(&g_Texture2DClassRecord, textures, false);
    for (Object* object : textures)
        if (strcmp(object->GetName(), name) == 0)
            return static_cast<const Texture2D*>(object);
    return nullptr;
}

uint16_t Word(const uint8_t* pixels, int index)
{
    uint16_t word = 0;
    memcpy(&word, pixels + 2 * index, 2);
    return word;
}

// The device capabilities of a full device and of the null device, on a device table of the null
// device's kind.
class BuiltinTexturesTest : public testing::Test
{
protected:
    static TextureCapsPreset NullPreset()
    {
        TextureCapsPreset preset;
        preset.has3DTextures = false;
        preset.has2DArrayTextures = false;
        preset.hasCubeArrayTextures = false;
        preset.hasSparseTextures = false;
        return preset;
    }
    void SetUp() override
    {
        ResetBuiltinTexturesForTests();
        SetGfxDevice(&m_GfxDevice);
    }
    void TearDown() override
    {
        ResetBuiltinTexturesForTests();
        m_Device.reset();
        SetGfxDevice(nullptr);
    }
    // The texture device the built-ins are made on, replacing the one before.
    RecordingTextureDevice& UseDevice(const TextureCapsPreset& preset = TextureCapsPreset())
    {
        m_Device.reset();
        m_Device = std::make_unique<RecordingTextureDevice>(preset);
        return *m_Device;
    }

    NullGfxDevice m_GfxDevice;
    std::unique_ptr<RecordingTextureDevice> m_Device;
};

TEST_F(BuiltinTexturesTest, AFullDeviceGetsEighteenAndTheNullDeviceFourteenOnce)
{
    const std::vector<BuiltinRow> full = {
        {"ZanthNormalMap", "Texture2D", 4, 4, 1, 4, 0, 125},
        {"ZanthWhite", "Texture2D", 4, 4, 1, 4, 1, 125},
        {"ZanthBlack", "Texture2D", 4, 4, 1, 4, 1, 125},
        {"ZanthRandomRotation", "Texture2D", 16, 16, 1, 4, 0, 125},
        {"ZanthRed", "Texture2D", 4, 4, 1, 4, 1, 125},
        {"ZanthGrey", "Texture2D", 4, 4, 1, 4, 1, 125},
        {"ZanthGrayscaleRamp", "Texture2D", 256, 2, 1, 4, 0, 125},
        {"ZanthHalo", "Texture2D", 64, 64, 1, 1, 0, 125},
        {"ZanthAttenuation", "Texture2D", 1024, 1, 1, 9, 0, 125},
        {"ZanthBlackCube", "Cubemap", 1, 1, 6, 4, 1, 61},
        {"ZanthDefault2D", "Texture2D", 16, 16, 1, 4, 1, 125},
        {"ZanthDefault3D", "Texture3D", 1, 1, 1, 4, 1, 61},
        {"ZanthDefault2DArray", "Texture2DArray", 1, 1, 1, 4, 1, 61},
        {"ZanthDefaultCubeArray", "CubemapArray", 1, 1, 6, 4, 1, 61},
        {"ZanthDefaultCube", "Cubemap", 1, 1, 6, 4, 1, 61},
        {"ZanthDitherMask2D", "Texture2D", 4, 64, 1, 1, 0, 61},
        {"ZanthDitherMask3D", "Texture3D", 4, 4, 16, 1, 0, 61},
        {"ZanthNHxRoughness", "Texture2D", 256, 64, 1, 9, 0, 125},
    };
    const char* const onlyOnFullDevices[] = {"ZanthDefault3D", "ZanthDefault2DArray", "ZanthDefaultCubeArray",
                                             "ZanthDitherMask3D"};
    std::vector<BuiltinRow> null;
    for (const BuiltinRow& row : full)
        if (std::find(std::begin(onlyOnFullDevices), std::end(onlyOnFullDevices), row.name) == std::end(onlyOnFullDevices))
            null.push_back(row);
    ASSERT_EQ(14u, null.size());

    for (const bool fullDevice : {true, false})
    {
        ResetBuiltinTexturesForTests();
        RecordingTextureDevice& device = UseDevice(fullDevice ? TextureCapsPreset() : NullPreset());
        {
            LogCapture log;
            InitializeBuiltinTextures();
            EXPECT_TRUE(log.Entries().empty()) << fullDevice;
        }
        EXPECT_EQ(fullDevice ? full : null, BuiltinRows()) << fullDevice;
        // Everything went to the device once, as its kind.
        EXPECT_EQ(12u, device.uploads.size()) << fullDevice;
        EXPECT_EQ(2u, device.cubeUploads.size()) << fullDevice;
        EXPECT_EQ(fullDevice ? 2u : 0u, device.volumeUploads.size());
        EXPECT_EQ(fullDevice ? 1u : 0u, device.arrayUploads.size());
        EXPECT_EQ(fullDevice ? 1u : 0u, device.cubeArrayUploads.size());
        EXPECT_EQ(3, FindTexture2D("ZanthRed")->GetMipmapCount());

        // A second call makes nothing.
        InitializeBuiltinTextures();
        EXPECT_EQ(fullDevice ? full.size() : null.size(), BuiltinRows().size());
        EXPECT_EQ(12u, device.uploads.size());
        ResetBuiltinTexturesForTests();
        EXPECT_TRUE(BuiltinRows().empty());
    }
}

TEST_F(BuiltinTexturesTest, TheComputedTexturesHoldTheirFormulas)
{
    UseDevice();
    InitializeBuiltinTextures();

    const uint8_t* ramp = PixelsOf(FindTexture2D("ZanthGrayscaleRamp"));
    ASSERT_NE(nullptr, ramp);
    for (int row = 0; row < 2; ++row)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(200, ramp[(row * 256 + 200) * 4 + channel]) << row;

    const uint8_t* halo = PixelsOf(GetHaloTexture());
    ASSERT_NE(nullptr, halo);
    for (const int corner : {0, 63, 63 * 64, 64 * 64 - 1})
        EXPECT_EQ(0, halo[corner]) << corner;
    for (const int centre : {31 * 64 + 31, 31 * 64 + 32, 32 * 64 + 31, 32 * 64 + 32})
        EXPECT_EQ(255, halo[centre]) << centre;

    const uint8_t* attenuation = PixelsOf(GetAttenuationTexture());
    ASSERT_NE(nullptr, attenuation);
    EXPECT_EQ(65535, Word(attenuation, 0));
    EXPECT_EQ(static_cast<uint16_t>(65535.0f / 13.5f + 0.5f), Word(attenuation, 512));
    // The fade has all but reached 0 in the last texel.
    EXPECT_LT(Word(attenuation, 1023), 100);

    const uint8_t* roughness = PixelsOf(FindTexture2D("ZanthNHxRoughness"));
    ASSERT_NE(nullptr, roughness);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(0, Word(roughness, x)) << x;
    // Rougher rows are not all dark.
    EXPECT_NE(0, Word(roughness, 32 * 256 + 255));

    const uint8_t* normal = PixelsOf(FindTexture2D("ZanthNormalMap"));
    ASSERT_NE(nullptr, normal);
    const uint8_t flat[4] = {127, 127, 255, 127};
    EXPECT_EQ(0, memcmp(flat, normal + 15 * 4, 4));

    // The draws of the generator seeded (x, y, z, w) = (0, 1, 0x6C078966, 0x714ACB3F): the first has
    // t = 0, so the new w is w ^ (w >> 19); the second t = 1 ^ (1 << 11).
    const uint32_t first = 0x714ACB3Fu ^ (0x714ACB3Fu >> 19);
    const uint32_t secondT = 1u ^ (1u << 11);
    const uint32_t second = first ^ (first >> 19) ^ secondT ^ (secondT >> 8);
    const uint8_t* rotation = PixelsOf(FindTexture2D("ZanthRandomRotation"));
    ASSERT_NE(nullptr, rotation);
    int pixel = 0;
    for (const uint32_t draw : {first, second})
    {
        const float angle = static_cast<float>(draw & 0x7FFFFF) * 1.1920930e-7f * 6.2831855f;
        const uint8_t* p = rotation + 4 * pixel++;
        EXPECT_EQ(static_cast<uint8_t>((0.5f + 0.5f * cosf(angle)) * 255.0f + 0.5f), p[0]) << pixel;
        EXPECT_EQ(static_cast<uint8_t>((0.5f - 0.5f * sinf(angle)) * 255.0f + 0.5f), p[1]) << pixel;
        EXPECT_EQ(static_cast<uint8_t>((0.5f + 0.5f * sinf(angle)) * 255.0f + 0.5f), p[2]) << pixel;
        EXPECT_EQ(p[0], p[3]) << pixel;
    }
}

TEST_F(BuiltinTexturesTest, WithoutSixteenBitTexturesTheRampsAreBytes)
{
    UseDevice();
    GetTextureDeviceCaps().supportsTextureFormat[kTexFormatAlpha16] = 0;
    InitializeBuiltinTextures();
    ASSERT_NE(nullptr, GetAttenuationTexture());
    EXPECT_EQ(kTexFormatAlpha8, GetAttenuationTexture()->GetTextureFormat());
    const uint8_t* attenuation = PixelsOf(GetAttenuationTexture());
    EXPECT_EQ(255, attenuation[0]);
    EXPECT_EQ(static_cast<uint8_t>(255.0f / 13.5f + 0.5f), attenuation[512]);
    const Texture2D* roughness = FindTexture2D("ZanthNHxRoughness");
    ASSERT_NE(nullptr, roughness);
    EXPECT_EQ(kTexFormatAlpha8, roughness->GetTextureFormat());
    EXPECT_EQ(0, PixelsOf(roughness)[255]);
}

TEST_F(BuiltinTexturesTest, TheDitherMasksHoldTheSixteenPatterns)
{
    UseDevice();
    InitializeBuiltinTextures();
    // Pattern 8 sets nine pixels: 0101 1011 0101 1010.
    const uint8_t pattern8[16] = {0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255, 255, 0, 255, 0};
    const uint8_t* mask2D = PixelsOf(GetDitherMaskTexture2D());
    ASSERT_NE(nullptr, mask2D);
    EXPECT_EQ(0, memcmp(pattern8, mask2D + 8 * 16, 16));
    ASSERT_NE(nullptr, GetDitherMaskTexture3D());
    const uint8_t* mask3D = GetDitherMaskTexture3D()->GetPixelData();
    ASSERT_NE(nullptr, mask3D);
    EXPECT_EQ(0, memcmp(mask2D, mask3D, 256));
    for (int pattern = 0; pattern < 16; ++pattern)
    {
        int set = 0;
        for (int i = 0; i < 16; ++i)
            set += mask2D[pattern * 16 + i] == 255;
        EXPECT_EQ(pattern < 8 ? pattern : pattern + 1, set) << pattern;
    }
    for (const Texture* mask : {static_cast<const Texture*>(GetDitherMaskTexture2D()),
                                static_cast<const Texture*>(GetDitherMaskTexture3D())})
    {
        EXPECT_EQ(0, mask->GetFilterMode()) << mask->GetName();
        EXPECT_EQ(0, mask->GetAnisoLevel()) << mask->GetName();
    }
    EXPECT_EQ(kTexWrapClamp, GetHaloTexture()->GetWrapMode());
    EXPECT_EQ(0, FindTexture2D("ZanthWhite")->GetWrapMode());
}

TEST_F(BuiltinTexturesTest, DefaultsPerDimensionAndTheDeviceTable)
{
    UseDevice();
    // The last two entries are the probes' own; the built-ins leave them alone.
    m_GfxDevice.GetBuiltinTexture(20) = BuiltinTextureValue{77, 4, 1, 9, 3};
    m_GfxDevice.GetBuiltinTexture(21) = BuiltinTextureValue{78, 3, 1, 9, 4};
    m_GfxDevice.GetBuiltinTexture(7).word3 = 5;
    InitializeBuiltinTextures();

    const TextureID default2D = FindTexture2D("ZanthDefault2D")->GetTextureID();
    EXPECT_EQ(default2D, GetDefaultTextureIdForDimension(2));
    EXPECT_EQ(GetDefaultTextureIdForDimension(2), GetDefaultTextureIdForDimension(1));
    EXPECT_EQ(0u, GetDefaultTextureIdForDimension(0));
    EXPECT_EQ(0u, GetDefaultTextureIdForDimension(7));
    for (int dimension = 3; dimension <= 6; ++dimension)
        EXPECT_NE(0u, GetDefaultTextureIdForDimension(dimension)) << dimension;
    // The record of "any" was assigned before its id was set.
    EXPECT_EQ(0u, GetDefaultTexEnvForDimension(1)->textureID);
    EXPECT_EQ(default2D, GetDefaultTexEnvForDimension(2)->textureID);
    EXPECT_EQ(2, GetDefaultTexEnvForDimension(2)->dimension);
    EXPECT_EQ(GetDefaultTextureIdForDimension(4), GetDefaultTexEnvForDimension(4)->textureID);
    EXPECT_EQ(-1, GetDefaultTexEnvForDimension(4)->fallbackBuiltinIndex);
    EXPECT_EQ(nullptr, GetDefaultTexEnvForDimension(-1));

    struct Expected
    {
        const char* name;
        TextureID textureID;
        int dimension;
    };
    const TextureID white = GetWhiteTexture()->GetTextureID();
    const TextureID black = GetBlackTextureId();
    const TextureID blackCube = GetBlackCubeTextureId();
    const Expected expected[20] = {
        {"white", white, 2},
        {"black", black, 2},
        {"red", FindTexture2D("ZanthRed")->GetTextureID(), 2},
        {"gray", FindTexture2D("ZanthGrey")->GetTextureID(), 2},
        {"grey", FindTexture2D("ZanthGrey")->GetTextureID(), 2},
        {"grayscaleRamp", FindTexture2D("ZanthGrayscaleRamp")->GetTextureID(), 2},
        {"greyscaleRamp", FindTexture2D("ZanthGrayscaleRamp")->GetTextureID(), 2},
        {"bump", FindTexture2D("ZanthNormalMap")->GetTextureID(), 2},
        {"blackCube", blackCube, 4},
        {"lightmap", black, 2},
        {"zanth_Lightmap", black, 2},
        {"zanth_LightmapInd", black, 2},
        {"zanth_DynamicLightmap", black, 2},
        {"zanth_DynamicDirectionality", black, 2},
        {"zanth_DynamicNormal", black, 2},
        {"_DitherMaskLOD", GetDitherMaskTexture3D()->GetTextureID(), 3},
        {"_DitherMaskLOD2D", GetDitherMaskTexture2D()->GetTextureID(), 2},
        {"zanth_RandomRotation16", FindTexture2D("ZanthRandomRotation")->GetTextureID(), 2},
        {"zanth_NHxRoughness", FindTexture2D("ZanthNHxRoughness")->GetTextureID(), 2},
        {"zanth_SpecCube0", blackCube, 4},
    };
    for (int index = 0; index < 20; ++index)
    {
        EXPECT_STREQ(expected[index].name, GetBuiltinTextureName(index));
        const BuiltinTextureValue& value = m_GfxDevice.GetBuiltinTexture(index);
        EXPECT_NE(0u, value.textureID) << expected[index].name;
        EXPECT_EQ(expected[index].textureID, value.textureID) << expected[index].name;
        EXPECT_EQ(expected[index].dimension, value.dimension) << expected[index].name;
        EXPECT_EQ(0, value.word3) << expected[index].name;
    }
    const BuiltinTextureValue untouched20 = m_GfxDevice.GetBuiltinTexture(20);
    const BuiltinTextureValue untouched21 = m_GfxDevice.GetBuiltinTexture(21);
    EXPECT_EQ(77u, untouched20.textureID);
    EXPECT_EQ(9, untouched20.word3);
    EXPECT_EQ(78u, untouched21.textureID);
    EXPECT_EQ(4, untouched21.fallbackBuiltinIndex);
}

// What a program binds for texture properties that hold nothing: the default of the parameter's
// dimension, the 2D default for "any" although its record holds none; before the built-ins exist
// and after they are reset there are no defaults and texture 0 is bound.
TEST_F(BuiltinTexturesTest, ProgramsBindTheDefaultOfTheirDimensionForTexturesThatHoldNone)
{
    UseDevice();
    GpuProgramParameters parameters(kMemShader);
    const int dimensions[] = {1, 2, 3, 4, 5, 6};
    for (int slot = 0; slot < 6; ++slot)
        parameters.AddTextureParam(500 + slot, slot, -1, dimensions[slot], nullptr);
    ASSERT_TRUE(parameters.MakeReady());
    // An entry without a texture is no value: the look-up goes on to the defaults.
    ShaderPropertySheet local(kMemShader);
    local.SetTextureWithDimension(501, 0, 2, 0);

    auto bound = [&]() {
        dynamic_array<uint8_t> prepared(kMemShader);
        parameters.PrepareValues(&local, nullptr, GetShaderBuiltinValues(m_GfxDevice), prepared);
        // No values: the empty global list, then the texture section.
        uint32_t count = 0;
        memcpy(&count, prepared.data() + 4, 4);
        std::vector<TextureID> ids(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            GpuPreparedTexture record;
            memcpy(&record, prepared.data() + 8 + 12 * i, 12);
            EXPECT_EQ(static_cast<int32_t>(i), record.textureIndex);
            ids[i] = record.textureID;
        }
        return ids;
    };
    EXPECT_EQ(std::vector<TextureID>(6, 0u), bound());

    InitializeBuiltinTextures();
    EXPECT_EQ(GetDefaultTexEnvForDimension(0), GetDefaultTextureValues());
    const TextureID default2D = FindTexture2D("ZanthDefault2D")->GetTextureID();
    const std::vector<TextureID> expected = {default2D,
                                             default2D,
                                             GetDefaultTextureIdForDimension(3),
                                             GetDefaultTextureIdForDimension(4),
                                             GetDefaultTextureIdForDimension(5),
                                             GetDefaultTextureIdForDimension(6)};
    for (int dimension = 3; dimension <= 6; ++dimension)
        EXPECT_NE(0u, GetDefaultTextureIdForDimension(dimension)) << dimension;
    EXPECT_EQ(expected, bound());

    ResetBuiltinTexturesForTests();
    EXPECT_EQ(nullptr, GetDefaultTextureValues());
    EXPECT_EQ(nullptr, GetDefaultTextureHandles());
    EXPECT_EQ(std::vector<TextureID>(6, 0u), bound());
}

TEST_F(BuiltinTexturesTest, AMismatchedPropertyDimensionIsLoggedAndTheTextureStays)
{
    UseDevice();
    m_GfxDevice.GetBuiltinTexture(0).word2 = 4;
    LogCapture log;
    InitializeBuiltinTextures();
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Error assigning 2D texture to cubemap texture property 'white': Dimensions must match", entries[0].message);
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), m_GfxDevice.GetBuiltinTexture(0).textureID);
    EXPECT_EQ(2, m_GfxDevice.GetBuiltinTexture(0).dimension);
}

TEST_F(BuiltinTexturesTest, WithoutVolumesTheVolumeEntriesStayEmptyWithoutAWord)
{
    UseDevice(NullPreset());
    LogCapture log;
    InitializeBuiltinTextures();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nullptr, GetDitherMaskTexture3D());
    EXPECT_EQ(0u, m_GfxDevice.GetBuiltinTexture(15).textureID);
    EXPECT_EQ(0, m_GfxDevice.GetBuiltinTexture(15).dimension);
    for (const int dimension : {3, 5, 6})
    {
        EXPECT_EQ(0u, GetDefaultTextureIdForDimension(dimension)) << dimension;
        EXPECT_EQ(0u, GetDefaultTexEnvForDimension(dimension)->textureID) << dimension;
    }
    EXPECT_NE(0u, GetDefaultTextureIdForDimension(4));
}

TEST(LightFalloff, FallsAsOneOverOnePlusTwentyFiveXAndFadesToZeroAtTheRange)
{
    struct Case
    {
        float x;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.5f, 1.0f / 13.5f},
        {0.64000005f, 1.0f / 17.000001f},
        {0.82f, 0.5f / 21.5f},
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, LightFalloff(c.x), 1e-6f) << c.x;
    // Just below the fade the plain curve holds; the fade starts at factor 1.
    EXPECT_EQ(1.0f / (1.0f + 25.0f * 0.63999999f), LightFalloff(0.63999999f));
}
} // namespace builtin_texture_tests
