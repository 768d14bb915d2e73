#include "Runtime/Shaders/Asset/ScriptMapper.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Tools/ShaderWriter/StoredScriptMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
class ScriptMapperTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetGlobalManager(kScriptMapperSlot, nullptr);
        for (Object* object : m_Created)
            DestroyObjectNow(object);
    }

    Shader* ShaderNamed(const char* name)
    {
        Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Created.push_back(shader);
        shader->SetName(name);
        return shader;
    }
    ScriptMapper* NewMapper()
    {
        ScriptMapper* mapper =
            static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Created.push_back(mapper);
        return mapper;
    }
    // The map's (id, name) pairs in its order.
    static std::vector<std::pair<int32_t, std::string>> Entries(const ScriptMapper& mapper)
    {
        std::vector<std::pair<int32_t, std::string>> entries;
        for (const auto& entry : mapper.GetShaders().GetObjectToName())
            entries.emplace_back(entry.first.instanceID, entry.second.c_str());
        return entries;
    }
    static std::vector<std::pair<std::string, int32_t>> NameIndex(const ScriptMapper& mapper)
    {
        std::vector<std::pair<std::string, int32_t>> index;
        for (const auto& entry : mapper.GetShaders().GetNameIndex())
            index.emplace_back(entry.first.c_str(), entry.second);
        return index;
    }

    std::vector<Object*> m_Created;
};

std::vector<uint8_t> WriteWithFlags(ScriptMapper& mapper, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().InitWrite(cache);
    mapper.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Where the read stopped.
size_t ReadWithFlags(ScriptMapper& mapper, const std::vector<uint8_t>& stored, uint32_t flags)
{
    const dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(flags, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    mapper.SerializeRead(reader);
    return reader.GetCachedReader().End();
}

TEST_F(ScriptMapperTest, OfTwoShadersOfOneNameTheHigherIdWinsUnlessItIsHiddenAndNotSaved)
{
    Shader* first = ShaderNamed("X");
    Shader* second = ShaderNamed("X");
    Shader* higher = first->GetInstanceID() > second->GetInstanceID() ? first : second;
    Shader* lower = higher == first ? second : first;
    ScriptMapper* mapper = NewMapper();
    // Entered higher first: the name index still orders equal names by id once rebuilt, as a read does.
    mapper->GetShaders().Add(*higher);
    mapper->GetShaders().Add(*lower);
    mapper->GetShaders().RebuildNameIndex();
    EXPECT_EQ(lower->GetInstanceID(), NameIndex(*mapper)[0].second);

    EXPECT_EQ(higher, Shader::FindShaderByName(*mapper, "X"));
    // Only the whole combination counts.
    higher->SetHideFlags(0x1D);
    EXPECT_EQ(higher, Shader::FindShaderByName(*mapper, "X"));
    higher->SetHideFlags(0x3D);
    EXPECT_EQ(lower, Shader::FindShaderByName(*mapper, "X"));
    // When every candidate is hidden, the first found stays.
    lower->SetHideFlags(0x3D);
    EXPECT_EQ(lower, Shader::FindShaderByName(*mapper, "X"));
    // An id that resolves to nothing, or to no shader, is passed over.
    mapper->GetShaders().Add("X", 123456);
    mapper->GetShaders().Add("X", mapper->GetInstanceID());
    mapper->GetShaders().RebuildNameIndex();
    EXPECT_EQ(lower, Shader::FindShaderByName(*mapper, "X"));
}

TEST_F(ScriptMapperTest, NamesOfOlderContentFindTheirCurrentShadersAndCaseMatters)
{
    ScriptMapper* mapper = NewMapper();
    for (const char* name : {"Legacy Shaders/Diffuse", "Skybox/6 Sided", "Legacy Shaders/Diffuse Fast", "Standard",
                             "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"})
        mapper->GetShaders().Add(*ShaderNamed(name));
    struct Case
    {
        const char* asked;
        const char* found;
    };
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Standard", "Standard"},
        {"Diffuse (fast)", nullptr},
        {"standard", nullptr},
        {"diffuse", nullptr},
        {"Nothing", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        Shader* shader = Shader::FindShaderByName(*mapper, c.asked);
        if (c.found == nullptr)
            EXPECT_EQ(nullptr, shader) << c.asked;
        else
        {
            ASSERT_NE(nullptr, shader) << c.asked;
            EXPECT_STREQ(c.found, shader->GetName()) << c.asked;
        }
    }
    // A shader of the old name itself comes first.
    Shader* own = ShaderNamed("Diffuse");
    mapper->GetShaders().Add(*own);
    EXPECT_EQ(own, Shader::FindShaderByName(*mapper, "Diffuse"));
    EXPECT_STREQ("Nature/Terrain/Diffuse", FindCurrentShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"));
    EXPECT_EQ(nullptr, FindCurrentShaderName("Legacy Shaders/Diffuse"));
}

TEST_F(ScriptMapperTest, AShaderTakesOneNameAtATime)
{
    Shader* shader = ShaderNamed("Before");
    ScriptMapper* mapper = NewMapper();
    mapper->GetShaders().Add(*shader);
    mapper->GetShaders().Add("After", shader->GetInstanceID());
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{shader->GetInstanceID(), "After"}}), Entries(*mapper));
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"After", shader->GetInstanceID()}}), NameIndex(*mapper));
    EXPECT_EQ(nullptr, Shader::FindShaderByName(*mapper, "Before"));
    EXPECT_EQ(shader, Shader::FindShaderByName(*mapper, "After"));
}

TEST_F(ScriptMapperTest, AReferencedShaderJoinsTheListOnceAndABakedListIsSearchedAlone)
{
    dynamic_array<ShaderReference> list(kMemTest);
    // No ScriptMapper: nothing to find.
    EXPECT_EQ(nullptr, FindReferencedShader("Dependency", list, false));

    ScriptMapper* mapper = NewMapper();
    SetGlobalManager(kScriptMapperSlot, mapper);
    EXPECT_EQ(mapper, GetScriptMapperPtr());
    Shader* dependency = ShaderNamed("Dependency");
    Shader* legacy = ShaderNamed("Legacy Shaders/Diffuse");
    mapper->GetShaders().Add(*dependency);
    mapper->GetShaders().Add(*legacy);

    EXPECT_EQ(dependency, FindReferencedShader("Dependency", list, false));
    EXPECT_EQ(dependency, FindReferencedShader("Dependency", list, false));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(dependency->GetInstanceID(), list[0].instanceID);
    EXPECT_EQ(nullptr, FindReferencedShader("Missing", list, false));
    EXPECT_EQ(1u, list.size());

    // Baked: the mapper is not asked; names compare with the listed shaders' own, old names too.
    EXPECT_EQ(nullptr, FindReferencedShader("Legacy Shaders/Diffuse", list, true));
    EXPECT_EQ(dependency, FindReferencedShader("Dependency", list, true));
    list.insert(list.begin(), ShaderReference{0});
    list.push_back(ShaderReference{legacy->GetInstanceID()});
    EXPECT_EQ(legacy, FindReferencedShader("Diffuse", list, true));
    EXPECT_EQ(3u, list.size());
    // A listed shader read but not yet loaded answers by its stored name.
    Shader* unloaded = ShaderNamed("");
    unloaded->GetStoredForm()->m_Name.assign("Stored/Name");
    unloaded->AfterLoadThreaded();
    list.push_back(ShaderReference{unloaded->GetInstanceID()});
    EXPECT_EQ(unloaded, FindReferencedShader("Stored/Name", list, true));
}

TEST_F(ScriptMapperTest, TheToolsTreeIsTheEngineClasssTree)
{
    ScriptMapper* mapper = NewMapper();
    TypeTree engine(kMemTypeTree);
    TypeTreeGenerator generator(engine, 0, mapper, sizeof(ScriptMapper));
    mapper->SerializeTypeTree(generator);
    StoredScriptMapper stored;
    TypeTree tool(kMemTypeTree);
    GenerateValueTypeTree(stored, tool, 0);
    EXPECT_TRUE(TypeTreeEqual(engine.Root(), tool.Root()));
    EXPECT_STREQ("ScriptMapper", engine.Root().Type());
}

TEST_F(ScriptMapperTest, PlainSwappedAndCheckedReadsRestoreTheListAndItsNameIndex)
{
    Shader* a = ShaderNamed("A");
    Shader* b = ShaderNamed("B");
    ScriptMapper* source = NewMapper();
    source->GetShaders().Add(*b);
    source->GetShaders().Add(*a);
    source->GetShaders().Add("A", ShaderNamed("A")->GetInstanceID());
    source->SetPreloadShaders(true);
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        ScriptMapper* read = NewMapper();
        read->GetShaders().Add("Stale", 99);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        EXPECT_EQ(Entries(*source), Entries(*read)) << swapped;
        std::vector<std::pair<std::string, int32_t>> expected = NameIndex(*source);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, NameIndex(*read)) << swapped;
        EXPECT_TRUE(read->GetPreloadShaders());
    }

    // The checked reader, from the tools' form, where one reference is stored twice: its first name
    // stays, and both names' lookups follow the rule of equal names.
    StoredScriptMapper stored;
    stored.Add(b->GetInstanceID(), 0, "B");
    stored.Add(a->GetInstanceID(), 0, "A");
    stored.Add(b->GetInstanceID(), 0, "Second name of B");
    stored.preloadShaders = true;
    const StoredObject file = StoreLikeAFile(stored);
    ScriptMapper* checked = NewMapper();
    dynamic_array<uint8_t> bytes(file.stream.begin(), file.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*checked, file.tree.Root(), cache, file.start, file.size, 0));
    std::vector<std::pair<int32_t, std::string>> expected = {{a->GetInstanceID(), "A"}, {b->GetInstanceID(), "B"}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Entries(*checked));
    EXPECT_TRUE(checked->GetPreloadShaders());
    EXPECT_EQ(b, Shader::FindShaderByName(*checked, "B"));
    EXPECT_EQ(nullptr, Shader::FindShaderByName(*checked, "Second name of B"));
    // The streamed reader keeps the first name too.
    dynamic_array<uint8_t> plain(kMemTest);
    MemoryCacheWriter plainCache(plain);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(plainCache);
    stored.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    ScriptMapper* streamed = NewMapper();
    EXPECT_EQ(plain.size(), ReadWithFlags(*streamed, std::vector<uint8_t>(plain.begin(), plain.end()), 0));
    EXPECT_EQ(expected, Entries(*streamed));
}

TEST_F(ScriptMapperTest, WithTheOmitOptionAMapperThatDoesNotPreloadStoresOneByte)
{
    Shader* shader = ShaderNamed("Kept");
    ScriptMapper* source = NewMapper();
    source->GetShaders().Add(*shader);
    EXPECT_EQ(std::vector<uint8_t>{0}, WriteWithFlags(*source, kTransferFlagOmitUnpreloadedShaderList));
    // Without the option, or when preloading, the list is stored.
    EXPECT_LT(1u, WriteWithFlags(*source, 0).size());
    source->SetPreloadShaders(true);
    const std::vector<uint8_t> preloaded = WriteWithFlags(*source, kTransferFlagOmitUnpreloadedShaderList);
    EXPECT_EQ(WriteWithFlags(*source, 0), preloaded);

    // Reading the one byte leaves the reader's list as it was.
    ScriptMapper* reader = NewMapper();
    reader->GetShaders().Add("Present", shader->GetInstanceID());
    EXPECT_EQ(1u, ReadWithFlags(*reader, std::vector<uint8_t>{0}, kTransferFlagOmitUnpreloadedShaderList));
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{shader->GetInstanceID(), "Present"}}), Entries(*reader));
    EXPECT_EQ(shader, Shader::FindShaderByName(*reader, "Present"));
    // The remapper skips the list then too.
    class Counting : public RemapFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            ++offered;
            return instanceID;
        }
        int offered = 0;
    };
    Counting counting;
    PPtrRemapper skipping(kTransferFlagOmitUnpreloadedShaderList, true);
    skipping.SetGenerateIDFunctor(&counting);
    reader->SerializeRemap(skipping);
    EXPECT_EQ(0, counting.offered);
}

TEST_F(ScriptMapperTest, ARemapThatRewritesReferencesReordersTheListAndItsNameIndex)
{
    Shader* a = ShaderNamed("A");
    Shader* b = ShaderNamed("B");
    Shader* c = ShaderNamed("C");
    Shader* d = ShaderNamed("D");
    ScriptMapper* mapper = NewMapper();
    mapper->GetShaders().Add("first", a->GetInstanceID());
    mapper->GetShaders().Add("second", b->GetInstanceID());
    // a and b take the ids of c and d in the opposite order, so that the map's order must turn.
    const bool ascending = a->GetInstanceID() < b->GetInstanceID();
    const int32_t high = std::max(c->GetInstanceID(), d->GetInstanceID());
    const int32_t low = std::min(c->GetInstanceID(), d->GetInstanceID());
    const int32_t far = ascending ? high : low;
    const int32_t near = ascending ? low : high;
    class Redirect : public RemapFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            for (const auto& pair : redirects)
                if (pair.first == instanceID)
                    return pair.second;
            return instanceID;
        }
        std::vector<std::pair<int32_t, int32_t>> redirects;
        std::vector<int32_t> seen;
    };
    Redirect redirect;
    redirect.redirects = {{a->GetInstanceID(), far}, {b->GetInstanceID(), near}};

    const std::vector<std::pair<int32_t, std::string>> before = Entries(*mapper);
    // Looking only: nothing changes.
    PPtrRemapper looking(0, false);
    looking.SetGenerateIDFunctor(&redirect);
    mapper->SerializeRemap(looking);
    EXPECT_EQ(2u, redirect.seen.size());
    EXPECT_EQ(a, Shader::FindShaderByName(*mapper, "first"));

    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&redirect);
    mapper->SerializeRemap(writing);
    // The names come in the other order now.
    EXPECT_NE(before[0].second, Entries(*mapper)[0].second);
    std::vector<std::pair<int32_t, std::string>> expected = {{far, "first"}, {near, "second"}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Entries(*mapper));
    EXPECT_EQ(near, NameIndex(*mapper)[1].second);
    const Shader* farShader = far == c->GetInstanceID() ? c : d;
    const Shader* nearShader = far == c->GetInstanceID() ? d : c;
    EXPECT_EQ(farShader, Shader::FindShaderByName(*mapper, "first"));
    EXPECT_EQ(nearShader, Shader::FindShaderByName(*mapper, "second"));
}
} // namespace
