#include "Runtime/SceneManager/PreloadData.h"

#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
PreloadData* NewPreloadData()
{
    return static_cast<PreloadData*>(Object::CreateByFactory(&g_PreloadDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

std::vector<std::string> DependencyNames(const PreloadData& data)
{
    std::vector<std::string> names;
    for (const InternedString& name : data.m_Dependencies)
        names.emplace_back(name.c_str());
    return names;
}

// Little-endian bytes as the plain writer lays them out, built by hand.
struct ExpectedBytes
{
    std::vector<uint8_t> bytes;
    ExpectedBytes& Int32(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    ExpectedBytes& Int64(int64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
        return *this;
    }
    ExpectedBytes& String(const char* text)
    {
        const size_t length = strlen(text);
        Int32(static_cast<int32_t>(length));
        bytes.insert(bytes.end(), text, text + length);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

std::vector<uint8_t> WritePlain(PreloadData& data)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cacheWriter(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cacheWriter);
    data.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadInto(PreloadData& data, const std::vector<uint8_t>& source, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes.assign(source.begin(), source.end());
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        data.SerializeReadSwapped(reader);
    }
    else
    {
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        data.SerializeRead(reader);
    }
}

// The plain layout with every count, length, file id and path id turned big-endian.
std::vector<uint8_t> SwapLayout(const char* name, const std::vector<int32_t>& fileIDs, const std::vector<const char*>& names)
{
    ExpectedBytes little;
    std::vector<uint8_t> swapped;
    auto int32 = [&](int32_t value) {
        for (int i = 3; i >= 0; --i)
            swapped.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    };
    auto text = [&](const char* value) {
        const size_t length = strlen(value);
        int32(static_cast<int32_t>(length));
        swapped.insert(swapped.end(), value, value + length);
        while (swapped.size() % 4 != 0)
            swapped.push_back(0);
    };
    text(name);
    int32(static_cast<int32_t>(fileIDs.size()));
    for (int32_t fileID : fileIDs)
    {
        int32(fileID);
        for (int i = 0; i < 8; ++i)
            swapped.push_back(0);
    }
    int32(static_cast<int32_t>(names.size()));
    for (const char* value : names)
        text(value);
    return swapped;
}

class PreloadDataTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (PreloadData* data : m_Made)
            DestroyObjectNow(data);
    }
    PreloadData* Make()
    {
        m_Made.push_back(NewPreloadData());
        return m_Made.back();
    }
    std::vector<PreloadData*> m_Made;
};

TEST_F(PreloadDataTest, TheClassIsRegisteredAsANamedObjectWithItsFactory)
{
    const ClassRecord* record = FindClassByID(150);
    ASSERT_EQ(&g_PreloadDataClassRecord, record);
    EXPECT_STREQ("PreloadData", record->className);
    EXPECT_TRUE(record->IsDerivedFrom(g_NamedObjectClassRecord));
    PreloadData* data = Make();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(&g_PreloadDataClassRecord, data->GetClassRecord());
}

TEST_F(PreloadDataTest, WrittenWithoutReferenceConversionTheInstanceIDsAreTheFileIDsWithPathIDZero)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> assets;
        std::vector<const char*> dependencies;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"preload", {12, -40, 7}, {}},
        {"p", {100}, {"bundles/forest", "ui", "abcd"}},
    };
    for (const Case& c : cases)
    {
        PreloadData* data = Make();
        data->SetName(c.name);
        for (int32_t id : c.assets)
            data->m_Assets.push_back(PreloadAssetReference{id});
        for (const char* name : c.dependencies)
        {
            data->m_Dependencies.emplace_back();
            data->m_Dependencies.back().Set(name);
        }
        ExpectedBytes expected;
        expected.String(c.name).Int32(static_cast<int32_t>(c.assets.size()));
        for (int32_t id : c.assets)
            expected.Int32(id).Int64(0);
        // An empty list writes one zero count.
        expected.Int32(static_cast<int32_t>(c.dependencies.size()));
        for (const char* name : c.dependencies)
            expected.String(name);
        const std::vector<uint8_t> written = WritePlain(*data);
        EXPECT_EQ(expected.bytes, written) << c.name;

        for (bool swapped : {false, true})
        {
            PreloadData* read = Make();
            ReadInto(*read, swapped ? SwapLayout(c.name, c.assets, c.dependencies) : written, swapped);
            EXPECT_STREQ(c.name, read->GetName());
            dynamic_array<int32_t> assets(kMemTest);
            read->GetAssets(assets);
            EXPECT_EQ(c.assets, std::vector<int32_t>(assets.begin(), assets.end())) << c.name << swapped;
            EXPECT_EQ(std::vector<std::string>(c.dependencies.begin(), c.dependencies.end()), DependencyNames(*read));
        }
    }
}

TEST_F(PreloadDataTest, GetAssetsReplacesTheArrayAndEmptiesItForNoAssets)
{
    PreloadData* data = Make();
    dynamic_array<int32_t> assets(kMemTest);
    assets.push_back(5);
    assets.push_back(6);
    data->GetAssets(assets);
    EXPECT_TRUE(assets.empty());
    data->m_Assets.push_back(PreloadAssetReference{30});
    assets.push_back(9);
    data->GetAssets(assets);
    EXPECT_EQ((std::vector<int32_t>{30}), std::vector<int32_t>(assets.begin(), assets.end()));
}

TEST_F(PreloadDataTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    struct Row
    {
        int depth;
        const char* name;
        const char* type;
        int32_t size;
        bool isArray;
    };
    const Row expected[] = {
        {0, "Base", "PreloadData", -1, false},
        {1, "m_Name", "string", -1, false},
        {2, "Array", "Array", -1, true},
        {3, "size", "int", 4, false},
        {3, "data", "char", 1, false},
        {1, "m_Assets", "vector", -1, false},
        {2, "Array", "Array", -1, true},
        {3, "size", "int", 4, false},
        {3, "data", "PPtr<Object>", 12, false},
        {4, "m_FileID", "int", 4, false},
        {4, "m_PathID", "SInt64", 8, false},
        {1, "m_Dependencies", "vector", -1, false},
        {2, "Array", "Array", -1, true},
        {3, "size", "int", 4, false},
        {3, "data", "string", -1, false},
        {4, "Array", "Array", -1, true},
        {5, "size", "int", 4, false},
        {5, "data", "char", 1, false},
    };
    PreloadData* data = Make();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    data->SerializeTypeTree(generator);
    ASSERT_EQ(static_cast<int>(sizeof(expected) / sizeof(expected[0])), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].depth, record.m_Depth);
        EXPECT_STREQ(expected[i].name, node.Name());
        EXPECT_STREQ(expected[i].type, node.Type());
        EXPECT_EQ(expected[i].size, record.m_ByteSize);
        EXPECT_EQ(expected[i].isArray, record.m_IsArray != 0);
    }
    // The name of every dependency is aligned to 4 after its bytes.
    EXPECT_NE(0u, tree.GetNode(15).m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_NE(0u, tree.GetNode(14).m_MetaFlag & kMetaFlagChildAligns);
}

TEST_F(PreloadDataTest, TheRemapperVisitsEveryAssetAndStoresItsAnswer)
{
    PreloadData* data = Make();
    for (int32_t id : {4, 8, 0, 16})
        data->m_Assets.push_back(PreloadAssetReference{id});
    struct Doubler : RemapFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID * 2 + 1;
        }
    } doubler;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&doubler);
    data->SerializeRemap(remapper);
    EXPECT_EQ((std::vector<int32_t>{4, 8, 0, 16}), doubler.seen);
    dynamic_array<int32_t> assets(kMemTest);
    data->GetAssets(assets);
    EXPECT_EQ((std::vector<int32_t>{9, 17, 1, 33}), std::vector<int32_t>(assets.begin(), assets.end()));
}

TEST_F(PreloadDataTest, StoredCountsBeyondTheDataReadAsEmptyLists)
{
    PreloadData* data = Make();
    data->m_Assets.push_back(PreloadAssetReference{3});
    data->m_Dependencies.emplace_back();
    data->m_Dependencies.back().Set("bundle");
    std::vector<uint8_t> bytes = WritePlain(*data);
    // The name is empty (4 bytes), the asset count follows.
    const int32_t hugeCount = 0x7FFFFFF0;
    memcpy(bytes.data() + 4, &hugeCount, sizeof(hugeCount));
    PreloadData* read = Make();
    ObjectTestFixtures::SilencedConsole quiet;
    ReadInto(*read, bytes, false);
    EXPECT_TRUE(read->m_Assets.empty());
}
} // namespace

namespace
{
// Another layout of the class: a field the class does not know before the assets, and no
// dependency names. Only a read by name finds the assets behind the unknown field.
struct StoredOtherPreloadLayout
{
    InlineString m_Name{kMemTest};
    int32_t m_Unknown = 77;
    dynamic_array<StoredObjectReference> m_Assets{kMemTest};
    static const char* GetTypeName() { return "PreloadData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(m_Unknown, "m_Unknown");
        transfer.Transfer(m_Assets, "m_Assets");
    }
};

TEST(PreloadDataFile, AnotherStoredLayoutIsReadByNameAndAMissingFieldKeepsItsValue)
{
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File("sharedassets7.assets");
    StoredOtherPreloadLayout stored;
    stored.m_Name = "other";
    // Local ids 5 and 6 of this file (file id 0).
    stored.m_Assets.push_back(StoredObjectReference{0, 5});
    stored.m_Assets.push_back(StoredObjectReference{0, 6});
    SerializedFileWriter writer;
    writer.AddObject(1, 150, stored);
    ASSERT_TRUE(writer.WriteToPath(path.c_str()));

    PersistentObjectManager* manager = GetPersistentObjectManager();
    const int32_t instanceID = manager->InstanceIDFromPathAndFileID(path, 1);
    Object* object = ReadObjectByInstanceID(instanceID);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(&g_PreloadDataClassRecord, object->GetClassRecord());
    PreloadData* read = static_cast<PreloadData*>(object);
    EXPECT_STREQ("other", read->GetName());
    dynamic_array<int32_t> assets(kMemTest);
    read->GetAssets(assets);
    EXPECT_EQ((std::vector<int32_t>{manager->InstanceIDFromPathAndFileID(path, 5),
                                    manager->InstanceIDFromPathAndFileID(path, 6)}),
              std::vector<int32_t>(assets.begin(), assets.end()));
    EXPECT_TRUE(read->m_Dependencies.empty());
    DestroyObjectNow(object);
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(path);
}
} // namespace
