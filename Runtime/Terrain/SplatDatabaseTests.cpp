// The splat store: alphamap textures kept one per four layers, alphamap reads and writes, and the
// base map and specular-metallic map generated from layer mips and alphamap weights, on the loading
// thread and on the main thread.
#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kGreen(0, 255, 0, 255);

class SplatDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        HeightmapSetSize(m_Data->m_Heightmap, Vector3f(64.0f, 10.0f, 64.0f));
    }
    void TearDown() override
    {
        DestroyTerrainDataAndAlphamaps(m_Data);
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        SetActiveColorSpaceQuery(nullptr);
    }
    SplatDatabase& Splats() { return m_Data->m_SplatDatabase; }
    Texture2D* Solid(int side, ColorRGBA32 color, bool mipMaps = true)
    {
        m_Textures.push_back(NewSolidTexture(side, color, mipMaps));
        return m_Textures.back();
    }
    static SplatPrototype Layer(Texture2D* texture, float tile)
    {
        SplatPrototype layer;
        layer.texture.instanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        layer.tileSize = Vector2f(tile, tile);
        return layer;
    }
    // Two 64-texel layers, red and green, one tile over the terrain; layer 0 weighs the left half
    // (x below 32) of a 64 x 64 alphamap, layer 1 the right half.
    void SetUpRedLeftGreenRight()
    {
        Splats().m_AlphamapResolution = 64;
        Splats().m_BaseMapResolution = 64;
        dynamic_array<SplatPrototype> layers(kMemTempAlloc);
        layers.push_back(Layer(Solid(64, kRed), 64.0f));
        layers.push_back(Layer(Solid(64, kGreen), 64.0f));
        SplatDatabaseSetSplatPrototypes(Splats(), layers);
        std::vector<float> weights(64 * 64 * 2);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                weights[(y * 64 + x) * 2 + 0] = x < 32 ? 1.0f : 0.0f;
                weights[(y * 64 + x) * 2 + 1] = x < 32 ? 0.0f : 1.0f;
            }
        SplatDatabaseSetAlphamaps(Splats(), 0, 0, 64, 64, weights.data());
    }

    RecordingTextureDevice m_TextureDevice;
    TerrainData* m_Data = nullptr;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(SplatDatabaseTest, AlphamapsFollowTheLayersFourToATexture)
{
    Splats().m_AlphamapResolution = 16;
    dynamic_array<SplatPrototype> layers(size_t(5), kMemTempAlloc);
    SplatDatabaseSetSplatPrototypes(Splats(), layers);
    ASSERT_EQ(2u, Splats().m_AlphaTextures.size());
    Texture2D* first = SplatDatabaseGetAlphaTexture(Splats(), 0);
    Texture2D* second = SplatDatabaseGetAlphaTexture(Splats(), 1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("SplatAlpha 0", first->GetName());
    EXPECT_STREQ("SplatAlpha 1", second->GetName());
    EXPECT_EQ(kTexFormatARGB32, first->GetTextureFormat());
    EXPECT_EQ(16, first->GetDataWidth());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 0), PixelAt(*first, 5, 9)) << "the first is filled red";
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), PixelAt(*second, 5, 9));

    // Six floats per texel for six layers: r, g, b, a of the first texture, r, g of the second.
    layers.resize(6);
    SplatDatabaseSetSplatPrototypes(Splats(), layers);
    std::vector<float> read(2 * 6, -1.0f);
    SplatDatabaseGetAlphamaps(Splats(), 3, 4, 2, 1, read.data());
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}), read);

    const int32_t secondID = second->GetInstanceID();
    layers.resize(4);
    SplatDatabaseSetSplatPrototypes(Splats(), layers);
    EXPECT_EQ(1u, Splats().m_AlphaTextures.size());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(secondID));

    // Stored data with fewer textures than its layers need gets the missing ones.
    Splats().m_Splats.resize(9);
    SplatDatabaseEnsureAlphaTextures(Splats());
    ASSERT_EQ(3u, Splats().m_AlphaTextures.size());
    EXPECT_NE(nullptr, SplatDatabaseGetAlphaTexture(Splats(), 2));
    EXPECT_TRUE(Splats().m_BaseMapDirty);
}

TEST_F(SplatDatabaseTest, ANewResolutionPutsTheWholeTerrainOnLayerZero)
{
    SetUpRedLeftGreenRight();
    SplatDatabaseSetAlphamapResolution(Splats(), 8);
    Texture2D* first = SplatDatabaseGetAlphaTexture(Splats(), 0);
    EXPECT_EQ(8, first->GetDataWidth());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 0), PixelAt(*first, 6, 3));
    EXPECT_EQ(8, Splats().m_SpecularMetallicMap->GetDataWidth()) << "min(64 / 4, 8)";
    EXPECT_NEAR(255, PixelAt(*Splats().m_BaseMap, 60, 3).r, 1) << "red on the right half too";
}

TEST_F(SplatDatabaseTest, TheBaseMapIsBlendedOnTheLoadingThreadAndRegisteredOnTheMainOne)
{
    SetUpRedLeftGreenRight();
    SplatDatabaseDestroyBasemaps(Splats());
    m_Data->AfterLoadThreaded();
    Texture2D* baseMap = Splats().m_BaseMap;
    ASSERT_NE(nullptr, baseMap);
    EXPECT_EQ(0, baseMap->GetInstanceID()) << "nothing is registered off the main thread";
    EXPECT_EQ(0, Splats().m_SpecularMetallicMap->GetInstanceID());
    EXPECT_FALSE(Splats().m_BaseMapDirty);
    EXPECT_EQ(64, baseMap->GetDataWidth());
    for (int y : {0, 31, 63})
    {
        for (int x : {0, 20, 31})
        {
            const ColorRGBA32 left = PixelAt(*baseMap, x, y);
            EXPECT_NEAR(255, left.r, 1) << x << "," << y;
            EXPECT_EQ(0, left.g);
            EXPECT_EQ(0, left.b);
        }
        for (int x : {32, 50, 63})
        {
            const ColorRGBA32 right = PixelAt(*baseMap, x, y);
            EXPECT_EQ(0, right.r) << x << "," << y;
            EXPECT_NEAR(255, right.g, 1);
        }
    }
    m_Data->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(baseMap, Splats().m_BaseMap) << "the main thread only registers it";
    EXPECT_NE(0, baseMap->GetInstanceID());
    EXPECT_EQ(61u, baseMap->GetHideFlags());
    EXPECT_EQ(baseMap, SplatDatabaseGetBasemap(Splats()));
    EXPECT_NE(nullptr, SplatDatabaseGetSpecularMetallicMap(Splats()));
}

// The player's shutdown destroys every object in its own order, a data's generated maps and detail
// atlas possibly before the data: the data must not follow its pointers to them afterwards.
TEST_F(SplatDatabaseTest, MapsDestroyedBeforeTheirDataAreForgottenNotFollowed)
{
    SetUpRedLeftGreenRight();
    Texture2D* baseMap = SplatDatabaseGetBasemap(Splats());
    Texture2D* specular = SplatDatabaseGetSpecularMetallicMap(Splats());
    ASSERT_NE(nullptr, baseMap);
    ASSERT_NE(nullptr, specular);
    DestroyObjectNow(baseMap);
    DestroyObjectNow(specular);
    EXPECT_EQ(nullptr, SplatDatabaseGetSpecularMetallicMap(Splats()));
    EXPECT_EQ(nullptr, Splats().m_BaseMap);
    // A new blend makes and registers new maps.
    SplatDatabaseRecalculateBasemap(Splats(), false);
    ASSERT_NE(nullptr, SplatDatabaseGetBasemap(Splats()));
    EXPECT_NE(0, SplatDatabaseGetBasemap(Splats())->GetInstanceID());
    DestroyObjectNow(SplatDatabaseGetBasemap(Splats()));
    // The detail atlas likewise: a refresh after its loss makes a new one.
    DetailDatabase& details = m_Data->m_DetailDatabase;
    details.RefreshPrototypes();
    ASSERT_NE(nullptr, details.GetAtlasTexture());
    const int32_t lostAtlas = details.GetAtlasTexture()->GetInstanceID();
    DestroyObjectNow(details.GetAtlasTexture());
    details.RefreshPrototypes();
    ASSERT_NE(nullptr, details.GetAtlasTexture());
    EXPECT_NE(lostAtlas, details.GetAtlasTexture()->GetInstanceID());
    EXPECT_EQ(details.GetAtlasTexture(), Object::FindByInstanceID(details.GetAtlasTexture()->GetInstanceID()));
    DestroyObjectNow(details.GetAtlasTexture());
    // Its preparation for destruction destroys only what still lives.
    DestroyTerrainDataAndAlphamaps(m_Data);
    m_Data = nullptr;
}

// Only a project in linear space whose layers hold an sRGB texture blends in linear space, taking
// the root of the weighted squares; either one alone blends the bytes as they are. The base map is
// stored sRGB when a layer is.
TEST_F(SplatDatabaseTest, LinearBlendingTakesTheRootOfTheWeightedSquaresOnlyForSrgbLayersInALinearProject)
{
    struct Case
    {
        const char* name;
        int activeColorSpace;
        bool srgbLayer;
        bool rootOfSquares;
    };
    const Case cases[] = {
        {"linear project, sRGB layer", 1, true, true},
        {"gamma project, sRGB layer", 0, true, false},
        {"linear project, no sRGB layer", 1, false, false},
    };
    for (const Case& c : cases)
    {
        static int activeColorSpace;
        activeColorSpace = c.activeColorSpace;
        SetActiveColorSpaceQuery([] { return activeColorSpace; });
        Splats().m_AlphamapResolution = 16;
        Splats().m_BaseMapResolution = 16;
        Texture2D* red = Solid(16, ColorRGBA32(200, 20, 40, 255));
        Texture2D* blue = Solid(16, ColorRGBA32(10, 240, 250, 255));
        red->SetStoredColorSpace(c.srgbLayer ? 1 : 0);
        dynamic_array<SplatPrototype> layers(kMemTempAlloc);
        layers.push_back(Layer(red, 64.0f));
        layers.push_back(Layer(blue, 64.0f));
        SplatDatabaseSetSplatPrototypes(Splats(), layers);
        std::vector<float> weights(16 * 16 * 2);
        for (size_t i = 0; i < 16 * 16; ++i)
        {
            weights[i * 2] = 0.75f;
            weights[i * 2 + 1] = 0.25f;
        }
        SplatDatabaseSetAlphamaps(Splats(), 0, 0, 16, 16, weights.data());
        SplatDatabaseRecalculateBasemap(Splats(), false);
        EXPECT_EQ(c.srgbLayer ? 1 : 0, Splats().m_BaseMap->GetStoredColorSpace()) << c.name;
        const ColorRGBA32 weightBytes = PixelAt(*SplatDatabaseGetAlphaTexture(Splats(), 0), 7, 7);
        const float w0 = weightBytes.r / 255.0f;
        const float w1 = weightBytes.g / 255.0f;
        const ColorRGBA32 texel = PixelAt(*Splats().m_BaseMap, 7, 7);
        const uint8_t measured[3] = {texel.r, texel.g, texel.b};
        const float a[3] = {200, 20, 40};
        const float b[3] = {10, 240, 250};
        for (int channel = 0; channel < 3; ++channel)
        {
            const float root = std::sqrt((a[channel] / 255) * (a[channel] / 255) * w0 +
                                         (b[channel] / 255) * (b[channel] / 255) * w1) * 255.0f;
            const float plain = a[channel] * w0 + b[channel] * w1;
            // The two blends lie at least 20 apart in every channel here.
            EXPECT_NEAR(c.rootOfSquares ? root : plain, measured[channel], 2.0f) << c.name << ", channel " << channel;
        }
    }
}

TEST_F(SplatDatabaseTest, WithoutLayersTheBaseMapIsWhiteAndTheSpecularMapBlack)
{
    Splats().m_BaseMapResolution = 16;
    Splats().m_AlphamapResolution = 2;
    SplatDatabaseRecalculateBasemap(Splats(), false);
    ASSERT_NE(nullptr, Splats().m_BaseMap);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), PixelAt(*Splats().m_BaseMap, 3, 12));
    ASSERT_EQ(2, Splats().m_SpecularMetallicMap->GetDataWidth()) << "min(16 / 4, 2)";
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), PixelAt(*Splats().m_SpecularMetallicMap, 1, 1));
}

TEST_F(SplatDatabaseTest, SpecularMetallicTexelsBlendTheLayerValues)
{
    SetUpRedLeftGreenRight();
    Splats().m_Splats[0].specularMetallic = ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f);
    Splats().m_Splats[1].specularMetallic = ColorRGBA(0.4f, 0.5f, 0.6f, 0.5f);
    SplatDatabaseRecalculateBasemap(Splats(), false);
    const Texture2D& map = *Splats().m_SpecularMetallicMap;
    ASSERT_EQ(16, map.GetDataWidth());
    // Metallic: (a, a, a, 255) per layer times weight 255 / 256.
    EXPECT_EQ(ColorRGBA32(254, 254, 254, 254), PixelAt(map, 2, 5));
    EXPECT_EQ(ColorRGBA32(127, 127, 127, 254), PixelAt(map, 12, 5));
    SplatDatabaseSetMaterialRequiresMetallic(Splats(), false);
    EXPECT_TRUE(Splats().m_BaseMapDirty);
    SplatDatabaseRecalculateBasemapIfDirty(Splats());
    EXPECT_FALSE(Splats().m_BaseMapDirty);
    EXPECT_EQ(ColorRGBA32(25, 50, 76, 254), PixelAt(map, 2, 5));
    SplatDatabaseSetMaterialRequiresMetallic(Splats(), false);
    EXPECT_FALSE(Splats().m_BaseMapDirty);

    // Values outside 0-1 count as their end of the range.
    Splats().m_Splats[0].specularMetallic = ColorRGBA(1.5f, -0.5f, 0.2f, 1.5f);
    SplatDatabaseRecalculateBasemap(Splats(), false);
    EXPECT_EQ(ColorRGBA32(254, 0, 50, 254), PixelAt(map, 2, 5));
    SplatDatabaseSetMaterialRequiresMetallic(Splats(), true);
    SplatDatabaseRecalculateBasemapIfDirty(Splats());
    EXPECT_EQ(ColorRGBA32(254, 254, 254, 254), PixelAt(map, 2, 5));
}

// Layer values come from stored data and scripts unchecked: outside 0..1 they count as the nearer
// end, and NaN as 0.
TEST_F(SplatDatabaseTest, SpecularMetallicValuesOutsideTheUnitRangeAndNaNBlendAsTheirLimits)
{
    SetUpRedLeftGreenRight();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        uint8_t texel;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0}, {-infinity, 0}, {-1.0f, 0}, {2.0f, 254}, {infinity, 254}};
    Splats().m_Splats[1].specularMetallic = ColorRGBA(0.4f, 0.5f, 0.6f, 0.5f);
    for (const auto& c : cases)
    {
        Splats().m_Splats[0].specularMetallic = ColorRGBA(c.value, c.value, c.value, c.value);
        for (bool metallic : {true, false})
        {
            SplatDatabaseSetMaterialRequiresMetallic(Splats(), metallic);
            SplatDatabaseRecalculateBasemap(Splats(), false);
            const Texture2D& map = *Splats().m_SpecularMetallicMap;
            EXPECT_EQ(ColorRGBA32(c.texel, c.texel, c.texel, 254), PixelAt(map, 2, 5)) << c.value << " " << metallic;
            EXPECT_EQ(metallic ? ColorRGBA32(127, 127, 127, 254) : ColorRGBA32(101, 127, 152, 254), PixelAt(map, 12, 5))
                << c.value << " " << metallic;
        }
    }
}

TEST_F(SplatDatabaseTest, ResolutionsThatLeaveAnEmptyMapStopTheGeneration)
{
    LogCapture log;
    const int cases[][2] = {{3, 64}, {0, 64}, {64, 0}, {-8, -8}};
    for (const auto& c : cases)
    {
        log.Clear();
        Splats().m_BaseMapResolution = c[0];
        Splats().m_AlphamapResolution = c[1];
        Splats().m_BaseMapDirty = true;
        SplatDatabaseRecalculateBasemap(Splats(), false);
        EXPECT_EQ(1, log.Count("Unable to create base map")) << c[0] << " " << c[1];
        EXPECT_TRUE(Splats().m_BaseMapDirty);
    }
}

TEST_F(SplatDatabaseTest, DegenerateTileSizesAndMissingTexturesStillBlend)
{
    LogCapture log;
    Splats().m_AlphamapResolution = 8;
    Splats().m_BaseMapResolution = 8;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    for (float tile : {0.0f, nan, infinity, -3.0f})
        layers.push_back(Layer(Solid(8, kGreen), tile));
    layers.push_back(Layer(nullptr, 15.0f));
    SplatDatabaseSetSplatPrototypes(Splats(), layers);
    EXPECT_EQ(1, log.Count("TerrainData is missing splat texture 4."));
    EXPECT_FALSE(Splats().m_BaseMapDirty);
    // All weight sits on layer 0, whose texture is green whatever its tiling.
    EXPECT_NEAR(255, PixelAt(*Splats().m_BaseMap, 4, 4).g, 1);
}

TEST_F(SplatDatabaseTest, AnAlphamapOfAnotherSizeCorrectsTheResolutionWithAWarning)
{
    SetUpRedLeftGreenRight();
    LogCapture log;
    Splats().m_AlphamapResolution = 128;
    SplatDatabaseRecalculateBasemap(Splats(), false);
    EXPECT_EQ(1, log.Count("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave the terrain asset."));
    EXPECT_EQ(64, Splats().m_AlphamapResolution);
    Object* detached = Object::FindByInstanceID(Splats().m_AlphaTextures[0].instanceID);
    Splats().m_AlphaTextures[0].instanceID = 0;
    log.Clear();
    SplatDatabaseRecalculateBasemap(Splats(), false);
    EXPECT_EQ(1, log.Count("splatdatabase alphamap 0 is null"));
    DestroyObjectNow(detached);
}

// A loaded terrain makes the alphamaps its file lacks at its stored side, which its reading held to
// 2048: a file that stores 16384 and no alphamap gets one of 2048 (16 MiB of texels, where 16384
// would be 1 GiB), on this device that takes textures up to 16384. A stored alphamap of another
// side still sets the side when the base map reads it, as a resaved asset would have it.
TEST_F(SplatDatabaseTest, ALoadedTerrainMakesItsMissingAlphamapsAtTheHeldSideAndAStoredOneStillWins)
{
    ASSERT_GE(GetTextureDeviceCaps().maxTextureSize, 16384);
    for (const bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "a stored 64 x 64 alphamap" : "no stored alphamap");
        TerrainData* stored = NewTerrainData();
        HeightmapSetResolution(stored->m_Heightmap, 33);
        stored->m_SplatDatabase.m_Splats.resize(2);
        stored->m_SplatDatabase.m_AlphaTextures.resize(1);
        stored->m_SplatDatabase.m_AlphaTextures[0].instanceID = linked ? Solid(64, kRed)->GetInstanceID() : 0;
        stored->m_SplatDatabase.m_AlphamapResolution = 16384;
        stored->m_SplatDatabase.m_BaseMapResolution = 64;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToVector(*stored, bytes));
        DestroyObjectNow(stored);

        DestroyTerrainDataAndAlphamaps(m_Data);
        m_Data = NewTerrainData();
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromVector(*m_Data, bytes));
        EXPECT_EQ(1, log.Count("Terrain alphamap resolution 16384 is outside 16 to 2048: it is set to 2048"));
        m_Data->AfterLoad(kAfterLoadFromSerializedFile);
        Texture2D* alphamap = SplatDatabaseGetAlphaTexture(Splats(), 0);
        ASSERT_NE(nullptr, alphamap);
        EXPECT_EQ(linked ? 64 : 2048, alphamap->GetDataWidth());
        EXPECT_EQ(linked ? 64 : 2048, Splats().m_AlphamapResolution);
        EXPECT_EQ(linked ? 1 : 0,
                  log.Count("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave "
                            "the terrain asset."));
        if (linked)
            Splats().m_AlphaTextures.clear();
    }
}
} // namespace
