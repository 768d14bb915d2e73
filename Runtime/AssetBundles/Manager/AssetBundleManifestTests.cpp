#include "Runtime/AssetBundles/Manager/AssetBundleManifest.h"

#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline const bool g_AssetBundleManifestClassForTests =
    AddCoreClassHookInstallerForTests(&AssetBundleManifest::InstallClassHooks);

namespace
{
typedef std::vector<std::string> Names;

struct StoredInfo
{
    int32_t index;
    std::vector<int32_t> dependencies;
    uint8_t hashSeed = 0;
};

struct ManifestContent
{
    std::vector<std::pair<int32_t, const char*>> names;
    std::vector<StoredInfo> infos;
    std::vector<int32_t> variants;
};

Names ToNames(const AssetBundleNameList& list)
{
    Names names;
    for (const LabelledString& name : list)
        names.emplace_back(name.data(), name.size());
    return names;
}

Hash128 SeededHash(uint8_t seed)
{
    Hash128 hash;
    for (int i = 0; i < 16 && seed != 0; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(seed + i);
    return hash;
}

class AssetBundleManifestTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (AssetBundleManifest* manifest : m_Made)
            DestroyObjectNow(manifest);
    }
    AssetBundleManifest* Make()
    {
        m_Made.push_back(static_cast<AssetBundleManifest*>(
            Object::CreateByFactory(&g_AssetBundleManifestClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
        return m_Made.back();
    }
    // The tables filled in the given order, as a read fills them.
    AssetBundleManifest* Make(const ManifestContent& content)
    {
        AssetBundleManifest* manifest = Make();
        for (const auto& name : content.names)
        {
            AssetBundleNameEntry entry;
            entry.first = name.first;
            entry.second.Set(name.second, kMemString);
            manifest->m_AssetBundleNames.entries.push_back(entry);
        }
        for (const StoredInfo& info : content.infos)
        {
            AssetBundleInfoEntry entry;
            entry.first = info.index;
            entry.second.AssetBundleHash = SeededHash(info.hashSeed);
            for (int32_t dependency : info.dependencies)
                entry.second.AssetBundleDependencies.indices.push_back(dependency);
            manifest->m_AssetBundleInfos.entries.push_back(entry);
        }
        for (int32_t variant : content.variants)
            manifest->m_AssetBundlesWithVariant.indices.push_back(variant);
        return manifest;
    }
    static std::vector<std::pair<int32_t, std::string>> NamesTable(const AssetBundleManifest& manifest)
    {
        std::vector<std::pair<int32_t, std::string>> table;
        for (const AssetBundleNameEntry& entry : manifest.m_AssetBundleNames.entries)
            table.emplace_back(entry.first, entry.second.c_str());
        return table;
    }
    static std::vector<int32_t> InfoIndices(const AssetBundleManifest& manifest)
    {
        std::vector<int32_t> indices;
        for (const AssetBundleInfoEntry& entry : manifest.m_AssetBundleInfos.entries)
            indices.push_back(entry.first);
        return indices;
    }
    std::vector<AssetBundleManifest*> m_Made;
};

TEST_F(AssetBundleManifestTest, ANewManifestIsAnEmptyNamedObjectThatAnswersNothing)
{
    ASSERT_EQ(&g_AssetBundleManifestClassRecord, FindClassByID(290));
    AssetBundleManifest* manifest = Make();
    EXPECT_TRUE(manifest->IsDerivedFrom(g_NamedObjectClassRecord));
    EXPECT_EQ(61u, manifest->GetHideFlags());
    AssetBundleNameList list;
    list.emplace_back("stale");
    manifest->GetAllAssetBundles(list);
    EXPECT_TRUE(list.empty());
    list.emplace_back("stale");
    manifest->GetAllAssetBundlesWithVariant(list);
    EXPECT_TRUE(list.empty());
    list.emplace_back("stale");
    manifest->GetDirectDependencies("a", list);
    EXPECT_TRUE(list.empty());
    list.emplace_back("stale");
    manifest->GetAllDependencies("a", list);
    EXPECT_TRUE(list.empty());

    LogCapture capture;
    EXPECT_EQ(Hash128(), manifest->GetAssetBundleHash("Some\\Bundle"));
    ASSERT_EQ(1u, capture.Entries().size());
    // The name as the caller gave it.
    EXPECT_EQ("AssetBundle with name \"Some\\Bundle\" doesn't exist in the AssetBundleManifest.",
              capture.Entries()[0].message);
    EXPECT_TRUE(manifest->m_AssetBundleNames.entries.empty());
    EXPECT_TRUE(manifest->m_AssetBundleInfos.entries.empty());
}

TEST_F(AssetBundleManifestTest, NamesAreFoundByFoldingTheAskedNameOnly)
{
    struct Case
    {
        std::vector<std::pair<int32_t, const char*>> stored;
        const char* asked;
        int32_t index;
    };
    const Case cases[] = {
        {{{4, "ui/hud"}}, "ui/hud", 4},
        {{{4, "ui/hud"}}, "UI\\Hud", 4},
        {{{4, "ui/hud"}}, "ui/hud2", -1},
        // Stored names are compared as stored.
        {{{4, "UI/hud"}}, "UI/hud", -1},
        {{{4, "ui\\hud"}}, "ui\\hud", -1},
        // Bytes beyond ASCII stay as they are.
        {{{1, "caf\xc3\xa9"}}, "CAF\xc3\xa9", 1},
        {{{1, "caf\xc3\xa9"}}, "caf\xc3\x89", -1},
        // The lower index of two equal names wins.
        {{{2, "dup"}, {7, "dup"}}, "DUP", 2},
        // A null name is the empty name.
        {{{3, "x"}, {5, ""}}, nullptr, 5},
        {{{3, "x"}}, nullptr, -1},
        {{}, "", -1},
    };
    for (const Case& c : cases)
    {
        AssetBundleManifest* manifest = Make(ManifestContent{c.stored, {}, {}});
        EXPECT_EQ(c.index, manifest->GetBundleIndex(c.asked)) << (c.asked != nullptr ? c.asked : "(null)");
    }
}

// What a query answers and what the manifest holds afterwards.
enum QueryKind
{
    kAll,
    kVariants,
    kDirect,
    kEveryDependency,
};

TEST_F(AssetBundleManifestTest, QueriesAnswerSortedNamesAndInsertOnlyWhereTheyTakeEntries)
{
    typedef std::vector<std::pair<int32_t, std::string>> Table;
    struct Case
    {
        const char* label;
        ManifestContent content;
        QueryKind kind;
        const char* asked;
        Names expected;
        Table namesAfter;
        std::vector<int32_t> infosAfter;
    };
    const Case cases[] = {
        {"sorted by unsigned bytes, shorter first, duplicates kept",
         {{{0, "b"}, {1, "ab"}, {2, "a"}, {3, "B"}, {4, "\xc3\xa9"}, {5, "a"}}, {}, {}},
         kAll, nullptr, {"B", "a", "a", "ab", "b", "\xc3\xa9"},
         {{0, "b"}, {1, "ab"}, {2, "a"}, {3, "B"}, {4, "\xc3\xa9"}, {5, "a"}}, {}},
        {"variants by name; a variant without a name entry gets an empty one",
         {{{1, "z"}, {3, "m"}}, {}, {3, 2, 1}},
         kVariants, nullptr, {"", "m", "z"}, {{1, "z"}, {2, ""}, {3, "m"}}, {}},
        {"a cycle: the other bundle only",
         {{{0, "a"}, {1, "b"}}, {{0, {1}}, {1, {0}}}, {}},
         kEveryDependency, "A", {"b"}, {{0, "a"}, {1, "b"}}, {0, 1}},
        {"a cycle: direct dependencies",
         {{{0, "a"}, {1, "b"}}, {{0, {1}}, {1, {0}}}, {}},
         kDirect, "a", {"b"}, {{0, "a"}, {1, "b"}}, {0, 1}},
        {"self-dependency: in its direct list",
         {{{0, "a"}}, {{0, {0}}}, {}},
         kDirect, "a", {"a"}, {{0, "a"}}, {0}},
        {"self-dependency: not among all dependencies",
         {{{0, "a"}}, {{0, {0}}}, {}},
         kEveryDependency, "a", {}, {{0, "a"}}, {0}},
        {"a dependency listed twice is listed twice",
         {{{0, "a"}, {1, "c"}, {2, "b"}}, {{0, {1, 2, 1}}}, {}},
         kDirect, "a", {"b", "c", "c"}, {{0, "a"}, {1, "c"}, {2, "b"}}, {0}},
        {"indirect dependencies once each, depth first over infos",
         {{{0, "root"}, {1, "mid"}, {2, "leaf"}, {3, "side"}},
          {{0, {1, 3}}, {1, {2, 3}}, {2, {}}, {3, {2}}}, {}},
         kEveryDependency, "ROOT", {"leaf", "mid", "side"},
         {{0, "root"}, {1, "mid"}, {2, "leaf"}, {3, "side"}}, {0, 1, 2, 3}},
        {"a dependency without a name entry gives an empty name, which stays",
         {{{0, "a"}, {5, "e"}}, {{0, {5, 3}}}, {}},
         kDirect, "a", {"", "e"}, {{0, "a"}, {3, ""}, {5, "e"}}, {0}},
        {"all dependencies also insert missing names, but no infos",
         {{{0, "a"}, {5, "e"}}, {{0, {3}}, {3, {5, 9}}}, {}},
         kEveryDependency, "a", {"", "", "e"}, {{0, "a"}, {3, ""}, {5, "e"}, {9, ""}}, {0, 3}},
        {"a named bundle without an info: all dependencies change nothing",
         {{{0, "a"}, {4, "d"}}, {{0, {4}}}, {}},
         kEveryDependency, "d", {}, {{0, "a"}, {4, "d"}}, {0}},
        {"a named bundle without an info: direct dependencies insert an empty info",
         {{{0, "a"}, {4, "d"}}, {{0, {4}}}, {}},
         kDirect, "d", {}, {{0, "a"}, {4, "d"}}, {0, 4}},
        {"an unknown name answers nothing and inserts nothing",
         {{{0, "a"}}, {{0, {7}}}, {}},
         kEveryDependency, "x", {}, {{0, "a"}}, {0}},
        {"an unknown name for direct dependencies",
         {{{0, "a"}}, {{0, {7}}}, {}},
         kDirect, "x", {}, {{0, "a"}}, {0}},
    };
    for (const Case& c : cases)
    {
        AssetBundleManifest* manifest = Make(c.content);
        AssetBundleNameList list;
        list.emplace_back("stale");
        switch (c.kind)
        {
            case kAll: manifest->GetAllAssetBundles(list); break;
            case kVariants: manifest->GetAllAssetBundlesWithVariant(list); break;
            case kDirect: manifest->GetDirectDependencies(c.asked, list); break;
            case kEveryDependency: manifest->GetAllDependencies(c.asked, list); break;
        }
        EXPECT_EQ(c.expected, ToNames(list)) << c.label;
        EXPECT_EQ(c.namesAfter, NamesTable(*manifest)) << c.label;
        EXPECT_EQ(c.infosAfter, InfoIndices(*manifest)) << c.label;
    }
}

TEST_F(AssetBundleManifestTest, AnInsertedNameIsListedByLaterQueries)
{
    AssetBundleManifest* manifest = Make(ManifestContent{{{0, "a"}}, {{0, {2}}}, {}});
    AssetBundleNameList list;
    manifest->GetAllAssetBundles(list);
    EXPECT_EQ(Names{"a"}, ToNames(list));
    manifest->GetDirectDependencies("a", list);
    manifest->GetAllAssetBundles(list);
    EXPECT_EQ((Names{"", "a"}), ToNames(list));
    // The empty name is now a bundle of its own.
    EXPECT_EQ(2, manifest->GetBundleIndex(nullptr));
}

TEST_F(AssetBundleManifestTest, HashesOfKnownNamesAndOfNamesWithoutInfo)
{
    AssetBundleManifest* manifest = Make(ManifestContent{{{0, "a"}, {1, "b"}}, {{0, {}, 0x40}}, {}});
    LogCapture capture;
    Hash128 expected;
    for (int i = 0; i < 16; ++i)
        expected.hashData.bytes[i] = static_cast<uint8_t>(0x40 + i);
    EXPECT_EQ(expected, manifest->GetAssetBundleHash("A"));
    // A name without an info: a zero hash, an inserted info and no warning.
    EXPECT_EQ(Hash128(), manifest->GetAssetBundleHash("b"));
    EXPECT_EQ((std::vector<int32_t>{0, 1}), InfoIndices(*manifest));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(AssetBundleManifestTest, AChainOfAMillionBundlesIsWalkedWithoutExhaustingTheStack)
{
    const int32_t kChain = 1000000;
    AssetBundleManifest* manifest = Make(ManifestContent{{{0, "first"}}, {}, {}});
    manifest->m_AssetBundleInfos.entries.reserve(kChain);
    for (int32_t i = 0; i < kChain; ++i)
    {
        AssetBundleInfoEntry entry;
        entry.first = i;
        if (i + 1 < kChain)
            entry.second.AssetBundleDependencies.indices.push_back(i + 1);
        manifest->m_AssetBundleInfos.entries.push_back(std::move(entry));
    }
    AssetBundleNameList list;
    manifest->GetAllDependencies("first", list);
    ASSERT_EQ(size_t(kChain - 1), list.size());
    EXPECT_TRUE(list.front().empty());
    EXPECT_TRUE(list.back().empty());
    EXPECT_EQ(size_t(kChain), manifest->m_AssetBundleNames.entries.size());
}

// --- Stored form ---------------------------------------------------------------------------------

// Bytes built word by word, each 32-bit word in the stream's byte order.
class StoredBytes
{
public:
    explicit StoredBytes(bool swapped) : m_Swapped(swapped) {}
    StoredBytes& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(value >> (m_Swapped ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    StoredBytes& Text(const char* text)
    {
        const size_t length = std::strlen(text);
        Word(static_cast<uint32_t>(length));
        m_Bytes.insert(m_Bytes.end(), text, text + length);
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    StoredBytes& Hash(uint8_t seed)
    {
        for (int i = 0; i < 16; ++i)
            m_Bytes.push_back(seed != 0 ? static_cast<uint8_t>(seed + i) : 0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_Swapped;
};

// Names {0 "a/b", 3 "cd"}, variants {3}, infos {0: hash 0x10.., deps 3, 3; 3: zero hash, none}.
const ManifestContent kStoredContent = {{{0, "a/b"}, {3, "cd"}}, {{0, {3, 3}, 0x10}, {3, {}, 0}}, {3}};

std::vector<uint8_t> ExpectedStoredForm(bool swapped)
{
    StoredBytes bytes(swapped);
    bytes.Text("m");
    bytes.Word(2).Word(0).Text("a/b").Word(3).Text("cd");
    bytes.Word(1).Word(3);
    bytes.Word(2).Word(0).Hash(0x10).Word(2).Word(3).Word(3);
    bytes.Word(3).Hash(0).Word(0);
    return bytes.Bytes();
}

void ExpectStoredContent(const AssetBundleManifest& manifest)
{
    EXPECT_STREQ("m", manifest.GetName());
    ASSERT_EQ(2u, manifest.m_AssetBundleNames.entries.size());
    EXPECT_EQ(0, manifest.m_AssetBundleNames.entries[0].first);
    EXPECT_STREQ("a/b", manifest.m_AssetBundleNames.entries[0].second.c_str());
    EXPECT_EQ(3, manifest.m_AssetBundleNames.entries[1].first);
    EXPECT_STREQ("cd", manifest.m_AssetBundleNames.entries[1].second.c_str());
    ASSERT_EQ(1u, manifest.m_AssetBundlesWithVariant.indices.size());
    EXPECT_EQ(3, manifest.m_AssetBundlesWithVariant.indices[0]);
    ASSERT_EQ(2u, manifest.m_AssetBundleInfos.entries.size());
    const AssetBundleInfo& first = manifest.m_AssetBundleInfos.entries[0].second;
    EXPECT_EQ(0, manifest.m_AssetBundleInfos.entries[0].first);
    EXPECT_EQ(SeededHash(0x10), first.AssetBundleHash);
    EXPECT_EQ((std::vector<int32_t>{3, 3}),
              std::vector<int32_t>(first.AssetBundleDependencies.indices.begin(), first.AssetBundleDependencies.indices.end()));
    EXPECT_EQ(3, manifest.m_AssetBundleInfos.entries[1].first);
    EXPECT_EQ(Hash128(), manifest.m_AssetBundleInfos.entries[1].second.AssetBundleHash);
    EXPECT_TRUE(manifest.m_AssetBundleInfos.entries[1].second.AssetBundleDependencies.indices.empty());
}

TEST_F(AssetBundleManifestTest, TheStoredFormInBothByteOrdersReadsBackIntoWhatWasThere)
{
    for (bool swapped : {false, true})
    {
        AssetBundleManifest* source = Make(kStoredContent);
        source->SetName("m");
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        EXPECT_EQ(ExpectedStoredForm(swapped), std::vector<uint8_t>(bytes.begin(), bytes.end())) << swapped;

        // The read resizes to the stored counts: what was there before goes.
        AssetBundleManifest* read = Make(ManifestContent{{{1, "x"}, {2, "y"}, {4, "z"}}, {{9, {1, 2}}}, {7, 8}});
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest)) << swapped;
        ExpectStoredContent(*read);
    }
}

TEST_F(AssetBundleManifestTest, ReadsDoNotSortTheTables)
{
    StoredBytes bytes(false);
    bytes.Text("").Word(2).Word(5).Text("late").Word(1).Text("early").Word(0).Word(0);
    dynamic_array<uint8_t> data(bytes.Bytes().begin(), bytes.Bytes().end(), kMemTest);
    AssetBundleManifest* manifest = Make();
    EXPECT_EQ(data.size(), ReadInByteOrder(*manifest, false, data, kMemTest));
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{5, "late"}, {1, "early"}}), NamesTable(*manifest));
    // The walk in stored order still finds both names.
    EXPECT_EQ(1, manifest->GetBundleIndex("early"));
}

TEST_F(AssetBundleManifestTest, StoredCountsBeyondTheDataAllocateNothing)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    // Each count claims more elements than the bytes after it could hold at their smallest.
    const Case cases[] = {
        {"names: two entries need 16 bytes", StoredBytes(false).Text("").Word(2).Word(0).Word(0).Word(0).Bytes()},
        {"names: a huge count", StoredBytes(false).Text("").Word(0x7fffffff).Bytes()},
        {"infos: one entry needs 24 bytes",
         StoredBytes(false).Text("").Word(0).Word(0).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0).Bytes()},
        {"a negative count", StoredBytes(false).Text("").Word(0x80000000u).Bytes()},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> data(c.bytes.begin(), c.bytes.end(), kMemTest);
        AssetBundleManifest* manifest = Make();
        LogCapture capture;
        ReadInByteOrder(*manifest, false, data, kMemTest);
        EXPECT_TRUE(manifest->m_AssetBundleNames.entries.empty()) << c.label;
        EXPECT_TRUE(manifest->m_AssetBundleInfos.entries.empty()) << c.label;
        EXPECT_FALSE(capture.Entries().empty()) << c.label;
    }
}

void DescribeTree(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    for (; !node.IsNull(); node = node.NextSibling())
    {
        std::string line(size_t(depth) * 2, ' ');
        line += std::string(node.Name()) + " " + node.Type() + " " + std::to_string(node.GetNode().m_ByteSize);
        // The alignment bits are described apart; the propagated child-aligns bit is left out.
        const uint32_t flags = node.GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAlignAfter | kMetaFlagChildAligns);
        if (flags != 0)
            line += " flags " + std::to_string(flags);
        if ((node.GetNode().m_MetaFlag & kMetaFlagAlignAfter) != 0)
            line += " aligned";
        lines.push_back(line);
        DescribeTree(node.FirstChild(), depth + 1, lines);
    }
}

TEST_F(AssetBundleManifestTest, TheTypeTreeNamesEveryStoredField)
{
    AssetBundleManifest* manifest = Make();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    manifest->SerializeTypeTree(generator);
    std::vector<std::string> lines;
    DescribeTree(tree.Root(), 0, lines);
    std::vector<std::string> expected = {
        "Base AssetBundleManifest -1",
        "  m_Name string -1 flags 1",
        "    Array Array -1 flags 1 aligned",
        "      size int 4 flags 1",
        "      data char 1 flags 1",
        "  AssetBundleNames map -1",
        "    Array Array -1",
        "      size int 4",
        "      data pair -1",
        "        first int 4",
        "        second string -1",
        "          Array Array -1 flags 1 aligned",
        "            size int 4 flags 1",
        "            data char 1 flags 1",
        "  AssetBundlesWithVariant set -1",
        "    Array Array -1",
        "      size int 4",
        "      data int 4",
        "  AssetBundleInfos map -1",
        "    Array Array -1",
        "      size int 4",
        "      data pair -1",
        "        first int 4",
        "        second AssetBundleInfo -1",
        "          AssetBundleHash Hash128 16",
    };
    for (int i = 0; i < 16; ++i)
        expected.push_back("            bytes[" + std::to_string(i) + "] UInt8 1");
    expected.insert(expected.end(), {"          AssetBundleDependencies set -1", "            Array Array -1",
                                     "              size int 4", "              data int 4"});
    EXPECT_EQ(expected, lines);
}

TEST_F(AssetBundleManifestTest, TheCheckedReadTakesFieldsByNameAndKeepsMissingOnes)
{
    // A full stored tree reads everything.
    AssetBundleManifest* source = Make(kStoredContent);
    source->SetName("m");
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    source->SerializeTypeTree(generator);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    {
        AssetBundleManifest* read = Make();
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
        ExpectStoredContent(*read);
    }
    // A stored tree with the name and the variants only: the tables it lacks keep their entries.
    StoredObject stored;
    TreeBuilder partial(stored.tree, "AssetBundleManifest");
    partial.AddString(0, "m_Name");
    partial.AddArray(0, "AssetBundlesWithVariant", "set", "int", 4);
    ByteWriter().PutString("n").Put<int32_t>(2).Put<int32_t>(8).Put<int32_t>(6).Into(stored);
    dynamic_array<uint8_t> partialBytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(partialBytes);
    AssetBundleManifest* read = Make(kStoredContent);
    EXPECT_TRUE(SafeReadObject(*read, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_STREQ("n", read->GetName());
    EXPECT_EQ((std::vector<int32_t>{8, 6}), std::vector<int32_t>(read->m_AssetBundlesWithVariant.indices.begin(),
                                                                 read->m_AssetBundlesWithVariant.indices.end()));
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{0, "a/b"}, {3, "cd"}}), NamesTable(*read));
    EXPECT_EQ((std::vector<int32_t>{0, 3}), InfoIndices(*read));
}

// A manifest stored in a serialized file is read by the persistent manager like any asset, in
// either byte order, with and without the file's type trees.
struct ManifestFileCase
{
    const char* label;
    bool typeTrees;
    bool bigEndian;
};

class AssetBundleManifestFileTest : public AssetBundleManifestTest, public testing::WithParamInterface<ManifestFileCase>
{
};

TEST_P(AssetBundleManifestFileTest, AManifestReadFromItsFileHasItsTables)
{
    const ManifestFileCase& c = GetParam();
    SerializeFileFixtures::ScratchFolder folder;
    const std::string path = folder.File(std::string("manifest-") + c.label);
    AssetBundleManifest* source = Make(kStoredContent);
    source->SetName("m");
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(c.typeTrees);
    writer.SetBigEndian(c.bigEndian);
    writer.AddObject(1, 290, *source);
    ASSERT_TRUE(writer.WriteToPath(path.c_str()));

    PersistentObjectManager* manager = GetPersistentObjectManager();
    Object* object = ReadObjectByInstanceID(manager->InstanceIDFromPathAndFileID(path, 1));
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(&g_AssetBundleManifestClassRecord, object->GetClassRecord());
    ExpectStoredContent(*static_cast<AssetBundleManifest*>(object));
    AssetBundleNameList list;
    static_cast<AssetBundleManifest*>(object)->GetAllDependencies("A/B", list);
    EXPECT_EQ(Names{"cd"}, ToNames(list));

    DestroyObjectNow(object);
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(path);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AssetBundleManifestFileTest,
                         testing::Values(ManifestFileCase{"plain", false, false}, ManifestFileCase{"trees", true, false},
                                         ManifestFileCase{"swapped", false, true},
                                         ManifestFileCase{"swappedtrees", true, true}),
                         [](const testing::TestParamInfo<ManifestFileCase>& info) { return std::string(info.param.label); });
} // namespace
