// Blits on the OpenGL device of the software rasteriser under the private display, through the
// built-in "Hidden/BlitCopy" and "Hidden/BlitCopyDepth" the shader writer puts in the built-in
// resources (found by name, as the copy materials find them): a cleared render texture and a
// 64 x 64 RGBA32 pattern come back exactly in another; a source whose rows run top-down (as a
// device with that convention flips a render texture) comes back row-reversed; a blit without a
// source grabs the current camera's rectangle; a depth source goes through the depth copy; a
// padded lightmap's blit samples only its data. A camera renders the six faces of a cube render
// texture (each face copied by a blit) and of a Cubemap (read back and uploaded), and a Cubemap
// with no face selected is still uploaded.
//
// Compiled on its own: Xlib's macros break the other test files.

// The pool names an operation as Xlib names a constant: it comes before Xlib, and the constant goes.
#include "Runtime/Graphics/TempRenderTexturePool.h"

// GoogleTest (through the Xvfb environment) comes before Xlib.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Camera/Rendering/Blit.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glx.h>
#undef DestroyAll

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool NoGLXExtensionsForBlits(const char*)
{
    return false;
}

constexpr int kSide = 64;
// The clear colour 0.25, 0.5, 0.75, 1 as bytes.
const std::array<uint8_t, 4> kClearBytes = {64, 128, 191, 255};
const std::array<uint8_t, 4> kBlackBytes = {0, 0, 0, 255};
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kClearDepth = 2;

using Pixels = std::vector<uint8_t>;

// Every texel of the pattern differs from its neighbours in each channel that a misplaced row,
// column or sample would show.
std::array<uint8_t, 4> PatternAt(int x, int y)
{
    return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x * 7 + y * 13) & 0xFF),
            static_cast<uint8_t>(255 - ((x + y) & 0x7F))};
}

// Level 0 of a device texture, bottom row first, straight from the driver; the binding is put
// back, since the device's state cache believes it.
Pixels ReadDeviceTexture(GfxDeviceGLES& device, TextureID id, int width, int height)
{
    device.FinishRendering();
    Pixels pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    const GLTextureRecord* record = device.FindTextureRecord(id);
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

Pixels ReadTexture(GfxDeviceGLES& device, RenderTexture* texture)
{
    return ReadDeviceTexture(device, texture->GetTextureID(), texture->GetDataWidth(), texture->GetDataHeight());
}

std::array<uint8_t, 4> At(const Pixels& pixels, int x, int y, int width = kSide)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// The texels of a region that differ from what `expected` gives for them, as "x,y" (at most eight).
template <typename Expected>
std::vector<std::string> Mismatches(const Pixels& pixels, int width, int regionWidth, int regionHeight, Expected expected)
{
    std::vector<std::string> wrong;
    for (int y = 0; y < regionHeight && wrong.size() < 8; ++y)
        for (int x = 0; x < regionWidth && wrong.size() < 8; ++x)
            if (At(pixels, x, y, width) != expected(x, y))
                wrong.push_back(std::to_string(x) + "," + std::to_string(y));
    return wrong;
}
} // namespace

class BlitDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        m_SavedCaps = GetTextureDeviceCaps();
        ASSERT_TRUE(m_Window.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
        // Copy materials left by other tests belong to shaders of other devices.
        ForgetBlitMaterials(nullptr);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            if (m_Mapper != nullptr)
            {
                // The copy materials the blits made, destroyed with the shaders they use.
                for (Material* copy : {GetBlitCopyMaterial(), GetBlitCopyDepthMaterial()})
                    if (copy != nullptr)
                        DestroyObjectNow(copy);
                ForgetBlitMaterials(nullptr);
                SetGlobalManager(kScriptMapperSlot, nullptr);
                DestroyObjectNow(m_Mapper);
            }
            for (Object* object : m_Objects)
                DestroyObjectNow(object);
            for (Shader* shader : {m_Shader, m_DepthShader})
                if (shader != nullptr)
                    DestroyObjectNow(shader);
            CleanupRenderSurfaceOwnerMap();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
            ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
            ParsedShaderTesting::BuiltinErrorShader::Release(loader);
        }
        m_Device = nullptr;
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        GetTextureDeviceCaps() = m_SavedCaps;
        m_Window.Close();
        SetForcedGLContextLevel(0);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    GfxDeviceGLES* MakeDevice()
    {
        {
            ScriptedProgramDevice loader(kGfxRendererOpenGLCore);
            ParsedShaderTesting::BuiltinErrorShader::Load(loader);
        }
        if (m_Window.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        GLDetectionOptions options = GetDefaultGLDetectionOptions();
        options.hasGLXExtension = &NoGLXExtensionsForBlits;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return nullptr;
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        CopyGraphicsCapsToTextureDeviceCaps();
        InitRenderSurfaceOwnerMap();
        // Loaded now, so that their programs are the OpenGL device's.
        m_Shader = LoadBuiltinShader("Internal-BlitCopy.shader");
        m_DepthShader = LoadBuiltinShader("Internal-BlitCopyDepth.shader");
        return m_Device;
    }
    // The device, with both copy shaders findable by name, as the copy materials look them up.
    GfxDeviceGLES* MakeDeviceWithCopyShaders()
    {
        if (MakeDevice() == nullptr || m_Shader == nullptr || m_DepthShader == nullptr)
            return nullptr;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Mapper->GetShaders().Add(*m_Shader);
        m_Mapper->GetShaders().Add(*m_DepthShader);
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        return m_Device;
    }
    static Shader* LoadBuiltinShader(const char* file)
    {
        Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, file);
        return shader != nullptr ? static_cast<Shader*>(shader) : nullptr;
    }
    RenderTexture* Make(int width = kSide, int height = kSide)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    // A readable RGBA32 texture of the pattern, uploaded through the texture's own upload (point
    // sampled, so that a sample a hair off a texel's centre still reads that texel).
    Texture2D* MakePattern(int width, int height, int lightmapFormat = 0)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        ImageView view;
        EXPECT_TRUE(texture->GetImageReference(view, 0, 0));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::array<uint8_t, 4> texel = PatternAt(x, y);
                memcpy(view.GetRowPtr(y) + x * 4, texel.data(), 4);
            }
        texture->SetFilterMode(0);
        texture->SetLightmapFormat(lightmapFormat);
        texture->UploadTexture();
        return texture;
    }
    void Paint(RenderTexture& texture, const float color[4], uint32_t flags = kClearColor, float depth = 1.0f)
    {
        RenderTexture::SetActive(&texture);
        m_Device->Clear(flags, color, depth, 0);
    }

    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    Shader* m_DepthShader = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    TextureDeviceCaps m_SavedCaps;
    std::vector<Object*> m_Objects;
};

TEST_F(BlitDisplayTest, ACopyBlitThroughTheBuiltinShaderReadsBackExactly)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_NE(nullptr, m_Shader);
    Material* copy = Material::CreateMaterial(m_Shader, 0);
    m_Objects.push_back(copy);
    RenderTexture* source = Make();
    RenderTexture* destination = Make();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Paint(*source, color);
    Paint(*destination, black);
    ASSERT_EQ(kClearBytes, At(ReadTexture(*m_Device, source), 10, 10)) << "the source is cleared";
    ShaderPassContext context(false);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    Graphics::BlitMaterial(context, source, destination, *copy, -1, kBlitBindTarget, -1, scale, offset);
    m_Device->FinishRendering();
    const Pixels copied = ReadTexture(*m_Device, destination);
    for (const auto& at : {std::array<int, 2>{0, 0}, {32, 32}, {63, 63}, {0, 63}})
        EXPECT_EQ(kClearBytes, At(copied, at[0], at[1])) << at[0] << ", " << at[1];
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Graphics::Blit with its own copy material: the pattern texel for texel, then from a render
// texture whose rows run top-down (its texel height negative, as a device with that convention
// leaves it) the same pattern upside down.
TEST_F(BlitDisplayTest, APatternCopiesExactlyAndAFlippedSourceComesBackRowReversed)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDeviceWithCopyShaders());
    Texture2D* pattern = MakePattern(kSide, kSide);
    RenderTexture* copied = Make();
    RenderTexture* reversed = Make();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Paint(*copied, black);
    Paint(*reversed, black);
    ASSERT_EQ(PatternAt(5, 9), At(ReadDeviceTexture(*m_Device, pattern->GetTextureID(), kSide, kSide), 5, 9))
        << "the pattern is on the device";

    ShaderPassContext context(false);
    Graphics::Blit(context, pattern, copied);
    const Pixels straight = ReadTexture(*m_Device, copied);
    EXPECT_EQ(std::vector<std::string>{}, Mismatches(straight, kSide, kSide, kSide, PatternAt));

    GetTextureDeviceCaps().usesOpenGLTextureCoords = false;
    copied->SetFlipState(false);
    GetTextureDeviceCaps().usesOpenGLTextureCoords = true;
    ASSERT_GT(0.0f, copied->GetTexelSize().y);
    Graphics::Blit(context, copied, reversed);
    const Pixels upsideDown = ReadTexture(*m_Device, reversed);
    EXPECT_EQ(std::vector<std::string>{},
              Mismatches(upsideDown, kSide, kSide, kSide, [](int x, int y) { return PatternAt(x, kSide - 1 - y); }));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Without a source the blit copies the current camera's pixel rectangle of the back buffer (a
// quarter-size viewport at (16, 16)) into the corner of the destination and draws nothing.
TEST_F(BlitDisplayTest, ABlitWithoutASourceGrabsTheCurrentCamerasRectangle)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDeviceWithCopyShaders());
    CameraTestFixtures::FixedScreen screen;
    screen.width = kSide;
    screen.height = kSide;
    SetScreenManager(&screen);
    CreateRenderManager();
    Texture2D* pattern = MakePattern(kSide, kSide);
    RenderTexture* grabbed = Make();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Paint(*grabbed, black);
    ShaderPassContext context(false);
    // Drawn over the whole back buffer while no camera is current.
    Graphics::Blit(context, pattern, nullptr);

    Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Objects.push_back(camera);
    camera->ResetToDefaults();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    GetCameraManager()->SetCurrentCamera(camera);
    Graphics::Blit(context, nullptr, grabbed);
    GetCameraManager()->SetCurrentCamera(nullptr);
    const Pixels pixels = ReadTexture(*m_Device, grabbed);
    // The window keeps no alpha: it reads back as 1.
    EXPECT_EQ(std::vector<std::string>{}, Mismatches(pixels, kSide, kSide / 2, kSide / 2, [](int x, int y) {
                  std::array<uint8_t, 4> texel = PatternAt(x + 16, y + 16);
                  texel[3] = 255;
                  return texel;
              }));
    EXPECT_EQ(kBlackBytes, At(pixels, 40, 40)) << "outside the rectangle nothing is written";
    EXPECT_EQ(kBlackBytes, At(pixels, 40, 5));
    DestroyRenderManager();
    SetScreenManager(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// A depth-format source goes through "Hidden/BlitCopyDepth", which writes its depth to every
// channel: the colour copy would leave green and blue at 0 and alpha at 1.
TEST_F(BlitDisplayTest, ADepthSourceIsCopiedThroughTheDepthCopy)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDeviceWithCopyShaders());
    RenderTexture* depth = Make();
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetDepthFormat(2);
    ASSERT_TRUE(depth->IsDepthFormat());
    RenderTexture* destination = Make();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Paint(*destination, black);
    Paint(*depth, black, kClearDepth, 0.25f);
    ShaderPassContext context(false);
    Graphics::Blit(context, depth, destination);
    const Pixels pixels = ReadTexture(*m_Device, destination);
    for (const auto& at : {std::array<int, 2>{0, 0}, {31, 17}, {63, 63}})
    {
        const std::array<uint8_t, 4> texel = At(pixels, at[0], at[1]);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(64, texel[channel], 1) << at[0] << ", " << at[1] << " channel " << channel;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// A lightmap of format 6 made on a device without non-power-of-two textures keeps its 200 x 8
// texels at the left of a 256 x 8 device texture: the blit samples u from 0 to 0.78125 only, so a
// 200-wide destination gets the data texel for texel.
TEST_F(BlitDisplayTest, APaddedLightmapIsSampledOnlyOverItsData)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDeviceWithCopyShaders());
    constexpr int kDataWidth = 200;
    constexpr int kRows = 8;
    GetTextureDeviceCaps().npotSupport = 0;
    Texture2D* lightmap = MakePattern(kDataWidth, kRows, 6);
    CopyGraphicsCapsToTextureDeviceCaps();
    ASSERT_EQ(256, lightmap->GetGLWidth());
    ASSERT_EQ(kDataWidth, lightmap->GetDataWidth());
    const Pixels device = ReadDeviceTexture(*m_Device, lightmap->GetTextureID(), 256, kRows);
    ASSERT_EQ(PatternAt(199, 3), At(device, 199, 3, 256)) << "the data at the left of the padded texture";

    RenderTexture* destination = Make(kDataWidth, kRows);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Paint(*destination, black);
    ShaderPassContext context(false);
    Graphics::Blit(context, lightmap, destination);
    const Pixels pixels = ReadTexture(*m_Device, destination);
    EXPECT_EQ(std::vector<std::string>{}, Mismatches(pixels, kDataWidth, kDataWidth, kRows, PatternAt));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

namespace
{
// The colour a camera clears to when its view looks along a face's axis, in face order
// (+X, -X, +Y, -Y, +Z, -Z).
const std::array<std::array<uint8_t, 4>, 6> kFaceColours = {{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255},
}};

std::vector<int>& SeenFaces()
{
    static std::vector<int> faces;
    return faces;
}

// The face whose axis the view looks along (the negated third row of the view's rotation).
int FaceOfView(const Matrix4x4f& view)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float along = -view.Get(2, axis);
        if (along > 0.5f)
            return axis * 2;
        if (along < -0.5f)
            return axis * 2 + 1;
    }
    return -1;
}

// The test receiver of "OnPreRender": the camera clears to the colour of the face it looks at.
void ColourFaceByViewDirection(Object* receiver, int, MessageData*)
{
    Camera& camera = *static_cast<Camera*>(receiver);
    const int face = FaceOfView(camera.GetWorldToCameraMatrix());
    SeenFaces().push_back(face);
    if (face < 0)
        return;
    const std::array<uint8_t, 4>& bytes = kFaceColours[face];
    camera.SetBackgroundColor(ColorRGBA(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f));
}

// Level 0 of one face of a device cube texture, straight from the driver.
Pixels ReadCubeFace(GfxDeviceGLES& device, TextureID id, int face, int side)
{
    device.FinishRendering();
    Pixels pixels(static_cast<size_t>(side) * side * 4, 0xCD);
    const GLTextureRecord* record = device.FindTextureRecord(id);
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
} // namespace

// A camera on a game object at (1, 2, 3), turned about y (the faces look along the world's axes
// whatever the camera's rotation), with the test receiver, rendering on the OpenGL device.
class CubemapRenderDisplayTest : public BlitDisplayTest
{
protected:
    void SetUp() override
    {
        BlitDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Camera::InitializeClass();
        table.RegisterCallback(g_CameraClassRecord, kOnPreRender, &ColourFaceByViewDirection, nullptr);
        table.ResolveHandlers();
        CreateRenderManager();
        m_Screen.width = kSide;
        m_Screen.height = kSide;
        SetScreenManager(&m_Screen);
        SeenFaces().clear();
    }
    void TearDown() override
    {
        if (m_Display != nullptr)
        {
            if (m_CameraObject != nullptr)
                DestroyObjectWithRules(m_CameraObject, false);
            if (GetTempRenderTexturePool() != nullptr)
            {
                GetTempRenderTexturePool()->DestroyAll();
                DestroyTempRenderTexturePool();
            }
            if (m_OwnsPassContext)
                DestroyShaderPassContext();
            SetScreenManager(nullptr);
            DestroyRenderManager();
            GetMessageTable().Cleanup();
            if (m_OwnsGameObjectClass)
                GameObject::CleanupClass();
        }
        BlitDisplayTest::TearDown();
    }
    Camera* MakeCamera()
    {
        if (MakeDeviceWithCopyShaders() == nullptr)
            return nullptr;
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        // Half a radian about y.
        const Quaternionf turned(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f));
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), turned);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Camera");
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        gameObject->AppendComponentPair(*camera);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        camera->AfterLoad(0);
        camera->SetClearFlags(2);
        m_CameraObject = gameObject;
        return camera;
    }
    Cubemap* MakeCubemap()
    {
        Cubemap* cubemap = static_cast<Cubemap*>(
            Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(cubemap);
        EXPECT_TRUE(cubemap->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 6, -1, 0));
        cubemap->SetIsReadable(true);
        return cubemap;
    }
    // The faces of a device cube texture whose texels are not all the face's expected colour.
    template <typename Expected>
    std::vector<std::string> WrongFaces(TextureID id, Expected expected)
    {
        std::vector<std::string> wrong;
        for (int face = 0; face < 6; ++face)
        {
            const Pixels pixels = ReadCubeFace(*m_Device, id, face, kSide);
            const std::vector<std::string> texels =
                Mismatches(pixels, kSide, kSide, kSide, [&](int, int) { return expected(face); });
            if (!texels.empty())
                wrong.push_back("face " + std::to_string(face) + " at " + texels[0]);
        }
        return wrong;
    }

    CameraTestFixtures::FixedScreen m_Screen;
    GameObject* m_CameraObject = nullptr;
    bool m_OwnsGameObjectClass = false;
    bool m_OwnsPassContext = false;
};

TEST_F(CubemapRenderDisplayTest, ACubeRenderTextureReadsBackTheSixFacesInAxisOrder)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    ASSERT_TRUE(GetGraphicsCaps()->hasRenderToCubemap);
    RenderTexture* cube = Make();
    cube->SetDimension(4);
    ASSERT_TRUE(camera->RenderToCubemap(cube, 63, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), SeenFaces());
    EXPECT_EQ(std::vector<std::string>{}, WrongFaces(cube->GetTextureID(), [](int face) { return kFaceColours[face]; }));
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Into a Cubemap each face is read back into its pixels, and the six go to the device at the end.
TEST_F(CubemapRenderDisplayTest, ACubemapGetsEachFacesPixelsAndIsUploaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 63, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), SeenFaces());
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBA texel = cubemap->GetPixel(face, 20, 40);
        EXPECT_EQ(kFaceColours[face][0], static_cast<int>(texel.r * 255.0f + 0.5f)) << face;
        EXPECT_EQ(kFaceColours[face][1], static_cast<int>(texel.g * 255.0f + 0.5f)) << face;
        EXPECT_EQ(kFaceColours[face][2], static_cast<int>(texel.b * 255.0f + 0.5f)) << face;
    }
    EXPECT_EQ(std::vector<std::string>{},
              WrongFaces(cubemap->GetTextureID(), [](int face) { return kFaceColours[face]; }));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// With no face selected nothing is rendered, and the Cubemap's own pixels are uploaded all the same.
TEST_F(CubemapRenderDisplayTest, ACubemapWithNoFaceSelectedIsStillUploaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    Cubemap* cubemap = MakeCubemap();
    auto grey = [](int face) {
        const uint8_t level = static_cast<uint8_t>(40 * (face + 1));
        return std::array<uint8_t, 4>{level, level, level, 255};
    };
    for (int face = 0; face < 6; ++face)
    {
        ImageView view;
        ASSERT_TRUE(cubemap->GetImageReference(view, face, 0));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                memcpy(view.GetRowPtr(y) + x * 4, grey(face).data(), 4);
    }
    ASSERT_FALSE(cubemap->IsUploaded());
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 0, nullptr, nullptr));
    EXPECT_TRUE(SeenFaces().empty());
    EXPECT_TRUE(cubemap->IsUploaded());
    EXPECT_EQ(std::vector<std::string>{}, WrongFaces(cubemap->GetTextureID(), grey));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
