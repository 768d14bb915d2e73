// Warm-up on a recording device of the OpenGL Core type: a collection warms up once until it
// changes, only what its variants name and what the level of detail allows; every loaded shader's
// programs are warmed once each and summed up in one console line.
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/ShaderWarmup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const bool g_WarmupFactoriesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

// Transient geometry that records what warm-up writes and draws.
class RecordingGeometry : public DynamicGeometry
{
public:
    RecordingGeometry() : DynamicGeometry(true) {}

    bool BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                    DynamicGeometryChunk& handle) override
    {
        writes.push_back({stride, maxVertices, maxIndices, uint32_t(primitiveType)});
        if (failWrites)
            return false;
        handle = NewChunkHandle();
        memset(vertices, 0xAB, sizeof(vertices));
        handle.vertices = vertices;
        return true;
    }
    void EndWrite(DynamicGeometryChunk&, uint32_t vertexCount, uint32_t indexCount) override
    {
        ended.push_back({vertexCount, indexCount});
    }
    void DrawChunk(const DynamicGeometryChunk&, const void* channelAssigns, uint32_t channelMask, VertexDeclaration*,
                   const DynamicGeometryRange* ranges, int rangeCount) override
    {
        draws.push_back({channelAssigns != nullptr, channelMask, ranges == nullptr && rangeCount == 0});
    }

    struct Write
    {
        uint32_t stride, vertices, indices, primitive;
    };
    struct Draw
    {
        bool withInput;
        uint32_t channelMask;
        bool whole;
    };
    std::vector<Write> writes;
    std::vector<std::pair<uint32_t, uint32_t>> ended;
    std::vector<Draw> draws;
    bool failWrites = false;
    uint8_t vertices[180];

protected:
    void* AllocateVertices(uint32_t, const DynamicGeometryChunk&) override { return vertices; }
    void* AllocateIndices(uint32_t, const DynamicGeometryChunk&) override { return nullptr; }
    void DrawRanges(const DynamicGeometryChunk&, const void*, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                    uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunk&, uint32_t, uint32_t) override {}
};

// The pass device with frames counted and the recording geometry.
class WarmupDevice : public ParsedShaderTesting::RecordingPassDevice
{
public:
    void BeginFrame() override
    {
        ++framesBegun;
        RecordingPassDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++framesEnded;
        RecordingPassDevice::EndFrame();
    }
    bool IsValidState() override { return validState; }
    DynamicGeometry* CreateDynamicGeometry() override { return new RecordingGeometry(); }
    RecordingGeometry& Geometry() { return *static_cast<RecordingGeometry*>(GetDynamicGeometry()); }

    int framesBegun = 0;
    int framesEnded = 0;
    bool validState = true;
};

double g_FakeTime = 0.0;
double FakeClock()
{
    const double now = g_FakeTime;
    g_FakeTime += 0.125;
    return now;
}

class ShaderWarmupTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        (void)g_WarmupFactoriesForTests;
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&warmupDevice);
        SetRealGfxDevice(&warmupDevice);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_MadeContext = true;
        }
        // Away from zero, so that the summed-up time is the clock's difference and not its reading.
        g_FakeTime = 40.0;
        SetShaderWarmupClock(&FakeClock);
    }
    void TearDown() override
    {
        SetShaderWarmupClock(nullptr);
        for (Object* object : m_Collections)
            DestroyObjectNow(object);
        if (m_MadeContext)
            DestroyShaderPassContext();
        Shader::SetGlobalMaximumLOD(m_SavedLOD);
        ParsedShaderFixture::TearDown();
        warmupDevice.DestroyDynamicGeometry();
    }
    ShaderVariantCollection* NewCollection()
    {
        ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(Object::CreateByFactory(
            &g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Collections.push_back(collection);
        return collection;
    }
    // A shader of one sub-shader whose one pass has the light mode and the programs.
    Shader* OnePassShader(const char* name, const char* lightMode, int lod = 0)
    {
        return LoadShader(name, {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass(name, lightMode)}, lod)});
    }
    size_t Draws() { return warmupDevice.Geometry().draws.size(); }

    WarmupDevice warmupDevice;
    std::vector<Object*> m_Collections;
    bool m_MadeContext = false;
    int32_t m_SavedLOD = Shader::GetGlobalMaximumLOD();
};

TEST_F(ShaderWarmupTest, ACollectionWarmsUpOnceUntilItChanges)
{
    Shader* shader = OnePassShader("Warm/Base", "ForwardBase");
    ShaderVariantCollection* collection = NewCollection();
    ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));

    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(1, warmupDevice.framesBegun);
    EXPECT_EQ(1, warmupDevice.framesEnded);
    ASSERT_EQ(1u, warmupDevice.Geometry().writes.size());
    // One degenerate three-vertex strip of 60-byte vertices, zeroed, drawn whole.
    const RecordingGeometry::Write& write = warmupDevice.Geometry().writes[0];
    EXPECT_EQ(60u, write.stride);
    EXPECT_EQ(3u, write.vertices);
    EXPECT_EQ(0u, write.indices);
    EXPECT_EQ(uint32_t(kPrimitiveTriangleStrip), write.primitive);
    EXPECT_EQ(std::vector<uint8_t>(180, 0),
              std::vector<uint8_t>(warmupDevice.Geometry().vertices, warmupDevice.Geometry().vertices + 180));
    ASSERT_EQ(1u, Draws());
    EXPECT_TRUE(warmupDevice.Geometry().draws[0].withInput);
    EXPECT_EQ(kWarmupVertexChannels, warmupDevice.Geometry().draws[0].channelMask);
    EXPECT_TRUE(warmupDevice.Geometry().draws[0].whole);

    collection->WarmUp();
    EXPECT_EQ(1u, Draws());
    // A failed add changes nothing, so the collection stays warm.
    EXPECT_FALSE(collection->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));
    collection->WarmUp();
    EXPECT_EQ(1u, Draws());
    ShaderKeywordSet fog;
    fog.Enable(kKeywordFogLinear);
    ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, fog));
    collection->WarmUp();
    EXPECT_EQ(3u, Draws());
    // The matrices are as they were.
    EXPECT_EQ(0, memcmp(&Matrix4x4f::kIdentity, &warmupDevice.GetViewMatrix(), sizeof(Matrix4x4f)));
}

TEST_F(ShaderWarmupTest, WhatCannotBeDrawnSetsTheFlagAndDrawsNothing)
{
    Shader* shader = OnePassShader("Warm/Refused", "ForwardBase");
    struct Case
    {
        const char* label;
        bool empty;
        bool nullDevice;
        bool invalid;
        bool failWrite;
        int frames;
    };
    const Case cases[] = {
        {"an empty collection touches no device", true, false, false, false, 0},
        {"the null device", false, true, false, false, 1},
        {"a device that cannot render", false, false, true, false, 1},
        {"a chunk that cannot be written", false, false, false, true, 1},
    };
    for (const Case& c : cases)
    {
        ScriptedProgramDevice nullDevice(kGfxRendererNull);
        GfxDevice* device = c.nullDevice ? static_cast<GfxDevice*>(&nullDevice) : &warmupDevice;
        SetGfxDevice(device);
        warmupDevice.framesBegun = 0;
        warmupDevice.validState = !c.invalid;
        warmupDevice.Geometry().failWrites = c.failWrite;
        warmupDevice.Geometry().draws.clear();
        ShaderVariantCollection* collection = NewCollection();
        if (!c.empty)
        {
            ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, ShaderKeywordSet())) << c.label;
        }
        ConsoleText().clear();
        collection->WarmUp();
        EXPECT_TRUE(collection->IsWarmedUp()) << c.label;
        EXPECT_EQ(0u, Draws()) << c.label;
        EXPECT_EQ(c.nullDevice ? 0 : c.frames, warmupDevice.framesBegun) << c.label;
        // Nor does the summary of every shader appear where nothing can be drawn.
        WarmupAllShaders();
        EXPECT_EQ(c.empty, !ConsoleText().empty()) << c.label;
        EXPECT_FALSE(device->IsInsideFrame()) << c.label;
        SetGfxDevice(&warmupDevice);
    }
}

TEST_F(ShaderWarmupTest, OnlyTheFirstSubShaderWithinTheLevelOfDetailIsWarmed)
{
    // Pass type ForwardAdd only in the sub-shader above the limit; ForwardBase in both.
    Shader* shader = LoadShader(
        "Warm/LOD", {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("High", "ForwardBase"),
                                                            ParsedShaderTesting::StoredPass("HighAdd", "ForwardAdd")},
                                                           300),
                     ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("Low", "ForwardBase")}, 100)});
    Shader::SetGlobalMaximumLOD(200);
    ShaderVariantCollection* collection = NewCollection();
    ASSERT_TRUE(collection->AddVariant(shader, kPassForwardAdd, ShaderKeywordSet()));
    ASSERT_TRUE(collection->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));
    // Pass types no pass has are skipped.
    ASSERT_TRUE(collection->AddVariant(shader, kPassMeta, ShaderKeywordSet()));
    device.calls.clear();
    collection->WarmUp();
    ASSERT_EQ(1u, Draws());
    // The low sub-shader's pass was the one applied.
    const SubShader& low = shader->GetParsedShader()->GetSubShader(1);
    EXPECT_EQ(low.passes[0]->state.GetProgram(1)->GetVariant(0), warmupDevice.bound[1]);
}

TEST_F(ShaderWarmupTest, EveryShaderIsSummedUpOncePerPassAndProgram)
{
    SerializedPass first = ParsedShaderTesting::StoredPass("A0", "ForwardBase");
    for (int keyword : {kKeywordFogLinear, kKeywordFogExp})
        first.m_Programs[2].m_SubPrograms.push_back(ParsedShaderTesting::StoredVariant("A0 fragment " + std::to_string(keyword), {keyword}));
    SerializedPass empty = ParsedShaderTesting::StoredPass("A1", "ForwardBase");
    Shader* a = LoadShader("Warm/A", {ParsedShaderTesting::StoredSubShader({first, empty})});
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    Shader* b = LoadShader("Warm/B", {ParsedShaderTesting::StoredSubShader({grab})});
    ASSERT_NE(nullptr, a->GetParsedShader());
    ASSERT_NE(nullptr, b->GetParsedShader());
    ASSERT_EQ(2u, a->GetParsedShader()->GetSubShader(0).passes.size());
    // A's second pass loses its programs after parsing (parsing drops a pass without them).
    Pass* second = a->GetParsedShader()->GetSubShader(0).passes[1];
    for (int stage : {1, 2})
    {
        second->state.programs[stage]->Release();
        second->state.programs[stage] = nullptr;
    }
    // B shares A's first pass.
    SubShader& shared = b->GetParsedShader()->GetSubShader(0);
    Pass* aFirst = a->GetParsedShader()->GetSubShader(0).passes[0];
    aFirst->Retain();
    shared.passes.push_back(aFirst);
    // C never parsed: not counted.
    Shader* c = NewShader();
    c->SetName("Warm/C");
    (void)c;

    WarmupAllShaders();
    EXPECT_EQ("Shader warmup: 2 shaders 4 combinations 0.125s\n", ConsoleText());
    // Three fragment variants drawn, nothing for the pass without programs.
    EXPECT_EQ(3u, Draws());
    EXPECT_EQ(1, warmupDevice.framesBegun);
}
TEST_F(ShaderWarmupTest, PreloadedCollectionsAreWarmedInOrderAndMissingOnesSkipped)
{
    Shader* shader = OnePassShader("Warm/Preloaded", "ForwardBase");
    ShaderVariantCollection* first = NewCollection();
    ShaderVariantCollection* second = NewCollection();
    ASSERT_TRUE(first->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));
    ASSERT_TRUE(second->AddVariant(shader, kPassForwardBase, ShaderKeywordSet()));
    // A shader's id names no collection; 0 names nothing.
    const int32_t ids[] = {0, first->GetInstanceID(), shader->GetInstanceID(), second->GetInstanceID()};
    // Through the settings' hook, which the shader assets' class hooks install.
    const PreloadedShaderWarmupFunction warmUp = GetPreloadedShaderWarmupFunction();
    ASSERT_NE(nullptr, warmUp);
    warmUp(ids, 4);
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(second->IsWarmedUp());
    EXPECT_EQ(2u, Draws());
    EXPECT_EQ(2, warmupDevice.framesBegun);
}
} // namespace
