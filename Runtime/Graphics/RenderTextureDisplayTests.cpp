// Render textures on the OpenGL device of the software rasteriser under the private display: what
// the driver holds after mips are generated, the viewports bindings set, and the resolve of an
// anti-aliased texture on a device that does not resolve by itself.
//
// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/Testing/CurrentCameraForTests.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
bool NoGLXExtensionsForRenderTextures(const char*)
{
    return false;
}

// The clear colour 0.25, 0.5, 0.75, 1 as bytes.
constexpr float kClearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr std::array<uint8_t, 4> kClearBytes = {64, 128, 191, 255};
constexpr uint32_t kClearColorFlag = 1;

// Test-only read of one level of a 2D texture, straight from the driver, as RGBA bytes. The
// binding is put back, since the device's state cache believes it.
std::vector<std::array<uint8_t, 4>> ReadLevelPixels(uint32_t name, int level, int pixels)
{
    std::vector<std::array<uint8_t, 4>> result(static_cast<size_t>(pixels), std::array<uint8_t, 4>{1, 2, 3, 4});
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, result.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return result;
}

// The viewport the driver holds. The device sends it with the binding's load actions, which wait
// for the first clear or draw; the clear here (the whole target, whatever the viewport) is that.
GfxRectInt GLViewportAfterClear(GfxDevice& device)
{
    device.Clear(kClearColorFlag, kClearColor, 1.0f, 0);
    GLint values[4] = {};
    glGetIntegerv(GL_VIEWPORT, values);
    return GfxRectInt{values[0], values[1], values[2], values[3]};
}
} // namespace

class RenderTextureDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ASSERT_FALSE(IsTextureDeviceInstalled());
        m_SavedCaps = GetTextureDeviceCaps();
        ASSERT_TRUE(m_Window.Open(m_Display, true));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        CreateTextureIdMap();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (RenderTexture* texture : m_Textures)
                DestroyObjectNow(texture);
            CleanupRenderSurfaceOwnerMap();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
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

    // A core device on a 4.5 master as the command line asks for it, made the graphics device the
    // texture classes take their capabilities from.
    GfxDeviceGLES* MakeDevice()
    {
        if (m_Window.MakeCoreMaster(4, 5, true) == nullptr)
            return nullptr;
        GLDetectionOptions options = GetDefaultGLDetectionOptions();
        options.hasGLXExtension = &NoGLXExtensionsForRenderTextures;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return nullptr;
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        CopyGraphicsCapsToTextureDeviceCaps();
        InitRenderSurfaceOwnerMap();
        return m_Device;
    }

    RenderTexture* Make(int side, bool mips, int samples)
    {
        Object* object = Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        if (object == nullptr)
            return nullptr;
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        m_Textures.push_back(texture);
        texture->SetWidth(side);
        texture->SetHeight(side);
        texture->SetMipMap(mips);
        texture->SetAntiAliasing(samples);
        return texture;
    }

    // The GL texture the id names.
    uint32_t NameOf(TextureID id) const
    {
        const GLTextureRecord* record = m_Device->FindTextureRecord(id);
        return record == nullptr ? 0 : record->name;
    }

    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    TextureDeviceCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};

// A 128² texture with mips, cleared at level 0: the generated chain carries the clear colour down
// to its 1×1 level 7.
TEST_F(RenderTextureDisplayTest, GeneratedMipsCarryTheClearColourToTheLastLevel)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(GetTextureDeviceCaps().hasRenderToMipmaps);
    RenderTexture* texture = Make(128, true, 1);
    ASSERT_NE(nullptr, texture);
    texture->SetAutoGenerateMips(false);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(texture, RenderTexture::GetActive());
    m_Device->Clear(kClearColorFlag, kClearColor, 1.0f, 0);
    RenderTexture::SetActive(nullptr);
    const uint32_t name = NameOf(texture->GetTextureID());
    ASSERT_NE(0u, name);
    // Before the generation the last level holds nothing of the clear.
    EXPECT_NE(kClearBytes, ReadLevelPixels(name, 7, 1)[0]);
    texture->GenerateMips();
    EXPECT_EQ(kClearBytes, ReadLevelPixels(name, 7, 1)[0]);
    EXPECT_EQ(kClearBytes, ReadLevelPixels(name, 3, 16 * 16)[255]);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Binding mip 2 of a 128² texture sets a 32×32 viewport; the back buffer, while a camera renders,
// takes the camera's pixel rect.
TEST_F(RenderTextureDisplayTest, BindingsSetTheMipLevelsAndTheRenderingCamerasViewports)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    RenderTexture* texture = Make(128, true, 1);
    ASSERT_NE(nullptr, texture);
    RenderTexture::SetActive(texture, 2);
    ASSERT_TRUE(texture->IsCreated());
    const GfxRectInt mip2 = GLViewportAfterClear(*m_Device);
    EXPECT_EQ(0, mip2.x);
    EXPECT_EQ(0, mip2.y);
    EXPECT_EQ(32, mip2.width);
    EXPECT_EQ(32, mip2.height);

    GfxRectInt back = {};
    {
        CurrentCameraForTests camera;
        camera.SetPixelRect(Rectf(10.0f, 20.0f, 300.0f, 200.0f));
        camera.SetIsRendering(true);
        RenderTexture::SetActive(nullptr);
        back = GLViewportAfterClear(*m_Device);
    }
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(10, back.x);
    EXPECT_EQ(20, back.y);
    EXPECT_EQ(300, back.width);
    EXPECT_EQ(200, back.height);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// With "-force-glcore32 -force-clamped" the device does not resolve by itself: a cleared 4-sample
// texture keeps a single-sample surface that, once the texture is switched away from, holds the
// clear colour in the texture scripts sample.
TEST_F(RenderTextureDisplayTest, AFourSampleTextureSwitchedAwayFromResolvesOnAClampedCore32Device)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    static const char* const arguments[] = {"player", "-force-glcore32", "-force-clamped"};
    CommandLineForTest commandLine(arguments);
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_TRUE(m_Device->GetGLCaps().forceClamped);
    ASSERT_TRUE(GetTextureDeviceCaps().hasMultiSample);
    ASSERT_FALSE(GetTextureDeviceCaps().hasMultiSampleAutoResolve);
    RenderTexture* texture = Make(64, false, 4);
    ASSERT_NE(nullptr, texture);
    RenderTexture::SetActive(texture);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_NE(nullptr, texture->GetResolveSurfaceHandle());
    EXPECT_EQ(4, texture->GetColorSurfaceHandle()->samples);
    m_Device->Clear(kClearColorFlag, kClearColor, 1.0f, 0);
    const uint32_t name = NameOf(texture->GetTextureID());
    ASSERT_NE(0u, name);
    // Nothing reaches the sampled texture while it stays bound.
    EXPECT_NE(kClearBytes, ReadLevelPixels(name, 0, 64 * 64)[0]);
    RenderTexture::SetActive(nullptr);
    const std::vector<std::array<uint8_t, 4>> pixels = ReadLevelPixels(name, 0, 64 * 64);
    EXPECT_EQ(kClearBytes, pixels[0]);
    EXPECT_EQ(kClearBytes, pixels[64 * 64 - 1]);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
