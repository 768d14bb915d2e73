// A command buffer at the camera's last event on the OpenGL device of the software rasteriser under
// the private display: it renders into a temporary, clears it red and blits it through the built-in
// copy shader to the camera target, which without a camera target is the window's back buffer.
//
// Compiled on its own: Xlib's macros break the other test files.

// The pool's header names a member as Xlib names a macro, so it comes before Xlib; so does
// GoogleTest (through the Xvfb environment).
#include "Runtime/Graphics/TempRenderTexturePool.h"

namespace
{
// Xlib names DestroyAll as a macro: the call is made here, before Xlib is seen.
void DestroyPooledTextures()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
}
} // namespace

#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/CommandLineForTest.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <GL/glx.h>

#include <array>

namespace
{
bool NoGLXExtensionsForCommandBuffers(const char*)
{
    return false;
}

// The side of the test window and of the temporary.
constexpr int kSide = 64;
} // namespace

class CommandBufferDisplayTest : public XvfbDisplayTest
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
        CreateLogMessageOnceSet();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            DestroyPooledTextures();
            if (m_OwnsPool)
                DestroyTempRenderTexturePool();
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
        DestroyLogMessageOnceSet();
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
        options.hasGLXExtension = &NoGLXExtensionsForCommandBuffers;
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
        // Loaded now, so that its programs are the OpenGL device's; the copy material is made of it.
        Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Internal-BlitCopy.shader");
        m_Shader = shader != nullptr ? static_cast<Shader*>(shader) : nullptr;
        return m_Device;
    }

    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    TextureDeviceCaps m_SavedCaps;
    bool m_OwnsPool = false;
};

TEST_F(CommandBufferDisplayTest, ABufferAtTheLastEventTurnsTheWindowRed)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE(nullptr, MakeDevice());
    ASSERT_NE(nullptr, m_Shader);
    // The copy material by instance id, as a script's Blit with a material names it.
    Material* copy = Material::CreateMaterial(m_Shader, 0);
    ASSERT_NE(nullptr, copy);

    FastPropertyName target;
    target.Init("_CommandBufferTarget");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->GetTemporaryRT(target.index, kSide, kSide, 0, 0, 1, 0, 1);
    buffer->SetRenderTarget(RenderTargetSpec{16, target.index, 0}, 0, -1, 0);
    buffer->ClearRenderTarget(1, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    buffer->Blit(RenderTargetSpec{16, target.index, 0}, RenderTargetSpec{kBuiltinTargetCameraTarget, -1, 0}, copy, -1);

    CommandBufferEventLists lists;
    lists.Init(kCameraCommandBufferEventCount);
    lists.Add(kCameraEventAfterEverything, buffer);
    buffer->Release();

    // Without a screen manager a bound back buffer's viewport is its surface's size: the window's.
    RenderSurfaceBase* window = m_Device->GetBackBufferColorSurface();
    ASSERT_NE(nullptr, window);
    window->width = kSide;
    window->height = kSide;
    // The back buffer starts green, so that only the buffer can make it red.
    RenderTexture::SetActive(nullptr);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(7, green, 1.0f, 0);

    ShaderPassContext context(false);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        PrepareCommandBufferEvent(lists, kCameraEventAfterEverything, context, queue);
        ExecuteCommandBufferEvent(lists, kCameraEventAfterEverything, context, queue);
    }
    m_Device->FinishRendering();
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    // The run put the back buffer back: whatever framebuffer the device draws the window with is
    // the one bound for drawing.
    const GLEntryPoints& gl = m_Device->GetStateCache().gl;
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    for (const auto& at : {std::array<int, 2>{0, 0}, {32, 32}, {63, 63}})
    {
        std::array<uint8_t, 4> pixel = {};
        gl.glReadPixels(at[0], at[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), pixel) << at[0] << ", " << at[1];
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    lists.ReleaseAllExecutionResources();
    lists.Destroy();
    DestroyObjectNow(copy);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
