// Blits on the OpenGL device of the software rasteriser under the private display, through the
// built-in "Hidden/BlitCopy" and "Hidden/BlitCopyDepth" the shader writer puts in the built-in
// resources (found by name, as the copy materials find them): a cleared render texture and a
// 64 x 64 RGBA32 pattern come back exactly in another; a source whose rows run top-down (as a
// device with that convention flips a render texture) comes back row-reversed; a blit without a
// source grabs the current camera's rectangle; a depth source goes through the depth copy; a
// padded lightmap's blit samples only its data.
//
// Compiled on its own: Xlib's macros break the other test files.
#include "Runtime/Camera/Rendering/Testing/BlitDisplayTestFixtures.h"

using namespace BlitDisplayTesting;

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
