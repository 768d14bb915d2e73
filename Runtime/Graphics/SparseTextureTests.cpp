#include "Runtime/Graphics/SparseTexture.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sparse_texture_tests
{
int LinearProject()
{
    return 1;
}

int GammaProject()
{
    return 0;
}

class SparseTextureTest : public TextureTestFixtures::RegisteredTextureTest<SparseTexture, 171>
{
protected:
    void TearDown() override
    {
        RegisteredTextureTest::TearDown();
        SetActiveColorSpaceQuery(nullptr);
    }
    // 1000 x 1000 of the format with the full chain, on 256 x 256 tiles.
    SparseTexture* MakeCreated(TextureFormat format = kTexFormatRGBA32)
    {
        SparseTexture* texture = Make();
        if (texture != nullptr)
        {
            EXPECT_TRUE(texture->Create(1000, 1000, format, -1, true));
        }
        return texture;
    }
};

TEST_F(SparseTextureTest, TheRegistryMakesTexturesWithoutADeviceTexture)
{
    SparseTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("SparseTexture", texture->GetClassRecord()->className);
    EXPECT_TRUE(texture->IsDerivedFrom(g_TextureClassRecord));
    EXPECT_EQ(0, texture->GetDataWidth());
    EXPECT_EQ(1, texture->GetTileWidth());
    EXPECT_EQ(1, texture->GetTileHeight());
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    uint8_t out[4];
    EXPECT_FALSE(texture->ExtractImage(ImageView(1, 1, 4, kTexFormatRGBA32, out), 0, false, 0));
}

TEST_F(SparseTextureTest, CreateRefusesInItsOrderAndChangesNothing)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        bool sparse;
        bool formatSupported;
        const char* message;
    };
    const Case cases[] = {
        // The format comes first, even where sparse textures do not exist.
        {64, 64, 38, false, true, "Invalid texture format for SparseTexture"},
        {0, 64, 38, true, true, "Invalid texture format for SparseTexture"},
        {64, 64, kTexFormatRGBA32, false, true, "Sparse textures are not supported"},
        {0, 64, kTexFormatRGBA32, true, true, "SparseTexture has out of range width / height"},
        {64, 16385, kTexFormatRGBA32, true, true, "SparseTexture has out of range width / height"},
        {64, 64, kTexFormatRGBA32, true, false, "SparseTexture format is not supported on this platform"},
    };
    for (const Case& c : cases)
    {
        SparseTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        GetTextureDeviceCaps().hasSparseTextures = c.sparse;
        GetTextureDeviceCaps().supportsTextureFormat[kTexFormatRGBA32] = c.formatSupported ? 1 : 0;
        LogCapture log;
        EXPECT_FALSE(texture->Create(c.width, c.height, c.format, -1, false)) << c.message;
        GetTextureDeviceCaps().hasSparseTextures = true;
        GetTextureDeviceCaps().supportsTextureFormat[kTexFormatRGBA32] = 1;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_FALSE(texture->IsCreated()) << c.message;
        EXPECT_EQ(0, texture->GetDataWidth()) << c.message;
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat()) << c.message;
    }
    EXPECT_TRUE(device.sparseTextures.empty());
}

TEST_F(SparseTextureTest, CreateLimitsTheMipCountAndPassesTheColourSpaceTheProjectUses)
{
    struct Case
    {
        int mipCount;
        int expected;
    };
    for (const Case& c : {Case{-1, 11}, Case{0, 1}, Case{-5, 1}, Case{20, 11}, Case{4, 4}})
    {
        SparseTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        ASSERT_TRUE(texture->Create(1024, 512, kTexFormatRGBA32, c.mipCount, true)) << c.mipCount;
        EXPECT_EQ(c.expected, texture->GetMipmapCount()) << c.mipCount;
        EXPECT_EQ(c.expected, device.sparseTextures.back().mipCount) << c.mipCount;
    }

    struct SpaceCase
    {
        ActiveColorSpaceQuery project;
        bool linear;
        int stored;
        int sent;
    };
    const SpaceCase spaces[] = {
        {&LinearProject, false, 1, 1},
        {&LinearProject, true, 0, 0},
        {&GammaProject, false, 1, 0},
    };
    for (const SpaceCase& c : spaces)
    {
        SetActiveColorSpaceQuery(c.project);
        SparseTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        ASSERT_TRUE(texture->Create(64, 32, kTexFormatRGBA32, -1, c.linear));
        EXPECT_EQ(c.stored, texture->GetStoredColorSpace());
        const RecordedSparseTexture& made = device.sparseTextures.back();
        EXPECT_EQ(texture->GetTextureID(), made.textureID);
        EXPECT_EQ(64, made.width);
        EXPECT_EQ(32, made.height);
        EXPECT_EQ(kTexFormatRGBA32, made.format);
        EXPECT_EQ(c.sent, made.colorSpace);
        EXPECT_TRUE(texture->IsCreated());
        EXPECT_EQ(256, texture->GetTileWidth());
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
        EXPECT_EQ(kTexDim2D, device.params.back().dimension);
    }
}

TEST_F(SparseTextureTest, TilesAreCountedAtLevelZeroAndClampedToTheirLevel)
{
    SparseTexture* texture = MakeCreated();
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        int tileX, tileY, mip;
        const char* message;
    };
    const Case cases[] = {
        {3, 3, 0, nullptr},
        // Level 3 is 125 x 125, yet the tiles are those of level 0.
        {3, 3, 3, nullptr},
        {4, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 4, 0, "Invalid tile Y index for sparse texture tile upload"},
        // 1000 has ten levels.
        {0, 0, 9, nullptr},
        {0, 0, 10, "Invalid mip level for sparse texture tile upload"},
        {9, 9, -1, "Invalid mip level for sparse texture tile upload"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, texture->ValidateTile(c.tileX, c.tileY, c.mip));
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.message;
        }
        EXPECT_EQ(c.message == nullptr ? 0u : 1u, log.Entries().size());
    }
    int width = 0;
    int height = 0;
    texture->GetTileSizeForMip(3, width, height);
    EXPECT_EQ(125, width);
    EXPECT_EQ(125, height);
    texture->GetTileSizeForMip(1, width, height);
    EXPECT_EQ(256, width);

    // A level-3 tile: 125 x 125 RGBA32, rows of 500 bytes.
    std::vector<ColorRGBA32> colors(125 * 125, ColorRGBA32{1, 2, 3, 4});
    texture->UpdateTile(3, 3, 3, colors.data(), static_cast<int>(colors.size()));
    ASSERT_EQ(1u, device.sparseTiles.size());
    const RecordedSparseTile& tile = device.sparseTiles[0];
    EXPECT_EQ(texture->GetTextureID(), tile.textureID);
    EXPECT_EQ(3, tile.tileX);
    EXPECT_EQ(3, tile.mip);
    EXPECT_EQ(125u * 125u * 4u, tile.dataSize);
    EXPECT_EQ(500, tile.rowBytes);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(colors.data()), tile.data);
}

TEST_F(SparseTextureTest, ShortTileDataIsRefusedAndNullDataUnloadsTheTile)
{
    device.sparseTileWidth = 16;
    device.sparseTileHeight = 16;
    SparseTexture* texture = MakeCreated();
    ASSERT_NE(nullptr, texture);
    std::vector<ColorRGBA32> colors(256, ColorRGBA32{9, 8, 7, 6});
    {
        LogCapture log;
        texture->UpdateTile(0, 0, 0, colors.data(), 100);
        texture->UpdateTileRaw(0, 0, 0, reinterpret_cast<const uint8_t*>(colors.data()), 1023);
        EXPECT_EQ(2, log.Count("Not enough data passed for sparse texture tile upload"));
        EXPECT_TRUE(device.sparseTiles.empty());
    }
    texture->UpdateTileRaw(1, 2, 0, nullptr, 0);
    texture->UpdateTile(2, 1, 1, nullptr, 0);
    ASSERT_EQ(2u, device.sparseTiles.size());
    EXPECT_EQ(nullptr, device.sparseTiles[0].data);
    EXPECT_EQ(0u, device.sparseTiles[0].dataSize);
    EXPECT_EQ(2, device.sparseTiles[0].tileY);
    EXPECT_EQ(64, device.sparseTiles[0].rowBytes);
    EXPECT_EQ(nullptr, device.sparseTiles[1].data);
    EXPECT_EQ(1, device.sparseTiles[1].mip);

    texture->UpdateTileRaw(0, 0, 0, reinterpret_cast<const uint8_t*>(colors.data()), 1024);
    ASSERT_EQ(3u, device.sparseTiles.size());
    EXPECT_EQ(1024u, device.sparseTiles[2].bytes.size());
    EXPECT_EQ(9, device.sparseTiles[2].bytes[0]);
}

TEST_F(SparseTextureTest, ColoursAreConvertedOrRefusedByFormat)
{
    device.sparseTileWidth = 4;
    device.sparseTileHeight = 4;
    std::vector<ColorRGBA32> colors(16, ColorRGBA32{10, 20, 30, 40});
    // Alpha 8 takes the alpha byte, tightly packed.
    SparseTexture* alpha = MakeCreated(kTexFormatAlpha8);
    ASSERT_NE(nullptr, alpha);
    alpha->UpdateTile(0, 0, 0, colors.data(), 16);
    ASSERT_EQ(1u, device.sparseTiles.size());
    EXPECT_EQ(std::vector<uint8_t>(16, 40), device.sparseTiles[0].bytes);
    EXPECT_EQ(4, device.sparseTiles[0].rowBytes);

    struct Case
    {
        TextureFormat format;
        const char* message;
    };
    const Case cases[] = {
        {kTexFormatDXT5, "Can't upload color data into a compressed sparse texture"},
        {kTexFormatAlpha16, "Can't upload color data into a sparse texture of format 9"},
        {kTexFormatUnnamed22, "Can't upload color data into a sparse texture of format 22"},
    };
    for (const Case& c : cases)
    {
        SparseTexture* texture = MakeCreated(c.format);
        ASSERT_NE(nullptr, texture);
        LogCapture log;
        texture->UpdateTile(0, 0, 0, colors.data(), 16);
        EXPECT_EQ(1, log.Count(c.message)) << c.message;
        EXPECT_EQ(1u, log.Entries().size()) << c.message;
    }
    EXPECT_EQ(1u, device.sparseTiles.size());
}

TEST_F(SparseTextureTest, TilesNeedACreatedTextureAndNothingBringsItBack)
{
    std::vector<ColorRGBA32> colors(256 * 256);
    SparseTexture* never = Make();
    ASSERT_NE(nullptr, never);
    {
        LogCapture log;
        never->UpdateTile(0, 0, 0, colors.data(), static_cast<int>(colors.size()));
        never->UpdateTileRaw(0, 0, 0, nullptr, 0);
        EXPECT_EQ(2, log.Count("Uploading sparse texture tile before the texture is initialized!"));
    }
    SparseTexture* texture = MakeCreated();
    ASSERT_NE(nullptr, texture);
    const TextureID id = texture->GetTextureID();
    texture->UnloadFromGfxDevice(false);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(std::vector<TextureID>{id}, device.deletedIDs);
    texture->UploadToGfxDevice();
    EXPECT_FALSE(texture->IsCreated());
    {
        LogCapture log;
        texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
        EXPECT_EQ(1, log.Count("Uploading sparse texture tile before the texture is initialized!"));
    }
    // Without sparse support the tile operations say nothing at all.
    GetTextureDeviceCaps().hasSparseTextures = false;
    {
        LogCapture log;
        never->UpdateTile(0, 0, 0, colors.data(), static_cast<int>(colors.size()));
        never->UpdateTileRaw(0, 0, 0, nullptr, 0);
        EXPECT_TRUE(log.Entries().empty());
    }
    GetTextureDeviceCaps().hasSparseTextures = true;
    EXPECT_TRUE(device.sparseTiles.empty());

    // Destruction deletes a created texture's device texture and releases the id.
    SparseTexture* destroyed = MakeCreated();
    ASSERT_NE(nullptr, destroyed);
    m_Textures.pop_back();
    const TextureID destroyedID = destroyed->GetTextureID();
    DestroyObjectNow(destroyed);
    EXPECT_EQ(destroyedID, device.deletedIDs.back());
    EXPECT_EQ(destroyedID, device.freedIDs.back());
}

TEST_F(SparseTextureTest, TheStoredFormIsTheDescriptionInBothByteOrdersAndTheCheckedReader)
{
    SparseTexture* source = Make();
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(source->Create(512, 256, kTexFormatRGBA32, 5, false));
    source->SetName("terrain");
    source->GetSettings().m_Aniso = 3;

    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    source->SerializeTypeTree(generator);
    std::vector<std::string> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (tree.GetNode(i).m_Depth == 1)
            rows.push_back(std::string(node.Name()) + " " + node.Type());
    }
    const std::vector<std::string> expected = {"m_Name string",  "m_Width int",      "m_Height int",
                                               "m_MipCount int", "m_Format int",     "m_ColorSpace int",
                                               "m_TextureSettings GLTextureSettings"};
    EXPECT_EQ(expected, rows);
    EXPECT_STREQ("SparseTexture", TypeTreeIterator(&tree, 0).Type());

    for (const bool swapped : {false, true})
    {
        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // "terrain" (4 + 7, aligned to 12), then nine words.
        ASSERT_EQ(12u + 36u, bytes.size()) << swapped;
        const uint8_t mipsLittle[4] = {5, 0, 0, 0};
        const uint8_t mipsBig[4] = {0, 0, 0, 5};
        EXPECT_EQ(0, memcmp(bytes.data() + 20, swapped ? mipsBig : mipsLittle, 4)) << swapped;
        SparseTexture* copy = Make();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        EXPECT_EQ(512, copy->GetDataWidth());
        EXPECT_EQ(256, copy->GetDataHeight());
        EXPECT_EQ(5, copy->GetMipmapCount());
        EXPECT_EQ(1, copy->GetStoredColorSpace());
        EXPECT_EQ(3, copy->GetAnisoLevel());
        // A loaded texture has its description and no device texture.
        EXPECT_FALSE(copy->IsCreated());
        EXPECT_EQ(1, copy->GetTileWidth());
    }

    const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, false);
    SparseTexture* checked = Make();
    ASSERT_NE(nullptr, checked);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*checked, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_EQ(256, checked->GetDataHeight());
    EXPECT_EQ(kTexFormatRGBA32, checked->GetTextureFormat());
    checked->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_FALSE(checked->IsCreated());
}
} // namespace sparse_texture_tests
