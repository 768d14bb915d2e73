// Variant collections: adding, removing and finding variants, the order and identity of variants,
// the warmed-up flag, and the stored form in every reading kind, including collections stored by a
// run that gave the keywords other indices.
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{
const bool g_CollectionFactoriesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

int Keyword(const char* name)
{
    return ShaderKeyword::Create(name);
}

ShaderKeywordSet Mask(std::initializer_list<const char*> names)
{
    ShaderKeywordSet mask;
    for (const char* name : names)
        mask.Enable(Keyword(name));
    return mask;
}

ShaderKeywordSet MaskOfNames(std::initializer_list<std::string_view> names)
{
    return KeywordMaskFromNames(names.begin(), names.size());
}

// A collection's stored fields written as given, so that a test can store what the engine's own
// writer never would: lists out of order or with repeats, a shader twice.
struct RawVariant
{
    InlineString keywords{kMemTest};
    int32_t passType = 0;

    static const char* GetTypeName() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Transfer(passType, "passType");
    }
};

struct RawVariantSet
{
    std::vector<RawVariant> variants;

    static const char* GetTypeName() { return "set"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(variants);
    }
};

struct RawShaderInfo
{
    RawVariantSet variants;

    static const char* GetTypeName() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variants, "variants");
    }
};

struct RawShaderMap
{
    std::vector<std::pair<ShaderReference, RawShaderInfo>> entries;

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

struct RawCollection
{
    InlineString name{"Raw", kMemTest};
    RawShaderMap shaders;

    void Add(int32_t instanceID, std::initializer_list<std::pair<const char*, int32_t>> variants)
    {
        RawShaderInfo info;
        for (const auto& variant : variants)
        {
            RawVariant raw;
            raw.keywords.assign(variant.first);
            raw.passType = variant.second;
            info.variants.variants.push_back(raw);
        }
        shaders.entries.push_back({ShaderReference{instanceID}, info});
    }

    static const char* GetTypeName() { return "ShaderVariantCollection"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(shaders, "m_Shaders");
    }
};

class ShaderVariantCollectionTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        (void)g_CollectionFactoriesForTests;
        ParsedShaderFixture::SetUp();
    }
    void TearDown() override
    {
        for (Object* object : m_Collections)
            DestroyObjectNow(object);
        ParsedShaderFixture::TearDown();
    }
    ShaderVariantCollection* NewCollection()
    {
        ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(Object::CreateByFactory(
            &g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Collections.push_back(collection);
        return collection;
    }
    // Reads the raw collection in kind 0 (plain), 1 (swapped) or 2 (checked, through its own tree).
    void ReadRaw(RawCollection& raw, int kind, ShaderVariantCollection& collection)
    {
        const StoredObject file = StoreLikeAFile(raw, kind == 1);
        dynamic_array<uint8_t> bytes(file.stream.begin() + file.start, file.stream.begin() + file.start + file.size,
                                     kMemTest);
        if (kind < 2)
            ASSERT_EQ(bytes.size(), ReadInByteOrder(collection, kind == 1, bytes, kMemTest)) << kind;
        else
        {
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(collection, file.tree.Root(), cache, 0, file.size, 0)) << kind;
        }
    }

    std::vector<Object*> m_Collections;
};

std::vector<std::string> StoredKeywordTexts(ShaderVariantCollection& collection)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    EXPECT_TRUE(WriteInByteOrder(collection, false, bytes));
    RawCollection raw;
    EXPECT_EQ(bytes.size(), [&] {
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        raw.Transfer(reader);
        return reader.GetCachedReader().End();
    }());
    std::vector<std::string> texts;
    for (const auto& entry : raw.shaders.entries)
        for (const RawVariant& variant : entry.second.variants.variants)
            texts.push_back(variant.keywords.c_str());
    return texts;
}

// ---- Adding, removing, finding ----

TEST_F(ShaderVariantCollectionTest, ArgumentsOutsideTheRulesAnswerFalseAndChangeNothing)
{
    Shader* shader = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    const ShaderKeywordSet keywords = Mask({"SVC_ARG"});
    ASSERT_TRUE(collection->AddVariant(shader, 1, keywords));
    collection->SetWarmedUp(true);

    struct Case
    {
        const char* label;
        Shader* shader;
        int32_t passType;
    };
    const Case cases[] = {
        {"pass type 13", shader, 13},
        {"pass type -1", shader, -1},
        {"pass type INT_MIN", shader, INT32_MIN},
        {"null shader", nullptr, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(collection->AddVariant(c.shader, c.passType, keywords)) << c.label;
        EXPECT_FALSE(collection->ContainsVariant(c.shader, c.passType, keywords)) << c.label;
        EXPECT_FALSE(collection->RemoveVariant(c.shader, c.passType, keywords)) << c.label;
        EXPECT_EQ(1, collection->GetVariantCount()) << c.label;
        EXPECT_EQ(1, collection->GetShaderCount()) << c.label;
        EXPECT_TRUE(collection->IsWarmedUp()) << c.label;
    }
    // Pass type 12 is the last valid one.
    EXPECT_TRUE(collection->AddVariant(shader, 12, keywords));
}

TEST_F(ShaderVariantCollectionTest, AVariantIsListedOnceAndItsEntryOutlivesIt)
{
    Shader* shader = NewShader();
    Shader* other = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    const ShaderKeywordSet keywords = Mask({"SVC_ONCE"});

    EXPECT_TRUE(collection->AddVariant(shader, 2, keywords));
    EXPECT_FALSE(collection->AddVariant(shader, 2, keywords));
    EXPECT_EQ(1, collection->GetVariantCount());
    // The same variant under another pass type or shader is another variant.
    EXPECT_TRUE(collection->AddVariant(shader, 3, keywords));
    EXPECT_TRUE(collection->AddVariant(other, 2, keywords));
    EXPECT_FALSE(collection->ContainsVariant(other, 3, keywords));
    EXPECT_EQ(3, collection->GetVariantCount());
    EXPECT_EQ(2, collection->GetShaderCount());

    EXPECT_TRUE(collection->RemoveVariant(other, 2, keywords));
    EXPECT_FALSE(collection->RemoveVariant(other, 2, keywords));
    EXPECT_FALSE(collection->ContainsVariant(other, 2, keywords));
    EXPECT_EQ(2, collection->GetVariantCount());
    EXPECT_EQ(2, collection->GetShaderCount());

    EXPECT_EQ(keywords, collection->CollectShaderKeywords(shader));
    EXPECT_TRUE(collection->CollectShaderKeywords(other).IsEmpty());
    EXPECT_TRUE(collection->CollectShaderKeywords(nullptr).IsEmpty());
}

TEST_F(ShaderVariantCollectionTest, OnlyAChangeClearsTheWarmedUpFlag)
{
    Shader* shader = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    EXPECT_FALSE(collection->IsWarmedUp());
    const ShaderKeywordSet keywords = Mask({"SVC_FLAG"});
    ASSERT_TRUE(collection->AddVariant(shader, 0, keywords));

    struct Case
    {
        const char* label;
        bool (*change)(ShaderVariantCollection&, Shader*, const ShaderKeywordSet&);
        bool clears;
    };
    const Case cases[] = {
        {"duplicate add", [](ShaderVariantCollection& c, Shader* s, const ShaderKeywordSet& k) { return c.AddVariant(s, 0, k); }, false},
        {"absent remove", [](ShaderVariantCollection& c, Shader* s, const ShaderKeywordSet& k) { return c.RemoveVariant(s, 1, k); }, false},
        {"contains", [](ShaderVariantCollection& c, Shader* s, const ShaderKeywordSet& k) { return c.ContainsVariant(s, 0, k); }, false},
        {"new add", [](ShaderVariantCollection& c, Shader* s, const ShaderKeywordSet& k) { return c.AddVariant(s, 1, k); }, true},
        {"remove", [](ShaderVariantCollection& c, Shader* s, const ShaderKeywordSet& k) { return c.RemoveVariant(s, 1, k); }, true},
        {"clear", [](ShaderVariantCollection& c, Shader*, const ShaderKeywordSet&) { c.ClearVariants(); return true; }, true},
    };
    for (const Case& c : cases)
    {
        collection->SetWarmedUp(true);
        c.change(*collection, shader, keywords);
        EXPECT_EQ(!c.clears, collection->IsWarmedUp()) << c.label;
    }
    EXPECT_EQ(0, collection->GetShaderCount());
}

TEST_F(ShaderVariantCollectionTest, KeywordListsNamingTheSameSetGiveOneVariant)
{
    Shader* shader = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    const ShaderKeywordSet expected = Mask({"SVC_LIST_A", "SVC_LIST_B"});
    ASSERT_TRUE(collection->AddVariant(shader, 4, MaskOfNames({"SVC_LIST_A", "SVC_LIST_B"})));

    const std::vector<std::vector<std::string_view>> spellings = {
        {"SVC_LIST_B", "SVC_LIST_A"},
        {" \tSVC_LIST_A", "SVC_LIST_B\t "},
        {"", "SVC_LIST_A", " ", "SVC_LIST_B", "\t"},
        {"SVC_LIST_A", "SVC_LIST_B", "SVC_LIST_A"},
    };
    for (const std::vector<std::string_view>& names : spellings)
    {
        const ShaderKeywordSet mask = KeywordMaskFromNames(names.data(), names.size());
        EXPECT_EQ(expected, mask) << names.size();
        EXPECT_FALSE(collection->AddVariant(shader, 4, mask)) << names.size();
    }
    EXPECT_EQ(1, collection->GetVariantCount());
    // No names at all is the variant without keywords.
    EXPECT_TRUE(KeywordMaskFromNames(nullptr, 0).IsEmpty());
}

TEST_F(ShaderVariantCollectionTest, VariantsAreOrderedByPassTypeThenByTheirHighestKeyword)
{
    ShaderKeywordSet low;
    for (int i = 0; i < 40; ++i)
        low.Enable(i);
    ShaderKeywordSet high;
    high.Enable(40);
    ShaderKeywordSet topWord;
    topWord.Enable(255);
    struct Case
    {
        const char* label;
        VariantInfo a;
        VariantInfo b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"pass 2 before pass 3 whatever the keywords", {topWord, 2}, {ShaderKeywordSet(), 3}, true, false},
        {"pass types compare signed", {ShaderKeywordSet(), -1}, {ShaderKeywordSet(), 0}, true, false},
        {"index 40 after indices 0 to 39", {low, 5}, {high, 5}, true, false},
        {"word 7 decides first", {high, 5}, {topWord, 5}, true, false},
        {"the same variant", {high, 5}, {high, 5}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.aFirst, VariantPrecedes(c.a, c.b)) << c.label;
        EXPECT_EQ(c.bFirst, VariantPrecedes(c.b, c.a)) << c.label;
        EXPECT_EQ(!c.aFirst && !c.bFirst, c.a == c.b) << c.label;
    }

    // A list is kept in that order whatever order the variants came in.
    Shader* shader = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    ASSERT_TRUE(collection->AddVariant(shader, 5, topWord));
    ASSERT_TRUE(collection->AddVariant(shader, 5, low));
    ASSERT_TRUE(collection->AddVariant(shader, 2, high));
    ASSERT_TRUE(collection->AddVariant(shader, 5, high));
    const dynamic_array<VariantInfo>& list = collection->GetShaderMap().begin()->second.variants;
    ASSERT_EQ(4u, list.size());
    EXPECT_TRUE(list[0] == (VariantInfo{high, 2}));
    EXPECT_TRUE(list[1] == (VariantInfo{low, 5}));
    EXPECT_TRUE(list[2] == (VariantInfo{high, 5}));
    EXPECT_TRUE(list[3] == (VariantInfo{topWord, 5}));
}

// ---- Stored form ----

TEST_F(ShaderVariantCollectionTest, KeywordsAreStoredByNameInByteOrder)
{
    // Registered so that the index order is the opposite of the byte order.
    const int zed = Keyword("_SVC_ZED");
    const int alpha = Keyword("SVC_ALPHA");
    ASSERT_LT(zed, alpha);
    Shader* shader = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    ASSERT_TRUE(collection->AddVariant(shader, 1, Mask({"_SVC_ZED", "SVC_ALPHA"})));
    ASSERT_TRUE(collection->AddVariant(shader, 1, ShaderKeywordSet()));
    EXPECT_EQ((std::vector<std::string>{"", "SVC_ALPHA _SVC_ZED"}), StoredKeywordTexts(*collection));
}

TEST_F(ShaderVariantCollectionTest, EveryReadingKindGivesBackWhatWasWritten)
{
    Shader* first = NewShader();
    Shader* second = NewShader();
    ShaderVariantCollection* source = NewCollection();
    source->SetName("Written");
    ASSERT_TRUE(source->AddVariant(first, 1, Mask({"SVC_RT_A", "SVC_RT_B"})));
    ASSERT_TRUE(source->AddVariant(first, 0, ShaderKeywordSet()));
    ASSERT_TRUE(source->AddVariant(second, 12, Mask({"SVC_RT_C"})));

    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, source, sizeof(ShaderVariantCollection));
    source->SerializeTypeTree(generator);
    for (int kind = 0; kind < 3; ++kind)
    {
        ShaderVariantCollection* read = NewCollection();
        read->SetWarmedUp(true);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, kind == 1, bytes));
        if (kind < 2)
            ASSERT_EQ(bytes.size(), ReadInByteOrder(*read, kind == 1, bytes, kMemTest)) << kind;
        else
        {
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0)) << kind;
        }
        EXPECT_STREQ("Written", read->GetName()) << kind;
        ASSERT_EQ(2, read->GetShaderCount()) << kind;
        EXPECT_EQ(3, read->GetVariantCount()) << kind;
        for (const auto& entry : source->GetShaderMap())
        {
            const auto found = read->GetShaderMap().find(entry.first);
            ASSERT_NE(read->GetShaderMap().end(), found) << kind;
            ASSERT_EQ(entry.second.variants.size(), found->second.variants.size()) << kind;
            for (size_t i = 0; i < entry.second.variants.size(); ++i)
                EXPECT_TRUE(entry.second.variants[i] == found->second.variants[i]) << kind << " " << i;
        }
        // The flag is not stored.
        EXPECT_TRUE(read->IsWarmedUp()) << kind;
    }
}

TEST_F(ShaderVariantCollectionTest, AListStoredByAnotherRunIsFoundWholeAndNotAddedTwice)
{
    // The other run gave these keywords indices in the opposite order, so its sorted list reads
    // backwards here; it also stored one variant twice.
    const int z = Keyword("SVC_RUN_Z");
    const int y = Keyword("SVC_RUN_Y");
    const int x = Keyword("SVC_RUN_X");
    ASSERT_LT(z, y);
    ASSERT_LT(y, x);
    Shader* shader = NewShader();
    for (int kind = 0; kind < 3; ++kind)
    {
        RawCollection raw;
        raw.Add(shader->GetInstanceID(),
                {{"SVC_RUN_X", 3}, {"SVC_RUN_Y", 3}, {"SVC_RUN_Y", 3}, {"SVC_RUN_Z", 3}});
        ShaderVariantCollection* read = NewCollection();
        ReadRaw(raw, kind, *read);
        // As stored, repeat included, until the list is first used.
        ASSERT_EQ(4, read->GetVariantCount()) << kind;
        const dynamic_array<VariantInfo>& stored = read->GetShaderMap().begin()->second.variants;
        EXPECT_TRUE(stored[0].keywords.IsEnabled(x)) << kind;
        EXPECT_TRUE(stored[3].keywords.IsEnabled(z)) << kind;

        for (const char* name : {"SVC_RUN_X", "SVC_RUN_Y", "SVC_RUN_Z"})
        {
            EXPECT_TRUE(read->ContainsVariant(shader, 3, Mask({name}))) << kind << " " << name;
            EXPECT_FALSE(read->AddVariant(shader, 3, Mask({name}))) << kind << " " << name;
        }
        EXPECT_EQ(3, read->GetVariantCount()) << kind;
        EXPECT_TRUE(read->RemoveVariant(shader, 3, Mask({"SVC_RUN_Y"}))) << kind;
        EXPECT_FALSE(read->ContainsVariant(shader, 3, Mask({"SVC_RUN_Y"}))) << kind;
    }
}

TEST_F(ShaderVariantCollectionTest, AShaderStoredTwiceKeepsItsFirstEntry)
{
    Shader* shader = NewShader();
    for (int kind = 0; kind < 3; ++kind)
    {
        RawCollection raw;
        raw.Add(shader->GetInstanceID(), {{"SVC_TWICE_FIRST", 1}});
        raw.Add(shader->GetInstanceID(), {{"SVC_TWICE_SECOND", 1}, {"", 2}});
        ShaderVariantCollection* read = NewCollection();
        ReadRaw(raw, kind, *read);
        EXPECT_EQ(1, read->GetShaderCount()) << kind;
        EXPECT_EQ(1, read->GetVariantCount()) << kind;
        EXPECT_TRUE(read->ContainsVariant(shader, 1, Mask({"SVC_TWICE_FIRST"}))) << kind;
    }
}

TEST_F(ShaderVariantCollectionTest, TheRemapOffersEveryKeyAndMovesTheEntries)
{
    Shader* first = NewShader();
    Shader* second = NewShader();
    ShaderVariantCollection* collection = NewCollection();
    ASSERT_TRUE(collection->AddVariant(first, 1, ShaderKeywordSet()));
    ASSERT_TRUE(collection->AddVariant(second, 2, ShaderKeywordSet()));

    struct Swap : RemapFunctor
    {
        int32_t a, b;
        std::vector<int32_t> offered;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            offered.push_back(id);
            return id == a ? b : id == b ? a : id;
        }
    } swap;
    swap.a = first->GetInstanceID();
    swap.b = second->GetInstanceID();
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&swap);
    collection->SerializeRemap(remapper);
    EXPECT_EQ((std::vector<int32_t>{std::min(swap.a, swap.b), std::max(swap.a, swap.b)}), swap.offered);
    EXPECT_TRUE(collection->ContainsVariant(first, 2, ShaderKeywordSet()));
    EXPECT_TRUE(collection->ContainsVariant(second, 1, ShaderKeywordSet()));
    EXPECT_FALSE(collection->ContainsVariant(first, 1, ShaderKeywordSet()));
}

TEST_F(ShaderVariantCollectionTest, ShadersAreListedInKeyOrderWithNullWhereNoneResolves)
{
    Shader* shader = NewShader();
    const int32_t missing = shader->GetInstanceID() > 0 ? shader->GetInstanceID() + 1000002 : shader->GetInstanceID() - 1000002;
    std::vector<std::pair<int32_t, Shader*>> expected = {{0, nullptr}, {shader->GetInstanceID(), shader}, {missing, nullptr}};
    RawCollection raw;
    for (const auto& entry : expected)
        raw.Add(entry.first, {{"", 1}});
    std::sort(expected.begin(), expected.end());
    ShaderVariantCollection* read = NewCollection();
    ReadRaw(raw, 0, *read);
    const dynamic_array<Shader*> shaders = read->GetShaders();
    ASSERT_EQ(3u, shaders.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].second, shaders[i]) << i;
}

TEST_F(ShaderVariantCollectionTest, AHiddenCollectionIsRegisteredHiddenAndNotSaved)
{
    ShaderVariantCollection* collection = CreateHiddenShaderVariantCollection();
    ASSERT_NE(nullptr, collection);
    m_Collections.push_back(collection);
    EXPECT_EQ(61u, collection->GetHideFlags());
    EXPECT_EQ(collection, Object::FindByInstanceID(collection->GetInstanceID()));
    EXPECT_EQ(200, collection->GetClassRecord()->classID);
}
} // namespace
