#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/Testing/ScratchGeometryDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

// Defined by the bindings; called here with wrappers made in the test.
void Graphics_CUSTOM_CopyTexture_Full(ScriptingObject* src, ScriptingObject* dst);

namespace
{
// Records the random-write targets it is given.
class RandomWriteRecordingDevice : public NullGfxDevice
{
public:
    void SetRandomWriteTargetTexture(int index, TextureID texture) override { textures.push_back({index, texture}); }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override { buffers.push_back({index, buffer}); }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t) override { counters.push_back(buffer); }

    std::vector<std::pair<int, TextureID>> textures;
    std::vector<std::pair<int, ComputeBufferID>> buffers;
    std::vector<ComputeBufferID> counters;
};

class GraphicsBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedTargets = GetGraphicsCaps()->maxRandomWriteTargets;
        GetGraphicsCaps()->maxRandomWriteTargets = 8;
        SetLastSetPass(0, nullptr);
        m_OwnsOwnerMap = GetRenderSurfaceOwnerBucketCount() == 0;
        if (m_OwnsOwnerMap)
            InitRenderSurfaceOwnerMap();
    }
    void TearDown() override
    {
        if (m_OwnsOwnerMap)
            CleanupRenderSurfaceOwnerMap();
        GetGraphicsCaps()->maxRandomWriteTargets = m_SavedTargets;
        SetGfxDevice(m_SavedDevice);
        TransformBindingTest::TearDown();
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("GraphicsCalls", method, values...));
    }

    RandomWriteRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    int m_SavedTargets = 0;
    bool m_OwnsOwnerMap = false;
};

TEST_F(GraphicsBindingsTest, TheHelperPrecedesGraphicsAndEveryExternFindsItsNative)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    ASSERT_NE(nullptr, area);
    int helper = -1;
    for (int i = 0; area->names[i] != nullptr; ++i)
        if (std::string(area->names[i]) == "ZanthEngine.RenderBufferHelper::GetLoadAction")
            helper = i;
    ASSERT_GT(helper, 0);
    EXPECT_STREQ("ZanthEngine.MaterialPropertyBlock::GetMatrixArrayImplList", area->names[helper - 1]);
    const std::vector<std::string> expected = {
        "RenderBufferHelper::GetLoadAction", "RenderBufferHelper::SetLoadAction", "RenderBufferHelper::GetStoreAction",
        "RenderBufferHelper::SetStoreAction", "RenderBufferHelper::INTERNAL_CALL_GetNativeRenderBufferPtr",
        "Graphics::Internal_DrawMeshMatrix", "Graphics::INTERNAL_CALL_Internal_DrawMeshNow1", "Graphics::INTERNAL_CALL_Internal_DrawMeshNow2",
        "Graphics::DrawProcedural", "Graphics::DrawProceduralIndirect", "Graphics::Internal_GetMaxDrawMeshInstanceCount",
        "Graphics::Internal_DrawMeshInstanced", "Graphics::Internal_DrawMeshInstancedList", "Graphics::DrawTexture",
        "Graphics::ExecuteCommandBuffer", "Graphics::Blit", "Graphics::Internal_BlitMaterial",
        "Graphics::Internal_BlitMultiTap", "Graphics::CopyTexture_Full",
        "Graphics::CopyTexture_Slice", "Graphics::CopyTexture_Region", "Graphics::Internal_SetNullRT",
        "Graphics::Internal_SetRTSimple", "Graphics::Internal_SetMRTFullSetup", "Graphics::Internal_SetMRTSimple",
        "Graphics::GetActiveColorBuffer", "Graphics::GetActiveDepthBuffer",
        "Graphics::ClearRandomWriteTargets", "Graphics::Internal_SetRandomWriteTargetRT",
        "Graphics::Internal_SetRandomWriteTargetBuffer", "Graphics::get_activeTier", "Graphics::set_activeTier",
        "Graphics::SetupVertexLights", "LightProbes::get_count"};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_NE(nullptr, area->names[helper + i]) << i;
        EXPECT_EQ("ZanthEngine." + expected[i], area->names[helper + i]);
        EXPECT_NE(nullptr, area->functions[helper + i]) << expected[i];
    }
    // The light probes (6) and the lightmap settings (9) come between Graphics and GeometryUtility.
    const size_t geometry = helper + expected.size() - 1 + 6 + 9;
    ASSERT_NE(nullptr, area->names[geometry]);
    EXPECT_STREQ("ZanthEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes", area->names[geometry]);
    EXPECT_NE(nullptr, area->functions[geometry]);
}

TEST_F(GraphicsBindingsTest, AnImmediateDrawBeforeSetPassOnlyLogsWhateverTheMesh)
{
    EXPECT_EQ("1023", Call("MaxInstances"));
    LogCapture log;
    EXPECT_EQ("|", Call("DrawMeshNow", nullptr));
    EXPECT_EQ(2, log.Count("DrawMesh requires material.SetPass before!"));
    // A pass of a shader that is gone counts as none.
    SetLastSetPass(0x7FFFFFF0, nullptr);
    EXPECT_EQ("|", Call("DrawMeshNow", nullptr));
    EXPECT_EQ(4, log.Count("DrawMesh requires material.SetPass before!"));
    EXPECT_EQ(4u, log.Entries().size());
}

TEST_F(GraphicsBindingsTest, LoadAndStoreActionsKeepTheirLowByteAndStaleSurfacesAreNeverReached)
{
    EXPECT_EQ("255,2|0,0|0", Call("Actions", 0x1FF, 0x102));
    EXPECT_EQ("0,0|0,0|0", Call("Actions", 0, 0));
}

TEST_F(GraphicsBindingsTest, PendingActionsApplyOnceAndRefusalsComeInTheirOrder)
{
    EXPECT_EQ("255||0||2"
              "|ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."
              "|ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."
              "|ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer."
              "|ArgumentException: Graphics.SetRenderTarget called with bad color RenderBuffer.",
              Call("RenderTargets"));
}

TEST_F(GraphicsBindingsTest, RandomWriteIndicesAreCheckedBeforeTheTargetAndBuffersBeforeTheirCounters)
{
    EXPECT_EQ("IndexOutOfRangeException: index must be positive", Call("RandomWriteTexture", -1, nullptr));
    EXPECT_EQ("IndexOutOfRangeException: index (8) must be less than the number of random write targets (8)",
              Call("RandomWriteTexture", 8, nullptr));
    // A null texture empties the slot; the first slot and the last are slots like the others.
    EXPECT_EQ("", Call("RandomWriteTexture", 3, nullptr));
    ASSERT_EQ(1u, m_Device.textures.size());
    EXPECT_EQ(3, m_Device.textures[0].first);
    EXPECT_EQ(0u, m_Device.textures[0].second);
    for (const int edge : {0, 7})
        EXPECT_EQ("", Call("RandomWriteTexture", edge, nullptr)) << edge;
    ASSERT_EQ(3u, m_Device.textures.size());
    EXPECT_EQ(0, m_Device.textures[1].first);
    EXPECT_EQ(7, m_Device.textures[2].first);

    for (bool preserve : {false, true})
        EXPECT_EQ("NullReferenceException: GetRef", Call("RandomWriteBuffer", 1, false, preserve)) << preserve;
    EXPECT_EQ("IndexOutOfRangeException: index must be positive", Call("RandomWriteBuffer", -1, true, false));
    EXPECT_TRUE(m_Device.buffers.empty());
    EXPECT_TRUE(m_Device.counters.empty());

    // Without preserving, the counter is reset first; with it, it is left.
    EXPECT_EQ("", Call("RandomWriteBuffer", 2, true, false));
    EXPECT_EQ(1u, m_Device.counters.size());
    EXPECT_EQ("", Call("RandomWriteBuffer", 2, true, true));
    EXPECT_EQ(1u, m_Device.counters.size());
    ASSERT_EQ(2u, m_Device.buffers.size());
    EXPECT_EQ(2, m_Device.buffers[1].first);
}

// A copy hands the copier the textures behind both arguments: two of different sizes reach the
// size check, and a null argument is reported as null.
TEST_F(GraphicsBindingsTest, ACopyHandsOverTheTexturesBehindBothArgumentsAndReportsANullOne)
{
    Texture2D* textures[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        textures[i] = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, textures[i]);
        textures[i]->ResetToDefaults();
        ASSERT_TRUE(textures[i]->InitTexture(4 << i, 4 << i, kTexFormatRGBA32, 1, 1, -1, 0));
        textures[i]->AfterLoad(kAfterLoadCreatedByCode);
    }
    ScriptingObjectPtr source = GetManagedWrapperFromInstanceID(textures[0]->GetInstanceID());
    ScriptingObjectPtr destination = GetManagedWrapperFromInstanceID(textures[1]->GetInstanceID());
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, destination);
    LogCapture log;
    Graphics_CUSTOM_CopyTexture_Full(source, destination);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with mismatching texture sizes (src 4x4x1 dst 8x8x1)"));
    Graphics_CUSTOM_CopyTexture_Full(nullptr, destination);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with null source texture"));
    for (Texture2D* texture : textures)
        DestroyObjectNow(texture);
}

TEST_F(GraphicsBindingsTest, ACommandBufferRunsAtOnceAndAMissingOneRaisesGetRef)
{
    const bool ownsContext = GetGlobalShaderPropertySheet() == nullptr;
    if (ownsContext)
        CreateShaderPassContext(false);
    const int name = PropertyNameToIndex("_ExecutedAtOnce");
    EXPECT_EQ("|NullReferenceException: GetRef|NullReferenceException: GetRef", Call("Execute", name, 2.5f));
    const ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    const int index = globals->Find(kShaderPropertyFloat, name);
    ASSERT_GE(index, 0);
    EXPECT_EQ(2.5f, globals->GetFloatAt(index));
    if (ownsContext)
        DestroyShaderPassContext();
}

TEST_F(GraphicsBindingsTest, AQueuedDrawOfNothingRaisesNothingAndJoinsTheScenesList)
{
    RendererRegistry* registry = GetRendererRegistry();
    ASSERT_NE(nullptr, registry);
    const size_t before = registry->GetIntermediateRenderers().GetCount();
    EXPECT_EQ("", Call("QueueMesh"));
    // Without a camera the one-frame renderer joins the scene's list.
    ASSERT_EQ(before + 1, registry->GetIntermediateRenderers().GetCount());
    registry->GetIntermediateRenderers().Clear(before);
}

TEST_F(GraphicsBindingsTest, InstancedDrawsTestTheMaterialThenTheMeshAndQueueOneRendererOfTheMatricesUpToTheLimit)
{
    RendererRegistry* registry = GetRendererRegistry();
    ASSERT_NE(nullptr, registry);
    IntermediateRendererList& renderers = registry->GetIntermediateRenderers();
    Material* material = Material::CreateMaterial(nullptr, 0);
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, mesh);
    Object* meshObject = mesh;
    Object* materialObject = material;
    const std::string nullValue = "ArgumentNullException: Value cannot be null.\nParameter name: matrices";
    struct Case
    {
        const char* name;
        bool withMesh;
        bool withMaterial;
        int length;
        int count;
        bool asList;
        const char* outcome;
        int instances; // the matrices of the one renderer queued; 0: none queued
    };
    const Case cases[] = {
        {"no material", true, false, 3, 3, false, "NullReferenceException: ", 0},
        {"no mesh", false, true, 3, 3, false, "NullReferenceException: ", 0},
        {"no material before no matrices", true, false, -1, 3, false, "NullReferenceException: ", 0},
        {"no matrices", true, true, -1, 3, false, nullValue.c_str(), 0},
        {"no list", true, true, -1, 0, true, nullValue.c_str(), 0},
        {"count within the array", true, true, 5, 3, false, "", 3},
        {"count past the array", true, true, 3, 5, false, "", 3},
        {"negative count", true, true, 3, -1, false, "", 0},
        {"past one draw's limit", true, true, 1500, 1500, false, "", 1023},
        {"a list's own count", true, true, 4, 0, true, "", 4},
        {"a long list", true, true, 1100, 0, true, "", 1023},
    };
    for (const Case& c : cases)
    {
        const size_t before = renderers.GetCount();
        EXPECT_EQ(c.outcome, Call("DrawInstanced", c.withMesh ? meshObject : nullptr,
                                  c.withMaterial ? materialObject : nullptr, c.length, c.count, c.asList))
            << c.name;
        ASSERT_EQ(before + (c.instances > 0 ? 1 : 0), renderers.GetCount()) << c.name;
        if (c.instances > 0)
        {
            const auto* queued = static_cast<const InstancedMeshIntermediateRenderer*>(renderers.GetNodes()[before].renderer);
            const ShaderPropertySheet& sheet = *queued->GetInstanceSheet();
            int length = 0;
            sheet.GetArrayAt(sheet.Find(kShaderPropertyMatrix, GetInstancingObjectToWorldName()), &length);
            EXPECT_EQ(c.instances, length) << c.name;
        }
        renderers.Clear(before);
    }
    DestroyObjectNow(mesh);
    DestroyObjectNow(material);
}

class DrawTextureTest : public GraphicsBindingsTest
{
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        SetGfxDevice(&m_Quads);
        m_OwnsContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateShaderPassContext(false);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        if (m_OwnsContext)
            DestroyShaderPassContext();
        *GetGraphicsCaps() = m_SavedCaps;
        GraphicsBindingsTest::TearDown();
    }
    // A material over a shader of `passes` normal passes, each with a vertex and a fragment program.
    Material* NewMaterial(int passes)
    {
        Shader* shader = NewTwoStageShader("Test/Quad", passes);
        m_Objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return material;
    }

    ScratchGeometryDeviceOf<ScriptedProgramDevice> m_Quads;
    GraphicsCaps m_SavedCaps;
    std::vector<Object*> m_Objects;
    bool m_OwnsContext = false;
};

TEST_F(DrawTextureTest, AMissingTextureAndAPassPastTheMaterialsAreReported)
{
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    material->SetName("Tinted");
    Object* materialObject = material;
    struct Case
    {
        const char* name;
        bool withTexture;
        bool withMaterial;
        int pass;
        const char* logged;
    };
    const Case cases[] = {
        {"no texture", false, true, 0, "DrawGUITexture: texture is null"},
        {"a pass past the material's", true, true, 0, "Invalid pass number (0) for Graphics.DrawTexture. Material=Tinted, npasses=0"},
        {"every pass of none", true, true, -1, nullptr},
        // Without a material the shared GUI texture material draws: here without its shader.
        {"no material", true, false, 3, "Invalid pass number (3) for Graphics.DrawTexture. Material=, npasses=0"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ("", Call("DrawTexture", c.withTexture, c.withMaterial ? materialObject : nullptr, c.pass)) << c.name;
        if (c.logged != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.logged)) << c.name;
        }
        EXPECT_EQ(c.logged != nullptr ? 1u : 0u, log.Entries().size()) << c.name;
    }
    DestroyObjectNow(material);
}

TEST_F(DrawTextureTest, EveryPassOrTheOneAskedDrawsOneTintedQuadWithTheSourceTopAtTheTop)
{
    Object* material = NewMaterial(2);
    struct Case
    {
        int pass;
        size_t draws;
    };
    for (const Case& c : {Case{-1, 2}, Case{1, 1}})
    {
        ScratchGeometry& geometry = m_Quads.Geometry();
        geometry.draws.clear();
        EXPECT_EQ("", Call("DrawTexture", true, material, c.pass)) << c.pass;
        ASSERT_EQ(c.draws, geometry.draws.size()) << c.pass;
        ASSERT_EQ(4u, geometry.endVertices) << c.pass;
        // (x, y, u, v): the edge at y + height shows the source's lower v.
        const float expected[4][4] = {{0, 16, 0, 0}, {16, 16, 1, 0}, {0, 0, 0, 1}, {16, 0, 1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            const GUITextureVertex& vertex = geometry.vertices[i];
            EXPECT_EQ(expected[i][0], vertex.x) << i;
            EXPECT_EQ(expected[i][1], vertex.y) << i;
            EXPECT_EQ(expected[i][2], vertex.u) << i;
            EXPECT_EQ(expected[i][3], vertex.v) << i;
            EXPECT_EQ(ColorRGBA32(128, 128, 128, 128).GetUInt32(), vertex.color) << i;
        }
    }
}

TEST_F(GraphicsBindingsTest, VertexLightsTakeTheFirstEightLightsThatExist)
{
    const bool ownsContext = GetGlobalShaderPropertySheet() == nullptr;
    if (ownsContext)
        CreateShaderPassContext(false);
    Transform* transform = MakeTransform("Vertex light");
    ASSERT_NE(nullptr, transform);
    std::string error;
    Object* light = AddComponent(*transform->GetGameObject(), g_LightClassRecord.classID, nullptr, &error);
    ASSERT_NE(nullptr, light) << error;
    struct Case
    {
        const char* name;
        int length;
        int firstNull;
        int secondNull;
        float used;
    };
    const Case cases[] = {
        {"ten, the first null", 10, 0, -1, 8.0f},
        {"three, two null", 3, 0, 2, 1.0f},
        {"empty", 0, -1, -1, 0.0f},
        {"null", -1, -1, -1, 0.0f},
    };
    for (const Case& c : cases)
    {
        m_Device.GetBuiltinVector(kBuiltinVectorVertexLightParams) = Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
        EXPECT_EQ("", Call("VertexLights", light, c.length, c.firstNull, c.secondNull)) << c.name;
        EXPECT_EQ(c.used, m_Device.GetBuiltinVector(kBuiltinVectorVertexLightParams).x) << c.name;
    }
    if (ownsContext)
        DestroyShaderPassContext();
}

TEST_F(GraphicsBindingsTest, BlitsTestTheMaterialThenTheOffsetsAndANullIndirectBufferLogs)
{
    EXPECT_EQ("ArgumentException: material is null|ArgumentException: material is null", Call("Blits", nullptr, false));
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    // A material without a loaded shader draws nothing, and raises nothing.
    EXPECT_EQ("|ArgumentException: offsets is null", Call("Blits", static_cast<Object*>(material), false));
    DestroyObjectNow(material);

    LogCapture log;
    EXPECT_EQ("", Call("DrawProceduralIndirect"));
    EXPECT_EQ(1, log.Count("Graphics.DrawProceduralIndirect with null buffer"));
    EXPECT_EQ("1", Call("Tier", 1));
}
} // namespace
