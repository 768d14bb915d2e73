#pragma once
// Test support for the GUI drawing: while it lives, a device whose transient geometry is plain
// memory (which accepts GLSL text programs and keeps its sRGB switches and projections), a shader pass context, the texture classes'
// description of textures to property sheets, and a script mapper holding a
// "Hidden/Internal-GUITexture" of one pass unless asked for more; the shared GUI texture material is
// made anew from that shader.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Testing/ScratchGeometryDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/IMGUI/Rendering/GUIClip.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <vector>

inline void AddGUIDrawingClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
}

// The texture id a built sheet's "_MainTex" holds: the texture a GUI draw last gave that material;
// 0 for none.
inline uint32_t MainTextureID(const ShaderPropertySheet& sheet)
{
    FastPropertyName name;
    name.Init("_MainTex");
    const int index = sheet.Find(kShaderPropertyTexture, name.index);
    return index >= 0 ? reinterpret_cast<const ShaderPropertyTextureValue*>(sheet.GetValueAddress(index))->textureID : 0;
}

inline uint32_t MainTextureID(Material& material)
{
    return MainTextureID(material.GetProperties());
}

// Keeps the sRGB write switches and the projections it is given.
class GUIDrawingDevice : public ScratchGeometryDeviceOf<ScriptedProgramDevice>
{
public:
    void SetSRGBWrite(bool enable) override
    {
        srgbWrite = enable;
        srgbSwitches.push_back(enable);
    }
    bool GetSRGBWrite() override { return srgbWrite; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        projections.push_back(matrix);
    }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }

    bool srgbWrite = false;
    std::vector<bool> srgbSwitches;
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    std::vector<Matrix4x4f> projections;
};

// Device: GUIDrawingDevice for the tests; a benchmark passes a device whose transient geometry is the
// device's own.
// The object module as the test programs start it, for a benchmark program: once, whichever of its
// benchmarks asks first.
inline void StartObjectModuleForBenchmarks()
{
    static ObjectTestFixtures::ObjectModuleEnvironment environment;
    static const bool started = (environment.SetUp(), true);
    (void)started;
}

template<class Device>
class GUIDrawingEnvironmentOf
{
public:
    explicit GUIDrawingEnvironmentOf(int guiTexturePasses = 1)
        : m_SavedCaps(*GetGraphicsCaps()), m_SavedTextureCaps(GetTextureDeviceCaps())
    {
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        GetTextureDeviceCaps().npotSupport = 2;
        Texture::InitializeClass();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&device);
        m_OwnsContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateShaderPassContext(false);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        guiShader = NewTwoStageShader("Hidden/Internal-GUITexture", guiTexturePasses);
        m_Mapper->GetShaders().Add(*guiShader);
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        GUITexture::CleanupClass();
    }
    ~GUIDrawingEnvironmentOf()
    {
        if (Material* shared = GetSharedGUITextureMaterial())
            objects.push_back(shared);
        GUITexture::CleanupClass();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectNow(*it);
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        DestroyObjectNow(guiShader);
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetGfxDevice(m_PreviousDevice);
        Texture::CleanupClass();
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        *GetGraphicsCaps() = m_SavedCaps;
    }
    GUIDrawingEnvironmentOf(const GUIDrawingEnvironmentOf&) = delete;
    GUIDrawingEnvironmentOf& operator=(const GUIDrawingEnvironmentOf&) = delete;

    // A texture of that size and format 4, destroyed with the environment.
    Texture2D* NewTexture(int width, int height, bool mipmapped = false)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->ResetToDefaults();
        texture->Resize(width, height, kTexFormatRGBA32, mipmapped);
        objects.push_back(texture);
        return texture;
    }
    ScratchGeometry& Geometry() { return device.Geometry(); }

    Device device;
    Shader* guiShader = nullptr;
    std::vector<Object*> objects;

private:
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    GfxDevice* m_PreviousDevice = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnsContext = false;
};

using GUIDrawingEnvironment = GUIDrawingEnvironmentOf<GUIDrawingDevice>;

// A repaint inside OnGUI on display 0 under the root clip and a (0, 0, 400, 300) clip, with a
// one-pass "Hidden/Internal-GUITextureClip" found by name; the three GUI materials and the clip
// texture go with the test.
class GUIRepaintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        m_State->event->type = InputEvent::kLayout;
        BeginOnGUI(m_State->clip, *m_State->event);
        PushClip(m_State->clip, *m_State->event, Rectf(0, 0, 400, 300), Vector2f(0, 0), Vector2f(0, 0), false);
        m_State->event->type = InputEvent::kRepaint;
        Shader* clip = NewTwoStageShader("Hidden/Internal-GUITextureClip", 1);
        m_Environment.objects.push_back(clip);
        GetScriptMapperPtr()->GetShaders().Add(*clip);
    }
    void TearDown() override
    {
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
        DestroyGUIDisplayStates();
    }

    ScratchGeometry& Geometry() { return m_Environment.Geometry(); }

    GUIDrawingEnvironment m_Environment;
    GUIDisplayState* m_State = nullptr;
};
