// Light volumes on a device that records what reaches it, with the built-in meshes of the sample
// data writer loaded from a built-in resource file: the sphere chosen by screen height, the scaled
// spot pyramid, the near-plane quads (two in single-pass stereo), a destroyed mesh fetched again,
// and the shape of each written mesh.
#include "Runtime/Camera/RenderLoops/LightVolumes.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Tools/SampleMeshes/LightVolumeMeshes.h"
#include "Tools/SampleMeshes/SampleCube.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const uint32_t kPositionChannels = 1;
const char* const kBuiltinPath = "Library/zanth default resources";

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 0.0f)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > tolerance)
            return false;
    return true;
}

// The light volume meshes as the sample data writer makes them, in a built-in resource file of a
// scratch folder under the local ids of their table rows.
class LightVolumesTest : public CameraTestFixtures::CameraTest
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new SerializeFileFixtures::ScratchFolder();
        s_File = s_Folder->File("zanth default resources");
        Mesh* meshes[] = {NewSampleCube(), NewLightIcosphereMesh(), NewLightIcosahedronMesh(), NewLightPyramidMesh()};
        const int64_t ids[] = {10202, 10211, 10212, 10213};
        SerializedFileWriter writer;
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_NE(nullptr, meshes[i]);
            writer.AddObject(ids[i], g_MeshClassRecord.classID, *meshes[i]);
        }
        ASSERT_TRUE(writer.WriteToPath(s_File.c_str()));
        for (Mesh* mesh : meshes)
            DestroyObjectNow(mesh);
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", s_File);
        manager->Unlock();
    }
    static void TearDownTestSuite()
    {
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", "");
        manager->Unlock();
        delete s_Folder;
        s_Folder = nullptr;
    }
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&m_Device);
        InitializeBuiltinResources();
        LoadLightVolumeMeshes();
        m_Camera = NewLooseCamera();
        m_Light.lightData = SharedLightData::Create(kMemRenderer);
        m_Light.screenRects[0] = Rectf(0.1f, 0.2f, 0.3f, 0.2f);
        m_Light.screenRects[1] = Rectf(0.5f, 0.2f, 0.3f, 0.2f);
    }
    void TearDown() override
    {
        m_Light.lightData->Release();
        GetBuiltinResourceManager()->DestroyAllResources();
        GetPersistentObjectManager()->UnloadStream(kBuiltinPath, true);
        GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kBuiltinPath);
        m_Device.SetStereoMode(0);
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    void Draw(const Matrix4x4f& lightToWorld, bool asQuad)
    {
        DrawLightVolume(m_Device, *m_Camera, m_Light, lightToWorld.GetPosition(), lightToWorld, asQuad, &kPositionChannels);
    }
    // The mesh a draw drew, told apart by its index count (20, 320 and 6 triangles).
    static LightVolumeMesh DrawnMesh(const RecordedDraw& draw)
    {
        switch (draw.ranges.at(0).indexCount)
        {
            case 60: return kLightVolumeCoarseSphere;
            case 960: return kLightVolumeFineSphere;
            case 18: return kLightVolumePyramid;
            default: return kLightVolumeMeshCount;
        }
    }

    DrawRecordingDevice m_Device;
    Camera* m_Camera = nullptr;
    ActiveLight m_Light = {};
    static inline SerializeFileFixtures::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_File;
};

TEST_F(LightVolumesTest, PointLightsTakeTheFineSphereOnlyAboveAQuarterOfTheScreenHigh)
{
    struct Case
    {
        float height;
        LightVolumeMesh mesh;
    };
    const Case cases[] = {{0.25f, kLightVolumeCoarseSphere}, {0.26f, kLightVolumeFineSphere}, {0.0f, kLightVolumeCoarseSphere},
                          {1.0f, kLightVolumeFineSphere}};
    m_Light.lightData->m_Type = kLightPoint;
    m_Light.lightData->m_Range = 4.0f;
    const Matrix4x4f lightToWorld = TranslationMatrix(1, 2, 3);
    Matrix4x4f expected = TranslationMatrix(1, 2, 3);
    expected.Get(0, 0) = expected.Get(1, 1) = expected.Get(2, 2) = 4.0f;
    for (const Case& c : cases)
    {
        m_Device.draws.clear();
        m_Light.screenRects[0].height = c.height;
        Draw(lightToWorld, false);
        ASSERT_EQ(1u, m_Device.draws.size()) << "height " << c.height;
        EXPECT_EQ(c.mesh, DrawnMesh(m_Device.draws[0])) << "height " << c.height;
        EXPECT_TRUE(SameMatrix(expected, m_Device.draws[0].worldMatrix)) << "uniform scale by the range at the light";
        EXPECT_EQ(&kPositionChannels, m_Device.draws[0].channels);
        EXPECT_TRUE(m_Device.immediate.empty());
    }
}

TEST_F(LightVolumesTest, ANinetyDegreeSpotScalesThePyramidByTheRangeOnEveryAxis)
{
    m_Light.lightData->m_Type = kLightSpot;
    m_Light.lightData->m_Range = 5.0f;
    m_Light.lightData->m_SpotAngle = 90.0f;
    m_Light.lightData->UpdateSpotValues();
    Matrix4x4f lightToWorld;
    lightToWorld.MakeTranslationRotation(Vector3f(1, -2, 3), Quaternionf(0, std::sin(0.25f), 0, std::cos(0.25f)));
    Draw(lightToWorld, false);

    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(kLightVolumePyramid, DrawnMesh(m_Device.draws[0]));
    Matrix4x4f expected = lightToWorld;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            expected.Get(row, column) *= 5.0f;
    EXPECT_TRUE(SameMatrix(expected, m_Device.draws[0].worldMatrix, 1e-5f));
    EXPECT_EQ(1.0f, m_Device.draws[0].worldMatrix.Get(3, 3));
}

TEST_F(LightVolumesTest, TheQuadFlagAndOtherLightTypesDrawOneNearPlaneQuadPerEyeInSinglePassStereo)
{
    struct Case
    {
        int type;
        bool asQuad;
        int stereoMode;
        size_t quads;
        size_t meshes;
    };
    const Case cases[] = {
        {kLightPoint, true, 0, 1, 0},        {kLightSpot, true, 0, 1, 0},      {kLightDirectional, false, 0, 1, 0},
        {kLightArea, false, 0, 1, 0},        {kLightDirectional, false, 1, 2, 0}, {kLightPoint, true, 1, 2, 0},
        {kLightPoint, false, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        m_Device.draws.clear();
        m_Device.immediate.clear();
        m_Device.SetStereoMode(c.stereoMode);
        m_Light.lightData->m_Type = c.type;
        Draw(TranslationMatrix(0, 0, 5), c.asQuad);
        const std::string what = "type " + std::to_string(c.type) + (c.asQuad ? " as quad" : "") + " stereo " +
                                 std::to_string(c.stereoMode);
        EXPECT_EQ(c.meshes, m_Device.draws.size()) << what;
        ASSERT_EQ(c.quads, m_Device.immediate.size()) << what;
        for (size_t q = 0; q < c.quads; ++q)
        {
            const RecordedImmediate& quad = m_Device.immediate[q];
            const Rectf& r = m_Light.screenRects[q];
            EXPECT_EQ(kPrimitiveQuads, quad.primitive);
            EXPECT_EQ(&kPositionChannels, quad.channels);
            EXPECT_TRUE(quad.ended);
            ASSERT_EQ(4u, quad.vertices.size());
            const float corners[4][2] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
            for (int v = 0; v < 4; ++v)
            {
                EXPECT_FLOAT_EQ(corners[v][0], quad.vertices[v].position[0]) << what << " eye " << q;
                EXPECT_FLOAT_EQ(corners[v][1], quad.vertices[v].position[1]) << what << " eye " << q;
                EXPECT_EQ(0.0f, quad.vertices[v].position[2]);
            }
        }
    }
}

TEST_F(LightVolumesTest, TheQuadCarriesTheCameraSpaceCornersJustBeyondTheNearPlane)
{
    m_Camera->SetNear(0.5f);
    m_Camera->SetFar(100.0f);
    m_Camera->SetFov(90.0f);
    m_Camera->SetAspect(2.0f);
    m_Light.lightData->m_Type = kLightDirectional;
    m_Light.screenRects[0] = Rectf(0.0f, 0.25f, 1.0f, 0.5f);
    Draw(Matrix4x4f::kIdentity, false);

    ASSERT_EQ(1u, m_Device.immediate.size());
    const float distance = 0.5f * 1.001f;
    // Per unit of depth, through the corners of a 90 degree view twice as wide as high, over the
    // middle half of its height; the points lie close to the near plane.
    const float expected[4][2] = {{-2.0f, -0.5f}, {-2.0f, 0.5f}, {2.0f, 0.5f}, {2.0f, -0.5f}};
    for (int v = 0; v < 4; ++v)
    {
        const std::array<float, 3>& normal = m_Device.immediate[0].vertices[v].normal;
        EXPECT_NEAR(expected[v][0] * distance, normal[0], 1e-3f) << "corner " << v;
        EXPECT_NEAR(expected[v][1] * distance, normal[1], 1e-3f) << "corner " << v;
        EXPECT_FLOAT_EQ(distance, normal[2]) << "corner " << v;
    }
}

TEST_F(LightVolumesTest, ASphereDroppedFromMemoryIsFetchedAgainAndAMissingMeshDrawsNothing)
{
    const int32_t before = GetLightVolumeMeshID(kLightVolumeFineSphere);
    ASSERT_NE(0, before);
    // Gone from the object table as an unloaded asset is, its file entry kept.
    DestroyObjectLocked(Object::FindByInstanceID(before));

    LoadLightVolumeMeshes();

    Mesh* again = GetLightVolumeMesh(kLightVolumeFineSphere);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(162u, again->GetVertexCount());
    EXPECT_EQ(before, again->GetInstanceID());
    m_Light.lightData->m_Type = kLightPoint;
    m_Light.screenRects[0].height = 0.5f;
    Draw(Matrix4x4f::kIdentity, false);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(kLightVolumeFineSphere, DrawnMesh(m_Device.draws[0]));

    // Without the built-in meshes the ids fall to 0 and nothing stands in for the volume.
    GetBuiltinResourceManager()->DestroyAllResources();
    GetPersistentObjectManager()->UnloadStream(kBuiltinPath, true);
    GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kBuiltinPath);
    LogCapture log;
    LoadLightVolumeMeshes();
    EXPECT_EQ(0, GetLightVolumeMeshID(kLightVolumeFineSphere));
    m_Device.draws.clear();
    Draw(Matrix4x4f::kIdentity, false);
    EXPECT_TRUE(m_Device.draws.empty());
    EXPECT_TRUE(m_Device.immediate.empty());
}

// Every face plane of a convex mesh, oriented by its clockwise winding seen from outside.
std::vector<std::pair<Vector3f, float>> FacePlanes(Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(indices, 0);
    std::vector<std::pair<Vector3f, float>> planes;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const Vector3f& a = positions[indices[i]];
        const Vector3f normal = Normalize(Cross(positions[indices[i + 1]] - a, positions[indices[i + 2]] - a));
        planes.emplace_back(normal, Dot(normal, a));
    }
    return planes;
}

TEST_F(LightVolumesTest, TheWrittenSpheresEncloseTheUnitSphereAndThePyramidSpansItsCone)
{
    for (LightVolumeMesh sphere : {kLightVolumeCoarseSphere, kLightVolumeFineSphere})
    {
        Mesh* mesh = GetLightVolumeMesh(sphere);
        ASSERT_NE(nullptr, mesh) << "read from the built-in file";
        const std::vector<std::pair<Vector3f, float>> planes = FacePlanes(*mesh);
        EXPECT_EQ(sphere == kLightVolumeCoarseSphere ? 20u : 320u, planes.size());
        float nearest = 1e30f;
        for (const auto& plane : planes)
            nearest = std::min(nearest, plane.second);
        // Outward faces all at least 1 from the origin: the unit sphere is inside every one.
        EXPECT_GE(nearest, 1.0f) << "sphere " << sphere;
        EXPECT_LT(nearest, 1.01f) << "no larger than it needs to be";
    }

    Mesh* pyramid = GetLightVolumeMesh(kLightVolumePyramid);
    ASSERT_NE(nullptr, pyramid);
    std::vector<Vector3f> positions(pyramid->GetVertexCount());
    pyramid->GetVertices(positions.data());
    std::vector<std::array<float, 3>> corners;
    for (const Vector3f& p : positions)
        corners.push_back({p.x, p.y, p.z});
    std::sort(corners.begin(), corners.end());
    const std::vector<std::array<float, 3>> expected = {{-1, -1, 1}, {-1, 1, 1}, {0, 0, 0}, {1, -1, 1}, {1, 1, 1}};
    EXPECT_EQ(expected, corners);
    const Vector3f inside(0, 0, 0.75f);
    const std::vector<std::pair<Vector3f, float>> planes = FacePlanes(*pyramid);
    EXPECT_EQ(6u, planes.size());
    for (const auto& plane : planes)
        EXPECT_GT(plane.second - Dot(plane.first, inside), 0.0f) << "every face turned outwards";
}
} // namespace
