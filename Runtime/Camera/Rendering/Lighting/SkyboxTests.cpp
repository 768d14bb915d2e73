// The sky draw's pieces on a recording device: the projection that puts the sky at unbounded
// distance, the sky lighting built-ins, and the sky buffers' life.
#include "Runtime/Camera/Rendering/Lighting/Skybox.h"

#include "Runtime/Camera/Rendering/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/Rendering/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

namespace
{
using namespace CameraTestFixtures;

class SkyboxTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        ReleaseSkyBuffers();
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    DrawRecordingDevice device;
};

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(SkyboxTest, ThePerspectiveSkyProjectionHasItsNearPlaneAtAHundredthAndNoFarPlane)
{
    Camera* camera = NewCamera();
    camera->SetNear(0.3f);
    Matrix4x4f projection;
    ComputeSkyboxDrawProjection(*camera, projection);
    EXPECT_FLOAT_EQ(-0.005999997f, projection.Get(2, 3));
    EXPECT_EQ(0xBF7FFFEFu, Bits(projection.Get(2, 2)));
    EXPECT_EQ(-1.0f, projection.Get(3, 2));
    EXPECT_EQ(0.0f, projection.Get(3, 3));

    camera->SetOrthographic(true);
    ComputeSkyboxDrawProjection(*camera, projection);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            if ((row == 2 && column >= 2) || (row == 3 && column == 2))
                continue;
            EXPECT_EQ(row == column ? 1.0f : 0.0f, projection.Get(row, column)) << row << "," << column;
        }
    EXPECT_FLOAT_EQ(-0.005999997f, projection.Get(2, 3));
}

TEST_F(SkyboxTest, WithoutASunTheSkyLightPointsDownTheZAxisAndIsBlack)
{
    device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(5, 5, 5, 5);
    device.GetBuiltinVector(kBuiltinVectorLightColor0) = Vector4f(5, 5, 5, 5);
    SetupSkyLighting(device);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), device.GetBuiltinVector(kBuiltinVectorLightColor0));
}

TEST_F(SkyboxTest, SkyBuffersAreMadeOnceAndAgainAfterARelease)
{
    GfxBuffer* cube = GetSixSidedSkyBuffer();
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(cube, GetSixSidedSkyBuffer());
    ASSERT_NE(nullptr, GetSkySphereBuffer());
    EXPECT_EQ(5040u, GetSkySphereVertexCount());
    ReleaseSkyBuffers();
    EXPECT_EQ(0u, GetSkySphereVertexCount());
    EXPECT_NE(nullptr, GetSkySphereBuffer());
    EXPECT_EQ(5040u, GetSkySphereVertexCount());
}
} // namespace
