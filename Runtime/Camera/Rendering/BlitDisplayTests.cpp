// Blits on the OpenGL device of the software rasteriser under the private display, through the
// built-in "Hidden/BlitCopy" the shader writer puts in the built-in resources: a cleared render
// texture comes back exactly in another. (The OpenGL device keeps its texture coordinates, so no
// render texture is flipped there: the flip is held on the recording device.)
//
// Compiled on its own: Xlib's macros break the other test files.

// GoogleTest (through the Xvfb environment) comes before Xlib.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glx.h>

#include <array>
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

// The texture's level 0, bottom row first, straight from the driver; the binding is put back,
// since the device's state cache believes it.
std::vector<uint8_t> ReadTexture(GfxDeviceGLES& device, RenderTexture* texture)
{
    device.FinishRendering();
    std::vector<uint8_t> pixels(kSide * kSide * 4, 0xCD);
    const GLTextureRecord* record = device.FindTextureRecord(texture->GetTextureID());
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

std::array<uint8_t, 4> At(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * kSide + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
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
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (Object* object : m_Objects)
                DestroyObjectNow(object);
            if (m_Shader != nullptr)
                DestroyObjectNow(m_Shader);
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
        // Loaded now, so that its programs are the OpenGL device's.
        Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Internal-BlitCopy.shader");
        m_Shader = shader != nullptr ? static_cast<Shader*>(shader) : nullptr;
        return m_Device;
    }
    RenderTexture* Make()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(texture);
        texture->SetWidth(kSide);
        texture->SetHeight(kSide);
        return texture;
    }
    void Paint(RenderTexture& texture, const float color[4])
    {
        RenderTexture::SetActive(&texture);
        m_Device->Clear(1, color, 1.0f, 0);
    }

    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    Shader* m_Shader = nullptr;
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
    const std::vector<uint8_t> copied = ReadTexture(*m_Device, destination);
    for (const auto& at : {std::array<int, 2>{0, 0}, {32, 32}, {63, 63}, {0, 63}})
        EXPECT_EQ(kClearBytes, At(copied, at[0], at[1])) << at[0] << ", " << at[1];
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
