#include "Runtime/Mono/ScriptClasses/TextAsset.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const bool g_TextAssetFactoryForTests = AddCoreClassHookInstallerForTests(&TextAsset::InstallClassHooks);

TextAsset* NewTextAsset()
{
    return static_cast<TextAsset*>(Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

LabelledString Text(const std::string& bytes)
{
    return LabelledString(bytes.data(), bytes.size());
}

std::vector<uint8_t> WritePlain(TextAsset& asset)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    asset.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The stored form written out by hand: a string is its length, its bytes and zero padding to 4.
std::vector<uint8_t> StoredString(const std::string& text)
{
    std::vector<uint8_t> bytes;
    const uint32_t length = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

TEST(TextAsset, TheStoredFormIsTheNameTheTextAndThePathEachPaddedToFourBytes)
{
    struct Case
    {
        std::string text;
        size_t storedTextBytes;
    };
    const Case kCases[] = {
        {"abcde", 4 + 5 + 3},
        {"12345678", 4 + 8},
        {"", 4},
        {std::string("a\0b", 3), 4 + 3 + 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        TextAsset* asset = NewTextAsset();
        asset->SetName("notes");
        asset->SetScriptText(Text(c.text), true);
        asset->SetPathName(Text("Assets/notes.txt"));
        std::vector<uint8_t> expected = StoredString("notes");
        const std::vector<uint8_t> text = StoredString(c.text);
        EXPECT_EQ(c.storedTextBytes, text.size());
        expected.insert(expected.end(), text.begin(), text.end());
        const std::vector<uint8_t> path = StoredString("Assets/notes.txt");
        expected.insert(expected.end(), path.begin(), path.end());
        EXPECT_EQ(expected, WritePlain(*asset));

        TextAsset* copy = NewTextAsset();
        dynamic_array<uint8_t> bytes(kMemTest);
        const std::vector<uint8_t> written = WritePlain(*asset);
        bytes.assign(written.begin(), written.end());
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        copy->SerializeRead(reader);
        EXPECT_EQ(std::string(asset->GetScriptText().data(), asset->GetScriptText().size()),
                  std::string(copy->GetScriptText().data(), copy->GetScriptText().size()));
        EXPECT_EQ("Assets/notes.txt", std::string(copy->GetPathName().c_str()));
        DestroyObjectNow(asset);
        DestroyObjectNow(copy);
    }
}

TEST(TextAsset, TextTheRuntimeCannotReadKeepsOnlyItsLowBytesWhileScriptingRuns)
{
    ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
    TextAsset* asset = NewTextAsset();
    struct Case
    {
        std::string given;
        std::string keptChecked;
    };
    const Case kCases[] = {
        {"\xFF" "abc", "abc"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"x\x80y\x7F~z", "xy~z"},
        {"plain", "plain"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.given);
        asset->SetScriptTextChecked(Text(c.given));
        EXPECT_EQ(c.keptChecked, std::string(asset->GetScriptText().c_str()));
        asset->SetScriptText(Text(c.given), true);
        EXPECT_EQ(c.given, std::string(asset->GetScriptText().c_str()));
    }
    // Without a scripting manager nothing is dropped.
    DestroyObjectNow(registry);
    asset->SetScriptTextChecked(Text("\xFF" "abc"));
    EXPECT_EQ("\xFF" "abc", std::string(asset->GetScriptText().c_str()));
    EXPECT_STREQ("", asset->GetScriptClassName());
    DestroyObjectNow(asset);
}

TEST(TextAsset, TheTypeTreeMarksTheTextAsAScriptStringAndBothStringsAsAligned)
{
    TextAsset* asset = NewTextAsset();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    asset->SerializeTypeTree(generator);
    DestroyObjectNow(asset);
    // Base, then three strings of four nodes each (string, Array, size, data).
    ASSERT_EQ(13, tree.GetNodeCount());
    const char* const kNames[] = {"m_Name", "m_Script", "m_PathName"};
    const uint32_t kFlags[] = {kMetaFlagHidden, 0x4000001u, kMetaFlagHidden};
    for (int field = 0; field < 3; ++field)
    {
        SCOPED_TRACE(kNames[field]);
        const int at = 1 + 4 * field;
        EXPECT_STREQ(kNames[field], TypeTreeIterator(&tree, at).Name());
        EXPECT_STREQ("string", TypeTreeIterator(&tree, at).Type());
        EXPECT_EQ(kFlags[field], tree.GetNode(at).m_MetaFlag & 0x4000001u);
        EXPECT_NE(0u, tree.GetNode(at).m_MetaFlag & kMetaFlagChildAligns);
        EXPECT_NE(0u, tree.GetNode(at + 1).m_MetaFlag & kMetaFlagAlignAfter);
        EXPECT_STREQ("char", TypeTreeIterator(&tree, at + 3).Type());
        EXPECT_EQ(1, tree.GetNode(at + 3).m_ByteSize);
    }
}

// Stored layouts of the tests.
struct StoredTextAsset
{
    InlineString name{kMemTest};
    InlineString script{kMemTest};
    InlineString pathName{kMemTest};
    static const char* GetTypeName() { return "TextAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(pathName, "m_PathName");
    }
};

struct StoredTextAssetWithNumber
{
    InlineString name{kMemTest};
    int32_t script = 7;
    InlineString pathName{kMemTest};
    static const char* GetTypeName() { return "TextAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(pathName, "m_PathName");
    }
};

bool CheckedRead(Object& object, const StoredObject& stored)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, 0);
}

TEST(TextAsset, ACheckedReadRefusesATextLongerThanTheDataOrTheStringLimit)
{
    StoredTextAsset stored;
    stored.name.assign("n");
    stored.script.assign("hello");
    stored.pathName.assign("p");
    const StoredObject object = StoreLikeAFile(stored);
    // The name takes 4 + 1 + 3 bytes; the text's count follows, then 16 bytes of text and path.
    const uint32_t countAt = object.start + 8;
    for (uint32_t count : {0x3FFFFFFDu, 0xFFFFFFFFu, 17u})
    {
        SCOPED_TRACE(count);
        StoredObject damaged = object;
        memcpy(&damaged.stream[countAt], &count, 4);
        TextAsset* asset = NewTextAsset();
        LogCapture log;
        EXPECT_FALSE(CheckedRead(*asset, damaged));
        EXPECT_FALSE(log.Entries().empty());
        EXPECT_TRUE(asset->GetScriptText().empty());
        DestroyObjectNow(asset);
    }
    TextAsset* asset = NewTextAsset();
    EXPECT_TRUE(CheckedRead(*asset, object));
    EXPECT_EQ("hello", std::string(asset->GetScriptText().c_str()));
    EXPECT_EQ("p", std::string(asset->GetPathName().c_str()));
    DestroyObjectNow(asset);
}

TEST(TextAsset, AStoredTextOfAnotherTypeLeavesThePathAlone)
{
    StoredTextAssetWithNumber stored;
    stored.name.assign("n");
    stored.pathName.assign("Assets/path");
    TextAsset* asset = NewTextAsset();
    asset->SetScriptText(Text("before"), true);
    CheckedRead(*asset, StoreLikeAFile(stored));
    EXPECT_EQ("Assets/path", std::string(asset->GetPathName().c_str()));
    EXPECT_STREQ("n", asset->GetName());
    DestroyObjectNow(asset);
}
} // namespace
