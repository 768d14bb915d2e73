// Reflection probes and the sky on the OpenGL device of the software rasteriser under the private
// display. A realtime probe renders through the drawing face renderer: the hidden camera clears each
// face of a 16 x 16 cube to the probe's red background with nothing in its culling mask, the cube
// filters of the built-in resources convolve and publish it, and the probe's texture reads red on
// every face. The capture routines read back the same way: a cube capture of two faces keeps the
// others, the sky capture without a probe, a card capture into a flat target, an unknown type. The
// sky of a one-pass material is the sphere around a camera looking along +z: it
// covers the whole target, and the device's matrices are as before afterwards; a six-pass sky draws
// the cube, each face with its own pass. A light probe proxy volume's coefficient texture, uploaded
// by the manager, reads back from the driver with the coefficients the shaders sample.
//
// Compiled on its own: Xlib's macros break the other test files.

// The fixtures and the pool name members as Xlib names macros, so they come before Xlib; so does
// GoogleTest (through the Xvfb environment).
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"
#include "Runtime/Camera/Lighting/Testing/ReflectionProbeTestFixtures.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"

namespace
{
// Xlib names DestroyAll as a macro: the call is made here, before Xlib is seen.
void DestroyPooledProbeTextures()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
}
} // namespace

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glx.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
const bool g_VolumeClassForDisplay = AddCoreClassHookInstallerForTests(&LightProbeProxyVolume::InstallClassHooks);
const bool g_VolumeProbesClassForDisplay = AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks);
const bool g_VolumeSettingsClassForDisplay = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);

bool NoGLXExtensionsForProbes(const char*)
{
    return false;
}

constexpr int kProbeSide = 16;
constexpr uint32_t kClearSolidColor = 2;

// Level 0 of one face of a cube texture, straight from the driver; the binding is put back, since
// the device's state cache believes it.
std::vector<uint8_t> ReadCubeFace(GfxDeviceGLES& device, Texture* texture, int face)
{
    device.FinishRendering();
    std::vector<uint8_t> pixels(kProbeSide * kProbeSide * 4, 0xCD);
    const GLTextureRecord* record = texture != nullptr ? device.FindTextureRecord(texture->GetTextureID()) : nullptr;
    if (record == nullptr)
        return pixels;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
    glBindTexture(GL_TEXTURE_CUBE_MAP, record->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(previous));
    return pixels;
}

// Level 0 of a square render target, straight from the driver.
std::vector<uint8_t> ReadTarget(GfxDeviceGLES& device, RenderTexture* target, int side)
{
    device.FinishRendering();
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0xCD);
    const GLTextureRecord* record = device.FindTextureRecord(target->GetTextureID());
    if (record == nullptr)
        return pixels;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, record->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return pixels;
}

// Probes drawn through cameras: the probes' fixture over the camera's.
using CameraProbeTest = ReflectionProbeTestFixtures::ReflectionProbeTestOver<CameraTestFixtures::CameraTest>;

class ProbeAndSkyDisplayTest : public CameraProbeTest
{
protected:
    void SetUp() override
    {
        CameraProbeTest::SetUp();
        GetReflectionProbeRegistry()->SetFaceRenderer(nullptr);
        // Materials earlier tests made from their own, since destroyed, shaders.
        ForgetCubemapFilterMaterials(false);
        ForgetBlitMaterials(nullptr);
        m_Display = SharedXvfbEnvironment::Server().Open();
        if (m_Display == nullptr)
            return;
        // The OpenGL device writes its capabilities for the process: the tests after these expect
        // the ones they found.
        m_SavedGraphicsCaps = *GetGraphicsCaps();
        m_SavedCaps = GetTextureDeviceCaps();
        ASSERT_TRUE(m_Window.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
        CreateLogMessageOnceSet();
    }
    void TearDown() override
    {
        // The probes, their jobs and the hidden camera go while the device still draws.
        CameraProbeTest::TearDown();
        if (m_Device != nullptr)
        {
            ReleaseSkyBuffers();
            // The declarations belong to this device.
            ClearDeclarationCaches(GetVertexLayoutRegistry());
            DestroyPooledProbeTextures();
            if (m_OwnsPool)
                DestroyTempRenderTexturePool();
            if (m_OwnsPassContext)
                DestroyShaderPassContext();
            ForgetCubemapFilterMaterials(true);
            // The captures' copy material is made from this test's shaders.
            DestroyBlitMaterials();
            SetGlobalManager(kScriptMapperSlot, nullptr);
            if (m_Mapper != nullptr)
                DestroyObjectNow(m_Mapper);
            CleanupRenderSurfaceOwnerMap();
            // The error shader's programs were made on this device: they go before it.
            {
                ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
                ParsedShaderTesting::BuiltinErrorShader::Release(loader);
            }
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        m_Device = nullptr;
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        DestroyLogMessageOnceSet();
        *GetGraphicsCaps() = m_SavedGraphicsCaps;
        GetTextureDeviceCaps() = m_SavedCaps;
        m_Window.Close();
        SetForcedGLContextLevel(0);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        XCloseDisplay(m_Display);
        m_Display = nullptr;
    }

    GfxDeviceGLES* MakeDevice()
    {
        {
            ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
            ParsedShaderTesting::BuiltinErrorShader::Load(loader);
        }
        if (m_Window.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        // The player installs these at start-up: the sky draws through vertex layouts of its own.
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        GLDetectionOptions options = GetDefaultGLDetectionOptions();
        options.hasGLXExtension = &NoGLXExtensionsForProbes;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return nullptr;
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        CopyGraphicsCapsToTextureDeviceCaps();
        InitRenderSurfaceOwnerMap();
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_OwnsPool = true;
        }
        // The cube filters find their hidden shaders through the mapper; loaded now, so that their
        // programs are the OpenGL device's.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        for (const char* path : {"Internal-BlitCopy.shader", "Internal-CubeBlend.shader", "Internal-CubeCopy.shader", "Internal-CubeBlur.shader"})
        {
            Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, path);
            if (shader == nullptr)
                return nullptr;
            m_Mapper->GetShaders().Add(*static_cast<Shader*>(shader));
        }
        return m_Device;
    }

    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    GraphicsCaps m_SavedGraphicsCaps;
    TextureDeviceCaps m_SavedCaps;
    bool m_OwnsPool = false;
    bool m_OwnsPassContext = false;
};

TEST_F(ProbeAndSkyDisplayTest, ARedProbeWithNothingInRangePublishesSixRedFaces)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ReflectionProbe* probe = NewRealtimeProbe("Red", kReflectionProbeRefreshOnRequest, kReflectionProbeNoTimeSlicing);
    probe->m_Resolution = kProbeSide;
    probe->m_ClearFlags = kClearSolidColor;
    probe->m_BackGroundColor = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    probe->m_CullingMask.m_Bits = 0;
    probe->RenderProbe(kReflectionProbeNoTimeSlicing, 0);
    Frame();

    ASSERT_TRUE(probe->m_RealtimeTextureValid);
    Texture* published = probe->GetTexture();
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(kProbeSide, published->GetDataWidth());
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> pixels = ReadCubeFace(*m_Device, published, face);
        for (const auto& at : {std::array<int, 2>{0, 0}, {8, 8}, {15, 15}, {0, 15}})
        {
            const size_t offset = (static_cast<size_t>(at[1]) * kProbeSide + at[0]) * 4;
            EXPECT_EQ((std::array<uint8_t, 3>{255, 0, 0}),
                      (std::array<uint8_t, 3>{pixels[offset], pixels[offset + 1], pixels[offset + 2]}))
                << "face " << face << " at " << at[0] << ", " << at[1];
        }
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(ProbeAndSkyDisplayTest, TheSkySphereOfAOnePassMaterialCoversTheTargetAndTheMatricesComeBack)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    // The copy shader draws without culling or depth test; its texture is a red target, so the sky
    // is red wherever it lies.
    Shader* copy =
        static_cast<Shader*>(GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Internal-BlitCopy.shader"));
    ASSERT_NE(nullptr, copy);
    constexpr int kSide = 64;
    RenderTexture* red = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
    red->SetWidth(kSide);
    red->SetHeight(kSide);
    RenderTexture::SetActive(red);
    const float redColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(1, redColor, 1.0f, 0);
    Material* sky = Material::CreateMaterial(copy, 0);
    m_Objects.push_back(sky);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    sky->SetTexture(mainTexture.index, red);
    Camera* camera = NewCamera();
    RenderTexture* target = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
    target->SetWidth(kSide);
    target->SetHeight(kSide);
    RenderTexture::SetActive(target);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(7, green, 1.0f, 0);
    m_Device->SetViewport(GfxRectInt{0, 0, kSide, kSide});
    m_Device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    m_Device->SetProjectionMatrix(camera->GetProjectionMatrix());
    Matrix4x4f world;
    world.MakeTranslation(Vector3f(1, 2, 3));
    m_Device->SetWorldMatrix(world);
    const Matrix4x4f view = m_Device->GetViewMatrix();
    const Matrix4x4f projection = m_Device->GetProjectionMatrix();

    DrawSkybox(*sky, *camera);

    EXPECT_EQ(0, std::memcmp(&view, &m_Device->GetViewMatrix(), sizeof(view)));
    EXPECT_EQ(0, std::memcmp(&projection, &m_Device->GetProjectionMatrix(), sizeof(projection)));
    EXPECT_EQ(0, std::memcmp(&world, &m_Device->GetWorldMatrix(), sizeof(world)));
    m_Device->FinishRendering();
    const GLTextureRecord* record = m_Device->FindTextureRecord(target->GetTextureID());
    ASSERT_NE(nullptr, record);
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0xCD);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, record->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The sphere lies all around the camera: the whole target is red.
    for (const auto& at : {std::array<int, 2>{32, 32}, {0, 0}, {63, 63}, {0, 63}})
    {
        const size_t offset = (static_cast<size_t>(at[1]) * kSide + at[0]) * 4;
        EXPECT_EQ((std::array<uint8_t, 3>{255, 0, 0}),
                  (std::array<uint8_t, 3>{pixels[offset], pixels[offset + 1], pixels[offset + 2]}))
            << at[0] << ", " << at[1];
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(ProbeAndSkyDisplayTest, ASixPassSkyDrawsEachFaceWithItsOwnPassAndTheMatricesComeBack)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    Shader* shader =
        static_cast<Shader*>(GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Skybox-6Sided.shader"));
    ASSERT_NE(nullptr, shader);
    Material* sky = Material::CreateMaterial(shader, 0);
    m_Objects.push_back(sky);
    ASSERT_EQ(6, sky->GetPassCount());
    // One colour per face, each a target cleared to it; the sphere path would draw every pass over
    // the whole sphere and leave the last one's colour everywhere.
    const char* const faceTextures[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    const uint8_t faceColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
        texture->SetWidth(4);
        texture->SetHeight(4);
        RenderTexture::SetActive(texture);
        const float color[4] = {faceColors[face][0] / 255.0f, faceColors[face][1] / 255.0f, faceColors[face][2] / 255.0f, 1.0f};
        m_Device->Clear(1, color, 1.0f, 0);
        FastPropertyName name;
        name.Init(faceTextures[face]);
        sky->SetTexture(name.index, texture);
    }
    constexpr int kSide = 64;
    RenderTexture* target = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
    target->SetWidth(kSide);
    target->SetHeight(kSide);
    // The camera looks along +z, -z, +x, -x, +y and -y in turn: the face before it, whose pass
    // matches its index, fills the centre.
    const float half = 0.70710678f;
    const Quaternionf looks[6] = {Quaternionf(0, 0, 0, 1),     Quaternionf(0, 1, 0, 0),     Quaternionf(0, half, 0, half),
                                  Quaternionf(0, -half, 0, half), Quaternionf(-half, 0, 0, half), Quaternionf(half, 0, 0, half)};
    for (int face = 0; face < 6; ++face)
    {
        Camera* camera = NewCamera(Vector3f(0, 0, 0), looks[face]);
        RenderTexture::SetActive(target);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->Clear(7, black, 1.0f, 0);
        m_Device->SetViewport(GfxRectInt{0, 0, kSide, kSide});
        m_Device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        m_Device->SetProjectionMatrix(camera->GetProjectionMatrix());
        Matrix4x4f world;
        world.MakeTranslation(Vector3f(1, 2, 3));
        m_Device->SetWorldMatrix(world);
        const Matrix4x4f view = m_Device->GetViewMatrix();
        const Matrix4x4f projection = m_Device->GetProjectionMatrix();

        DrawSkybox(*sky, *camera);

        EXPECT_EQ(0, std::memcmp(&view, &m_Device->GetViewMatrix(), sizeof(view))) << face;
        EXPECT_EQ(0, std::memcmp(&projection, &m_Device->GetProjectionMatrix(), sizeof(projection))) << face;
        EXPECT_EQ(0, std::memcmp(&world, &m_Device->GetWorldMatrix(), sizeof(world))) << face;
        const std::vector<uint8_t> pixels = ReadTarget(*m_Device, target, kSide);
        const size_t centre = (static_cast<size_t>(kSide / 2) * kSide + kSide / 2) * 4;
        EXPECT_EQ((std::array<uint8_t, 3>{faceColors[face][0], faceColors[face][1], faceColors[face][2]}),
                  (std::array<uint8_t, 3>{pixels[centre], pixels[centre + 1], pixels[centre + 2]}))
            << "face " << face;
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(ProbeAndSkyDisplayTest, TheProxyVolumesUploadedCoefficientTextureReadsBackTheProbesCoefficients)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(LightProbeProxyVolume::IsFeatureSupported());
    const bool ownsManager = GetProbeVolumeManager() == nullptr;
    if (ownsManager)
        ProbeVolumeManager::Initialize();
    // Four probes and one cell whose zero matrix puts every position on corner 3; every probe
    // carries red (1, 2, 3, 4, 0, 0, 5, 0, 0) and green and blue 1 in every coefficient.
    LightmapSettings* settings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
    SetGlobalManager(kLightmapSettingsSlot, settings);
    LightProbes* probes = static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord));
    LightProbeData data;
    for (int i = 0; i < 4; ++i)
        data.m_Positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
    Tetrahedron cell;
    std::memset(&cell, 0, sizeof(cell));
    const int32_t indices[4] = {0, 1, 2, 3};
    std::memcpy(cell.indices, indices, sizeof(indices));
    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    probes->SetData(data);
    SphericalHarmonicsL2 sh[4];
    const float red[9] = {1, 2, 3, 4, 0, 0, 5, 0, 0};
    for (SphericalHarmonicsL2& probe : sh)
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            probe.sh[k] = k < 9 ? red[k] : 1.0f;
    probes->SetBakedCoefficients(sh, 4);
    settings->SetLightProbes(probes);

    Camera* camera = NewCamera();
    LightProbeProxyVolume* volume =
        static_cast<LightProbeProxyVolume*>(AddComponentTo(*camera, g_LightProbeProxyVolumeClassRecord));
    volume->AfterLoad(0);
    volume->SetBoundingBoxMode(kCustomBox);
    volume->SetSizeCustom(Vector3f(4, 2, 2));
    volume->SetResolutionMode(1);
    volume->SetGridResolution(0, 4);
    volume->SetGridResolution(1, 2);
    volume->SetGridResolution(2, 2);
    GetProbeVolumeManager()->Update();

    Texture3D* texture = volume->GetCurrentTexture();
    ASSERT_NE(nullptr, texture);
    m_Device->FinishRendering();
    const GLTextureRecord* record = m_Device->FindTextureRecord(texture->GetTextureID());
    ASSERT_NE(nullptr, record);
    constexpr int kWidth = 16, kHeight = 2, kDepth = 2;
    std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * kDepth * 4, -1000.0f);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    glBindTexture(GL_TEXTURE_3D, record->name);
    GLint width = 0, height = 0, depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    EXPECT_EQ(kDepth, depth);

    // In the channels a shader samples, a colour's texel holds its linear x, y and z terms and the
    // constant term with the quadratic one folded in: red (4, 2, 3, 1 - 5), green and blue
    // (1, 1, 1, 1 - 1), for every probe of the 4 x 2 x 2 grid in its colour's block of columns.
    const std::array<float, 4> expected[3] = {{4, 2, 3, -4}, {1, 1, 1, 0}, {1, 1, 1, 0}};
    for (int z = 0; z < kDepth; ++z)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < 4; ++x)
                for (int colour = 0; colour < 3; ++colour)
                {
                    const size_t texel = static_cast<size_t>((z * kHeight + y) * kWidth + colour * 4 + x);
                    const std::array<float, 4> read{texels[texel * 4], texels[texel * 4 + 1], texels[texel * 4 + 2],
                                                    texels[texel * 4 + 3]};
                    EXPECT_EQ(expected[colour], read) << "probe " << x << ", " << y << ", " << z << " colour " << colour;
                }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    volume->SetEnabled(false);
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    if (ownsManager)
        ProbeVolumeManager::Cleanup();
}
// What the probe camera was set to as each face or view began to render.
struct CaptureRender
{
    int captureDepth;
    float nearClip;
    float farClip;
    uint32_t clearFlags;
    ColorRGBA background;
    float aspect;
    bool orthographic;
    float orthographicSize;
    float shadowDistance;
    Vector3f viewTranslation;
};

std::vector<CaptureRender>& CaptureRenders()
{
    static std::vector<CaptureRender> renders;
    return renders;
}

void RecordCaptureRender(Camera* camera)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    CaptureRenders().push_back(CaptureRender{GetReflectionProbeRenderNesting(), camera->GetNear(), camera->GetFar(),
                                             camera->GetClearFlags(), camera->GetBackgroundColor(), camera->GetAspect(),
                                             camera->GetOrthographic(), camera->GetOrthographicSize(),
                                             quality != nullptr ? quality->GetCurrent().shadowDistance : -1.0f,
                                             Vector3f(view.Get(0, 3), view.Get(1, 3), view.Get(2, 3))});
}

std::array<uint8_t, 3> TexelAt(const std::vector<uint8_t>& pixels, int x, int y, int side = kProbeSide)
{
    const size_t offset = (static_cast<size_t>(y) * side + x) * 4;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
}

// 0.5, 2 and -1 clamped and quantised to bytes.
constexpr std::array<uint8_t, 3> kQuantisedBytes = {128, 255, 0};
constexpr std::array<uint8_t, 3> kGreyBytes = {51, 102, 153};

// Captures of a probe straight through the routines, with the camera's settings recorded at each
// render and a cube whose six faces start grey.
class ProbeCaptureDisplayTest : public ProbeAndSkyDisplayTest
{
protected:
    void SetUp() override
    {
        ProbeAndSkyDisplayTest::SetUp();
        CaptureRenders().clear();
        GetEngineCallbackLists().cameraPreRender.Register(&RecordCaptureRender);
    }
    void TearDown() override
    {
        GetEngineCallbackLists().cameraPreRender.Unregister(&RecordCaptureRender);
        ProbeAndSkyDisplayTest::TearDown();
    }
    RenderTexture* MakeTarget(int dimension)
    {
        RenderTexture* target = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
        target->SetWidth(kProbeSide);
        target->SetHeight(kProbeSide);
        target->SetDimension(dimension);
        const float grey[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        for (int face = 0; face < (dimension == kCubeDimension ? 6 : 1); ++face)
        {
            RenderTexture::ActivateTarget(target, 0, dimension == kCubeDimension ? face : -1, 0, 0);
            m_Device->Clear(1, grey, 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        return target;
    }
    ReflectionProbe* MakeCaptureProbe(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        ReflectionProbe* probe = NewProbe("Capture", position, scale);
        probe->m_ClearFlags = kClearSolidColor;
        probe->m_BackGroundColor = ColorRGBA(0.5f, 2.0f, -1.0f, 0.25f);
        probe->m_CullingMask.m_Bits = 0;
        probe->m_NearClip = 0.5f;
        probe->m_FarClip = 50.0f;
        probe->m_ShadowDistance = 7.0f;
        return probe;
    }
    // The faces of the cube whose texels are not all the expected colour, as "face f".
    std::vector<std::string> WrongFaces(RenderTexture* cube, const std::array<std::array<uint8_t, 3>, 6>& expected)
    {
        std::vector<std::string> wrong;
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t> pixels = ReadCubeFace(*m_Device, cube, face);
            for (const auto& at : {std::array<int, 2>{0, 0}, {8, 8}, {15, 15}, {0, 15}})
                if (TexelAt(pixels, at[0], at[1]) != expected[face])
                {
                    wrong.push_back("face " + std::to_string(face));
                    break;
                }
        }
        return wrong;
    }

    static constexpr int kCubeDimension = 4;
};

// Faces 2 and 3 render with the probe's settings from its position, one capture deep and with its
// shadow distance; the other four keep their colour, and the quality level its shadow distance.
TEST_F(ProbeCaptureDisplayTest, ACubeCaptureOfTwoFacesKeepsTheOthersAndQuantisesTheBackground)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    m_Quality->SetShadowDistance(30.0f);
    ReflectionProbe* probe = MakeCaptureProbe(Vector3f(1.0f, 2.0f, 3.0f));
    ReflectionProbeCaptureState state;
    state.captureTexture = MakeTarget(kCubeDimension);

    RenderReflectionProbe(state, probe, 12, false);

    ASSERT_EQ(2u, CaptureRenders().size());
    for (const CaptureRender& render : CaptureRenders())
    {
        EXPECT_EQ(1, render.captureDepth);
        EXPECT_EQ(0.5f, render.nearClip);
        EXPECT_EQ(50.0f, render.farClip);
        EXPECT_EQ(kClearSolidColor, render.clearFlags);
        EXPECT_EQ(128.0f / 255.0f, render.background.r);
        EXPECT_EQ(1.0f, render.background.g);
        EXPECT_EQ(0.0f, render.background.b);
        EXPECT_EQ(1.0f, render.background.a);
        EXPECT_EQ(7.0f, render.shadowDistance);
        EXPECT_FALSE(render.orthographic);
    }
    // Face 2 (+Y) has rows (1, 0, 0), (0, 0, 1), (0, -1, 0): the probe's position moves to (-1, -3, 2).
    EXPECT_EQ(Vector3f(-1.0f, -3.0f, 2.0f), CaptureRenders()[0].viewTranslation);
    EXPECT_EQ(0, GetReflectionProbeRenderNesting());
    EXPECT_EQ(30.0f, m_Quality->GetCurrent().shadowDistance);
    EXPECT_EQ(std::vector<std::string>{},
              WrongFaces(state.captureTexture, {kGreyBytes, kGreyBytes, kQuantisedBytes, kQuantisedBytes, kGreyBytes, kGreyBytes}));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Without a probe the camera sits at the origin and clears with the sky (here, with no sky material,
// its background: the colour the last probe capture left), nothing of the scene drawn, on all faces.
TEST_F(ProbeCaptureDisplayTest, TheSkyCaptureWithoutAProbeRendersEveryFaceFromTheOrigin)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ReflectionProbe* probe = MakeCaptureProbe(Vector3f(1.0f, 2.0f, 3.0f));
    ReflectionProbeCaptureState state;
    state.captureTexture = MakeTarget(kCubeDimension);
    RenderReflectionProbe(state, probe, 1, false);
    CaptureRenders().clear();

    RenderReflectionProbe(state, nullptr, 63, false);

    ASSERT_EQ(6u, CaptureRenders().size());
    for (const CaptureRender& render : CaptureRenders())
    {
        EXPECT_EQ(1, render.captureDepth);
        EXPECT_EQ(1u, render.clearFlags);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), render.viewTranslation);
    }
    EXPECT_EQ(0, GetReflectionProbeRenderNesting());
    EXPECT_EQ(std::vector<std::string>{},
              WrongFaces(state.captureTexture, {kQuantisedBytes, kQuantisedBytes, kQuantisedBytes, kQuantisedBytes,
                                                kQuantisedBytes, kQuantisedBytes}));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// A card probe renders once, orthographic, as high as its scale's y and as wide as its x, into the
// flat target, without raising the capture depth; a scale of 0 counts as 0.01.
TEST_F(ProbeCaptureDisplayTest, ACardCaptureIsOneOrthographicViewOfTheProbesScale)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    struct Case
    {
        Vector3f scale;
        float size;
        float aspect;
    };
    for (const Case& c : {Case{Vector3f(4.0f, 2.0f, 1.0f), 2.0f, 2.0f}, Case{Vector3f(0.0f, 0.0f, 1.0f), 0.01f, 1.0f}})
    {
        CaptureRenders().clear();
        ReflectionProbe* probe = MakeCaptureProbe(Vector3f(0.0f, 0.0f, 0.0f), c.scale);
        probe->m_Type = kReflectionProbeTypeFlat;
        ReflectionProbeCaptureState state;
        state.captureTexture = MakeTarget(2);
        m_Quality->SetShadowDistance(30.0f);

        RenderReflectionProbe(state, probe, 63, false);

        ASSERT_EQ(1u, CaptureRenders().size()) << c.scale.x;
        const CaptureRender& render = CaptureRenders()[0];
        EXPECT_EQ(0, render.captureDepth);
        EXPECT_TRUE(render.orthographic);
        EXPECT_EQ(c.size, render.orthographicSize);
        EXPECT_EQ(c.aspect, render.aspect);
        EXPECT_EQ(7.0f, render.shadowDistance);
        EXPECT_EQ(0.5f, render.nearClip);
        EXPECT_EQ(30.0f, m_Quality->GetCurrent().shadowDistance);
        const std::vector<uint8_t> pixels = ReadTarget(*m_Device, state.captureTexture, kProbeSide);
        for (const auto& at : {std::array<int, 2>{0, 0}, {8, 8}, {15, 15}})
            EXPECT_EQ(kQuantisedBytes, TexelAt(pixels, at[0], at[1])) << c.scale.x << " at " << at[0] << ", " << at[1];
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// A probe of another type renders nothing, and the capture keeps its colour.
TEST_F(ProbeCaptureDisplayTest, AProbeOfAnUnknownTypeCapturesNothing)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ReflectionProbe* probe = MakeCaptureProbe(Vector3f(1.0f, 2.0f, 3.0f));
    probe->m_Type = 2;
    ReflectionProbeCaptureState state;
    state.captureTexture = MakeTarget(kCubeDimension);

    RenderReflectionProbe(state, probe, 63, false);

    EXPECT_TRUE(CaptureRenders().empty());
    EXPECT_EQ(std::vector<std::string>{},
              WrongFaces(state.captureTexture, {kGreyBytes, kGreyBytes, kGreyBytes, kGreyBytes, kGreyBytes, kGreyBytes}));
}
} // namespace
