#pragma once
// Display tests of characters skinned by a SkinnedMeshRenderer: the OpenGL device under the private
// X server with the mesh classes, the vertex layouts and the animation binding interface the
// renderer and the Animator need, and a draw of one renderer's node into a 64 x 64 target seen
// straight down -z through an orthographic box. Include it after GoogleTest and the engine's other
// headers: the X server support brings Xlib's macros, so the including file also stays out of the
// unity units.

#include <gtest/gtest.h>

#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Transform/Transform.h"

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Mesh/Asset/Testing/TestCube.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <cstdint>
#include <vector>

namespace SkinnedMeshDisplaySupport
{
constexpr TextureID kTargetTexture = 0x7A95;

inline void AddMeshClassesForSkinnedDisplay()
{
    AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks);
    AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks);
}

// The world rectangle the target sees.
struct ViewBox
{
    float left, right, bottom, top;
};

// The renderer's node drawn into the target, the camera 3 units up +z looking down -z; the renderer
// skins itself for its node, as one seen after the frame's skinning pass does. Faces facing the
// camera come out (0, 0, 255, 255) through the absolute-normal program; the clear colour is
// (64, 128, 191, 255).
inline void Draw(GfxDevice& device, SkinnedMeshRenderer& renderer, const ViewBox& box, std::vector<uint8_t>& pixels)
{
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);
    SingleProgramPass program(device, TestCube::kGLSLProgramType, TestCube::kAbsNormalSource);
    Matrix4x4f projection;
    projection.MakeOrtho(box.left, box.right, box.bottom, box.top, 0.1f, 10.0f);
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.m_Data[10] = -1.0f;
    view.m_Data[14] = -3.0f;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    renderer.OnBecameVisible();

    RenderNodeQueue queue(kMemTempAlloc);
    const int index = queue.AddNode();
    RenderNodeRequest request = {&renderer, 0.0f, index, &queue.GetScratch()};
    EXPECT_EQ(index, renderer.AddAsRenderNode(queue, request));
    if (index == queue.GetNodeCount() - 1 && queue.GetNode(index).kindWords[kRenderNodeDrawKindWord] != 0)
    {
        const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
        const RenderNode& node = queue.GetNode(index);
        reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(queue, index, &channels, 0);
    }
    else
        ADD_FAILURE() << "no drawable node";
    DeviceReadBack::Read(device, pixels);
    queue.Cleanup();
    program.Destroy(device);
    DeviceReadBack::EndTarget(device, target);
}

// The device made current for the renderers; a test without a display skips (device stays null).
// A derived TearDown destroys its objects before calling this one's.
class SkinnedMeshDisplayTest : public CoreDeviceDisplayTest
{
protected:
    SkinnedMeshDisplayTest() : CoreDeviceDisplayTest(true, true) {}

    void SetUp() override
    {
        CoreDeviceDisplayTest::SetUp();
        if (device == nullptr)
            return;
        SetGfxDevice(device);
        DeviceReadBack::MadeDevice() = device;
        InstallVertexLayoutDeviceHooks();
        // The layouts outlive devices; their declarations may come from another test's device.
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        Transform::InstallClassHooks();
        CreateAnimationBindingInterface();
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            DestroyAnimationBindingInterface();
            ClearDeclarationCaches(GetVertexLayoutRegistry());
            DeviceReadBack::MadeDevice() = nullptr;
            SetGfxDevice(nullptr);
        }
        CoreDeviceDisplayTest::TearDown();
    }
};
} // namespace SkinnedMeshDisplaySupport
