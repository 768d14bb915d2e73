#pragma once
// Test support for blits and cube renders on the OpenGL device of the software rasteriser under the
// private display: the device made over a test window with the built-in blit shaders of the
// shader writer, textures read back from the driver, and a pattern whose misplaced texels show.
//
// Included by test files compiled on their own: Xlib's macros break the others.

// The pool names an operation as Xlib names a constant: it comes before Xlib, and the constant goes.
#include "Runtime/Graphics/TempRenderTexturePool.h"

// GoogleTest (through the Xvfb environment) comes before Xlib.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Camera/Rendering/Blit.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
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

namespace BlitDisplayTesting
{
inline bool NoGLXExtensionsForBlits(const char*)
{
    return false;
}

constexpr int kSide = 64;
// The clear colour 0.25, 0.5, 0.75, 1 as bytes.
inline const std::array<uint8_t, 4> kClearBytes = {64, 128, 191, 255};
inline const std::array<uint8_t, 4> kBlackBytes = {0, 0, 0, 255};
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kClearDepth = 2;

using Pixels = std::vector<uint8_t>;

// Every texel of the pattern differs from its neighbours in each channel that a misplaced row,
// column or sample would show.
inline std::array<uint8_t, 4> PatternAt(int x, int y)
{
    return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x * 7 + y * 13) & 0xFF),
            static_cast<uint8_t>(255 - ((x + y) & 0x7F))};
}

// Level 0 of a device texture, bottom row first, straight from the driver; the binding is put
// back, since the device's state cache believes it.
inline Pixels ReadDeviceTexture(GfxDeviceGLES& device, TextureID id, int width, int height)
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

inline Pixels ReadTexture(GfxDeviceGLES& device, RenderTexture* texture)
{
    return ReadDeviceTexture(device, texture->GetTextureID(), texture->GetDataWidth(), texture->GetDataHeight());
}

inline std::array<uint8_t, 4> At(const Pixels& pixels, int x, int y, int width = kSide)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// The texels of a region that differ from what `expected` gives for them, as "x,y" (at most eight).
template <typename Expected>
inline std::vector<std::string> Mismatches(const Pixels& pixels, int width, int regionWidth, int regionHeight, Expected expected)
{
    std::vector<std::string> wrong;
    for (int y = 0; y < regionHeight && wrong.size() < 8; ++y)
        for (int x = 0; x < regionWidth && wrong.size() < 8; ++x)
            if (At(pixels, x, y, width) != expected(x, y))
                wrong.push_back(std::to_string(x) + "," + std::to_string(y));
    return wrong;
}
class BlitDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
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
        *GetGraphicsCaps() = m_SavedGraphicsCaps;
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
    GraphicsCaps m_SavedGraphicsCaps;
    TextureDeviceCaps m_SavedCaps;
    std::vector<Object*> m_Objects;
};
} // namespace BlitDisplayTesting
