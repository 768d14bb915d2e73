// The navigation mesh asset's stored form in every transfer kind, checked against the fixture
// writer's independent layout: the empty asset, tile padding, heightmap references with and without
// file references, the byte-swapped read with its tile conversion and the refusals it logs, the
// remap, the type tree, the checked read of matching and older trees, counts that cannot fit, the
// asset read back from serialized files in either byte order, and the terrain step of the height query.
#include "Runtime/Navigation/Data/NavMeshData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Navigation/Data/NavMeshDataSerialize.h"
#include "Runtime/Navigation/Data/NavMeshTerrainSampling.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Terrain/TerrainInterface.h"
#include "Tools/NavMeshDataWriter/File/NavMeshDataFileWriter.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const bool g_NavMeshDataClassForTests = AddCoreClassHookInstallerForTests(&NavMeshData::InstallClassHooks);

using Order = NavMeshTileByteOrder;

NavMeshData* NewNavMeshData()
{
    return static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

struct AssetDeleter
{
    void operator()(NavMeshData* asset) const { DestroyObjectNow(asset); }
};
using AssetPtr = std::unique_ptr<NavMeshData, AssetDeleter>;

AssetPtr MakeAsset()
{
    AssetPtr asset(NewNavMeshData());
    EXPECT_NE(asset, nullptr);
    return asset;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteAsset(NavMeshData& asset, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().InitWrite(cache);
    asset.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return ToVector(bytes);
}

// True when the read took exactly the bytes and stayed inside them.
bool ReadAsset(NavMeshData& asset, const std::vector<uint8_t>& stream, Order order, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stream.begin(), stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if (order == Order::kReversed)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, size);
        asset.SerializeReadSwapped(reader);
        const bool inside = !reader.GetCachedReader().IsOutOfBounds();
        return reader.GetCachedReader().End() == size && inside;
    }
    StreamedBinaryReader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, size);
    asset.SerializeRead(reader);
    const bool inside = !reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == size && inside;
}

bool ReadAssetChecked(NavMeshData& asset, const StoredObject& stored, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(asset, stored.tree.Root(), cache, stored.start, stored.size, flags);
}

// Two 2x1 quad tiles side by side, with detail vertices and trees: the usual baked pair.
std::vector<uint8_t> FixtureTile(int32_t tileX, Order order)
{
    NavMeshQuadGridOptions options = NavMeshTesting::QuadGrid(2, 1, 4.0f, tileX, 0, 8.0f);
    options.buildTree = true;
    options.centreHeight = [](float x, float z) { return 0.1f * x + 0.05f * z; };
    return WriteNavMeshTile(BuildNavMeshQuadGridTile(options), order);
}

NavMeshDataDescription FixtureDescription(Order tileOrder)
{
    NavMeshDataDescription asset;
    asset.name = "Ground";
    asset.tiles = {FixtureTile(0, tileOrder), {}, FixtureTile(1, tileOrder)};
    asset.params[0] = 8.0f;
    asset.params[1] = 2.0f;
    asset.params[2] = 0.5f;
    asset.params[3] = 0.4f;
    asset.params[4] = 1.0f / 6.0f;
    asset.heightmaps = {{Vector3f(1.0f, 2.0f, 3.0f), 77, 0}, {Vector3f(-4.0f, 0.5f, 9.0f), 0, 0}};
    NavMeshDataDescription::HeightMesh mesh;
    mesh.vertices = {Vector3f(0, 1, 0), Vector3f(0, 1, 8), Vector3f(8, 1.5f, 8), Vector3f(8, 1.5f, 0)};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.center = Vector3f(4.0f, 1.25f, 4.0f);
    mesh.extent = Vector3f(4.0f, 0.25f, 4.0f);
    mesh.nodes = {{Vector3f(0, 1, 0), Vector3f(8, 1.5f, 8), -2, 0},
                  {Vector3f(0, 1, 0), Vector3f(8, 1.5f, 8), 0, 1},
                  {Vector3f(0, 1, 0), Vector3f(8, 1.5f, 8), 1, 1}};
    asset.heightMeshes = {mesh, NavMeshDataDescription::HeightMesh()};
    asset.links = {{Vector3f(1, 0, 1), Vector3f(9, 0.5f, 1), 0.75f, 0x0102, 0x03, 0x04}};
    return asset;
}

void ExpectAssetMatches(const NavMeshData& asset, const NavMeshDataDescription& expected,
                        const std::vector<std::vector<uint8_t>>& nativeTiles)
{
    ASSERT_EQ(asset.GetNavMeshTiles().size(), nativeTiles.size());
    EXPECT_EQ(asset.GetNavMeshTiles().capacity(), nativeTiles.size());
    for (size_t t = 0; t < nativeTiles.size(); ++t)
        EXPECT_EQ(ToVector(asset.GetNavMeshTiles()[t].m_MeshData), nativeTiles[t]) << "tile " << t;
    const NavMeshParams& params = asset.GetNavMeshParams();
    EXPECT_EQ(params.tileSize, expected.params[0]);
    EXPECT_EQ(params.walkableHeight, expected.params[1]);
    EXPECT_EQ(params.walkableRadius, expected.params[2]);
    EXPECT_EQ(params.walkableClimb, expected.params[3]);
    EXPECT_EQ(params.cellSize, expected.params[4]);
    ASSERT_EQ(asset.GetHeightmaps().size(), expected.heightmaps.size());
    for (size_t h = 0; h < expected.heightmaps.size(); ++h)
    {
        EXPECT_EQ(asset.GetHeightmaps()[h].position, expected.heightmaps[h].position);
        EXPECT_EQ(asset.GetHeightmaps()[h].terrainData, expected.heightmaps[h].fileID);
    }
    ASSERT_EQ(asset.GetHeightMeshes().size(), expected.heightMeshes.size());
    EXPECT_EQ(asset.GetHeightMeshes().capacity(), expected.heightMeshes.size());
    for (size_t m = 0; m < expected.heightMeshes.size(); ++m)
    {
        const HeightMeshData& mesh = asset.GetHeightMeshes()[m];
        const NavMeshDataDescription::HeightMesh& want = expected.heightMeshes[m];
        EXPECT_EQ(std::vector<Vector3f>(mesh.m_Vertices.begin(), mesh.m_Vertices.end()), want.vertices);
        EXPECT_EQ(std::vector<int32_t>(mesh.m_Indices.begin(), mesh.m_Indices.end()), want.indices);
        EXPECT_EQ(mesh.m_Bounds.m_Center, want.center);
        EXPECT_EQ(mesh.m_Bounds.m_Extent, want.extent);
        ASSERT_EQ(mesh.m_Nodes.size(), want.nodes.size());
        for (size_t n = 0; n < want.nodes.size(); ++n)
            EXPECT_EQ(memcmp(&mesh.m_Nodes[n], &want.nodes[n], sizeof(HeightMeshBVNode)), 0) << n;
    }
    ASSERT_EQ(asset.GetOffMeshLinks().size(), expected.links.size());
    for (size_t l = 0; l < expected.links.size(); ++l)
    {
        const AutoOffMeshLinkData& link = asset.GetOffMeshLinks()[l];
        EXPECT_EQ(link.m_Start, expected.links[l].start);
        EXPECT_EQ(link.m_End, expected.links[l].end);
        EXPECT_EQ(link.m_Radius, expected.links[l].radius);
        EXPECT_EQ(link.m_LinkType, expected.links[l].linkType);
        EXPECT_EQ(link.m_Area, expected.links[l].area);
        EXPECT_EQ(link.m_LinkDirection, expected.links[l].linkDirection);
    }
}

// Fills an asset the way a read would, from the description.
void DescribeInto(NavMeshData& asset, const NavMeshDataDescription& description)
{
    asset.SetName(description.name.c_str());
    for (const std::vector<uint8_t>& tile : description.tiles)
    {
        NavMeshTileData record;
        record.m_MeshData.assign(tile.begin(), tile.end());
        asset.EditNavMeshTiles().push_back(record);
    }
    NavMeshParams& params = asset.EditNavMeshParams();
    params = NavMeshParams{description.params[0], description.params[1], description.params[2], description.params[3],
                           description.params[4]};
    for (const NavMeshDataDescription::Heightmap& heightmap : description.heightmaps)
        asset.EditHeightmaps().push_back(HeightmapData{heightmap.position, heightmap.fileID});
    for (const NavMeshDataDescription::HeightMesh& want : description.heightMeshes)
    {
        HeightMeshData mesh;
        mesh.m_Vertices.assign(want.vertices.begin(), want.vertices.end());
        mesh.m_Indices.assign(want.indices.begin(), want.indices.end());
        mesh.m_Nodes.assign(want.nodes.begin(), want.nodes.end());
        mesh.m_Bounds = AABB(want.center, want.extent);
        asset.EditHeightMeshes().push_back(mesh);
    }
    for (const NavMeshDataDescription::Link& link : description.links)
        asset.EditOffMeshLinks().push_back(
            AutoOffMeshLinkData{link.start, link.end, link.radius, link.linkType, link.area, link.linkDirection});
}

TEST(NavMeshDataTest, EmptyAssetStreamsFortyBytesAndReadsBackEqual)
{
    AssetPtr asset = MakeAsset();
    const std::vector<uint8_t> written = WriteAsset(*asset);
    EXPECT_EQ(written.size(), 40u);
    EXPECT_EQ(written, WriteNavMeshDataObject(NavMeshDataDescription()));
    for (Order order : {Order::kNative, Order::kReversed})
    {
        AssetPtr read = MakeAsset();
        ASSERT_TRUE(ReadAsset(*read, WriteNavMeshDataObject(NavMeshDataDescription(), order), order));
        ExpectAssetMatches(*read, NavMeshDataDescription(), {});
        EXPECT_STREQ(read->GetName(), "");
    }
}

TEST(NavMeshDataTest, WrittenFormIsTheFixtureWritersLayout)
{
    NavMeshDataDescription description = FixtureDescription(Order::kNative);
    description.tiles.push_back({1, 2, 3, 4, 5});
    AssetPtr asset = MakeAsset();
    DescribeInto(*asset, description);
    NavMeshDataLayout layout;
    const std::vector<uint8_t> expected = WriteNavMeshDataObject(description, Order::kNative, &layout);
    EXPECT_EQ(WriteAsset(*asset), expected);

    // The 5-byte tile is the last one: its bytes, then 3 zero bytes right before the parameters; the
    // empty tile is its count alone.
    const size_t parameters = layout.heightmapCountOffset - 20;
    EXPECT_EQ(std::vector<uint8_t>(expected.begin() + parameters - 8, expected.begin() + parameters),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    int32_t emptyCount = -1;
    memcpy(&emptyCount, expected.data() + layout.tileCountOffset + 8 + description.tiles[0].size(), 4);
    EXPECT_EQ(emptyCount, 0);
}

TEST(NavMeshDataTest, NativeReadFillsEveryListWithoutSpareCapacity)
{
    const NavMeshDataDescription description = FixtureDescription(Order::kNative);
    AssetPtr asset = MakeAsset();
    ASSERT_TRUE(ReadAsset(*asset, WriteNavMeshDataObject(description), Order::kNative));
    EXPECT_STREQ(asset->GetName(), "Ground");
    ExpectAssetMatches(*asset, description, description.tiles);
}

TEST(NavMeshDataTest, OppositeOrderAssetReadsIntoTilesTheMeshAccepts)
{
    NavMeshTesting::ScopedNavAllocationHooks hooks;
    const NavMeshDataDescription native = FixtureDescription(Order::kNative);
    const NavMeshDataDescription reversed = FixtureDescription(Order::kReversed);
    ASSERT_NE(native.tiles[0], reversed.tiles[0]);
    AssetPtr asset = MakeAsset();
    LogCapture log;
    ASSERT_TRUE(ReadAsset(*asset, WriteNavMeshDataObject(reversed, Order::kReversed), Order::kReversed));
    EXPECT_TRUE(log.Entries().empty());
    // Polygons, detail records and triangles and the trees are the native blobs' byte for byte.
    ExpectAssetMatches(*asset, native, native.tiles);

    NavMeshTesting::MeshFixture fixture(NavMeshTesting::MakeParams(8.0f));
    for (const NavMeshTileData& tile : asset->GetNavMeshTiles())
    {
        if (tile.m_MeshData.empty())
            continue;
        std::vector<uint8_t> blob = ToVector(tile.m_MeshData);
        NavMeshPolyRef ref = 0;
        EXPECT_TRUE(NavMeshStatusSucceeded(fixture.Add(blob, 1, &ref)));
        EXPECT_NE(ref, 0u);
    }
}

TEST(NavMeshDataTest, SwappedReadLogsAndKeepsTilesTheConversionsRefuse)
{
    NavMeshTesting::ScopedNavAllocationHooks hooks;
    const std::vector<uint8_t> reversedTile = FixtureTile(0, Order::kReversed);
    const std::vector<uint8_t> nativeTile = FixtureTile(0, Order::kNative);
    std::vector<uint8_t> trailing = reversedTile;
    trailing.insert(trailing.end(), 4, 0);
    std::vector<uint8_t> magicOnly = reversedTile;
    const int32_t nativeVersion = kNavMeshTileVersion;
    memcpy(magicOnly.data() + 4, &nativeVersion, 4);
    std::vector<uint8_t> emptyHeader(72, 0);
    std::vector<uint8_t> emptyTile = WriteNavMeshTile(NavMeshTileDescription(), Order::kReversed);
    ASSERT_EQ(emptyTile.size(), 72u);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        bool headerMessage;
        bool dataMessage;
        NavMeshStatus insertion;  // 0: not inserted
        bool unchanged;
    } cases[] = {
        {"empty", {}, false, false, 0, true},
        {"no polygons", emptyTile, false, false, kNavMeshSuccess, false},
        {"trailing bytes", trailing, false, true, kNavMeshFailure, false},
        {"already native", nativeTile, false, true, kNavMeshFailure | kNavMeshWrongMagic, false},
        {"reversed magic, native version", magicOnly, true, true, kNavMeshFailure | kNavMeshWrongMagic, true},
        {"short", std::vector<uint8_t>(reversedTile.begin(), reversedTile.begin() + 40), true, true, 0, true},
        {"shorter than its counts", std::vector<uint8_t>(reversedTile.begin(), reversedTile.end() - 8), false, true,
         kNavMeshFailure, false},
        {"unknown header", emptyHeader, true, true, kNavMeshFailure | kNavMeshWrongMagic, true},
    };
    for (const Case& c : cases)
    {
        NavMeshDataDescription description;
        description.tiles = {c.blob};
        AssetPtr asset = MakeAsset();
        LogCapture log;
        ASSERT_TRUE(ReadAsset(*asset, WriteNavMeshDataObject(description, Order::kReversed), Order::kReversed)) << c.what;
        EXPECT_EQ(log.Count(kNavMeshHeaderSwapFailedMessage), c.headerMessage ? 1 : 0) << c.what;
        EXPECT_EQ(log.Count(kNavMeshDataSwapFailedMessage), c.dataMessage ? 1 : 0) << c.what;
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(entry.mode & kLogModeError, uint32_t(kLogModeError)) << c.what;
        const std::vector<uint8_t> kept = ToVector(asset->GetNavMeshTiles()[0].m_MeshData);
        EXPECT_EQ(kept == c.blob, c.unchanged) << c.what;
        if (c.insertion != 0)
        {
            NavMeshTesting::MeshFixture fixture(NavMeshTesting::MakeParams(8.0f));
            const NavMeshStatus status = fixture.Add(kept);
            if (c.insertion == kNavMeshSuccess)
            {
                EXPECT_TRUE(NavMeshStatusSucceeded(status)) << c.what;
            }
            else
            {
                EXPECT_EQ(status, c.insertion) << c.what;
            }
        }
    }
}

TEST(NavMeshDataTest, DetailRecordsKeepTheirStoredWordOrder)
{
    // Stored reversed, bytes 8 to 11 of a detail record read 00 02 00 05 and mean 5 extra vertices
    // and 2 triangles.
    NavMeshTileDescription tile = BuildNavMeshQuadGridTile(NavMeshTesting::QuadGrid(1, 1));
    tile.detailMeshes[0].vertCount = 5;
    tile.detailMeshes[0].triCount = 2;
    std::vector<uint8_t> reversed = WriteNavMeshTile(tile, Order::kReversed);
    const size_t record = sizeof(NavMeshTileHeader) + 12 * tile.verts.size() + sizeof(NavMeshPoly) * tile.polys.size();
    EXPECT_EQ(std::vector<uint8_t>(reversed.begin() + record + 8, reversed.begin() + record + 12),
              (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x05}));
    dynamic_array<uint8_t> blob(reversed.begin(), reversed.end(), kMemTest);
    LogCapture log;
    ConvertNavMeshTileToNativeOrder(blob);
    EXPECT_TRUE(log.Entries().empty());
    NavMeshDetailMesh detail;
    memcpy(&detail, blob.data() + record, sizeof(detail));
    EXPECT_EQ(detail.vertCount, 5);
    EXPECT_EQ(detail.triCount, 2);
}

class CountingTranslator : public FileReferenceTranslator
{
public:
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        written.push_back(instanceID);
        return FileReference{instanceID == 0 ? 0 : 2, int64_t(instanceID) * 0x100000001ll};
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        return reference.fileID == 2 ? int32_t(reference.localID / 0x100000001ll) : 0;
    }
    std::vector<int32_t> written;
};

TEST(NavMeshDataTest, HeightmapReferencesTravelAsFileReferencesOrRawIDs)
{
    NavMeshDataDescription description;
    description.heightmaps = {{Vector3f(1, 2, 3), 41, 0}, {Vector3f(4, 5, 6), 0, 0}};
    AssetPtr asset = MakeAsset();
    DescribeInto(*asset, description);

    // Without file references the id stands in the file id's place and the path id is 0.
    EXPECT_EQ(WriteAsset(*asset), WriteNavMeshDataObject(description));

    CountingTranslator translator;
    FileReferenceTranslator* const previousTranslator = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    const std::vector<uint8_t> inFile = WriteAsset(*asset, kTransferFlagFileReferences);
    NavMeshDataDescription stored = description;
    stored.heightmaps[0].fileID = 2;
    stored.heightmaps[0].pathID = 41 * 0x100000001ll;
    EXPECT_EQ(inFile, WriteNavMeshDataObject(stored));
    for (Order order : {Order::kNative, Order::kReversed})
    {
        AssetPtr read = MakeAsset();
        ASSERT_TRUE(ReadAsset(*read, WriteNavMeshDataObject(stored, order), order, kTransferFlagFileReferences));
        EXPECT_EQ(read->GetHeightmaps()[0].terrainData, 41);
        EXPECT_EQ(read->GetHeightmaps()[1].terrainData, 0);
    }
    SetFileReferenceTranslator(previousTranslator);

    // Read without the flag, the 64-bit path id is passed over.
    AssetPtr raw = MakeAsset();
    ASSERT_TRUE(ReadAsset(*raw, WriteNavMeshDataObject(stored), Order::kNative));
    EXPECT_EQ(raw->GetHeightmaps()[0].terrainData, 2);
}

class ListingFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

TEST(NavMeshDataTest, RemapVisitsEachTerrainInOrderAndWritesBackOnlyWhenAsked)
{
    NavMeshDataDescription description;
    description.heightmaps = {{Vector3f(), 5, 0}, {Vector3f(), 0, 0}, {Vector3f(), 9, 0}};
    description.links = {{Vector3f(1, 1, 1), Vector3f(2, 2, 2), 1.0f, 1, 1, 1}};
    for (bool writeBack : {false, true})
    {
        AssetPtr asset = MakeAsset();
        DescribeInto(*asset, description);
        ListingFunctor functor;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        asset->SerializeRemap(remapper);
        EXPECT_EQ(functor.seen, (std::vector<int32_t>{5, 0, 9}));
        const int32_t offset = writeBack ? 1000 : 0;
        EXPECT_EQ(asset->GetHeightmaps()[0].terrainData, 5 + offset);
        EXPECT_EQ(asset->GetHeightmaps()[1].terrainData, 0 + offset);
        EXPECT_EQ(asset->GetHeightmaps()[2].terrainData, 9 + offset);
        EXPECT_EQ(asset->GetOffMeshLinks()[0].m_Start, Vector3f(1, 1, 1));
    }
}

TEST(NavMeshDataTest, TypeTreeMarksTileAlignmentVectorsAndReferenceParts)
{
    AssetPtr asset = MakeAsset();
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    asset->SerializeTypeTree(generator);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "NavMeshData");

    struct Case
    {
        const char* path;
        const char* type;
        int32_t size;
        uint32_t flags;  // the flags that must be set
    } cases[] = {
        {"m_NavMeshTiles.Array.data", "NavMeshTileData", -1, 0},
        {"m_NavMeshTiles.Array.data.m_MeshData.Array", "Array", -1, kMetaFlagAlignAfter},
        {"m_NavMeshTiles.Array.data.m_MeshData.Array.data", "UInt8", 1, 0},
        {"m_NavMeshParams", "NavMeshParams", 20, 0},
        {"m_NavMeshParams.cellSize", "float", 4, 0},
        {"m_Heightmaps.Array.data", "HeightmapData", 24, 0},
        {"m_Heightmaps.Array.data.position", "Vector3f", 12, kMetaFlagVectorValue},
        {"m_Heightmaps.Array.data.terrainData", "PPtr<Object>", 12, 0},
        {"m_Heightmaps.Array.data.terrainData.m_FileID", "int", 4, kMetaFlagHidden},
        {"m_Heightmaps.Array.data.terrainData.m_PathID", "SInt64", 8, kMetaFlagHidden},
        {"m_HeightMeshes.Array.data.m_Vertices.Array.data", "Vector3f", 12, kMetaFlagVectorValue},
        {"m_HeightMeshes.Array.data.m_Indices.Array.data", "int", 4, 0},
        {"m_HeightMeshes.Array.data.m_Bounds", "AABB", 24, 0},
        {"m_HeightMeshes.Array.data.m_Bounds.m_Extent", "Vector3f", 12, kMetaFlagVectorValue},
        {"m_HeightMeshes.Array.data.m_Nodes.Array.data", "HeightMeshBVNode", 32, 0},
        {"m_HeightMeshes.Array.data.m_Nodes.Array.data.max", "Vector3f", 12, kMetaFlagVectorValue},
        {"m_OffMeshLinks.Array.data", "AutoOffMeshLinkData", 32, 0},
        {"m_OffMeshLinks.Array.data.m_LinkType", "UInt16", 2, 0},
        {"m_OffMeshLinks.Array.data.m_LinkDirection", "UInt8", 1, 0},
    };
    for (const Case& c : cases)
    {
        const TypeTreeIterator node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, c.size) << c.path;
        EXPECT_EQ(node.GetNode().m_MetaFlag & c.flags, c.flags) << c.path;
    }
    // Stream order of the members, and of a height mesh's fields.
    std::vector<std::string> members;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        members.push_back(child.Name());
    EXPECT_EQ(members, (std::vector<std::string>{"m_Name", "m_NavMeshTiles", "m_NavMeshParams", "m_Heightmaps",
                                                 "m_HeightMeshes", "m_OffMeshLinks"}));
    std::vector<std::string> meshFields;
    for (TypeTreeIterator child = root.FindChildByPath("m_HeightMeshes.Array.data").FirstChild(); !child.IsNull();
         child = child.NextSibling())
        meshFields.push_back(child.Name());
    EXPECT_EQ(meshFields, (std::vector<std::string>{"m_Vertices", "m_Indices", "m_Bounds", "m_Nodes"}));
}

// Older stored layouts for the checked read: an asset without its links list, and height meshes
// without bounds.
struct HeightMeshWithoutBounds
{
    static const char* GetTypeName() { return "HeightMeshData"; }
    dynamic_array<Vector3f> vertices{kMemTest};
    dynamic_array<int32_t> indices{kMemTest};
    dynamic_array<HeightMeshBVNode> nodes{kMemTest};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(indices, "m_Indices");
        transfer.Transfer(nodes, "m_Nodes");
    }
};

template<class HeightMesh, bool kWithLinks>
struct StoredNavMeshData
{
    static const char* GetTypeName() { return "NavMeshData"; }
    InlineString name{kMemTest};
    dynamic_array<NavMeshTileData> tiles{kMemTest};
    NavMeshParams params;
    dynamic_array<HeightmapData> heightmaps{kMemTest};
    dynamic_array<HeightMesh> meshes{kMemTest};
    dynamic_array<AutoOffMeshLinkData> links{kMemTest};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(tiles, "m_NavMeshTiles");
        transfer.Transfer(params, "m_NavMeshParams");
        transfer.Transfer(heightmaps, "m_Heightmaps");
        transfer.Transfer(meshes, "m_HeightMeshes");
        if constexpr (kWithLinks)
            transfer.Transfer(links, "m_OffMeshLinks");
    }
};

template<class Stored>
void FillStored(Stored& stored, const NavMeshDataDescription& description)
{
    stored.name.assign(description.name.c_str());
    for (const std::vector<uint8_t>& tile : description.tiles)
    {
        NavMeshTileData record;
        record.m_MeshData.assign(tile.begin(), tile.end());
        stored.tiles.push_back(record);
    }
    stored.params = NavMeshParams{description.params[0], description.params[1], description.params[2],
                                  description.params[3], description.params[4]};
    for (const NavMeshDataDescription::Heightmap& heightmap : description.heightmaps)
        stored.heightmaps.push_back(HeightmapData{heightmap.position, heightmap.fileID});
    for (const NavMeshDataDescription::Link& link : description.links)
        stored.links.push_back(AutoOffMeshLinkData{link.start, link.end, link.radius, link.linkType, link.area, link.linkDirection});
}

TEST(NavMeshDataCheckedReadTest, MatchingTreeReadsEqualInEitherByteOrder)
{
    NavMeshTesting::ScopedNavAllocationHooks hooks;
    const NavMeshDataDescription native = FixtureDescription(Order::kNative);
    for (bool swapped : {false, true})
    {
        const NavMeshDataDescription description = FixtureDescription(swapped ? Order::kReversed : Order::kNative);
        StoredNavMeshData<HeightMeshData, true> stored;
        FillStored(stored, description);
        for (const NavMeshDataDescription::HeightMesh& want : description.heightMeshes)
        {
            HeightMeshData mesh;
            mesh.m_Vertices.assign(want.vertices.begin(), want.vertices.end());
            mesh.m_Indices.assign(want.indices.begin(), want.indices.end());
            mesh.m_Nodes.assign(want.nodes.begin(), want.nodes.end());
            mesh.m_Bounds = AABB(want.center, want.extent);
            stored.meshes.push_back(mesh);
        }
        const StoredObject object = StoreLikeAFile(stored, swapped);
        AssetPtr asset = MakeAsset();
        LogCapture log;
        ASSERT_TRUE(ReadAssetChecked(*asset, object, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u)) << swapped;
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_STREQ(asset->GetName(), "Ground");
        ExpectAssetMatches(*asset, native, native.tiles);
    }
}

TEST(NavMeshDataCheckedReadTest, AbsentMembersKeepTheirValues)
{
    NavMeshDataDescription description = FixtureDescription(Order::kNative);
    StoredNavMeshData<HeightMeshWithoutBounds, false> stored;
    FillStored(stored, description);
    HeightMeshWithoutBounds mesh;
    mesh.vertices.push_back(Vector3f(1, 2, 3));
    mesh.indices.push_back(0);
    mesh.nodes.push_back(HeightMeshBVNode{Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0, 1});
    stored.meshes.push_back(mesh);
    const StoredObject object = StoreLikeAFile(stored);

    AssetPtr asset = MakeAsset();
    asset->EditOffMeshLinks().push_back(AutoOffMeshLinkData{Vector3f(7, 7, 7), Vector3f(8, 8, 8), 2.0f, 9, 9, 9});
    ASSERT_TRUE(ReadAssetChecked(*asset, object));
    ASSERT_EQ(asset->GetOffMeshLinks().size(), 1u);
    EXPECT_EQ(asset->GetOffMeshLinks()[0].m_Radius, 2.0f);
    ASSERT_EQ(asset->GetHeightMeshes().size(), 1u);
    const HeightMeshData& read = asset->GetHeightMeshes()[0];
    EXPECT_EQ(read.m_Bounds.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(read.m_Bounds.m_Extent, Vector3f(0, 0, 0));
    ASSERT_EQ(read.m_Nodes.size(), 1u);
    EXPECT_EQ(read.m_Nodes[0].n, 1);
    EXPECT_EQ(read.m_Vertices[0], Vector3f(1, 2, 3));
    EXPECT_EQ(asset->GetHeightmaps()[0].terrainData, 77);
    EXPECT_EQ(asset->GetNavMeshParams().walkableClimb, 0.4f);
}

TEST(NavMeshDataTest, CountsThatCannotFitAreRefusedBeforeAnythingIsSized)
{
    const NavMeshDataDescription description = FixtureDescription(Order::kNative);
    NavMeshDataLayout layout;
    const std::vector<uint8_t> good = WriteNavMeshDataObject(description, Order::kNative, &layout);
    // Each damaged count's list stays empty, with no storage: the rest of the stream is only read.
    struct Damaged
    {
        size_t offset;
        size_t (*size)(const NavMeshData&);
    } damaged[] = {
        {layout.tileCountOffset, [](const NavMeshData& a) { return a.GetNavMeshTiles().capacity(); }},
        {layout.heightmapCountOffset, [](const NavMeshData& a) { return a.GetHeightmaps().capacity(); }},
        {layout.heightMeshCountOffset, [](const NavMeshData& a) { return a.GetHeightMeshes().capacity(); }},
        {layout.linkCountOffset, [](const NavMeshData& a) { return a.GetOffMeshLinks().capacity(); }},
    };
    const int32_t counts[] = {-1, 0x7FFFFFFF, 0x10000000};
    for (const Damaged& d : damaged)
    {
        for (int32_t count : counts)
        {
            for (Order order : {Order::kNative, Order::kReversed})
            {
                std::vector<uint8_t> stream =
                    order == Order::kNative ? good : WriteNavMeshDataObject(FixtureDescription(Order::kReversed), order);
                PatchNavMeshDataCount(stream, d.offset, count, order);
                AssetPtr asset = MakeAsset();
                LogCapture log;
                EXPECT_FALSE(ReadAsset(*asset, stream, order)) << d.offset << " " << count;
                EXPECT_EQ(d.size(*asset), 0u) << d.offset << " " << count;
            }
        }
    }
}

TEST(NavMeshDataTest, TruncatedStreamsReadAsCorruptedInEveryReadKind)
{
    NavMeshTesting::ScopedNavAllocationHooks hooks;
    for (Order order : {Order::kNative, Order::kReversed})
    {
        const std::vector<uint8_t> whole = WriteNavMeshDataObject(FixtureDescription(order), order);
        for (size_t length = 0; length < whole.size(); length += 3)
        {
            AssetPtr asset = MakeAsset();
            LogCapture log;
            EXPECT_FALSE(ReadAsset(*asset, std::vector<uint8_t>(whole.begin(), whole.begin() + length), order)) << length;
        }
    }
    StoredNavMeshData<HeightMeshData, true> stored;
    FillStored(stored, FixtureDescription(Order::kNative));
    StoredObject object = StoreLikeAFile(stored);
    const uint32_t size = object.size;
    for (uint32_t length = 0; length < size; length += 5)
    {
        object.size = length;
        AssetPtr asset = MakeAsset();
        LogCapture log;
        EXPECT_FALSE(ReadAssetChecked(*asset, object)) << length;
    }
}

TEST(NavMeshDataTest, HeightQueryUsesTheReadAssetsMeshesInPlace)
{
    const NavMeshDataDescription description = FixtureDescription(Order::kReversed);
    AssetPtr asset = MakeAsset();
    ASSERT_TRUE(ReadAsset(*asset, WriteNavMeshDataObject(description, Order::kReversed), Order::kReversed));
    HeightMeshQuery query;
    const NavMeshParams& params = asset->GetNavMeshParams();
    query.SetParameters(1.05f * params.walkableClimb, params.cellSize);
    query.AddSurface(1, &asset->GetHeightMeshes(), &asset->GetHeightmaps(), asset->GetName());
    // The fixture's ground rises from 1 at x = 0 to 1.5 at x = 8: the square's highest corner wins.
    Vector3f p(4.0f, 1.0f, 4.0f);
    ASSERT_TRUE(query.SetPositionHeight(p));
    const float r = 1.0f / 6.0f;
    EXPECT_NEAR(p.y, 1.0f + (4.0f + r) / 16.0f, 1e-5f);
    Vector3f above(4.0f, 2.0f, 4.0f);  // limit 2.42: still the ground below
    ASSERT_TRUE(query.SetPositionHeight(above));
    EXPECT_NEAR(above.y, p.y, 1e-6f);
    Vector3f below(4.0f, 0.5f, 4.0f);  // limit 0.92: the ground lies above it
    EXPECT_FALSE(query.SetPositionHeight(below));
}

class TerrainInterfaceDouble : public TerrainInterface
{
public:
    bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) override
    {
        sampled.push_back(terrainData);
        if (terrainData == nullptr || position.x < corner.x)
            return false;
        *height = corner.y + 0.5f;
        return true;
    }
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(0, 0, 0); }
    AABB GetTerrainBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    AABB GetTerrainProbeAnchorBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    Vector3f GetTerrainPosition(Object&) override { return Vector3f(0, 0, 0); }
    std::vector<Object*> sampled;
};

TEST(NavMeshDataTest, HeightQueryTakesTerrainsThroughTheObjectTable)
{
    AssetPtr terrainData = MakeAsset();  // any loaded object stands for the terrain's data
    AssetPtr asset = MakeAsset();
    asset->EditHeightmaps().push_back(HeightmapData{Vector3f(-10, 1.0f, -10), terrainData->GetInstanceID()});
    asset->EditHeightmaps().push_back(HeightmapData{Vector3f(-10, 3.0f, -10), 0x7FFFFF01});  // not loaded

    InstallNavMeshTerrainSampler();
    HeightMeshQuery query;
    query.SetParameters(1.0f, 0.1f);
    query.AddSurface(1, &asset->GetHeightMeshes(), &asset->GetHeightmaps());
    Vector3f p(0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(query.SetPositionHeight(p));  // no terrain module

    TerrainInterfaceDouble terrain;
    SetTerrainInterface(&terrain);
    EXPECT_TRUE(query.SetPositionHeight(p));
    EXPECT_EQ(p.y, 1.5f);
    ASSERT_EQ(terrain.sampled.size(), 1u);  // the record whose object is not in memory is skipped
    EXPECT_EQ(terrain.sampled[0], terrainData.get());
    SetTerrainInterface(nullptr);
    RemoveNavMeshTerrainSampler();
    EXPECT_EQ(GetHeightMeshTerrainSampler(), nullptr);
}
// The stored tree of an asset written before its links list existed.
void DescribeLayoutBeforeLinks(TypeTree& tree)
{
    StoredNavMeshData<HeightMeshData, false> older;
    TypeTreeGenerator generator(tree, kTransferFlagFileReferences);
    generator.BeginField("Base", "NavMeshData", &older, 0);
    older.Transfer(generator);
    generator.EndField();
}

// The asset as the object of a serialized file on disk, read back through the file: without trees and
// with the class's own tree the streamed reader takes it, with a tree stored before the links list the
// checked reader does; in either byte order. The engine's own object written through the file writer
// gives the fixture writer's file byte for byte (its blobs unconverted: the player never writes
// opposite-order files).
TEST(NavMeshDataFileTest, FilesOfEitherByteOrderAndEveryStoredTreeReadBack)
{
    NavMeshTesting::ScopedNavAllocationHooks hooks;
    CountingTranslator translator;
    FileReferenceTranslator* const previousTranslator = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    const NavMeshDataDescription native = FixtureDescription(Order::kNative);

    AssetPtr source = MakeAsset();
    DescribeInto(*source, native);
    TypeTree currentTree(kMemTypeTree);
    {
        TypeTreeGenerator generator(currentTree, kTransferFlagFileReferences);
        source->SerializeTypeTree(generator);
    }
    TypeTree olderTree(kMemTypeTree);
    DescribeLayoutBeforeLinks(olderTree);

    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("Navigation.assets");
    enum Stored
    {
        kNoTree,
        kCurrentTree,
        kOlderTree,
    };
    for (bool bigEndian : {false, true})
    {
        for (Stored stored : {kNoTree, kCurrentTree, kOlderTree})
        {
            const std::string form = std::string(bigEndian ? "big-endian" : "little-endian") + " tree " +
                                     std::to_string(static_cast<int>(stored));
            NavMeshDataDescription description = FixtureDescription(bigEndian ? Order::kReversed : Order::kNative);
            // As a file stores them: terrain 77 through external file 2, the missing one as (0, 0).
            description.heightmaps[0].fileID = 2;
            description.heightmaps[0].pathID = 77 * 0x100000001ll;
            description.heightmaps[1].fileID = 0;
            NavMeshDataFileOptions options;
            options.bigEndian = bigEndian;
            options.tree = stored == kOlderTree ? &olderTree : &currentTree;
            options.typeTrees = stored != kNoTree;
            options.localID = 5;
            options.withLinks = stored != kOlderTree;
            ASSERT_TRUE(WriteNavMeshDataFileToPath(description, options, path.c_str())) << form;

            // The engine writes its blobs as they are in memory, in either byte order.
            if (stored != kOlderTree)
            {
                NavMeshDataDescription nativeTiles = description;
                nativeTiles.tiles = native.tiles;
                SerializedFileWriter writer;
                writer.SetBigEndian(bigEndian);
                writer.SetTypeTreesEnabled(stored == kCurrentTree);
                writer.AddObject(5, 238, *source);
                dynamic_array<uint8_t> engineFile(kMemTest);
                ASSERT_TRUE(writer.WriteToBuffer(engineFile)) << form;
                dynamic_array<uint8_t> fixtureFile(kMemTest);
                ASSERT_TRUE(WriteNavMeshDataFile(nativeTiles, options, fixtureFile)) << form;
                EXPECT_EQ(ToVector(engineFile), ToVector(fixtureFile)) << form;
            }

            SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
            ASSERT_EQ(kSerializedFileOpenSuccess, file->Open(path.c_str(), ResourceImageGroup(), 4096, 0)) << form;
            EXPECT_EQ(file->IsBigEndian(), bigEndian);
            EXPECT_EQ(file->GetClassOfObject(5), &g_NavMeshDataClassRecord) << form;
            AssetPtr asset = MakeAsset();
            // An older asset keeps what it had for the list it never stored.
            if (stored == kOlderTree)
                asset->EditOffMeshLinks().push_back(AutoOffMeshLinkData{Vector3f(7, 7, 7), Vector3f(8, 8, 8), 2.0f, 9, 9, 9});
            LogCapture log;
            bool readByName = false;
            file->ReadObject(5, kSerializedFileReadOnCallingThread, false, nullptr, &readByName, *asset);
            file->Release();
            EXPECT_EQ(readByName, stored == kOlderTree) << form;
            EXPECT_TRUE(log.Entries().empty()) << form << ": " << log.Entries()[0].message;
            EXPECT_STREQ(asset->GetName(), "Ground") << form;
            NavMeshDataDescription want = native;
            if (stored == kOlderTree)
                want.links = {{Vector3f(7, 7, 7), Vector3f(8, 8, 8), 2.0f, 9, 9, 9}};
            ExpectAssetMatches(*asset, want, native.tiles);

            // The converted tiles are ones the mesh takes.
            NavMeshTesting::MeshFixture fixture(NavMeshTesting::MakeParams(8.0f));
            for (const NavMeshTileData& tile : asset->GetNavMeshTiles())
            {
                if (tile.m_MeshData.empty())
                    continue;
                NavMeshPolyRef ref = 0;
                EXPECT_TRUE(NavMeshStatusSucceeded(fixture.Add(ToVector(tile.m_MeshData), 1, &ref))) << form;
            }
        }
    }
    SetFileReferenceTranslator(previousTranslator);
}

// A file whose asset claims more tiles than its record holds: either reader reports the file as
// corrupted and sizes nothing.
TEST(NavMeshDataFileTest, DamagedCountsInAFileAreReportedWithoutReadingPastTheRecord)
{
    // With a tree the file stores the layout before the links list, which the checked reader takes.
    TypeTree olderTree(kMemTypeTree);
    DescribeLayoutBeforeLinks(olderTree);
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("Damaged.assets");
    for (int form = 0; form < 4; ++form)
    {
        const bool bigEndian = (form & 1) != 0;
        const bool typeTrees = (form & 2) != 0;
        const Order order = bigEndian ? Order::kReversed : Order::kNative;
        NavMeshDataDescription description = FixtureDescription(order);
        description.heightmaps.clear();
        NavMeshDataFileOptions options;
        options.bigEndian = bigEndian;
        options.tree = &olderTree;
        options.typeTrees = typeTrees;
        options.withLinks = !typeTrees;
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteNavMeshDataFile(description, options, bytes));
        // Damage the tile count where the object's data lies in the file.
        NavMeshDataLayout layout;
        std::vector<uint8_t> data = WriteNavMeshDataObject(description, order, &layout);
        if (!options.withLinks)
            data.resize(layout.linkCountOffset);
        std::vector<uint8_t> damaged = ToVector(bytes);
        const auto found = std::search(damaged.begin(), damaged.end(), data.begin(), data.end());
        ASSERT_NE(found, damaged.end());
        const size_t start = static_cast<size_t>(found - damaged.begin());
        std::vector<uint8_t> patched = data;
        PatchNavMeshDataCount(patched, layout.tileCountOffset, 0x7FFFFFFF, order);
        std::copy(patched.begin(), patched.end(), damaged.begin() + start);
        ASSERT_TRUE(SerializeFileFixtures::WriteBytes(path, damaged.data(), damaged.size()));

        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        ASSERT_EQ(kSerializedFileOpenSuccess, file->Open(path.c_str(), ResourceImageGroup(), 4096, 0));
        AssetPtr asset = MakeAsset();
        LogCapture log;
        bool readByName = false;
        file->ReadObject(1, kSerializedFileReadOnCallingThread, false, nullptr, &readByName, *asset);
        file->Release();
        EXPECT_EQ(readByName, typeTrees) << form;
        EXPECT_FALSE(log.Entries().empty()) << form;
        EXPECT_EQ(asset->GetNavMeshTiles().capacity(), 0u) << form;
    }
}
} // namespace
