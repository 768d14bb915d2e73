#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/Asset/CGProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const bool g_ShaderAssetFactoriesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

// The device shaders are read for: only its type matters.
class TypedDevice : public NullGfxDevice
{
public:
    explicit TypedDevice(int type) { m_Renderer = type; }
};

class ShaderAssetTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        SetGfxDevice(nullptr);
    }

    template<class T>
    T* New(const ClassRecord& record)
    {
        T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(object);
        return object;
    }
    Shader* NewShader() { return New<Shader>(g_ShaderClassRecord); }

    std::vector<Object*> m_Objects;
};

// Program data whose one blob carries a marker of its platform.
std::vector<uint8_t> PlatformProgramData(uint32_t platform)
{
    SubProgramBlobDescription description;
    description.programType = platform;
    description.code = "code for platform " + std::to_string(platform);
    return WriteProgramData({WriteSubProgramBlob(description)});
}

StoredShader MakeStoredShader(std::initializer_list<uint32_t> platforms)
{
    StoredShader stored;
    stored.name.assign("Tested/Shader");
    stored.form.m_Name.assign("Tested/Shader");
    for (uint32_t platform : platforms)
        EXPECT_TRUE(stored.AddPlatformPart(platform, PlatformProgramData(platform)));
    return stored;
}

std::vector<uint8_t> Bytes(StoredShader& stored, bool swapped = false)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        stored.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        stored.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadInto(Shader& shader, const std::vector<uint8_t>& bytes, bool swapped = false)
{
    const dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
    EXPECT_EQ(bytes.size(), ReadInByteOrder(shader, swapped, data, kMemTest));
}

std::vector<uint8_t> Data(const Shader& shader)
{
    return std::vector<uint8_t>(shader.GetProgramData().begin(), shader.GetProgramData().end());
}

TEST_F(ShaderAssetTest, TheToolsShaderTreeIsTheEngineClasssTree)
{
    Shader* shader = NewShader();
    TypeTree engine(kMemTypeTree);
    TypeTreeGenerator generator(engine, 0, shader, sizeof(Shader));
    shader->SerializeTypeTree(generator);
    StoredShader stored;
    TypeTree tool(kMemTypeTree);
    GenerateValueTypeTree(stored, tool, 0);
    EXPECT_TRUE(TypeTreeEqual(engine.Root(), tool.Root()));
    EXPECT_STREQ("Shader", engine.Root().Type());
}

TEST_F(ShaderAssetTest, ReadingDecompressesOnlyTheRunningDevicesPart)
{
    struct Case
    {
        std::initializer_list<uint32_t> platforms;
        int deviceType;
        uint32_t expectedPlatform;
        int errors;
    };
    const Case cases[] = {
        {{5, 15, 9}, kGfxRendererOpenGLCore, 15, 0},
        {{5}, kGfxRendererOpenGLCore, 5, 1},
        {{9, 15}, kGfxRendererNull, 9, 0},
    };
    for (const Case& c : cases)
    {
        for (bool swapped : {false, true})
        {
            TypedDevice device(c.deviceType);
            SetGfxDevice(&device);
            StoredShader stored = MakeStoredShader(c.platforms);
            LogCapture log;
            Shader* shader = NewShader();
            ReadInto(*shader, Bytes(stored, swapped), swapped);
            EXPECT_EQ(PlatformProgramData(c.expectedPlatform), Data(*shader)) << c.deviceType;
            EXPECT_EQ(c.errors, static_cast<int>(log.Entries().size())) << c.deviceType;
            EXPECT_STREQ("Tested/Shader", shader->GetStoredForm()->m_Name.c_str());
            EXPECT_TRUE(shader->IsShaderBaked());
            SetGfxDevice(nullptr);
        }
    }
}

TEST_F(ShaderAssetTest, ACheckedReadDecompressesTheSamePart)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    StoredShader stored = MakeStoredShader({5, 15, 9});
    const StoredObject file = StoreLikeAFile(stored);
    Shader* shader = NewShader();
    dynamic_array<uint8_t> bytes(file.stream.begin(), file.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*shader, file.tree.Root(), cache, file.start, file.size, 0));
    EXPECT_EQ(PlatformProgramData(15), Data(*shader));
}

// The stored shader without its compressed blob: every offset lies beyond the empty blob.
struct ShaderWithoutBlob
{
    InlineString name{kMemTest};
    SerializedShader form;
    dynamic_array<uint32_t> platforms{kMemTest};
    dynamic_array<uint32_t> offsets{kMemTest};
    dynamic_array<uint32_t> compressedLengths{kMemTest};
    dynamic_array<uint32_t> decompressedLengths{kMemTest};

    static const char* GetTypeName() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(form, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
    }
};

TEST_F(ShaderAssetTest, PartsThatAreMissingOrDamagedLeaveNoProgramData)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);

    ShaderWithoutBlob withoutBlob;
    withoutBlob.platforms.push_back(15);
    withoutBlob.offsets.push_back(0);
    withoutBlob.compressedLengths.push_back(10);
    withoutBlob.decompressedLengths.push_back(10);
    const StoredObject file = StoreLikeAFile(withoutBlob);
    Shader* checked = NewShader();
    dynamic_array<uint8_t> bytes(file.stream.begin(), file.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*checked, file.tree.Root(), cache, file.start, file.size, 0));
    EXPECT_TRUE(checked->GetProgramData().empty());

    // The device's part is listed where one of the per-part lists has no entry for it.
    for (int shortList = 0; shortList < 3; ++shortList)
    {
        StoredShader stored = MakeStoredShader({5, 15});
        dynamic_array<uint32_t>& list =
            shortList == 0 ? stored.decompressedLengths : shortList == 1 ? stored.offsets : stored.compressedLengths;
        list.resize(1);
        Shader* shader = NewShader();
        ReadInto(*shader, Bytes(stored));
        EXPECT_TRUE(shader->GetProgramData().empty()) << shortList;
    }

    // A corrupt part.
    StoredShader corrupt = MakeStoredShader({15});
    for (uint8_t& byte : corrupt.compressedBlob.bytes)
        byte = 0xF0;
    Shader* shader = NewShader();
    ReadInto(*shader, Bytes(corrupt));
    EXPECT_TRUE(shader->GetProgramData().empty());
    const uint8_t* start = nullptr;
    uint32_t length = 9;
    EXPECT_FALSE(shader->GetSubProgramBlob(0, &start, &length));
    EXPECT_EQ(0u, length);
}

TEST_F(ShaderAssetTest, ThePlayersWriterStoresNoProgramsAndAlwaysBaked)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    StoredShader stored = MakeStoredShader({15});
    stored.shaderIsBaked = false;
    Shader* source = NewShader();
    ReadInto(*source, Bytes(stored));
    ASSERT_FALSE(source->GetProgramData().empty());
    EXPECT_FALSE(source->IsShaderBaked());
    Shader* other = NewShader();

    // Outside a serialized file a dependency is stored as its instance id.
    StoredShader withDependency = MakeStoredShader({15});
    withDependency.shaderIsBaked = false;
    withDependency.dependencies.push_back(StoredShaderReference{other->GetInstanceID(), 0});
    ReadInto(*source, Bytes(withDependency));
    ASSERT_EQ(1u, source->GetDependencies().size());
    EXPECT_EQ(other->GetInstanceID(), source->GetDependencies()[0].instanceID);

    dynamic_array<uint8_t> written(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, written));
    Shader* read = NewShader();
    EXPECT_EQ(written.size(), ReadInByteOrder(*read, false, written, kMemTest));
    EXPECT_TRUE(read->GetProgramData().empty());
    EXPECT_TRUE(read->IsShaderBaked());
    ASSERT_EQ(1u, read->GetDependencies().size());
    EXPECT_EQ(other->GetInstanceID(), read->GetDependencies()[0].instanceID);
    EXPECT_STREQ("Tested/Shader", read->GetStoredForm()->m_Name.c_str());

    // The stored platform lists are four empty counts and an empty blob after the stored form.
    StoredShader empty;
    empty.name.assign("Tested/Shader");
    empty.form.m_Name.assign("Tested/Shader");
    empty.dependencies.push_back(StoredShaderReference{other->GetInstanceID(), 0});
    const std::vector<uint8_t> expected = Bytes(empty);
    EXPECT_EQ(expected, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(ShaderAssetTest, RemappingVisitsTheDependenciesOnly)
{
    class Redirect : public RemapFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
        std::vector<int32_t> seen;
    };
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    StoredShader stored = MakeStoredShader({15});
    stored.dependencies.push_back(StoredShaderReference{-20, 0});
    stored.dependencies.push_back(StoredShaderReference{-22, 0});
    Shader* shader = NewShader();
    ReadInto(*shader, Bytes(stored));

    Redirect redirect;
    PPtrRemapper looking(0, false);
    looking.SetGenerateIDFunctor(&redirect);
    shader->SerializeRemap(looking);
    EXPECT_EQ((std::vector<int32_t>{-20, -22}), redirect.seen);
    EXPECT_EQ(-20, shader->GetDependencies()[0].instanceID);

    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&redirect);
    shader->SerializeRemap(writing);
    EXPECT_EQ(980, shader->GetDependencies()[0].instanceID);
    EXPECT_EQ(978, shader->GetDependencies()[1].instanceID);
}

TEST_F(ShaderAssetTest, BlobsAreFoundInTheProgramDataOfTheReadPart)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    StoredShader stored = MakeStoredShader({15});
    Shader* shader = NewShader();
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(shader->GetSubProgramBlob(0, &start, &length));
    ReadInto(*shader, Bytes(stored));
    ASSERT_TRUE(shader->GetSubProgramBlob(0, &start, &length));
    EXPECT_EQ(15u, PeekSubProgramBlobType(start, start + length));
    EXPECT_FALSE(shader->GetSubProgramBlob(1, &start, &length));
}

TEST_F(ShaderAssetTest, AfterReadingTheShaderNeedsParsingAndTakesItsStoredName)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    Shader* shader = NewShader();
    EXPECT_EQ(&g_ShaderClassRecord, shader->GetClassRecord());
    EXPECT_STREQ("", shader->GetName());
    EXPECT_NE(nullptr, shader->GetStoredForm());
    EXPECT_FALSE(shader->NeedsParsing());
    StoredShader stored = MakeStoredShader({15});
    stored.name.assign("object name");
    ReadInto(*shader, Bytes(stored));
    shader->AfterLoadThreaded();
    EXPECT_TRUE(shader->NeedsParsing());
    shader->AfterLoad(0);
    EXPECT_STREQ("Tested/Shader", shader->GetName());
    shader->SetName("Renamed");
    EXPECT_STREQ("Renamed", shader->GetName());
    // The registered size stays the stored class record's; the factory allocates the host's.
    EXPECT_EQ(80, g_ShaderClassRecord.size);
}

TEST_F(ShaderAssetTest, AProgramsNameIsTheLastPartOfItsText)
{
    CGProgram* program = New<CGProgram>(g_CGProgramClassRecord);
    EXPECT_EQ(&g_CGProgramClassRecord, program->GetClassRecord());
    EXPECT_STREQ("", program->GetScriptClassName());
    struct Case
    {
        const char* text;
        const char* name;
    };
    for (const Case c : {Case{"a/b/c", "c"}, Case{"abc", "abc"}, Case{"a/b/", ""}, Case{"", ""}})
    {
        program->SetProgramText(c.text);
        EXPECT_STREQ(c.text, program->GetProgramText().c_str());
        EXPECT_STREQ(c.name, program->GetScriptClassName()) << c.text;
    }
    EXPECT_EQ(44, g_CGProgramClassRecord.size);
}
TEST_F(ShaderAssetTest, TheSampleLitShaderReadsAsGLSLBlobsForOpenGLCoreOneVariantAndOneForEachFogKeyword)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    StoredShader stored = MakeSampleLitShader();
    EXPECT_EQ((std::vector<uint32_t>{15}), std::vector<uint32_t>(stored.platforms.begin(), stored.platforms.end()));
    Shader* shader = NewShader();
    LogCapture log;
    ReadInto(*shader, Bytes(stored));
    EXPECT_TRUE(log.Entries().empty());

    const SerializedShader& form = *shader->GetStoredForm();
    EXPECT_STREQ("Sample/Lit", form.m_Name.c_str());
    ASSERT_EQ(1u, form.m_SubShaders.size());
    // The forward pass, then the meta pass the real-time GI draws its albedo with.
    ASSERT_EQ(2u, form.m_SubShaders[0].m_Passes.size());
    const SerializedPass& pass = form.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(ShaderTagNameToID("FORWARDBASE"), pass.m_State.m_Tags.tags.at(kTagLightMode));
    const SerializedPass& meta = form.m_SubShaders[0].m_Passes[1];
    EXPECT_EQ(ShaderTagNameToID("META"), meta.m_State.m_Tags.tags.at(kTagLightMode));
    // Each variant has two blobs, its vertex stage's and its fragment stage's: the meta pass's come
    // after the forward pass's four variants, 0 to 7.
    EXPECT_EQ(8u, meta.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_BlobIndex);
    EXPECT_EQ(9u, meta.m_Programs[kSerializedStageFragment].m_SubPrograms[0].m_BlobIndex);
    EXPECT_EQ(6u, pass.m_ProgramMask);
    // A pass without stencil stores the stencil the runtime assumes: always, all bits.
    EXPECT_EQ(8.0f, pass.m_State.stencilOp.comp.val);
    EXPECT_EQ(255.0f, pass.m_State.stencilReadMask.val);
    EXPECT_EQ(255.0f, pass.m_State.stencilWriteMask.val);
    // The variant without keywords first, the one the pass builds at once, then one for each fog
    // keyword RenderSettings enables, its define after the version line of the same text.
    struct Variant
    {
        int keyword;
        const char* define;
    };
    const Variant variants[] = {{-1, ""},
                                {kKeywordFogLinear, "#define FOG_LINEAR 1\n"},
                                {kKeywordFogExp, "#define FOG_EXP 1\n"},
                                {kKeywordFogExp2, "#define FOG_EXP2 1\n"}};
    const std::string text = kSampleLitProgramText;
    const size_t afterVersion = text.find('\n') + 1;
    for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
    {
        ASSERT_EQ(4u, pass.m_Programs[stage].m_SubPrograms.size());
        for (uint32_t v = 0; v < 4; ++v)
        {
            const SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms[v];
            EXPECT_EQ(2 * v + (stage == kSerializedStageVertex ? 0u : 1u), program.m_BlobIndex);
            EXPECT_EQ(6, program.m_GpuProgramType);
            EXPECT_TRUE(program.m_Code.empty());
            for (int keyword : {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2})
                EXPECT_EQ(keyword == variants[v].keyword, program.m_KeywordSet.IsEnabled(keyword)) << v << " " << keyword;
        }
    }

    uint32_t length = 0;
    const uint8_t* start = nullptr;
    EXPECT_TRUE(shader->GetSubProgramBlob(9, &start, &length));
    EXPECT_FALSE(shader->GetSubProgramBlob(10, &start, &length));
    // The OpenGL device draws a GLSL pass with its vertex stage's program alone, and every stage's
    // first variant is made into a device program as the pass is built: the whole text sits in the
    // vertex blob, and the fragment blob, with the same keywords, parameters and channels, has none,
    // so that each pass compiles and links one GL program, not two of the same text.
    for (uint32_t index = 0; index < 8; ++index)
    {
        ASSERT_TRUE(shader->GetSubProgramBlob(index, &start, &length)) << index;
        SerializedSubProgram* blob = ReadSubProgramBlob(start, start + length);
        ASSERT_NE(nullptr, blob) << index;
        EXPECT_EQ(6, blob->m_GpuProgramType);
        const std::string code = index % 2 == 0
                                     ? text.substr(0, afterVersion) + variants[index / 2].define + text.substr(afterVersion)
                                     : std::string();
        EXPECT_EQ(code, std::string(reinterpret_cast<const char*>(blob->m_Code.data()), blob->m_Code.size())) << index;
        ASSERT_EQ(1u, blob->m_TextureParams.size());
        EXPECT_STREQ("_MainTex", blob->m_TextureParams[0].m_Name.c_str());
        // Position, normal and the first texture coordinates.
        EXPECT_EQ(0xBu, blob->m_Channels.m_SourceMap);
        ZANTH_DELETE(blob, kMemShader);
    }
}

TEST_F(ShaderAssetTest, TheBuiltinShadersAreOneAlwaysPassEach)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    struct Case
    {
        StoredShader (*make)();
        const char* name;
    };
    for (const Case& c : {Case{&MakeErrorShader, "Hidden/InternalErrorShader"}, Case{&MakeClearShader, "Hidden/InternalClear"},
                          Case{&MakeColoredShader, "Hidden/Internal-Colored"}})
    {
        StoredShader stored = c.make();
        Shader* shader = NewShader();
        ReadInto(*shader, Bytes(stored));
        const SerializedShader& form = *shader->GetStoredForm();
        EXPECT_STREQ(c.name, form.m_Name.c_str());
        ASSERT_EQ(1u, form.m_SubShaders.size());
        const SerializedPass& pass = form.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(ShaderTagNameToID("Always"), pass.m_State.m_Tags.tags.at(kTagLightMode)) << c.name;
        const uint8_t* start = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(shader->GetSubProgramBlob(0, &start, &length)) << c.name;
        EXPECT_EQ(6u, PeekSubProgramBlobType(start, start + length));
    }
}

// The built-in resources hold the hidden shaders by the names their rows give: a shader made under
// another row's name would be found for that row's passes, and its own would find nothing.
TEST_F(ShaderAssetTest, EveryHiddenShaderReadsBackUnderItsOwnRowsName)
{
    TypedDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    std::set<std::string> names;
    for (int i = 0; i < kHiddenShaderCount; ++i)
    {
        const HiddenShaderEntry& entry = kHiddenShaders[i];
        StoredShader stored = entry.make();
        Shader* shader = NewShader();
        ReadInto(*shader, Bytes(stored));
        EXPECT_STREQ(entry.name, shader->GetStoredForm()->m_Name.c_str());
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " has two rows";
    }
}
} // namespace
