// The sky draw's pieces on a recording device: the projection that puts the sky at unbounded
// distance, the sky lighting built-ins, the sky buffers' life, and which mesh a material's passes
// choose.
#include "Runtime/Camera/Rendering/Skybox.h"

#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// Each draw's first vertex and vertex count, beside the passes the recording device binds.
class SkyDrawDevice : public ParsedShaderTesting::RecordingPassDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const void*) override
    {
        for (int i = 0; i < rangeCount; ++i)
            draws.emplace_back(ranges[i].firstVertex, ranges[i].vertexCount);
    }
    std::vector<std::pair<uint32_t, uint32_t>> draws;
};
typedef std::vector<std::pair<uint32_t, uint32_t>> SkyDraws;

// The cameras' scene beside the parsed-shader fixture, whose device this is.
struct SkyCameraScene : CameraTest
{
    void TestBody() override {}
    using CameraTest::NewCamera;
    using CameraTest::SetUp;
    using CameraTest::TearDown;
};

class SkyPathTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&drawDevice);
        SetRealGfxDevice(&drawDevice);
        scene.SetUp();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
    }
    void TearDown() override
    {
        ReleaseSkyBuffers();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        scene.TearDown();
        ParsedShaderFixture::TearDown();
    }
    Material* SkyMaterial(const char* name, const std::vector<const char*>& lightModes)
    {
        SerializedSubShader subShader;
        for (size_t i = 0; i < lightModes.size(); ++i)
            subShader.m_Passes.push_back(ParsedShaderTesting::StoredPass(("face" + std::to_string(i)).c_str(), lightModes[i]));
        Material* material = Material::CreateMaterial(LoadShader(name, {subShader}), 0);
        m_Materials.push_back(material);
        return material;
    }

    SkyDrawDevice drawDevice;
    SkyCameraScene scene;
    std::vector<Material*> m_Materials;
    bool m_OwnsPassContext = false;
};

TEST_F(SkyPathTest, SixUnlitPassesDrawTheCubeFaceByFaceAndALitPassAmongThemTakesTheSphere)
{
    Camera* camera = scene.NewCamera();
    DrawSkybox(*SkyMaterial("Sky/Six", {"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}), *camera);
    const SkyDraws faces = {{0, 6}, {6, 6}, {12, 6}, {18, 6}, {24, 6}, {30, 6}};
    EXPECT_EQ(faces, drawDevice.draws);

    // The lit pass takes the sphere: once per pass of a drawable type, all six here.
    drawDevice.draws.clear();
    DrawSkybox(*SkyMaterial("Sky/Lit", {"ALWAYS", "ALWAYS", "FORWARDBASE", "ALWAYS", "ALWAYS", "ALWAYS"}), *camera);
    const std::pair<uint32_t, uint32_t> sphere(0u, 5040u);
    EXPECT_EQ(SkyDraws(6, sphere), drawDevice.draws);

    // Five passes are no cube either.
    drawDevice.draws.clear();
    DrawSkybox(*SkyMaterial("Sky/Five", {"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"}), *camera);
    EXPECT_EQ(SkyDraws(5, sphere), drawDevice.draws);
}
} // namespace
