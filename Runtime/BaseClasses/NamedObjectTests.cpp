#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
TestAsset* NewTestAsset(MemoryLabel label = kMemBaseObject)
{
    return static_cast<TestAsset*>(Object::CreateByFactory(&g_TestAssetClassRecord, 0, label, kCreateAndRegister));
}

TEST(NamedObject, NewAssetHasTheEmptyName)
{
    TestAsset* asset = NewTestAsset();
    ASSERT_NE(nullptr, asset);
    EXPECT_STREQ("", asset->GetName());
    const Object* asObject = asset;
    EXPECT_STREQ("", asObject->GetName());
    EXPECT_TRUE(asset->IsDerivedFrom(g_NamedObjectClassRecord));
    EXPECT_TRUE(asset->IsDerivedFrom(g_EditorExtensionClassRecord));
    EXPECT_STREQ("TestAsset", asset->GetClassName());
    DestroyObjectNow(asset);
}

TEST(NamedObject, SettingAnEqualNameChangesNothing)
{
    TestAsset* asset = NewTestAsset();
    ASSERT_NE(nullptr, asset);
    asset->SetName("Rock Texture");
    const char* stored = asset->GetName();
    EXPECT_STREQ("Rock Texture", stored);
    // An equal text keeps the stored copy; a different one replaces it.
    char sameText[] = "Rock Texture";
    asset->SetName(sameText);
    EXPECT_EQ(stored, asset->GetName());
    asset->SetName("Rock Texture 2");
    EXPECT_STREQ("Rock Texture 2", asset->GetName());
    asset->SetName(nullptr);
    EXPECT_STREQ("", asset->GetName());
    // Object itself keeps no name.
    Object* plain = NewTestObject();
    plain->SetName("ignored");
    EXPECT_STREQ("", plain->GetName());
    DestroyObjectNow(plain);
    DestroyObjectNow(asset);
}

std::vector<uint8_t> WrittenName(const char* name)
{
    TestAsset* asset = NewTestAsset();
    asset->SetName(name);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    EXPECT_TRUE(WriteSerializedDataToVector(
        asset, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0));
    DestroyObjectNow(asset);
    return std::vector<uint8_t>(data.begin(), data.end());
}

TEST(NamedObject, NameIsStoredAsLengthBytesAndPaddingToFour)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"", {0, 0, 0, 0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"hello", {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, WrittenName(c.name)) << c.name;
}

bool ReadName(TestAsset* asset, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTempAlloc);
    return ReadSerializedDataFromVector(
        asset, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        data, 0, kMemBaseObject);
}

TEST(NamedObject, StoredNameIsReadBackAndABadLengthIsRefused)
{
    TestAsset* asset = NewTestAsset();
    ASSERT_TRUE(ReadName(asset, {5, 0, 0, 0, 'S', 't', 'o', 'n', 'e', 0, 0, 0}));
    EXPECT_STREQ("Stone", asset->GetName());

    // A length that runs past the data is corrupt input: the read fails and no huge block is made.
    SilencedConsole quiet;
    LogCapture capture;
    const std::vector<std::vector<uint8_t>> corrupt = {
        {0xFF, 0xFF, 0xFF, 0x7F, 'a'},
        {0xFC, 0xFF, 0xFF, 0x3F},
        {9, 0, 0, 0, 'a', 'b', 'c', 'd'},
        {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z', 0},
        {2, 0},
    };
    for (const std::vector<uint8_t>& bytes : corrupt)
    {
        asset->SetName("Kept");
        capture.Clear();
        EXPECT_FALSE(ReadName(asset, bytes)) << bytes.size();
        EXPECT_FALSE(capture.Entries().empty()) << bytes.size();
        EXPECT_LT(strlen(asset->GetName()), 8u);
    }
    DestroyObjectNow(asset);
}

TEST(NamedObject, NameFromAByteSwappedFileHasItsLengthSwappedAndItsPaddingSkipped)
{
    TestAsset* asset = NewTestAsset();
    const uint8_t bytes[] = {0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    dynamic_array<uint8_t> data(bytes, bytes + sizeof(bytes), kMemTempAlloc);
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    asset->SerializeReadSwapped(reader);
    EXPECT_EQ(12u, reader.GetCachedReader().End());
    EXPECT_STREQ("hello", asset->GetName());
    DestroyObjectNow(asset);
}

TEST(NamedObject, TypeTreeHasTheNameUnderBase)
{
    InitializeCommonStringIndex(nullptr);
    TestAsset* asset = NewTestAsset();
    asset->SetName("Whatever");
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, asset, sizeof(TestAsset));
    asset->SerializeTypeTree(generator);

    struct Expected
    {
        int depth;
        const char* type;
        const char* name;
        int32_t byteSize;
        bool isArray;
    };
    const Expected expected[] = {
        {0, "NamedObject", "Base", -1, false}, {1, "string", "m_Name", -1, false},
        {2, "Array", "Array", -1, true},       {3, "int", "size", 4, false},
        {3, "char", "data", 1, false},
    };
    ASSERT_EQ(5, tree.GetNodeCount());
    for (int i = 0; i < 5; ++i)
    {
        TypeTreeIterator node(&tree, i);
        EXPECT_EQ(expected[i].depth, node.GetNode().m_Depth) << i;
        EXPECT_STREQ(expected[i].type, node.Type()) << i;
        EXPECT_STREQ(expected[i].name, node.Name()) << i;
        EXPECT_EQ(expected[i].byteSize, node.GetNode().m_ByteSize) << i;
        EXPECT_EQ(expected[i].isArray ? 1 : 0, node.GetNode().m_IsArray) << i;
    }
    EXPECT_EQ(0u, tree.GetNode(0).m_MetaFlag & 0x1u);
    EXPECT_EQ(0x1u, tree.GetNode(1).m_MetaFlag & 0x1u);
    EXPECT_EQ(0x8000u, tree.GetNode(1).m_MetaFlag & 0x8000u);
    EXPECT_EQ(0x4001u, tree.GetNode(2).m_MetaFlag & 0x4001u);
    DestroyObjectNow(asset);
}

// The stored type tree and data of a NamedObject named `name`, as a file would hold them.
struct StoredNamedObject
{
    TypeTree tree{kMemTypeTree};
    dynamic_array<uint8_t> data{kMemTempAlloc};

    explicit StoredNamedObject(const char* name)
    {
        TestAsset* source = NewTestAsset();
        source->SetName(name);
        TypeTreeGenerator generator(tree, 0, source, sizeof(TestAsset));
        source->SerializeTypeTree(generator);
        WriteSerializedDataToVector(
            source, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
            data, 0);
        DestroyObjectNow(source);
    }
};

TEST(NamedObject, CheckedReadFindsTheNameByItsStoredTree)
{
    InitializeCommonStringIndex(nullptr);
    StoredNamedObject stored("Granite");
    TestAsset* asset = NewTestAsset();
    asset->SetName("Before");
    MemoryCacheReader cache(stored.data);
    EXPECT_TRUE(SafeReadObject(*asset, stored.tree.Root(), cache, 0, static_cast<uint32_t>(stored.data.size()), 0));
    EXPECT_STREQ("Granite", asset->GetName());
    DestroyObjectNow(asset);
}

TEST(NamedObject, CheckedReadKeepsTheNameWhenNoneIsStored)
{
    InitializeCommonStringIndex(nullptr);
    // A stored layout whose root holds one int and no name.
    TypeTree tree(kMemTypeTree);
    tree.SetName(0, "Base");
    tree.SetType(0, "NamedObject");
    TypeTreeIterator other = tree.AddChild(0);
    tree.SetName(other.GetPosition(), "m_Other");
    tree.SetType(other.GetPosition(), "int");
    other.GetNode().m_ByteSize = 4;
    tree.GetNode(0).m_ByteSize = 4;
    const uint8_t bytes[] = {7, 0, 0, 0};
    dynamic_array<uint8_t> data(bytes, bytes + sizeof(bytes), kMemTempAlloc);

    TestAsset* asset = NewTestAsset();
    asset->SetName("Kept");
    MemoryCacheReader cache(data);
    EXPECT_TRUE(SafeReadObject(*asset, tree.Root(), cache, 0, static_cast<uint32_t>(data.size()), 0));
    EXPECT_STREQ("Kept", asset->GetName());
    DestroyObjectNow(asset);
}
}
