// The deferred reflections pass's decisions: the target format by HDR and device support, the
// probe order, a probe's box draw and how it meets the camera planes, the reflection parameters of
// the default reflection and of a probe, and the box stencil states; then the pass and its
// composite on a recording device, with the sample data writer's cube as the built-in "Cube.fbx".
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Tools/SampleMeshes/SampleCube.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
TEST(DeferredReflections, TheFormatIsHalfForHdrWhereItRendersElseTenBitsElseBytes)
{
    struct Case
    {
        bool hdr;
        bool half;
        bool tenBits;
        int format;
    };
    const Case cases[] = {{true, true, true, 2},  {true, false, true, 8},  {true, false, false, 0},
                          {false, true, true, 8}, {false, true, false, 0}, {true, true, false, 2}};
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.supportsRenderTextureFormat[2] = c.half ? 1 : 0;
        caps.supportsRenderTextureFormat[8] = c.tenBits ? 1 : 0;
        EXPECT_EQ(c.format, ChooseDeferredReflectionsFormat(c.hdr, caps)) << c.hdr << c.half << c.tenBits;
    }
}

class ReflectionProbeOrderTest : public testing::Test
{
protected:
    ReflectionProbe* NewProbe(int16_t importance, const Vector3f& size)
    {
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::CreateByFactory(&g_ReflectionProbeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        probe->m_Importance = importance;
        probe->m_BoxSize = size;
        m_Probes.push_back(probe);
        return probe;
    }
    void TearDown() override
    {
        for (ReflectionProbe* probe : m_Probes)
            DestroyObjectNow(probe);
    }
    std::vector<ReflectionProbe*> m_Probes;
};

TEST_F(ReflectionProbeOrderTest, LessImportantFirstAndOnEqualImportanceTheLargerBox)
{
    ReflectionProbe* smallLow = NewProbe(0, Vector3f(1, 1, 1));
    ReflectionProbe* largeOne = NewProbe(1, Vector3f(10, 10, 10));
    ReflectionProbe* smallOne = NewProbe(1, Vector3f(2, 2, 2));
    ReflectionProbe* high = NewProbe(5, Vector3f(100, 100, 100));
    std::vector<const ReflectionProbe*> order = {high, smallOne, nullptr, largeOne, smallLow};
    std::sort(order.begin(), order.end(), ReflectionProbeDrawLess);
    EXPECT_EQ((std::vector<const ReflectionProbe*>{smallLow, largeOne, smallOne, nullptr, high}), order)
        << "an absent probe is importance 1 without a box, so it comes after every importance-1 box";
    EXPECT_FALSE(ReflectionProbeDrawLess(nullptr, nullptr));
}

TEST(DeferredReflections, TheBoxDrawScalesTheCubeOverBoxAndBlendDistance)
{
    const ReflectionProbeBoxDraw draw = MakeReflectionProbeBoxDraw(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f)), 0.5f);
    EXPECT_EQ(3.0f, draw.matrix.Get(0, 0));
    EXPECT_EQ(5.0f, draw.matrix.Get(1, 1));
    EXPECT_EQ(2.0f, draw.matrix.Get(2, 2));
    EXPECT_EQ(0.0f, draw.matrix.Get(0, 1)) << "no rotation";
    EXPECT_EQ(1.0f, draw.matrix.Get(0, 3));
    EXPECT_EQ(2.0f, draw.matrix.Get(1, 3));
    EXPECT_EQ(3.0f, draw.matrix.Get(2, 3));
    EXPECT_FLOAT_EQ(std::sqrt(1.5f * 1.5f + 2.5f * 2.5f + 1.0f), draw.radius);
}

TEST(DeferredReflections, ABoxMeetsThePlanesItsRadiusReaches)
{
    // Looking down +z from the origin, planes at 0.3 and 100.
    const Vector3f forward(0, 0, 1);
    struct Case
    {
        float centreZ;
        float radius;
        ReflectionProbeReach reach;
    };
    const Case cases[] = {
        {0.0f, 200.0f, kProbeReachesBothPlanes}, {0.0f, 5.0f, kProbeReachesNearPlane},
        {99.0f, 5.0f, kProbeReachesFarPlane},    {50.0f, 5.0f, kProbeReachesNeitherPlane},
        {5.2f, 5.0f, kProbeReachesNearPlane},    {5.4f, 5.0f, kProbeReachesNeitherPlane},    {95.0f, 5.0f, kProbeReachesFarPlane},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reach, ClassifyReflectionProbeBox(forward, 0.0f, Vector3f(3, -2, c.centreZ), c.radius, 0.3f, 100.0f))
            << c.centreZ << " " << c.radius;
    EXPECT_EQ(kProbeReachesNearPlane, ClassifyReflectionProbeBox(forward, 40.0f, Vector3f(0, 0, 42), 5.0f, 0.3f, 100.0f))
        << "the offset is the camera's position along the view";
}

TEST(DeferredReflections, TheDefaultReflectionIsUnboundedAndAProbeCarriesItsBoxPositionAndBlend)
{
    const Vector4f decode(2, 1, 0, 0);
    const ReflectionDrawParameters fallback = DefaultReflectionParameters(decode);
    EXPECT_TRUE(std::isinf(fallback.boxMin.x) && fallback.boxMin.x < 0);
    EXPECT_TRUE(std::isinf(fallback.boxMax.z) && fallback.boxMax.z > 0);
    EXPECT_EQ(1.0f, fallback.boxMin.w);
    EXPECT_EQ(0.0f, fallback.probePosition.w);
    EXPECT_EQ(1.0f, fallback.blendPosition.w);
    EXPECT_EQ(2.0f, fallback.hdrDecode.x);

    const ReflectionDrawParameters probe =
        ProbeReflectionParameters(decode, AABB(Vector3f(1, 1, 1), Vector3f(2, 3, 4)), Vector3f(5, 6, 7), true, 0.0f);
    EXPECT_EQ(-1.0f, probe.boxMin.x);
    EXPECT_EQ(-3.0f, probe.boxMin.z);
    EXPECT_EQ(4.0f, probe.boxMax.y);
    EXPECT_EQ(7.0f, probe.probePosition.z);
    EXPECT_EQ(1.0f, probe.probePosition.w) << "box projection";
    EXPECT_EQ(0.001f, probe.blendPosition.w) << "a blend distance of 0 still blends a little";
    EXPECT_EQ(0.0f, ProbeReflectionParameters(decode, AABB(), Vector3f(), false, 2.0f).probePosition.w);
    EXPECT_EQ(2.0f, ProbeReflectionParameters(decode, AABB(), Vector3f(), false, 2.0f).blendPosition.w);
}

TEST(DeferredReflections, BoxesLightCoveredPixelsAndTaggedBoxesClearTheirTag)
{
    const GfxStencilState plain = MakeReflectionProbeStencilState(false);
    EXPECT_EQ(1, plain.stencilEnable);
    EXPECT_EQ(128, plain.readMask);
    EXPECT_EQ(255, plain.writeMask);
    EXPECT_EQ(3, plain.front.func);
    EXPECT_EQ(0, plain.back.pass);
    EXPECT_EQ(128, GetReflectionProbeStencilRef(false));
    const GfxStencilState tagged = MakeReflectionProbeStencilState(true);
    EXPECT_EQ(144, tagged.readMask);
    EXPECT_EQ(16, tagged.writeMask);
    for (const GfxStencilFaceState& face : {tagged.front, tagged.back})
    {
        EXPECT_EQ(1, face.pass);
        EXPECT_EQ(1, face.fail);
        EXPECT_EQ(1, face.depthFail);
    }
    EXPECT_EQ(144, GetReflectionProbeStencilRef(true));
}

using ParsedShaderTesting::RecordingPassDevice;
using ParsedShaderTesting::StoredPass;
using ParsedShaderTesting::StoredSubShader;

const char* const kCubeResourcesPath = "Library/zanth default resources";

// The pass over a recording device that names the stencil states (read mask and reference, or off),
// depth tests, culling, clears, quads and mesh draws in the order they reach it. The camera sits at
// the origin looking down +z, planes at 0.3 and 1000.
class RenderDeferredReflectionsTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public RecordingPassDevice
    {
    public:
        void SetStencilState(const DeviceStencilState* state, int reference) override
        {
            const GfxStencilState& stencil = *reinterpret_cast<const GfxStencilState*>(state);
            Record(stencil.stencilEnable != 0
                       ? "stencil " + std::to_string(stencil.readMask) + " " + std::to_string(reference)
                       : std::string("stencil off"));
        }
        void SetDepthState(const DeviceDepthState* state) override
        {
            Record("depth " + std::to_string(reinterpret_cast<const GfxDepthState*>(state)->depthFunc));
        }
        void SetRasterState(const DeviceRasterState* state) override
        {
            Record("cull " + std::to_string(reinterpret_cast<const GfxRasterState*>(state)->cullMode));
        }
        void Clear(uint32_t flags, const float*, float, int) override { Record("clear " + std::to_string(flags)); }
        void ImmediateBegin(int, const void*) override { Record("quad"); }
        void ImmediateEnd() override {}
        void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                         const void*) override
        {
            Record("draw");
        }
    };

    static void SetUpTestSuite()
    {
        s_Folder = new SerializeFileFixtures::ScratchFolder();
        s_File = s_Folder->File("zanth default resources");
        Mesh* cube = NewSampleCube();
        ASSERT_NE(nullptr, cube);
        SerializedFileWriter writer;
        writer.AddObject(10202, g_MeshClassRecord.classID, *cube);
        // With the built-in shaders, so that the shaders made here find the error shader.
        ASSERT_TRUE(WriteBuiltinResourceFile(s_File, writer));
        DestroyObjectNow(cube);
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", s_File);
        manager->Unlock();
    }
    static void TearDownTestSuite()
    {
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", "");
        manager->Unlock();
        delete s_Folder;
        s_Folder = nullptr;
    }

    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.activeTier = 2;
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.hasDeferredShading = true;
        caps.hasMixedBitDepthRenderTargets = true;
        for (uint8_t& format : caps.supportsRenderTextureFormat)
            format = 1;
        m_SavedTextureCaps = GetTextureDeviceCaps();
        for (uint8_t& supported : GetTextureDeviceCaps().supportsRenderTextureFormat)
            supported = 1;
        GetTextureDeviceCaps().maxRenderTextureSize = 4096;
        GetTextureDeviceCaps().npotRenderTextureSupport = 2;
        screen.width = 64;
        screen.height = 64;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitializeBuiltinResources();
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        if (GetReflectionProbeRegistry() == nullptr)
        {
            CreateReflectionProbeRegistry();
            m_OwnsRegistry = true;
        }
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Mapper->GetShaders().Add(*MakeShader("Hidden/Internal-StencilWrite", {StoredPass("tag", nullptr)}));
        ClearBuiltinMaterialCaches();
        m_PreviousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        UseReflectionsShader(MakeShader("Hidden/Tested/DeferredReflections", {StoredPass("probes", nullptr), StoredPass("composite", nullptr)}));
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        loop = new (loopMemory) DeferredShadingLoop(*renderLoop.GetContext());
    }
    void TearDown() override
    {
        for (ReflectionProbe* probe : m_Probes)
        {
            GetReflectionProbeRegistry()->RemoveProbe(probe->GetInstanceID());
            DestroyObjectNow(probe);
        }
        GetReflectionProbeRegistry()->m_DefaultTexture = 0;
        if (m_Cubemap != nullptr)
            DestroyObjectNow(m_Cubemap);
        loop->Release();
        renderLoop.EndFrame();
        shared->Release();
        GetCameraManager()->SetCurrentCamera(nullptr);
        CleanupDeferredShadingMaterials();
        if (Material* stencilWrite = GetStencilWriteMaterial())
            DestroyObjectNow(stencilWrite);
        ClearBuiltinMaterialCaches();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        SetGlobalManager(kGraphicsSettingsSlot, m_PreviousSettings);
        DestroyObjectNow(settings);
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        if (m_OwnsRegistry)
            DestroyReflectionProbeRegistry();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        // The error shader's parsed form is the engine's, kept past the shader: it goes first, as
        // at the engine's clean-up, or the next test's error shader would take its place.
        CleanupErrorShader();
        GetBuiltinResourceManager()->DestroyAllResources();
        GetPersistentObjectManager()->UnloadStream(kCubeResourcesPath, true);
        GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kCubeResourcesPath);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        *GetGraphicsCaps() = m_SavedCaps;
        CameraTest::TearDown();
    }
    Shader* MakeShader(const char* name, std::initializer_list<SerializedPass> passes)
    {
        Shader* shader =
            static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Shaders.push_back(shader);
        SerializedShader& stored = *shader->GetStoredForm();
        stored.m_Name.assign(name);
        SerializedSubShader subShader;
        for (const SerializedPass& pass : passes)
            subShader.m_Passes.push_back(pass);
        stored.m_SubShaders.push_back(subShader);
        shader->SetName(name);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        return shader;
    }
    void UseReflectionsShader(Shader* shader)
    {
        settings->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections) = BuiltinShaderSettings{shader->GetInstanceID(), 1};
        UpdateDeferredReflectionsMaterial();
    }
    void SetHDR(bool hdr)
    {
        ShaderPassContext& state = *GetDefaultShaderPassContext();
        const ShaderKeywordSet saved = state.globalKeywords;
        camera->SetRenderingPath(3);
        camera->GetState().m_HDR = hdr;
        camera->SetupRenderWithParams(state, camera->GetRenderingParams(), 0);
        state.globalKeywords = saved;
        ASSERT_EQ(hdr, camera->GetUsingHDR());
    }
    // A registered probe with its box at the centre (the probe has no transform).
    ReflectionProbe* AddProbe(int16_t importance, const Vector3f& centre, float size)
    {
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::CreateByFactory(&g_ReflectionProbeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        probe->ResetToDefaults();
        probe->m_Importance = importance;
        probe->m_BoxOffset = centre;
        probe->m_BoxSize = Vector3f(size, size, size);
        probe->m_BlendDistance = 0.5f;
        m_Probes.push_back(probe);
        GetReflectionProbeRegistry()->AddProbe(probe->GetInstanceID());
        return probe;
    }
    void UseDefaultCubemap()
    {
        m_Cubemap = Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        GetReflectionProbeRegistry()->m_DefaultTexture = m_Cubemap->GetInstanceID();
    }
    // The pass as the loop runs it, its passes handing over only their references; the calls of the
    // kinds named by the prefixes, in order.
    std::vector<std::string> Render(std::initializer_list<const char*> kinds = {"stencil", "quad", "draw", "clear"})
    {
        device.calls.clear();
        GetDefaultShaderPassContext()->stencilStateEnabled = 0;
        RenderDeferredReflections(*loop, nullptr, target);
        GetDefaultShaderPassContext()->stencilStateEnabled = 1;
        return Calls(kinds);
    }
    std::vector<std::string> Calls(std::initializer_list<const char*> kinds) const
    {
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            for (const char* kind : kinds)
                if (call.rfind(kind, 0) == 0)
                {
                    seen.push_back(call);
                    break;
                }
        return seen;
    }
    uint32_t GlobalTextureID(const char* name) const
    {
        const ShaderPropertySheet& sheet = GetDefaultShaderPassContext()->globalProperties;
        const int index = sheet.Find(kShaderPropertyTexture, PropertyNameToIndex(name));
        if (index < 0)
            return 0;
        ShaderPropertyTextureValue entry;
        std::memcpy(&entry, sheet.GetValueAddress(index), sizeof(entry));
        return entry.textureID;
    }
    float MaterialFloat(const char* name) const
    {
        return GetDeferredReflectionsMaterial()->GetFloat(PropertyNameToIndex(name));
    }

    Device device;
    GraphicsSettings* settings = nullptr;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    DeferredShadingLoop* loop = nullptr;
    RenderTexture* target = reinterpret_cast<RenderTexture*>(1);
    std::vector<Shader*> m_Shaders;
    std::vector<ReflectionProbe*> m_Probes;
    Object* m_Cubemap = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    bool m_OwnsPassContext = false;
    bool m_OwnsRegistry = false;
    static inline SerializeFileFixtures::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_File;
};

TEST_F(RenderDeferredReflectionsTest, WithoutProbesTheTargetHoldsOnlyTheDefaultReflectionOrNothing)
{
    // Only the fallback texture: the cleared target stays black.
    EXPECT_EQ((std::vector<std::string>{"clear 1", "stencil off", "stencil off"}), Render());
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ("Deferred Reflections", target->GetName());
    EXPECT_EQ(8, target->GetColorFormat()) << "ten bits per channel without HDR";
    EXPECT_EQ(target, renderLoop.GetRenderTexture(kDeferredReflectionsTextureSlot));

    UseDefaultCubemap();
    EXPECT_EQ((std::vector<std::string>{"clear 1", "stencil off", "quad", "stencil off"}), Render());
    const std::vector<std::string> depths = Calls({"depth", "quad"});
    ASSERT_EQ("quad", depths.back());
    EXPECT_EQ("depth 8", depths[depths.size() - 2]) << "the default reflection over every pixel, whatever the depth";
    EXPECT_EQ(5.0f, MaterialFloat("_SrcBlend")) << "probes blend over it by their alpha";
    EXPECT_EQ(10.0f, MaterialFloat("_DstBlend"));

    SetHDR(true);
    Render();
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(2, target->GetColorFormat()) << "half floats in HDR";
}

TEST_F(RenderDeferredReflectionsTest, ProbesDrawLeastImportantFirstAsBoxesOrFullScreenWithTheirStencil)
{
    AddProbe(2, Vector3f(0, 0, 0), 4000.0f);  // holds the camera and reaches past the far plane
    AddProbe(1, Vector3f(0, 0, 50), 4.0f);    // between the planes: tagged first
    AddProbe(1, Vector3f(0, 0, 995), 20.0f);  // reaches the far plane only
    AddProbe(1, Vector3f(0, 0, 0), 6.0f);     // holds the camera
    const std::vector<std::string> expected = {
        "clear 1",          "stencil off",
        "stencil 128 128",  "draw",          // the far one, the largest box of importance 1
        "stencil 128 128",  "draw",          // the one holding the camera
        "stencil 255 128",  "draw",          // tagging the small box
        "stencil 144 144",  "draw",          // only tagged covered pixels, clearing the tag
        "quad",                              // under the tagged box's stencil, which stays
        "stencil off"};
    EXPECT_EQ(expected, Render());

    // The far box keeps the pass's own states; the box holding the camera, drawn second, passes
    // where its back faces lie behind the surface.
    const std::vector<std::string> states = Calls({"stencil", "draw", "depth", "cull"});
    const auto firstDraw = std::find(states.begin(), states.end(), "draw");
    const auto secondDraw = std::find(firstDraw + 1, states.end(), "draw");
    ASSERT_NE(states.end(), secondDraw);
    EXPECT_EQ(firstDraw, std::find(states.begin(), firstDraw, "depth 5"));
    EXPECT_EQ(firstDraw, std::find(states.begin(), firstDraw, "cull 1"));
    ASSERT_GE(secondDraw - firstDraw, 4);
    EXPECT_EQ((std::vector<std::string>{"cull 1", "depth 5", "stencil 128 128"}),
              std::vector<std::string>(secondDraw - 3, secondDraw));
}

TEST_F(RenderDeferredReflectionsTest, WithoutTheCubeOnlyFullScreenProbesDrawAndTheFirstCoversEveryPixel)
{
    AddProbe(1, Vector3f(0, 0, 50), 4.0f);
    AddProbe(1, Vector3f(0, 0, 0), 4000.0f);
    GetBuiltinResourceManager()->DestroyAllResources();
    GetPersistentObjectManager()->UnloadStream(kCubeResourcesPath, true);
    GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kCubeResourcesPath);
    LogCapture log;
    EXPECT_EQ((std::vector<std::string>{"clear 1", "stencil off", "quad", "stencil off"}), Render())
        << "the box is skipped; the full-screen probe is not stencil-tested";
}

TEST_F(RenderDeferredReflectionsTest, WithoutATargetNothingIsDrawnAndTheCompositeDoesNothing)
{
    UseDefaultCubemap();
    AddProbe(1, Vector3f(0, 0, 0), 4000.0f);
    // The pool sizes its textures by the current camera: without one it gives none.
    GetCameraManager()->SetCurrentCamera(nullptr);
    LogCapture log;
    EXPECT_TRUE(Render({"stencil", "quad", "draw", "clear", "set pass"}).empty());
    EXPECT_EQ(nullptr, target);
    EXPECT_EQ(1, log.Count("Failed to create RenderTexture with format 8"));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message == "Failed to create RenderTexture with format 8")
        {
            EXPECT_EQ(512u, entry.mode) << "a warning";
        }
    }
    EXPECT_EQ(nullptr, renderLoop.GetRenderTexture(kDeferredReflectionsTextureSlot));

    CompositeDeferredReflections(*loop, target, nullptr);
    EXPECT_TRUE(Calls({"quad", "set pass"}).empty());
}

// Camera event 21 runs once the target is bound and cleared, before the first probe state; event 22
// after the pass has turned the stencil off again. Without a target the pass stops before either.
// Each event's buffer clears with flags of its own, so that the log tells the two apart.
TEST_F(RenderDeferredReflectionsTest, CameraEvents21And22RunAroundTheProbesOnlyWithATarget)
{
    std::vector<RenderingCommandBuffer*> buffers;
    const std::pair<int, uint32_t> events[] = {{21, 2}, {22, 4}};
    for (const auto& event : events)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(event.second, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        camera->GetCommandBuffers().Add(event.first, buffer);
        buffers.push_back(buffer);
    }
    UseDefaultCubemap();
    AddProbe(1, Vector3f(0, 0, 50), 4.0f);
    const std::vector<std::string> expected = {"clear 1",         "clear 2", "stencil off", "quad",
                                               "stencil 255 128", "draw",    "stencil 144 144",
                                               "draw",            "stencil off", "clear 4"};
    EXPECT_EQ(expected, Render());

    GetCameraManager()->SetCurrentCamera(nullptr);
    LogCapture log;
    EXPECT_TRUE(Render().empty()) << "no target: neither event runs";
    EXPECT_EQ(nullptr, target);
    camera->GetCommandBuffers().ClearAll();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

TEST_F(RenderDeferredReflectionsTest, TheCompositeAddsInHDRAndMultipliesOtherwiseAndNeedsItsSecondPass)
{
    Render();
    ASSERT_NE(nullptr, target);
    for (bool hdr : {true, false})
    {
        SetHDR(hdr);
        device.calls.clear();
        CompositeDeferredReflections(*loop, target, nullptr);
        EXPECT_EQ((std::vector<std::string>{"quad"}), Calls({"quad"})) << hdr;
        EXPECT_EQ(hdr ? 1.0f : 2.0f, MaterialFloat("_SrcBlend")) << hdr;
        EXPECT_EQ(hdr ? 1.0f : 0.0f, MaterialFloat("_DstBlend")) << hdr;
        EXPECT_EQ(target->GetTextureID(), GlobalTextureID("_CameraReflectionsTexture"));
    }

    // One pass is enough for the reflections themselves, not for the composite.
    UseReflectionsShader(MakeShader("Hidden/Tested/OnePass", {StoredPass("probes", nullptr)}));
    ASSERT_NE(nullptr, GetDeferredReflectionsMaterial());
    device.calls.clear();
    CompositeDeferredReflections(*loop, target, nullptr);
    EXPECT_TRUE(Calls({"quad", "set pass"}).empty());
}

class ProbeBoxTest : public testing::Test
{
protected:
    ReflectionProbe* NewProbe(const Vector3f& size)
    {
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::CreateByFactory(&g_ReflectionProbeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        probe->m_BoxSize = size;
        m_Probes.push_back(probe);
        return probe;
    }
    void TearDown() override
    {
        for (ReflectionProbe* probe : m_Probes)
            DestroyObjectNow(probe);
    }
    std::vector<ReflectionProbe*> m_Probes;
};

TEST_F(ProbeBoxTest, OnlyAStrictlyLongerHalfSizeIsLargerAndNullHasNone)
{
    ReflectionProbe* small = NewProbe(Vector3f(2, 2, 2));
    ReflectionProbe* same = NewProbe(Vector3f(-2, 2, -2));
    ReflectionProbe* large = NewProbe(Vector3f(1, 1, 4));
    ReflectionProbe* flat = NewProbe(Vector3f(0, 0, 0));
    EXPECT_FALSE(IsLargerProbeBox(nullptr, nullptr));
    EXPECT_FALSE(IsLargerProbeBox(small, same)) << "negative sizes count by their magnitude";
    EXPECT_FALSE(IsLargerProbeBox(same, small));
    EXPECT_TRUE(IsLargerProbeBox(large, small));
    EXPECT_FALSE(IsLargerProbeBox(small, large));
    EXPECT_TRUE(IsLargerProbeBox(small, nullptr));
    EXPECT_FALSE(IsLargerProbeBox(nullptr, small));
    EXPECT_FALSE(IsLargerProbeBox(flat, nullptr));
}
} // namespace
