// The meta pass on the OpenGL device of the software rasteriser under the private display: a quad
// whose lightmap UVs span the atlas, drawn with "Sample/Lit"'s meta pass into the temporary target,
// read back, dilated and halved, gives the material's colour; emission draws only the materials
// whose flags say they emit the way asked; a slot without a meta pass is reported on the console
// once for the filled and once for the wireframe drawing.
//
// Compiled on its own: Xlib's macros break the other test files.

// The fixtures name members as Xlib names macros, so they come before Xlib; so does GoogleTest.
#include "Runtime/GI/GIMaterialQueries.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIMetaPassRendering.h"
#include "Runtime/GI/GISkyboxHarmonics.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"

namespace
{
// Xlib names DestroyAll as a macro: the call is made here, before Xlib is seen.
void DestroyPooledMetaTextures()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
}
} // namespace

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const bool g_MetaDisplayTextureClasses = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
const bool g_MetaDisplaySettingsClass = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

constexpr int kMetaSide = 8;
constexpr int kMetaHalf = kMetaSide / 2;

// A shader as the shader writer stores it, read and loaded.
Shader* LoadStoredShader(StoredShader stored)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, false, bytes, kMemTest));
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

MetaPassEntry EntryFor(const Object& renderer, float scaleX, float scaleY, float offsetX, float offsetY)
{
    return MetaPassEntry{renderer.GetInstanceID(), {scaleX, scaleY, offsetX, offsetY}, {1.0f, 1.0f, 0.0f, 0.0f}};
}

std::array<int, 4> Texel(const std::vector<uint8_t>& texels, int x, int y, int width)
{
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

bool Near(const std::array<int, 4>& actual, const std::array<int, 4>& expected)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > 1)
            return false;
    return true;
}

std::string Describe(const std::array<int, 4>& t)
{
    return "(" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]) + ", " +
           std::to_string(t[3]) + ")";
}
} // namespace

class GIMetaPassDisplayTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        m_Display = SharedXvfbEnvironment::Server().Open();
        if (m_Display == nullptr)
            return;
        InitializeFastPropertyNames();
        m_SavedCaps = GetTextureDeviceCaps();
        ASSERT_TRUE(m_Window.Open(m_Display, false));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
        CreateLogMessageOnceSet();
        ASSERT_NE(nullptr, m_Window.MakeCoreMaster(4, 5, true));
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        m_GL = static_cast<GfxDeviceGLES*>(CoreDeviceDisplayTest::CreateDevice(kGfxRendererOpenGLCore));
        ASSERT_NE(nullptr, m_GL);
        SetGfxDevice(m_GL);
        SetRealGfxDevice(m_GL);
        CopyGraphicsCapsToTextureDeviceCaps();
        InitRenderSurfaceOwnerMap();
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_OwnsPool = true;
        }
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_Shader = LoadStoredShader(MakeSampleLitShader());
    }

    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        m_Materials.clear();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_Objects.clear();
        if (m_GL != nullptr)
        {
            // Meshes and shader programs made on this device go before it.
            for (Mesh* mesh : m_Meshes)
                mesh->ReleaseGPUBuffers();
            if (m_Shader != nullptr)
                DestroyObjectNow(m_Shader);
            m_Shader = nullptr;
            // The sky's buffers belong to this device.
            ReleaseSkyBuffers();
            ClearDeclarationCaches(GetVertexLayoutRegistry());
            DestroyPooledMetaTextures();
            if (m_OwnsPool)
                DestroyTempRenderTexturePool();
            if (m_OwnsPassContext)
                DestroyShaderPassContext();
            CleanupRenderSurfaceOwnerMap();
            SetRealGfxDevice(nullptr);
            ZANTH_DELETE(m_GL, kMemGfxDevice);
            m_GL = nullptr;
        }
        // The renderers' fixture puts its own device back for the objects' destruction.
        MeshRendererTest::TearDown();
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        DestroyLogMessageOnceSet();
        GetTextureDeviceCaps() = m_SavedCaps;
        m_Window.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        XCloseDisplay(m_Display);
        m_Display = nullptr;
    }

    Material* NewMaterial(Shader* shader, float r, float g, float b, uint32_t lightmapFlags)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(PropertyNameToIndex("_Color"), ColorRGBA(r, g, b, 1.0f));
        material->SetLightmapFlags(lightmapFlags);
        m_Materials.push_back(material);
        return material;
    }

    // A unit quad whose lightmap UVs are its positions, drawn by a MeshRenderer with the materials.
    MeshRenderer* NewQuadRenderer(const char* name, std::initializer_list<Material*> materials)
    {
        Mesh* mesh = NewMesh(1);
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUVs(1, uvs, 2, 4);
        GameObject* gameObject = NewMeshObject(name, {g_MeshFilterClassRecord.classID, g_MeshRendererClassRecord.classID});
        FilterOf(*gameObject)->SetMesh(mesh);
        MeshRenderer* renderer = RendererOf(*gameObject);
        renderer->SetMaterialCount(static_cast<int>(materials.size()));
        int slot = 0;
        for (Material* material : materials)
            renderer->SetMaterialAt(material != nullptr ? material->GetInstanceID() : 0, slot++);
        EXPECT_EQ(mesh, renderer->GetMesh());
        return renderer;
    }

    // "Skybox/6 Sided" with each face texture a small target cleared to that face's colour.
    Material* NewSixSidedSky(const std::array<std::array<float, 3>, 6>& faceColors)
    {
        Shader* shader = LoadStoredShader(MakeSixSidedSkyShader());
        m_Objects.push_back(shader);
        Material* sky = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(sky);
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            m_Objects.push_back(texture);
            texture->SetWidth(4);
            texture->SetHeight(4);
            RenderTexture::SetActive(texture);
            const float color[4] = {faceColors[face][0], faceColors[face][1], faceColors[face][2], 1.0f};
            m_GL->Clear(1, color, 1.0f, 0);
            sky->SetTexture(PropertyNameToIndex(kSixSidedSkyFaceTextures[face]), texture);
        }
        RenderTexture::SetActive(nullptr);
        return sky;
    }

    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_GL = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<Material*> m_Materials;
    std::vector<Object*> m_Objects;
    TextureDeviceCaps m_SavedCaps;
    bool m_OwnsPool = false;
    bool m_OwnsPassContext = false;
};

TEST_F(GIMetaPassDisplayTest, QuadCoveringTheAtlasGivesItsAlbedoAfterDilationAndDownsample)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(m_Shader->IsSupported());
    ASSERT_GE(FindMetaPassIndex(NewMaterial(m_Shader, 0.5f, 0.25f, 0.75f, 0)), 1);
    MeshRenderer* renderer = NewQuadRenderer("Floor", {m_Materials[0]});
    dynamic_array<MetaPassEntry> entries(kMemTest);
    entries.push_back(EntryFor(*renderer, 1.0f, 1.0f, 0.0f, 0.0f));

    std::vector<uint8_t> texels(kMetaHalf * kMetaHalf * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSide, kMetaSide, entries, texels.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    KeepTestPicture(texels, "GIMetaPassAlbedo");
    for (int y = 0; y < kMetaHalf; ++y)
        for (int x = 0; x < kMetaHalf; ++x)
            EXPECT_TRUE(Near(Texel(texels, x, y, kMetaHalf), {128, 64, 191, 255}))
                << x << ", " << y << ": " << Describe(Texel(texels, x, y, kMetaHalf));
    // The pool has its target back.
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

TEST_F(GIMetaPassDisplayTest, LightmapScaleAndOffsetPlaceTheObjectAndDilationGrowsItOneTexel)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    MeshRenderer* renderer = NewQuadRenderer("Left", {NewMaterial(m_Shader, 1.0f, 0.5f, 0.0f, 0)});
    dynamic_array<MetaPassEntry> entries(kMemTest);
    // The left half of the atlas only.
    entries.push_back(EntryFor(*renderer, 0.5f, 1.0f, 0.0f, 0.0f));

    // Unprocessed: columns 0-3 hold the colour (limited to the output ceiling), 4-7 nothing.
    std::vector<uint8_t> full(kMetaSide * kMetaSide * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSide, kMetaSide, entries, full.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    const std::array<int, 4> color = {247, 128, 0, 255};
    for (int y = 0; y < kMetaSide; ++y)
        for (int x = 0; x < kMetaSide; ++x)
            EXPECT_TRUE(Near(Texel(full, x, y, kMetaSide), x < 4 ? color : std::array<int, 4>{0, 0, 0, 0}))
                << x << ", " << y << ": " << Describe(Texel(full, x, y, kMetaSide));

    // One dilation fills column 4; the downsample then averages it with the empty column 5.
    std::vector<uint8_t> half(kMetaHalf * kMetaHalf * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSide, kMetaSide, entries, half.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    for (int y = 0; y < kMetaHalf; ++y)
    {
        EXPECT_TRUE(Near(Texel(half, 0, y, kMetaHalf), color)) << Describe(Texel(half, 0, y, kMetaHalf));
        EXPECT_TRUE(Near(Texel(half, 1, y, kMetaHalf), color)) << Describe(Texel(half, 1, y, kMetaHalf));
        EXPECT_TRUE(Near(Texel(half, 2, y, kMetaHalf), {123, 64, 0, 127})) << Describe(Texel(half, 2, y, kMetaHalf));
        EXPECT_TRUE(Near(Texel(half, 3, y, kMetaHalf), {0, 0, 0, 0})) << Describe(Texel(half, 3, y, kMetaHalf));
    }
}

TEST_F(GIMetaPassDisplayTest, EmissionDrawsOnlyMaterialsEmittingTheWayTheFlagsAsk)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    MeshRenderer* baked = NewQuadRenderer("Baked", {NewMaterial(m_Shader, 1.0f, 1.0f, 1.0f, kGIBakedEmissive)});
    MeshRenderer* realtime = NewQuadRenderer("Realtime", {NewMaterial(m_Shader, 1.0f, 1.0f, 1.0f, kGIRealtimeEmissive)});
    dynamic_array<MetaPassEntry> entries(kMemTest);
    entries.push_back(EntryFor(*baked, 0.5f, 1.0f, 0.0f, 0.0f));
    entries.push_back(EntryFor(*realtime, 0.5f, 1.0f, 0.5f, 0.0f));

    struct Case
    {
        int flags;
        bool left, right;
    };
    const Case cases[] = {{kMetaPassRealtimeEmission, false, true},
                          {kMetaPassRealtimeEmission | kMetaPassBakedEmission, true, true},
                          {kMetaPassBakedEmission, true, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> texels(kMetaSide * kMetaSide * 4, 0xCD);
        ASSERT_TRUE(RenderGIEmission(kMetaSide, kMetaSide, entries, texels.data(), 0, 0, c.flags, false, nullptr));
        // The sample shader emits nothing: a drawn texel is opaque black, an undrawn one empty.
        EXPECT_EQ(c.left ? 255 : 0, Texel(texels, 1, 3, kMetaSide)[3]) << c.flags;
        EXPECT_EQ(c.right ? 255 : 0, Texel(texels, 6, 3, kMetaSide)[3]) << c.flags;
        EXPECT_EQ(0, Texel(texels, 6, 3, kMetaSide)[0]) << c.flags;
    }
}

TEST_F(GIMetaPassDisplayTest, SlotWithoutMetaPassIsReportedForBothDrawingsAndTheOthersStillDraw)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    // A material of no shader draws with the error shader, which has no meta pass; there is no
    // default material in this test to stand in.
    Material* noMeta = Material::CreateMaterial(nullptr, 0);
    m_Materials.push_back(noMeta);
    ASSERT_EQ(-1, FindMetaPassIndex(noMeta));
    MeshRenderer* renderer = NewQuadRenderer("Mixed", {noMeta, NewMaterial(m_Shader, 0.5f, 0.25f, 0.75f, 0)});
    dynamic_array<MetaPassEntry> entries(kMemTest);
    entries.push_back(EntryFor(*renderer, 1.0f, 1.0f, 0.0f, 0.0f));

    std::vector<uint8_t> texels(kMetaSide * kMetaSide * 4, 0xCD);
    std::string output;
    {
        ConsoleCapture console;
        ASSERT_TRUE(RenderGIAlbedo(kMetaSide, kMetaSide, entries, texels.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
        output = console.Output();
    }
    const std::string line =
        "GI: material 'N/A' does not have Meta pass, and could not find default material. Object 'Mixed' will not be "
        "affecting GI.\n";
    size_t count = 0;
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        ++count;
    EXPECT_EQ(2u, count) << output;
    EXPECT_TRUE(Near(Texel(texels, 3, 3, kMetaSide), {128, 64, 191, 255})) << Describe(Texel(texels, 3, 3, kMetaSide));
}

TEST_F(GIMetaPassDisplayTest, AnEntryOfNothingDrawsNothingAndAlbedoNeedsARealDevice)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    dynamic_array<MetaPassEntry> entries(kMemTest);
    entries.push_back(MetaPassEntry{0x7fff0001, {1, 1, 0, 0}, {1, 1, 0, 0}});
    std::vector<uint8_t> texels(kMetaSide * kMetaSide * 4, 0xCD);
    ASSERT_TRUE(RenderGIEmission(kMetaSide, kMetaSide, entries, texels.data(), 0, 0, kMetaPassRealtimeEmission, false,
                                 nullptr));
    for (uint8_t byte : texels)
        ASSERT_EQ(0, byte);

    // On the null device albedo is refused with the error, the destination untouched.
    NullGfxDevice nullDevice;
    SetGfxDevice(&nullDevice);
    std::vector<uint8_t> untouched(kMetaHalf * kMetaHalf * 4, 0xCD);
    LogCapture log;
    EXPECT_FALSE(RenderGIAlbedo(kMetaSide, kMetaSide, entries, untouched.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    EXPECT_EQ(1, log.Count(kMetaPassNoDeviceError));
    SetGfxDevice(m_GL);
    for (uint8_t byte : untouched)
        ASSERT_EQ(0xCD, byte);
}

TEST_F(GIMetaPassDisplayTest, UniformWhiteSkyProjectsToTheConstantTermAlone)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::array<std::array<float, 3>, 6> white;
    white.fill({1.0f, 1.0f, 1.0f});
    Material* sky = NewSixSidedSky(white);
    ASSERT_EQ(6, sky->GetPassCount());
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    ASSERT_TRUE(RenderSkyboxToSH(*sky, sh));
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(1.0f, sh.sh[channel * 9], 0.01f) << channel;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(0.0f, sh.sh[channel * 9 + k], 0.01f) << channel << ", " << k;
    }
    // A second projection adds to what the coefficients hold.
    ASSERT_TRUE(RenderSkyboxToSH(*sky, sh));
    EXPECT_NEAR(2.0f, sh.sh[0], 0.02f);
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

TEST_F(GIMetaPassDisplayTest, SixPassSkyDrawsEachFacesOwnPassLookingAlongItsAxis)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    // Only the +x face (pass 2, which the first cube face draws) is red; the +y face (pass 4) green.
    std::array<std::array<float, 3>, 6> colors;
    colors.fill({0.0f, 0.0f, 0.0f});
    colors[2] = {1.0f, 0.0f, 0.0f};
    colors[4] = {0.0f, 1.0f, 0.0f};
    Material* sky = NewSixSidedSky(colors);
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    ASSERT_TRUE(RenderSkyboxToSH(*sky, sh));
    // Light from one sixth of the sphere: a sixth of the constant term, and the linear term of its
    // axis (Y3 = -0.4886 x and Y1 = -0.4886 y, both scaled by -0.3257) positive, the others zero.
    const float* red = sh.sh;
    const float* green = sh.sh + 9;
    const float* blue = sh.sh + 18;
    EXPECT_NEAR(1.0f / 6.0f, red[0], 0.01f);
    EXPECT_GT(red[3], 0.05f);
    EXPECT_NEAR(0.0f, red[1], 0.005f);
    EXPECT_NEAR(0.0f, red[2], 0.005f);
    EXPECT_NEAR(1.0f / 6.0f, green[0], 0.01f);
    EXPECT_GT(green[1], 0.05f);
    EXPECT_NEAR(0.0f, green[3], 0.005f);
    EXPECT_NEAR(0.0f, green[2], 0.005f);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(0.0f, blue[k], 0.001f) << k;
}

TEST_F(GIMetaPassDisplayTest, InstalledProjectionGivesTheRenderSettingsTheSkyboxAmbientProbe)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::array<std::array<float, 3>, 6> white;
    white.fill({1.0f, 1.0f, 1.0f});
    Material* sky = NewSixSidedSky(white);
    RenderSettings* settings = static_cast<RenderSettings*>(
        Object::CreateByFactory(&g_RenderSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(settings);
    settings->ResetToDefaults();
    settings->SetSkyboxMaterial(sky);
    SetGlobalManager(kRenderSettingsSlot, settings);
    InstallSkyboxAmbientProbe();
    settings->UpdateAmbientFromSkybox();
    SetComputeSkyboxAmbientProbeFunction(nullptr);
    SetGlobalManager(kRenderSettingsSlot, nullptr);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(1.0f, settings->GetAmbientProbe().sh[channel * 9], 0.01f) << channel;
    EXPECT_NEAR(0.0f, settings->GetAmbientProbe().sh[3], 0.01f);
}
