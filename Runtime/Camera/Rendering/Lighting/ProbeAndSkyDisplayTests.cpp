// Reflection probes and the sky on the OpenGL device of the software rasteriser under the private
// display. A realtime probe renders through the drawing face renderer: the hidden camera clears each
// face of a 16 x 16 cube to the probe's red background with nothing in its culling mask, the cube
// filters of the built-in resources convolve and publish it, and the probe's texture reads red on
// every face. The sky of a one-pass material is the sphere around a camera looking along +z: it
// covers the whole target, and the device's matrices are as before afterwards.
//
// Compiled on its own: Xlib's macros break the other test files.

// The fixtures and the pool name members as Xlib names macros, so they come before Xlib; so does
// GoogleTest (through the Xvfb environment).
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Rendering/Testing/ReflectionProbeTestFixtures.h"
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

#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Lighting/Skybox.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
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

class ProbeAndSkyDisplayTest : public ReflectionProbeTestFixtures::ReflectionProbeTest
{
protected:
    void SetUp() override
    {
        ReflectionProbeTest::SetUp();
        GetReflectionProbeRegistry()->SetFaceRenderer(nullptr);
        // Materials earlier tests made from their own, since destroyed, shaders.
        ForgetCubemapFilterMaterials(false);
        ForgetBlitMaterials(nullptr);
        m_Display = SharedXvfbEnvironment::Server().Open();
        if (m_Display == nullptr)
            return;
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
        ReflectionProbeTest::TearDown();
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
} // namespace
