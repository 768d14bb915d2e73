// A cube made with the mesh's setters, drawn on the OpenGL device under a private X server from
// captured render data, directly and through the device client's render thread ("-force-gfx-mt"):
// a program that writes abs(normal) shows the front face's normal at the centre, the clear colour
// at the corners, the same bytes both ways, and the device's default normal where the mesh has
// none. Last in the program's files: the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"
#include "Runtime/Mesh/Asset/Testing/TestCube.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// Named apart: the other threaded drawing tests share this program unit.
namespace meshcube
{
constexpr int kTargetSize = 64;
constexpr TextureID kTargetTexture = 0x7A31;
// The cube drawn through captured render data into a 64 x 64 target cleared to (0.25, 0.5, 0.75);
// the pixels read back.
void DrawCube(GfxDevice& device, bool withNormals, std::vector<uint8_t>& pixels)
{
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);

    SingleProgramPass program(device, TestCube::kGLSLProgramType, TestCube::kAbsNormalSource);

    NewMesh cube;
    TestCube::MakeCube(*cube, withNormals);
    cube->UpdateGPUBuffers();
    MeshRenderData renderData;
    MeshRenderData::Init(renderData, *cube, nullptr, 0, nullptr, nullptr);
    MeshDrawBuffers draw = {};
    DrawBuffersRange range = {};
    const uint32_t requested = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
    EXPECT_TRUE(GetVertexStreamsForDraw(renderData, requested, 0, draw, range, false));
    EXPECT_EQ(withNormals ? 1u : 2u, draw.streamCount) << "without normals the device's default stream follows";
    range.instanceCount = 1;
    device.DrawBuffers(draw.indexBuffer, draw.streams, static_cast<int>(draw.streamCount), &range, 1, draw.vertexDeclaration,
                       nullptr);

    DeviceReadBack::Read(device, pixels);

    MeshRenderData::Release(renderData);
    cube.Destroy();
    program.Destroy(device);
    DeviceReadBack::EndTarget(device, target);
}
} // namespace meshcube


class MeshCubeDisplayTest : public CoreDeviceDisplayTest
{
protected:
    MeshCubeDisplayTest() : CoreDeviceDisplayTest(true, false) {}

    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        DeviceReadBack::MadeDevice() = nullptr;
        CoreDeviceDisplayTest::TearDown();
    }

    // The device made as the player makes it with the threading switch, the cube drawn with and
    // without normals, and the device destroyed again.
    void RunWithSwitch(const char* threadingSwitch, bool expectThreaded, std::vector<uint8_t>& withNormals,
                       std::vector<uint8_t>& withoutNormals)
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        InstallVertexLayoutDeviceHooks();
        // The layouts outlive devices; their declarations came from the previous run's device.
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectThreaded, client != nullptr && client->IsThreaded());
        meshcube::DrawCube(*created, true, withNormals);
        meshcube::DrawCube(*created, false, withoutNormals);
        DestroyGfxDevice();
        DeviceReadBack::MadeDevice() = nullptr;
    }
};

TEST_F(MeshCubeDisplayTest, TheFrontFaceShowsItsNormalTheSameDirectlyAndThroughTheRenderThread)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    std::vector<uint8_t> direct, directDefault, threaded, threadedDefault;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, direct, directDefault));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, threaded, threadedDefault));

    ASSERT_EQ(static_cast<size_t>(meshcube::kTargetSize) * meshcube::kTargetSize * 4, direct.size());
    const std::array<uint8_t, 4> clear = {64, 128, 191, 255};
    for (const auto& corner : {std::array<int, 2>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(clear, DeviceReadBack::PixelAt(direct, corner[0], corner[1])) << corner[0] << "," << corner[1];
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), DeviceReadBack::PixelAt(direct, 32, 32));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), DeviceReadBack::PixelAt(directDefault, 32, 32))
        << "the default normal stream gives the same pixel";
    EXPECT_EQ(clear, DeviceReadBack::PixelAt(directDefault, 0, 0));
    ASSERT_EQ(direct.size(), threaded.size());
    EXPECT_EQ(DeviceReadBack::PixelAt(direct, 32, 32), DeviceReadBack::PixelAt(threaded, 32, 32));
    EXPECT_EQ(DeviceReadBack::PixelAt(direct, 0, 0), DeviceReadBack::PixelAt(threaded, 0, 0));
    EXPECT_TRUE(threaded == direct) << "through the render thread";
    EXPECT_TRUE(threadedDefault == directDefault);
}
