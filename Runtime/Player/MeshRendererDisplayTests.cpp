// The sample cube drawn as the scene draws it: a game object with a transform, a mesh filter and a
// mesh renderer, the renderer's render node drawn by its own callback with orthographic matrices
// and a program that writes the absolute object-space normal. The front face shows (0, 0, 1); turned
// a quarter about y, the face seen is the cube's +-x face, (1, 0, 0). Last in the program's files:
// the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/TestCube.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/SampleMeshes/SampleCube.h"

#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace meshrendererdisplay
{
constexpr TextureID kTargetTexture = 0x7A47;

} // namespace meshrendererdisplay

class MeshRendererDisplayTest : public CoreDeviceDisplayTest
{
protected:
    MeshRendererDisplayTest() : CoreDeviceDisplayTest(true, true) {}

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
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            ClearDeclarationCaches(GetVertexLayoutRegistry());
            DeviceReadBack::MadeDevice() = nullptr;
            SetGfxDevice(nullptr);
        }
        CoreDeviceDisplayTest::TearDown();
    }

    // The cube's game object turned by the rotation, its node drawn; the pixels read back.
    void DrawCubeNode(const Quaternionf& rotation, std::vector<uint8_t>& pixels)
    {
        Mesh* cube = NewSampleCube();
        ASSERT_NE(nullptr, cube);
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0), rotation);
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Cube", true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        std::string error;
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*gameObject, g_MeshFilterClassRecord.classID, nullptr, &error));
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(AddComponent(*gameObject, g_MeshRendererClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, filter) << error;
        ASSERT_NE(nullptr, renderer) << error;
        filter->SetSharedMesh(cube->GetInstanceID());
        ASSERT_EQ(cube, renderer->GetMesh());

        DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(*device, meshrendererdisplay::kTargetTexture);
        SingleProgramPass program(*device, TestCube::kGLSLProgramType, TestCube::kAbsNormalSource);
        // A camera 3 units before the cube looking along +z, seeing 2 x 2 units.
        Matrix4x4f projection;
        projection.MakeOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        Matrix4x4f view = Matrix4x4f::kIdentity;
        view.m_Data[10] = -1.0f;
        view.m_Data[14] = -3.0f;
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);

        RenderNodeQueue queue(kMemTempAlloc);
        const int index = queue.AddNode();
        RenderNodeRequest request = {renderer, 0.0f, index, &queue.GetScratch()};
        ASSERT_EQ(index, renderer->AddAsRenderNode(queue, request));
        const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
        const uintptr_t draw = queue.GetNode(index).kindWords[kRenderNodeDrawKindWord];
        ASSERT_EQ(reinterpret_cast<uintptr_t>(&DrawMeshRenderNode), draw);
        // The render loop sets the node's world matrix before its draw callback runs.
        device->SetWorldMatrix(queue.GetNode(index).block.worldMatrix);
        reinterpret_cast<RenderNodeDrawFunction>(draw)(queue, index, &channels, 0);
        DeviceReadBack::Read(*device, pixels);
        queue.Cleanup();

        program.Destroy(*device);
        DeviceReadBack::EndTarget(*device, target);
        DestroyObjectNow(filter);
        DestroyObjectNow(renderer);
        DestroyObjectNow(transform);
        DestroyObjectNow(gameObject);
        DestroyObjectNow(cube);
    }
};

TEST_F(MeshRendererDisplayTest, TheCubesNodeShowsTheFaceItTurnsTowardsTheCamera)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> front;
    std::vector<uint8_t> turned;
    ASSERT_NO_FATAL_FAILURE(DrawCubeNode(Quaternionf(0, 0, 0, 1), front));
    const float half = std::sqrt(0.5f);
    ASSERT_NO_FATAL_FAILURE(DrawCubeNode(Quaternionf(0, half, 0, half), turned));
    KeepTestPicture(front, "cube-front");
    KeepTestPicture(turned, "cube-turned");

    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), DeviceReadBack::PixelAt(front, 32, 32));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), DeviceReadBack::PixelAt(turned, 32, 32));
    // The cube covers the middle half of the square and nothing else.
    for (const auto& at : {std::array<int, 2>{2, 2}, {61, 2}, {2, 61}, {61, 61}, {12, 32}, {52, 32}})
    {
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(front, at[0], at[1])) << at[0] << "," << at[1];
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(turned, at[0], at[1])) << at[0] << "," << at[1];
    }
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), DeviceReadBack::PixelAt(front, 18, 46));
}
