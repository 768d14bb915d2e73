// The Terrain component's stored form and its settings: the stream layout of a default terrain,
// round trips through every transfer kind, the type tree, the upgrade of older data, fields the
// stored tree lacks, reference remapping, damaged streams; the setters' checks, lightmap values
// and the height and bounds queries.
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
// As stored in files: a component keeps its game object link, which copies in memory leave out.
const uint32_t kStoredFlags = kTransferFlagNone;

std::vector<uint8_t> WriteTerrain(Terrain& terrain)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToVector(terrain, bytes, kStoredFlags));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteTerrainSwapped(Terrain& terrain)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriterSwapped writer(kStoredFlags);
    writer.GetCachedWriter().InitWrite(cache);
    terrain.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadTerrain(Terrain& terrain, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    return ReadObjectFromVector(terrain, bytes, kStoredFlags);
}

void ReadTerrainSwapped(Terrain& terrain, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(kStoredFlags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    terrain.SerializeReadSwapped(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}

bool CheckedReadTerrain(Terrain& terrain, TypeTree& tree, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(terrain, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), kStoredFlags);
}

TypeTreeIterator FindChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::string(child.Name()) == name)
            return child;
    return TypeTreeIterator();
}

template<class T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

class TerrainSerializeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Terrain = NewTerrain(9501);
        m_Copy = NewTerrain(9503);
    }
    void TearDown() override
    {
        for (Terrain* terrain : {m_Terrain, m_Copy})
        {
            terrain->m_RendererSets.clear();
            DestroyObjectNow(terrain);
        }
        DestroyObjectNow(m_Data);
    }
    static Terrain* NewTerrain(int32_t id)
    {
        return static_cast<Terrain*>(Object::CreateByFactory(&g_TerrainClassRecord, id, kMemBaseObject, kCreateAndRegister));
    }
    // A value in every stored field that differs from its default.
    void Fill(Terrain& terrain)
    {
        m_Data = NewTerrainData();
        terrain.SetTerrainData(m_Data->GetInstanceID());
        terrain.m_TreeDistance = 100.0f;
        terrain.m_TreeBillboardDistance = 20.0f;
        terrain.m_TreeCrossFadeLength = 2.0f;
        terrain.m_TreeMaximumFullLODCount = 7;
        terrain.m_DetailObjectDistance = 40.0f;
        terrain.m_DetailObjectDensity = 0.5f;
        terrain.m_HeightmapPixelError = 3.0f;
        terrain.m_SplatMapDistance = 250.0f;
        terrain.m_HeightmapMaximumLOD = 2;
        terrain.m_CastShadows = false;
        terrain.m_DrawHeightmap = false;
        terrain.m_DrawTreesAndFoliage = false;
        terrain.m_ReflectionProbeUsage = 3;
        terrain.m_MaterialType = kTerrainMaterialLegacySpecular;
        terrain.m_LegacySpecular = ColorRGBA32(1, 2, 3, 4);
        terrain.m_LegacyShininess = 0.5f;
        terrain.SetMaterialTemplate(4711);
        terrain.SetLightmapIndices(0x00050003u);
        terrain.m_LightmapTilingOffset = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
        terrain.m_LightmapTilingOffsetDynamic = Vector4f(2.0f, 3.0f, 4.0f, 5.0f);
        terrain.m_BakeLightProbesForTrees = false;
        terrain.m_DynamicUVST = Vector4f(6.0f, 7.0f, 8.0f, 9.0f);
        terrain.m_ChunkDynamicUVST = Vector4f(10.0f, 11.0f, 12.0f, 13.0f);
    }

    Terrain* m_Terrain = nullptr;
    Terrain* m_Copy = nullptr;
    TerrainData* m_Data = nullptr;
};

TEST_F(TerrainSerializeTest, ADefaultTerrainWrites168BytesAtTheStoredOffsets)
{
    const std::vector<uint8_t> bytes = WriteTerrain(*m_Terrain);
    ASSERT_EQ(168u, bytes.size());
    EXPECT_EQ(1u, bytes[12]) << "enabled";
    EXPECT_EQ(0u, bytes[13] | bytes[14] | bytes[15]) << "padding after m_Enabled";
    EXPECT_EQ(0, ValueAt<int32_t>(bytes, 16)) << "no data";
    EXPECT_EQ(5000.0f, ValueAt<float>(bytes, 28)) << "tree distance first";
    EXPECT_EQ(50, ValueAt<int32_t>(bytes, 40)) << "full LOD count";
    EXPECT_EQ(5.0f, ValueAt<float>(bytes, 52)) << "pixel error";
    EXPECT_EQ(1000.0f, ValueAt<float>(bytes, 56)) << "base map distance";
    EXPECT_EQ(0, ValueAt<int32_t>(bytes, 60)) << "maximum LOD";
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 0}), std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 68));
    EXPECT_EQ(1, ValueAt<int32_t>(bytes, 68)) << "reflection probe usage";
    EXPECT_EQ(0xFF7F7F7Fu, ValueAt<uint32_t>(bytes, 76));
    EXPECT_EQ(0.078125f, ValueAt<float>(bytes, 80));
    EXPECT_EQ(0xFFFFu, ValueAt<uint16_t>(bytes, 96));
    EXPECT_EQ(0xFFFFu, ValueAt<uint16_t>(bytes, 98));
    EXPECT_EQ(1.0f, ValueAt<float>(bytes, 100));
    EXPECT_EQ(1.0f, ValueAt<float>(bytes, 116));
    EXPECT_EQ(1u, bytes[132]) << "bake light probes for trees";
    EXPECT_EQ(1.0f, ValueAt<float>(bytes, 152)) << "chunk scale-offset last";
}

TEST_F(TerrainSerializeTest, EveryTransferKindRoundTripsBitForBit)
{
    Fill(*m_Terrain);
    const std::vector<uint8_t> original = WriteTerrain(*m_Terrain);
    ASSERT_EQ(168u, original.size());
    EXPECT_EQ(m_Data->GetInstanceID(), ValueAt<int32_t>(original, 16));
    EXPECT_EQ(4711, ValueAt<int32_t>(original, 84));
    EXPECT_EQ(3u, ValueAt<uint16_t>(original, 96));
    EXPECT_EQ(5u, ValueAt<uint16_t>(original, 98));

    ASSERT_TRUE(ReadTerrain(*m_Copy, original));
    EXPECT_EQ(original, WriteTerrain(*m_Copy)) << "streamed";
    EXPECT_EQ(m_Data, m_Copy->GetTerrainData());

    m_Copy->ResetToDefaults();
    ReadTerrainSwapped(*m_Copy, WriteTerrainSwapped(*m_Terrain));
    EXPECT_EQ(original, WriteTerrain(*m_Copy)) << "byte-swapped";
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), m_Copy->m_LegacySpecular) << "colour bytes keep their order";

    m_Copy->ResetToDefaults();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Terrain, tree, kStoredFlags);
    ASSERT_TRUE(CheckedReadTerrain(*m_Copy, tree, original));
    EXPECT_EQ(original, WriteTerrain(*m_Copy)) << "checked; version 3 keeps the stored material type";
}

TEST_F(TerrainSerializeTest, TheTypeTreeNamesVersionsFlagsAndAlignsAsStored)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Terrain, tree, kStoredFlags);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Terrain", root.Type());
    EXPECT_EQ(3, root.GetNode().m_Version);
    const char* order[] = {"m_GameObject", "m_Enabled", "m_TerrainData", "m_TreeDistance", "m_TreeBillboardDistance",
                           "m_TreeCrossFadeLength", "m_TreeMaximumFullLODCount", "m_DetailObjectDistance",
                           "m_DetailObjectDensity", "m_HeightmapPixelError", "m_SplatMapDistance", "m_HeightmapMaximumLOD",
                           "m_CastShadows", "m_DrawHeightmap", "m_DrawTreesAndFoliage", "m_ReflectionProbeUsage",
                           "m_MaterialType", "m_LegacySpecular", "m_LegacyShininess", "m_MaterialTemplate",
                           "m_LightmapIndex", "m_LightmapIndexDynamic", "m_LightmapTilingOffset",
                           "m_LightmapTilingOffsetDynamic", "m_BakeLightProbesForTrees", "m_DynamicUVST", "m_ChunkDynamicUVST"};
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.Name());
    EXPECT_EQ(std::vector<std::string>(std::begin(order), std::end(order)), names);

    struct Case
    {
        const char* name;
        const char* type;
        int version;
        uint32_t flags;
    };
    const Case cases[] = {
        {"m_TerrainData", "PPtr<TerrainData>", 1, 0},
        {"m_DrawHeightmap", "bool", 1, 0},
        {"m_DrawTreesAndFoliage", "bool", 1, kMetaFlagAlignAfter},
        {"m_LegacySpecular", "ColorRGBA", 2, kMetaFlagVectorValue},
        {"m_MaterialTemplate", "PPtr<Material>", 1, 0},
        {"m_LightmapIndex", "UInt16", 1, 0x800001u},
        {"m_LightmapIndexDynamic", "UInt16", 1, 0x800001u},
        {"m_LightmapTilingOffset", "Vector4f", 1, 0xA00001u},
        {"m_BakeLightProbesForTrees", "bool", 1, kMetaFlagAlignAfter},
        {"m_ChunkDynamicUVST", "Vector4f", 1, 0xA00001u},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator node = FindChild(root, c.name);
        ASSERT_FALSE(node.IsNull()) << c.name;
        EXPECT_STREQ(c.type, node.Type()) << c.name;
        EXPECT_EQ(c.version, node.GetNode().m_Version) << c.name;
        EXPECT_EQ(c.flags, node.GetNode().m_MetaFlag & ~kMetaFlagChildAligns) << c.name;
    }
    TypeTreeIterator data = FindChild(root, "m_TerrainData");
    EXPECT_STREQ("m_FileID", data.FirstChild().Name());
    EXPECT_EQ(1u, data.FirstChild().GetNode().m_MetaFlag & kMetaFlagHidden);
    EXPECT_STREQ("rgba", FindChild(root, "m_LegacySpecular").FirstChild().Name());
}

TEST_F(TerrainSerializeTest, DataStoredBeforeVersion3TakesItsMaterialTypeFromTheTemplate)
{
    m_Terrain->m_MaterialType = kTerrainMaterialStandard;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Terrain, tree, kStoredFlags);
    tree.Root().GetNode().m_Version = 2;

    const std::vector<uint8_t> withoutTemplate = WriteTerrain(*m_Terrain);
    m_Copy->m_MaterialType = kTerrainMaterialLegacySpecular;
    ASSERT_TRUE(CheckedReadTerrain(*m_Copy, tree, withoutTemplate));
    EXPECT_EQ(kTerrainMaterialLegacyDiffuse, m_Copy->m_MaterialType) << "whatever the stored type";

    m_Terrain->SetMaterialTemplate(4711);
    ASSERT_TRUE(CheckedReadTerrain(*m_Copy, tree, WriteTerrain(*m_Terrain)));
    EXPECT_EQ(kTerrainMaterialCustom, m_Copy->m_MaterialType);
    EXPECT_EQ(4711, m_Copy->m_MaterialTemplate);

    tree.Root().GetNode().m_Version = 3;
    ASSERT_TRUE(CheckedReadTerrain(*m_Copy, tree, withoutTemplate));
    EXPECT_EQ(kTerrainMaterialStandard, m_Copy->m_MaterialType) << "the current version keeps the stored type";

    // The plain read never upgrades: it has no stored version to go by.
    m_Copy->m_MaterialType = kTerrainMaterialLegacySpecular;
    m_Terrain->m_MaterialType = kTerrainMaterialLegacySpecular;
    ASSERT_TRUE(ReadTerrain(*m_Copy, WriteTerrain(*m_Terrain)));
    EXPECT_EQ(kTerrainMaterialLegacySpecular, m_Copy->m_MaterialType);
}

TEST_F(TerrainSerializeTest, FieldsTheStoredTreeLacksKeepTheirValuesAndAnUnchangedReferenceKeepsTheSets)
{
    Fill(*m_Terrain);
    const std::vector<uint8_t> stored = WriteTerrain(*m_Terrain);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Terrain, tree, kStoredFlags);
    tree.SetName(FindChild(tree.Root(), "m_DynamicUVST").GetPosition(), "m_RetiredUVST");
    tree.SetName(FindChild(tree.Root(), "m_ChunkDynamicUVST").GetPosition(), "m_RetiredChunkUVST");
    tree.SetName(FindChild(tree.Root(), "m_TerrainData").GetPosition(), "m_RetiredData");

    m_Copy->m_DynamicUVST = Vector4f(1.5f, 2.5f, 3.5f, 4.5f);
    TerrainData* kept = NewTerrainData();
    m_Copy->SetTerrainData(kept->GetInstanceID());
    ASSERT_TRUE(CheckedReadTerrain(*m_Copy, tree, stored));
    EXPECT_EQ(Vector4f(1.5f, 2.5f, 3.5f, 4.5f), m_Copy->m_DynamicUVST);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), m_Copy->m_ChunkDynamicUVST);
    EXPECT_EQ(kept, m_Copy->GetTerrainData()) << "a reference the tree lacks is not applied";
    EXPECT_EQ(100.0f, m_Copy->m_TreeDistance) << "the named fields are read";
    EXPECT_EQ(Vector4f(2.0f, 3.0f, 4.0f, 5.0f), m_Copy->m_LightmapTilingOffsetDynamic);

    // A set left in place survives a read that stores the reference the terrain already has.
    m_Copy->SetTerrainData(m_Data->GetInstanceID());
    m_Copy->m_RendererSets.push_back(TerrainRendererSet{nullptr, nullptr, nullptr, nullptr, 12u});
    ASSERT_TRUE(ReadTerrain(*m_Copy, stored));
    EXPECT_EQ(1u, m_Copy->m_RendererSets.size());
    m_Copy->SetTerrainData(kept->GetInstanceID());
    EXPECT_EQ(0u, m_Copy->m_RendererSets.size()) << "a changed reference drops the sets";
    m_Copy->SetTerrainData(0);
    DestroyObjectNow(kept);
}

TEST_F(TerrainSerializeTest, RemappingHandsBothReferencesOverWithoutWritingThemBack)
{
    Fill(*m_Terrain);
    struct Recorder : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
        {
            visited.push_back(instanceID);
            flags.push_back(metaFlags);
            return instanceID + 1;
        }
        std::vector<int32_t> visited;
        std::vector<uint32_t> flags;
    } recorder;
    PPtrRemapper remapper(kMetaFlagNone, true);
    remapper.SetGenerateIDFunctor(&recorder);
    m_Terrain->SerializeRemap(remapper);
    ASSERT_GE(recorder.visited.size(), 2u);
    const size_t last = recorder.visited.size();
    EXPECT_EQ(m_Data->GetInstanceID(), recorder.visited[last - 2]);
    EXPECT_EQ(4711, recorder.visited[last - 1]);
    EXPECT_EQ(m_Data, m_Terrain->GetTerrainData());
    EXPECT_EQ(4711, m_Terrain->m_MaterialTemplate);
}

TEST_F(TerrainSerializeTest, DamagedStreamsAndWrongClassReferencesAreRefused)
{
    Fill(*m_Terrain);
    std::vector<uint8_t> stored = WriteTerrain(*m_Terrain);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Terrain, tree, kStoredFlags);
    const std::vector<uint8_t> truncated(stored.begin(), stored.begin() + 90);
    EXPECT_FALSE(ReadTerrain(*m_Copy, truncated));
    EXPECT_FALSE(CheckedReadTerrain(*m_Copy, tree, truncated));

    // A reference to an object of another class resolves to no data.
    Terrain* other = NewTerrain(9511);
    const int32_t otherID = other->GetInstanceID();
    memcpy(stored.data() + 16, &otherID, sizeof(otherID));
    ASSERT_TRUE(ReadTerrain(*m_Copy, stored));
    EXPECT_EQ(otherID, m_Copy->m_TerrainData);
    EXPECT_EQ(nullptr, m_Copy->GetTerrainData());
    m_Copy->SetTerrainData(0);
    DestroyObjectNow(other);
}
} // namespace
