// The detail store: its defaults, the patch operations and their bounds, layer writes and reads over
// cell rectangles, colour tinting, the random generator, repairs of stored data and the prototype
// atlas.
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TerrainTestSupport;
using namespace GameObjectTestFixtures;

namespace
{
class DetailDatabaseTest : public testing::Test
{
protected:
    void SetUp() override { m_Data = NewTerrainData(); }
    void TearDown() override
    {
        DestroyObjectNow(m_Data);
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    DetailDatabase& Details() { return m_Data->m_DetailDatabase; }
    static std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

    MessageTableScope m_Messages;
    RecordingTextureDevice m_TextureDevice;
    TerrainData* m_Data = nullptr;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(DetailDatabaseTest, ANewStoreHasTheDefaults)
{
    EXPECT_TRUE(Details().m_PrototypesDirty);
    EXPECT_TRUE(Details().m_Patches.empty());
    EXPECT_EQ(0, Details().m_PatchCount);
    EXPECT_EQ(8, Details().m_PatchSamples);
    EXPECT_EQ(ColorRGBA(0.7f, 0.6f, 0.5f, 0.0f), Details().WavingGrassTint);
    EXPECT_EQ(0.5f, Details().m_WavingGrassStrength);
    EXPECT_EQ(&m_Data->m_TreeDatabase, Details().m_TreeDatabase);
    EXPECT_EQ(0u, Details().m_Random.x);
    EXPECT_EQ(1u, Details().m_Random.y);
    EXPECT_EQ(0x6c078966u, Details().m_Random.z);
    EXPECT_EQ(0x714acb3fu, Details().m_Random.w);
    Details().ResetDirtyDetails();
}

TEST(DetailRandom, DrawsTheXorshift128Sequence)
{
    // The generator written out independently: Marsaglia's xorshift128 over the seed rule.
    uint32_t x = 12345, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    DetailRandom random;
    random.Seed(12345);
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19)) ^ (t ^ (t >> 8));
        ASSERT_EQ(w, random.Next()) << i;
    }
}

TEST_F(DetailDatabaseTest, RemovingASlotErasesItsCountsAndEntryInOrder)
{
    Details().SetDetailResolution(1, 8);
    DetailPatch& patch = Details().m_Patches[0];
    for (uint8_t layer : {3, 5, 7})
        patch.layerIndices.push_back(layer);
    for (int i = 0; i < 192; ++i)
        patch.numberOfObjects.push_back(uint8_t(i));
    patch.dirty = true;
    patch.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    Details().RemoveLayerFromPatch(1, patch);
    EXPECT_EQ((std::vector<uint8_t>{3, 7}), Bytes(patch.layerIndices));
    ASSERT_EQ(128u, patch.numberOfObjects.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(uint8_t(i), patch.numberOfObjects[i]);
    for (int i = 64; i < 128; ++i)
        EXPECT_EQ(uint8_t(i + 64), patch.numberOfObjects[i]);
    EXPECT_TRUE(patch.dirty);
    EXPECT_EQ(4.0f, patch.bounds.m_Extent.x);
}

TEST_F(DetailDatabaseTest, PatchQueriesAndRemovalsStayInsideShortArrays)
{
    Details().SetDetailResolution(2, 8);
    Details().m_PatchCount = 4;  // 16 patches by the count, 3 in the array
    Details().m_Patches.resize(3);
    Details().m_Patches[1].numberOfObjects.push_back(1);
    Details().m_Patches[1].dirty = true;
    EXPECT_FALSE(Details().IsPatchEmpty(1, 0));
    EXPECT_TRUE(Details().IsPatchDirty(1, 0));
    const int outside[][2] = {{3, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (const auto& xy : outside)
    {
        EXPECT_TRUE(Details().IsPatchEmpty(xy[0], xy[1]));
        EXPECT_FALSE(Details().IsPatchDirty(xy[0], xy[1]));
    }
    // Counts shorter than the slots say, and r = 0.
    DetailPatch& patch = Details().m_Patches[1];
    patch.layerIndices.push_back(2);
    patch.layerIndices.push_back(4);
    Details().RemoveLayerFromPatch(1, patch);
    EXPECT_EQ(1u, patch.layerIndices.size());
    EXPECT_EQ(1u, patch.numberOfObjects.size());
    Details().m_PatchSamples = 0;
    Details().RemoveLayerFromPatch(0, patch);
    EXPECT_TRUE(patch.layerIndices.empty());
    Details().RemoveLayerFromPatch(7, patch);
    Details().RemoveLayerFromPatch(-1, patch);
    int map[16] = {};
    Details().m_DetailPrototypes.resize(1);
    Details().SetLayers(0, 0, 4, 4, 0, map);
    Details().GetLayer(-1, -1, 4, 4, 0, map);
    EXPECT_EQ(0, Details().GetSupportedLayers(0, 0, 4, 4, nullptr));
}

TEST_F(DetailDatabaseTest, LayerWritesClampVisitEveryTouchedPatchAndDropEmptyLayers)
{
    Details().SetDetailResolution(2, 4);
    Details().m_DetailPrototypes.resize(3);
    // Cells 2..5 x 1..2: the right half of patch (0, 0) and the left half of patch (1, 0).
    std::vector<int> map = {300, -4, 7, 8, 1, 2, 3, 4};
    Details().SetLayers(2, 1, 4, 2, 2, map.data());
    EXPECT_EQ((std::vector<uint8_t>{2}), Bytes(Details().m_Patches[0].layerIndices));
    EXPECT_EQ((std::vector<uint8_t>{2}), Bytes(Details().m_Patches[1].layerIndices));
    EXPECT_TRUE(Details().IsPatchEmpty(0, 1));
    EXPECT_EQ(255, Details().m_Patches[0].numberOfObjects[1 * 4 + 2]);
    EXPECT_EQ(0, Details().m_Patches[0].numberOfObjects[1 * 4 + 3]);
    EXPECT_EQ(7, Details().m_Patches[1].numberOfObjects[1 * 4 + 0]);
    EXPECT_FALSE(Details().IsPatchDirty(0, 0)) << "cleared after the users were told";

    std::vector<int> read(8, -1);
    Details().GetLayer(2, 1, 4, 2, 2, read.data());
    EXPECT_EQ((std::vector<int>{255, 0, 7, 8, 1, 2, 3, 4}), read);
    // A rectangle that ends on the patch border does not reach the next patch.
    Details().m_DetailPrototypes.resize(4);
    int one = 9;
    Details().SetLayers(3, 3, 1, 1, 3, &one);
    EXPECT_EQ((std::vector<uint8_t>{2, 3}), Bytes(Details().m_Patches[0].layerIndices));
    int supported[4] = {};
    EXPECT_EQ(2, Details().GetSupportedLayers(0, 0, 1, 1, supported));
    EXPECT_EQ(2, supported[0]);
    EXPECT_EQ(3, supported[1]);

    // Zeros over the whole layer remove it; later slots keep their counts.
    std::vector<int> zeros(8 * 8, 0);
    Details().SetLayers(0, 0, 8, 8, 2, zeros.data());
    EXPECT_EQ((std::vector<uint8_t>{3}), Bytes(Details().m_Patches[0].layerIndices));
    EXPECT_EQ(9, Details().m_Patches[0].numberOfObjects[3 * 4 + 3]);
    EXPECT_TRUE(Details().IsPatchEmpty(1, 0));

    LogCapture log;
    Details().SetLayers(0, 0, 1, 1, 4, &one);
    EXPECT_TRUE(log.Contains("Detail index out of bounds in DetailDatabase.SetLayers"));
    // Slots hold 8-bit layer numbers: with 257 prototypes layer 255 is placed, layer 256 is refused.
    Details().m_DetailPrototypes.resize(257);
    Details().SetLayers(0, 0, 1, 1, 255, &one);
    EXPECT_EQ((std::vector<uint8_t>{3, 255}), Bytes(Details().m_Patches[0].layerIndices));
    Details().SetLayers(4, 0, 1, 1, 256, &one);
    EXPECT_TRUE(Bytes(Details().m_Patches[1].layerIndices).empty()) << "nothing placed as layer 0";
    EXPECT_EQ(2, log.Count("Detail index out of bounds in DetailDatabase.SetLayers"));
    Details().SetDetailResolution(0, 4);
    EXPECT_EQ(0, Details().GetSupportedLayers(0, 0, 1, 1, nullptr));
    EXPECT_EQ(1, log.Count("Terrain has zero detail resolution"));
}

TEST(DetailTint, ScalesEachChannelByTheTintPlusOneOverTwoHundredFiftySix)
{
    const ColorRGBA32 source[4] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(1, 1, 1, 1), ColorRGBA32(128, 128, 128, 128),
                                   ColorRGBA32(255, 255, 255, 255)};
    ColorRGBA32 destination[6];
    for (ColorRGBA32& color : destination)
        color = ColorRGBA32(9, 9, 9, 9);
    TintVertexColors(source, destination, ColorRGBA32(255, 0, 127, 255), 1, 4);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), destination[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), destination[1]);
    EXPECT_EQ(ColorRGBA32(1, 0, 0, 1), destination[2]);
    EXPECT_EQ(ColorRGBA32(128, 0, 64, 128), destination[3]);
    EXPECT_EQ(ColorRGBA32(255, 0, 127, 255), destination[4]);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), destination[5]);
    TintVertexColors(source, destination, ColorRGBA32(0, 0, 0, 0), 0, 0);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), destination[0]);
}

TEST_F(DetailDatabaseTest, DamagedStoredPatchDataLeavesZeroDetailResolution)
{
    struct Case
    {
        int patchCount;
        size_t patches;
        int samples;
        size_t counts;
    };
    const Case cases[] = {{2, 3, 4, 16}, {1, 1, 0, 0}, {1, 1, -3, 9}, {1, 1, 4, 15}, {-2, 0, 4, 0}};
    for (const Case& c : cases)
    {
        LogCapture log;
        Details().m_PatchCount = c.patchCount;
        Details().m_PatchSamples = c.samples;
        Details().m_Patches.resize(c.patches);
        for (DetailPatch& patch : Details().m_Patches)
        {
            patch.layerIndices.assign(size_t(1), uint8_t(0));
            patch.numberOfObjects.assign(c.counts, uint8_t(1));
        }
        Details().RemoveInvalidLayers();
        EXPECT_EQ(0, Details().m_PatchCount) << c.patchCount << " " << c.patches << " " << c.samples;
        EXPECT_TRUE(Details().m_Patches.empty());
        EXPECT_EQ(1u, log.Entries().size());
    }
}

TEST_F(DetailDatabaseTest, TexturePrototypesBecomeQuadsWhoseUVsLieInTheirPackedRectangles)
{
    Texture2D* red = NewSolidTexture(16, ColorRGBA32(255, 0, 0, 255));
    Texture2D* blue = NewSolidTexture(32, ColorRGBA32(0, 0, 255, 255));
    m_Textures = {red, blue};
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    prototypes.resize(3);
    prototypes[0].prototypeTexture.instanceID = red->GetInstanceID();
    prototypes[1].prototypeTexture.instanceID = blue->GetInstanceID();
    prototypes[2].usePrototypeMesh = 1;  // no game object: no geometry
    Details().SetDetailPrototypes(prototypes);
    EXPECT_FALSE(Details().m_PrototypesDirty);
    Texture2D* atlas = Details().GetAtlasTexture();
    ASSERT_NE(nullptr, atlas);
    EXPECT_NE(0, atlas->GetInstanceID());
    EXPECT_EQ(61u, atlas->GetHideFlags());
    ASSERT_EQ(4u, Details().m_DetailPrototypes[0].vertices.size());
    EXPECT_TRUE(Details().m_DetailPrototypes[2].vertices.empty());
    EXPECT_EQ(ColorRGBA32(160, 160, 160, 0), Details().m_DetailPrototypes[0].colors[0]);
    // Each quad's far corner maps to its rectangle's far corner, and the atlas holds its colour there.
    for (int i = 0; i < 2; ++i)
    {
        const DetailPrototype& prototype = Details().m_DetailPrototypes[i];
        const Vector2f low = prototype.uvs[0];
        const Vector2f high = prototype.uvs[2];
        EXPECT_LT(low.x, high.x);
        const int px = int((low.x + high.x) * 0.5f * atlas->GetDataWidth());
        const int py = int((low.y + high.y) * 0.5f * atlas->GetDataHeight());
        const ColorRGBA32 centre = PixelAt(*atlas, px, py);
        EXPECT_EQ(i == 0 ? 255 : 0, centre.r) << i;
        EXPECT_EQ(i == 0 ? 0 : 255, centre.b) << i;
    }
    const float widthRatio = (Details().m_DetailPrototypes[1].uvs[2].x - Details().m_DetailPrototypes[1].uvs[0].x) /
                             (Details().m_DetailPrototypes[0].uvs[2].x - Details().m_DetailPrototypes[0].uvs[0].x);
    EXPECT_FLOAT_EQ(2.0f, widthRatio) << "the rectangles keep the textures' sizes";
}

TEST_F(DetailDatabaseTest, APreloadedAtlasIsRegisteredAndAppliedByTheRefresh)
{
    Texture2D* green = NewSolidTexture(8, ColorRGBA32(0, 255, 0, 255));
    m_Textures = {green};
    Details().m_DetailPrototypes.resize(1);
    Details().m_DetailPrototypes[0].prototypeTexture.instanceID = green->GetInstanceID();
    TextureReference reference;
    reference.instanceID = green->GetInstanceID();
    Details().m_PreloadTextureAtlasData.push_back(reference);
    Details().m_PrototypesDirty = false;
    m_Data->AfterLoadThreaded();
    EXPECT_TRUE(Details().m_PrototypesDirty);
    Texture2D* atlas = Details().GetAtlasTexture();
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(0, atlas->GetInstanceID());
    ASSERT_NE(nullptr, Details().m_PreloadedAtlasRects);
    EXPECT_GT(Details().m_PreloadedAtlasRects[0].width, 0.0f);
    Details().RefreshPrototypes();
    EXPECT_EQ(atlas, Details().GetAtlasTexture());
    EXPECT_NE(0, atlas->GetInstanceID());
    EXPECT_EQ(nullptr, Details().m_PreloadedAtlasRects);
    EXPECT_FALSE(Details().m_PrototypesDirty);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), PixelAt(*atlas, 1, 1));
}
} // namespace
