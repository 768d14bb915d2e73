#pragma once
// Test support for a camera's render: a recording device that notes the scissor and viewport of
// each clear, caps that go back to what they were, the camera fixture over it with the global pass
// context, a stand-in GUI layer, and a hook for what a camera's notification does.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderFixups.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace CameraRenderTesting
{
using namespace CameraTestFixtures;

// Stands for the GUI subsystem's layer: only its class and enabled state matter to the camera.
class TestGUILayer : public Behaviour
{
public:
    TestGUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_GUILayerClassRecord; }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
inline void NoTestClassCallback() {}
inline void InstallTestGUILayerClassHooks()
{
    InstallCoreClassHooks(g_GUILayerClassRecord,
                          CoreClassHooks{&ObjectFactory<TestGUILayer>, &NoTestClassCallback, nullptr, &NoTestClassCallback});
}

struct GUILayerCall
{
    Behaviour* layer;
    Rectf viewport;
    uint32_t mask;
};
inline std::vector<GUILayerCall>& GUILayerCalls()
{
    static std::vector<GUILayerCall> calls;
    return calls;
}
inline void RecordGUILayer(Behaviour& layer, const Rectf& viewport, uint32_t mask, ShaderPassContext&)
{
    GUILayerCalls().push_back(GUILayerCall{&layer, viewport, mask});
}

inline void AddCameraRenderClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallProjectSettingsClassHooks);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallTestGUILayerClassHooks);
    AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);
}

enum
{
    kScreenParamsSlot = 39,
    kProjectionParamsSlot = 38,
    kOrthoParamsSlot = 41,
    kWorldSpaceCameraPosSlot = 36,
};

// Caps changed by a test go back to what they were.
class CapsPreset
{
public:
    CapsPreset() : m_Saved(*GetGraphicsCaps()) {}
    ~CapsPreset() { *GetGraphicsCaps() = m_Saved; }
    GraphicsCaps& operator*() { return *GetGraphicsCaps(); }
    GraphicsCaps* operator->() { return GetGraphicsCaps(); }

private:
    GraphicsCaps m_Saved;
};

// What the device's scissor and viewport were at each clear.
struct ClearState
{
    GfxRectInt viewport;
    bool scissorEnabled;
    GfxRectInt scissor;
};

class CameraScissorRecordingDevice : public DrawRecordingDevice
{
public:
    void SetScissorRect(const GfxRectInt& rect) override
    {
        scissorEnabled = true;
        scissor = rect;
    }
    void DisableScissor() override { scissorEnabled = false; }
    bool IsScissorEnabled() const override { return scissorEnabled; }
    GfxRectInt GetScissorRect() const override { return scissor; }
    void Clear(uint32_t flags, const float* color, float depth, int stencil) override
    {
        DrawRecordingDevice::Clear(flags, color, depth, stencil);
        clearStates.push_back(ClearState{viewport, scissorEnabled, scissor});
    }

    bool scissorEnabled = false;
    GfxRectInt scissor{0, 0, 0, 0};
    std::vector<ClearState> clearStates;
};

inline bool SameRect(const GfxRectInt& a, int x, int y, int width, int height)
{
    return a.x == x && a.y == y && a.width == width && a.height == height;
}

class CameraRenderTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
        screen.width = 640;
        screen.height = 480;
        // The render manager's loop renders with the global pass context.
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        SetActiveColorSpaceQuery(nullptr);
        CameraTest::TearDown();
    }

    CameraScissorRecordingDevice device;
    ShaderPassContext context{false};
    bool m_OwnsPassContext = false;
};

inline std::function<void(Camera&)>& DuringNotification()
{
    static std::function<void(Camera&)> action;
    return action;
}

inline void CallDuringNotification(Object* receiver, int, MessageData*)
{
    if (DuringNotification())
        DuringNotification()(*static_cast<Camera*>(receiver));
}
} // namespace CameraRenderTesting
