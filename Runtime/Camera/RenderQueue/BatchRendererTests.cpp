// The batch renderer over nodes whose draw callbacks record what they were asked to draw, and the
// per-object built-in values it records, with passes of shaders loaded from stored forms in memory.
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"

#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

// What the node callbacks were asked to draw: "one N" or "batch N,M,...".
std::vector<std::string> g_Draws;

void RecordDrawOne(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_Draws.push_back("one " + std::to_string(nodeIndex));
}

void RecordDrawOther(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_Draws.push_back("other " + std::to_string(nodeIndex));
}

void RecordDrawBatch(RenderNodeQueue&, const RenderNodeBatch& batch, const uint32_t*)
{
    std::string text = "batch";
    for (int i = 0; i < batch.count; ++i)
        text += (i == 0 ? " " : ",") + std::to_string(batch.entries[i].nodeIndex);
    if (batch.instancing != nullptr)
        text += " instanced " + std::to_string(batch.instancing->maxInstanceCount);
    g_Draws.push_back(text);
}

class BatchRendererTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        InitBuiltinShaderParamRegistry();
        g_Draws.clear();
    }
    void TearDown() override
    {
        queue.Cleanup();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        ParsedShaderFixture::TearDown();
    }
    SharedMaterialData* MaterialData(Shader* shader)
    {
        m_Materials.push_back(Material::CreateMaterial(shader, 0));
        return m_Materials.back()->GetSharedMaterialData() != nullptr ? m_Materials.back()->GetSharedMaterialData()
                                                                      : (m_Materials.back()->GetProperties(),
                                                                         m_Materials.back()->GetSharedMaterialData());
    }
    // A node that batches (batch key bit 0) with the recording callbacks.
    int AddNode(RenderNodeDrawFunction drawOne = &RecordDrawOne, float lodFade = 0.0f, uintptr_t batchKey = 1)
    {
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.lodFade = lodFade;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(drawOne);
        node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordDrawBatch);
        node.kindWords[kRenderNodeBatchFlagsKindWord] = batchKey;
        return index;
    }
    Shader* BatchShader(const char* disableBatching)
    {
        SerializedSubShader subShader = StoredSubShader({StoredPass("P", "FORWARDBASE")});
        if (disableBatching != nullptr)
            subShader.m_Tags.tags[ShaderTagNameToID("DisableBatching")] = ShaderTagNameToID(disableBatching);
        return LoadShader("Batch", {subShader});
    }

    RenderNodeQueue queue{kMemTempJobAlloc};
    ShaderPassContext state{false};
    std::vector<Material*> m_Materials;
};

TEST_F(BatchRendererTest, AfterAPassThatFailedNothingIsDrawnAndPendingOverridesAreDropped)
{
    const int node = AddNode();
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.ApplyPass(state, nullptr, nullptr, nullptr, 0, 0, false, nullptr);
    EXPECT_FALSE(batch.HasCurrentPass());
    AppendBuiltinVectorOverride(batch.GetOverrides(), BuiltinVectorPropertyId(kBuiltinVectorLODFade),
                                Vector4f(0.5f, 0.5f, 0, 0));
    batch.Add(BatchItem{node, 0});
    batch.Flush();
    EXPECT_TRUE(g_Draws.empty());
    EXPECT_FALSE(batch.GetOverrides().HasPendingProperties());
}

TEST_F(BatchRendererTest, LodFadingRestrictionBatchesUnfadedNodesAndDrawsCrossFadingOnesAlone)
{
    Shader* shader = BatchShader("LodFading");
    ASSERT_EQ(shader->GetParsedShader()->batchingMode, kBatchingRestrictionLODFading);
    SharedMaterialData* material = MaterialData(shader);
    ASSERT_NE(material, nullptr);
    Pass* pass = shader->GetParsedShader()->GetSubShader(0).GetPass(0);
    const int a = AddNode();
    const int b = AddNode();
    const int fading = AddNode(&RecordDrawOne, 0.5f);
    const int c = AddNode();
    const int d = AddNode();
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.ApplyPass(state, material, shader, pass, 0, 1, false, nullptr);
    ASSERT_TRUE(batch.HasCurrentPass());
    for (int node : {a, b, fading, c, d})
        batch.Add(BatchItem{node, 0});
    batch.Flush();
    EXPECT_EQ(g_Draws, (std::vector<std::string>{"batch 0,1", "one 2", "batch 3,4"}));

    // Without the restriction the fading node joins its neighbours.
    g_Draws.clear();
    Shader* plain = BatchShader(nullptr);
    SharedMaterialData* plainMaterial = MaterialData(plain);
    batch.ApplyPass(state, plainMaterial, plain, plain->GetParsedShader()->GetSubShader(0).GetPass(0), 0, 1, false,
                    nullptr);
    for (int node : {a, b, fading, c, d})
        batch.Add(BatchItem{node, 0});
    batch.Flush();
    EXPECT_EQ(g_Draws, (std::vector<std::string>{"batch 0,1,2,3,4"}));
}

TEST_F(BatchRendererTest, NodesOfDifferentCallbacksOrKeysAreNeverInOneBatch)
{
    Shader* shader = BatchShader(nullptr);
    SharedMaterialData* material = MaterialData(shader);
    const int a = AddNode();
    const int other = AddNode(&RecordDrawOther);
    const int b = AddNode();
    const int c = AddNode();
    const int alone = AddNode(&RecordDrawOne, 0.0f, 0);
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.ApplyPass(state, material, shader, shader->GetParsedShader()->GetSubShader(0).GetPass(0), 0, 1, false, nullptr);
    for (int node : {a, other, b, c, alone})
        batch.Add(BatchItem{node, 0});
    batch.Flush();
    EXPECT_EQ(g_Draws, (std::vector<std::string>{"one 0", "other 1", "batch 2,3", "one 4"}));
}

// A value recorded without a flush reaches the device when the next node is added, before it
// joins the run it would have joined anyway; after that the run goes on unchanged.
TEST_F(BatchRendererTest, AValueRecordedWithoutAFlushReachesTheDeviceAtTheNextNode)
{
    Shader* shader = BatchShader(nullptr);
    SharedMaterialData* material = MaterialData(shader);
    const int a = AddNode();
    const int b = AddNode();
    const int c = AddNode();
    const int d = AddNode();
    BatchRenderer batch;
    batch.Init(queue, false, false);
    batch.ApplyPass(state, material, shader, shader->GetParsedShader()->GetSubShader(0).GetPass(0), 0, 1, false, nullptr);
    batch.Add(BatchItem{a, 0});
    batch.Add(BatchItem{b, 0});
    SphericalHarmonicsL2 coefficients;
    for (int i = 0; i < 27; ++i)
        coefficients.sh[i] = static_cast<float>(i + 1);
    batch.SetSHNoFlush(coefficients);
    EXPECT_EQ(batch.GetOverrides().GetPendingProperties().size(), 7u);
    batch.Add(BatchItem{c, 0});
    EXPECT_FALSE(batch.GetOverrides().HasPendingProperties());
    EXPECT_EQ(batch.GetOverrides().GetPropertyCount(), 0);
    batch.Add(BatchItem{d, 0});
    batch.Flush();
    EXPECT_EQ(g_Draws, (std::vector<std::string>{"batch 0,1,2,3"}));
}

// A pass with an instancing variant whose vertex program declares the instance matrices as an
// array of arraySize (none for 0).
SerializedSubShader InstancingSubShader(int arraySize)
{
    SerializedPass pass = StoredPass("P", "FORWARDBASE");
    pass.m_HasInstancingVariant = true;
    SerializedSubProgram instanced = StoredVariant("P stage 1 instanced", {kKeywordInstancingOn});
    if (arraySize > 0)
    {
        instanced.AddConstantBuffer("ZanthInstancing_PerDraw0", 64 * arraySize);
        instanced.AddMatrixParam("zanth_ObjectToWorldArray", 0, arraySize, 0, 4);
    }
    pass.m_Programs[1].m_SubPrograms.push_back(instanced);
    return StoredSubShader({pass});
}

TEST_F(BatchRendererTest, TheInstancingKeywordIsOnOnlyForRunsThatCarryTheLayout)
{
    GetGraphicsCaps()->hasInstancing = true;
    const int a = AddNode();
    const int b = AddNode();
    const int alone = AddNode(&RecordDrawOne, 0.0f, 0);
    BatchRenderer batch;
    batch.Init(queue, false, true);
    struct Case
    {
        int arraySize;
        uint32_t nodeFlags;
        bool keyword;
        std::vector<std::string> draws;
    } cases[] = {
        // The node that may not batch still goes through the batch callback to be drawn instanced.
        {250, 2, true, {"batch 0,1 instanced 250", "batch 2 instanced 250"}},
        // Renderers that do not allow instancing draw the plain variant.
        {250, 0, false, {"batch 0,1", "one 2"}},
        // An instancing variant without per-instance arrays is drawn as the plain one.
        {0, 2, false, {"batch 0,1", "one 2"}},
    };
    for (const Case& c : cases)
    {
        Shader* shader = LoadShader(c.arraySize > 0 ? "Instanced" : "InstancedWithoutArrays",
                                    {InstancingSubShader(c.arraySize)});
        ASSERT_NE(shader, nullptr);
        g_Draws.clear();
        batch.ApplyPass(state, MaterialData(shader), shader, shader->GetParsedShader()->GetSubShader(0).GetPass(0), 0,
                        c.nodeFlags, false, nullptr);
        ASSERT_TRUE(batch.HasCurrentPass());
        EXPECT_EQ(c.keyword, state.globalKeywords.IsEnabled(kKeywordInstancingOn)) << c.arraySize << " " << c.nodeFlags;
        EXPECT_EQ(c.keyword, batch.GetInstancingLayout() != nullptr);
        for (int node : {a, b, alone})
            batch.Add(BatchItem{node, 0});
        batch.Flush();
        EXPECT_EQ(c.draws, g_Draws) << c.arraySize << " " << c.nodeFlags;
    }
}

// The layout belongs to the pass that built it: an instanced pass that fails to apply (here without
// its material) carries none, and the next one that applies carries its own again.
TEST_F(BatchRendererTest, AnInstancedPassThatFailsToApplyCarriesNoLayoutOfThePassBefore)
{
    GetGraphicsCaps()->hasInstancing = true;
    Shader* shader = LoadShader("Instanced", {InstancingSubShader(250)});
    ASSERT_NE(shader, nullptr);
    Pass* pass = shader->GetParsedShader()->GetSubShader(0).GetPass(0);
    SharedMaterialData* material = MaterialData(shader);
    const int a = AddNode();
    const int b = AddNode();
    BatchRenderer batch;
    batch.Init(queue, false, true);
    struct Step
    {
        SharedMaterialData* material;
        bool applied;
        std::vector<std::string> draws;
    };
    const Step steps[] = {
        {material, true, {"batch 0,1 instanced 250"}},
        {nullptr, false, {}},
        {material, true, {"batch 0,1 instanced 250"}},
    };
    for (const Step& step : steps)
    {
        g_Draws.clear();
        batch.ApplyPass(state, step.material, shader, pass, 0, 2, false, nullptr);
        EXPECT_EQ(step.applied, batch.HasCurrentPass());
        EXPECT_EQ(step.applied, batch.GetInstancingLayout() != nullptr) << "applied " << step.applied;
        for (int node : {a, b})
            batch.Add(BatchItem{node, 0});
        batch.Flush();
        EXPECT_EQ(step.draws, g_Draws) << "applied " << step.applied;
    }
}

TEST_F(BatchRendererTest, LodFadeChangesAreWrittenAndRecordedOnlyWhenTheyMatter)
{
    BatchRenderer batch;
    batch.Init(queue, false, false);
    LodFadeState fade;
    fade.Init(batch);
    const Vector4f& value = device.GetBuiltinVector(kBuiltinVectorLODFade);
    EXPECT_EQ(value, Vector4f(0, 0, 0, 0));
    struct Case
    {
        float value;
        bool recorded;
        Vector4f expected;
    };
    const Case cases[] = {
        {-0.0f, false, Vector4f(0, 0, 0, 0)},         // both codes 0
        {0.5f, true, Vector4f(0.5f, 0.5f, 0, 0)},    // a change
        {0.51f, false, Vector4f(0.5f, 0.5f, 0, 0)},  // floor(8.16) = floor(8.0)
        {1.0f, true, Vector4f(1.0f, 0.9375f, 0, 0)}, // 15/16, not 16/16
        {-0.3000005f, true, Vector4f(0.3000005f, 0.25f, 0, 0)},
        {-0.3f, false, Vector4f(0.3000005f, 0.25f, 0, 0)}, // within 1e-6
        {-0.6f, true, Vector4f(0.6f, 0.5625f, 0, 0)},       // the same code, farther: 9/16
        {0.0f, true, Vector4f(0, 0, 0, 0)},
    };
    size_t recorded = 0;
    for (const Case& c : cases)
    {
        fade.Apply(c.value);
        recorded += c.recorded ? 1 : 0;
        EXPECT_EQ(batch.GetOverrides().GetPendingProperties().size(), recorded) << c.value;
        EXPECT_EQ(value, c.expected) << c.value;
    }
    EXPECT_EQ(batch.GetOverrides().GetPendingProperties()[0].name,
              static_cast<int32_t>(kBuiltinPropertyVector + 60));
    EXPECT_STREQ(GetBuiltinVectorName(kBuiltinVectorLODFade), "zanth_LODFade");

    // A batch without a device writes and records no fade, whatever the value.
    BatchRenderer deviceless;
    deviceless.Init(queue, false, false);
    deviceless.BindDevice(nullptr);
    LodFadeState none;
    none.Init(deviceless);
    for (const float fadeValue : {0.5f, -0.25f, 0.0f})
    {
        none.Apply(fadeValue);
        EXPECT_EQ(none.lastValue, 0.0f) << fadeValue;
        EXPECT_TRUE(deviceless.GetOverrides().GetPendingProperties().empty()) << fadeValue;
    }
}

TEST_F(BatchRendererTest, DeviceLodFadeSetsThePercentageKeywordForNegativeValues)
{
    state.globalKeywords.Enable(kKeywordLODFadeCrossfade);
    ApplyLodFadeToDevice(device, state, -0.25f);
    EXPECT_TRUE(state.globalKeywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_FALSE(state.globalKeywords.IsEnabled(kKeywordLODFadeCrossfade));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorLODFade), Vector4f(0.25f, 0.25f, 0, 0));
    SetLodFadeKeywords(state, 1);
    EXPECT_TRUE(state.globalKeywords.IsEnabled(kKeywordLODFadeCrossfade));
    EXPECT_FALSE(state.globalKeywords.IsEnabled(kKeywordLODFadePercentage));
    SetLodFadeKeywords(state, 0);
    EXPECT_FALSE(state.globalKeywords.IsEnabled(kKeywordLODFadeCrossfade));

    device.GetBuiltinVector(kBuiltinVectorWorldTransformParams) = Vector4f(2, 3, 4, 5);
    SetWorldTransformSign(device, true);
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorWorldTransformParams), Vector4f(2, 3, 4, -1));
    SetWorldTransformSign(device, false);
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorWorldTransformParams), Vector4f(2, 3, 4, 1));
    EXPECT_STREQ(GetBuiltinVectorName(kBuiltinVectorWorldTransformParams), "zanth_WorldTransformParams");
}

TEST_F(BatchRendererTest, SHPacksChannelMajorCoefficientsAndSkipsEqualObjects)
{
    BatchRenderer batch;
    batch.Init(queue, false, false);
    ObjectSHState sh;
    for (int i = 0; i < kBuiltinVectorSHCount; ++i)
        device.GetBuiltinVector(kBuiltinVectorSHAr + i) = Vector4f(9, 9, 9, 9);
    sh.Init(batch, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + i), Vector4f(0, 0, 0, 0)) << i;
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 6), Vector4f(0, 0, 0, 1));
    EXPECT_STREQ(GetBuiltinVectorName(kBuiltinVectorSHAr), "zanth_SHAr");
    EXPECT_STREQ(GetBuiltinVectorName(kBuiltinVectorSHAr + 6), "zanth_SHC");

    SphericalHarmonicsL2 coefficients;
    for (int i = 0; i < 27; ++i)
        coefficients.sh[i] = static_cast<float>(i + 1);
    sh.ApplyIfChanged(coefficients);
    // r = 1..9, g = 10..18, b = 19..27.
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 0), Vector4f(4, 2, 3, 1 - 7));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 1), Vector4f(13, 11, 12, 10 - 16));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 2), Vector4f(22, 20, 21, 19 - 25));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 3), Vector4f(5, 6, 21, 8));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 4), Vector4f(14, 15, 48, 17));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 5), Vector4f(23, 24, 75, 26));
    EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + 6), Vector4f(9, 18, 27, 1));
    ASSERT_EQ(batch.GetOverrides().GetPendingProperties().size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(batch.GetOverrides().GetPendingProperties()[i].name, static_cast<int32_t>(kBuiltinPropertyVector + 63 + i));
    // The same coefficients again: nothing more recorded.
    sh.ApplyIfChanged(coefficients);
    EXPECT_EQ(batch.GetOverrides().GetPendingProperties().size(), 7u);
    // Each recorded override carries its own vector's value.
    PendingPropertySheet& overrides = batch.GetOverrides();
    overrides.CommitPendingProperties();
    for (int i = 0; i < 7; ++i)
    {
        const int index = overrides.Find(kShaderPropertyVector, static_cast<int32_t>(kBuiltinPropertyVector + 63 + i));
        ASSERT_GE(index, 0) << i;
        Vector4f recorded;
        std::memcpy(&recorded, overrides.GetValueAddress(index), sizeof(recorded));
        EXPECT_EQ(device.GetBuiltinVector(kBuiltinVectorSHAr + i), recorded) << i;
    }
}

// The lightmap matrix of each object rides with the batch's next draw, so that a pass set up for
// one lightmapped object draws the next with that one's matrix; an object without a lightmap
// records the identity.
TEST_F(BatchRendererTest, TheLightmapMatrixOfEachObjectIsRecordedForItsDraw)
{
    BatchRenderer batch;
    batch.Init(queue, false, false);
    RenderNode& node = queue.GetNode(AddNode());
    node.block.lightmapIndex = 0;
    node.block.realtimeLightmapIndex = 0xFFFF;
    node.block.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    const int32_t name = static_cast<int32_t>(BuiltinMatrixPropertyId(kBuiltinMatrixLightmapMatrix));
    const auto recorded = [&]() {
        PendingPropertySheet& overrides = batch.GetOverrides();
        overrides.CommitPendingProperties();
        Matrix4x4f matrix;
        const int index = overrides.Find(kShaderPropertyMatrix, name);
        EXPECT_GE(index, 0);
        if (index >= 0)
            std::memcpy(matrix.GetPtr(), overrides.GetValueAddress(index), sizeof(float) * 16);
        overrides.Clear(true);
        return matrix;
    };
    SetLightmapMatrix(node, batch);
    Matrix4x4f expected = Matrix4x4f::kIdentity;
    expected.Get(0, 0) = 0.5f;
    expected.Get(1, 1) = 0.25f;
    expected.Get(0, 3) = 0.1f;
    expected.Get(1, 3) = 0.2f;
    EXPECT_EQ(0, std::memcmp(expected.GetPtr(), recorded().GetPtr(), sizeof(float) * 16));
    EXPECT_EQ(0, std::memcmp(expected.GetPtr(), device.GetBuiltinMatrix(kBuiltinMatrixLightmapMatrix).GetPtr(),
                             sizeof(float) * 16));

    node.block.lightmapIndex = 0xFFFF;
    SetLightmapMatrix(node, batch);
    EXPECT_TRUE(recorded().IsIdentity(0.0f));
}

TEST_F(BatchRendererTest, ABuiltinTextureOfTheWrongDimensionIsLoggedAndStaysAssigned)
{
    const int slot = 19;
    device.GetBuiltinTexture(slot).word2 = 4;
    LogCapture log;
    AssignBuiltinTexture(device, slot, 42, 2);
    EXPECT_EQ(device.GetBuiltinTexture(slot).textureID, 42u);
    EXPECT_EQ(device.GetBuiltinTexture(slot).dimension, 2);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "Error assigning 2D texture to cubemap texture property 'zanth_SpecCube0': Dimensions must match");
    // Texture 0 is checked too; "any" accepts everything.
    AssignBuiltinTexture(device, slot, 0, 3);
    EXPECT_EQ(log.Entries().size(), 2u);
    device.GetBuiltinTexture(slot).word2 = 1;
    AssignBuiltinTexture(device, slot, 7, 4);
    EXPECT_EQ(log.Entries().size(), 2u);
}

// The state a batching loop compares: keys made from equal fields are equal; a change of any one
// field, each bit of the sub-shader word and the LOD code's sign among them, tells two keys apart
// in both directions; and two keys that differ while sharing a hash, as any hash lets two states
// do, are told apart by the full comparison. The fields come back as made.
TEST(DrawStateKey, EqualFieldsMakeEqualKeysAndAnyDifferenceTellsThemApartWhateverTheHash)
{
    const auto* material = reinterpret_cast<const SharedMaterialData*>(uintptr_t{0x7f3a10});
    const auto* shader = reinterpret_cast<const Shader*>(uintptr_t{0x7f3b20});
    const auto* pass = reinterpret_cast<const Pass*>(uintptr_t{0x7f3c30});
    const DrawStateKey base = DrawStateKey::Make(material, shader, pass, 0x8003, -1, 5, 0xFFFF);
    EXPECT_TRUE(base == DrawStateKey::Make(material, shader, pass, 0x8003, -1, 5, 0xFFFF));
    EXPECT_FALSE(base != DrawStateKey::Make(material, shader, pass, 0x8003, -1, 5, 0xFFFF));
    EXPECT_EQ(base.GetSubShaderInfo(), 0x8003);
    EXPECT_EQ(base.GetLodCode(), -1);
    EXPECT_EQ(base.GetLightmapIndex(), 5);
    EXPECT_EQ(base.GetRealtimeLightmapIndex(), 0xFFFF);

    struct Case
    {
        const char* what;
        DrawStateKey other;
    };
    const Case cases[] = {
        {"material", DrawStateKey::Make(reinterpret_cast<const SharedMaterialData*>(uintptr_t{0x7f3a18}), shader, pass,
                                        0x8003, -1, 5, 0xFFFF)},
        {"shader", DrawStateKey::Make(material, nullptr, pass, 0x8003, -1, 5, 0xFFFF)},
        {"pass", DrawStateKey::Make(material, shader, reinterpret_cast<const Pass*>(uintptr_t{0x7f3c38}), 0x8003, -1, 5,
                                    0xFFFF)},
        {"sub-shader index", DrawStateKey::Make(material, shader, pass, 0x8002, -1, 5, 0xFFFF)},
        {"odd negative scale", DrawStateKey::Make(material, shader, pass, 0x0003, -1, 5, 0xFFFF)},
        {"LOD code of the other sign", DrawStateKey::Make(material, shader, pass, 0x8003, 1, 5, 0xFFFF)},
        {"no LOD fade", DrawStateKey::Make(material, shader, pass, 0x8003, 0, 5, 0xFFFF)},
        {"lightmap", DrawStateKey::Make(material, shader, pass, 0x8003, -1, 4, 0xFFFF)},
        {"real-time lightmap", DrawStateKey::Make(material, shader, pass, 0x8003, -1, 5, 0xFFFE)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(base == c.other) << c.what;
        EXPECT_FALSE(c.other == base) << c.what;
        EXPECT_TRUE(base != c.other) << c.what;
        // The same difference under a shared hash.
        DrawStateKey collided = c.other;
        collided.hash = base.hash;
        EXPECT_FALSE(base == collided) << c.what << ", one hash";
        EXPECT_FALSE(collided == base) << c.what << ", one hash";
    }

    const DrawStateKey initial = DrawStateKey::Initial();
    EXPECT_TRUE(initial == DrawStateKey::Make(nullptr, nullptr, nullptr, 0, 0, 0xFFFF, 0xFFFF));
    EXPECT_EQ(initial.GetLightmapIndex(), 0xFFFF);
    EXPECT_EQ(initial.GetRealtimeLightmapIndex(), 0xFFFF);
    EXPECT_EQ(initial.GetLodCode(), 0);
}
} // namespace
