#include "Runtime/Camera/Culling/ShadowProjectionFitting.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowMapJobData.h"
#include "Runtime/Camera/Culling/Testing/ShadowTestCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
Vector4f TransformToClip(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.GetPtr();
    return Vector4f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14], e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15]);
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = TransformToClip(m, p);
    return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
}

bool Inside(const ShadowCasterCullPlanes& planes, const Vector3f& p)
{
    for (int i = 0; i < planes.count; ++i)
        if (planes.planes[i].GetDistanceToPoint(p) < -1e-4f)
            return false;
    return true;
}

using ShadowTesting::MakeCamera;

TEST(ShadowFitting, EachCubeFaceLooksAlongItsAxisFromTheLight)
{
    const Vector3f position(1, 2, 3);
    Matrix4x4f views[6];
    Matrix4x4f projections[6];
    Vector3f forwards[6];
    ComputePointLightShadowMatrices(position, 5.0f, 0.0f, views, projections, forwards);
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(axes[face], forwards[face]) << face;
        const Vector3f ahead = views[face].MultiplyPoint3(position + axes[face] * 2.0f);
        EXPECT_NEAR(0.0f, ahead.x, 1e-6f) << face;
        EXPECT_NEAR(0.0f, ahead.y, 1e-6f) << face;
        EXPECT_NEAR(-2.0f, ahead.z, 1e-6f) << face;
        // near = min(0.05, 0.1), far = 5.05: depth -1 and +1 there.
        EXPECT_NEAR(-1.0f, Project(projections[face], Vector3f(0, 0, -0.05f)).z, 1e-4f) << face;
        EXPECT_NEAR(1.0f, Project(projections[face], Vector3f(0, 0, -5.05f)).z, 1e-4f) << face;
    }
    EXPECT_FLOAT_EQ(0.1f, ComputeLocalShadowNearPlane(50.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.02f, ComputeLocalShadowNearPlane(2.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.5f, ComputeLocalShadowNearPlane(2.0f, 0.5f));
}

TEST(ShadowFitting, ASpotLightsAxisMapsToTheMapCentreFromNearToFarDepth)
{
    // A spot light at (0, 5, 0) shining down -y: its light-to-world turns z to -y.
    Matrix4x4f lightToWorld;
    lightToWorld.SetPositionAndBasis(Vector3f(0, 5, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    Matrix4x4f worldToLight;
    Matrix4x4f::InvertFull(lightToWorld, worldToLight);
    for (const bool reversed : {false, true})
    {
        Matrix4x4f view;
        Matrix4x4f projection;
        Matrix4x4f worldToShadow;
        ComputeSpotLightShadowMatrices(worldToLight, 1.0f, 10.0f, 0.0f, reversed, view, projection, worldToShadow);
        const Vector3f nearPoint = Project(worldToShadow, Vector3f(0, 5.0f - 0.1f, 0));
        const Vector3f farPoint = Project(worldToShadow, Vector3f(0, -5.0f, 0));
        EXPECT_NEAR(0.5f, farPoint.x, 1e-5f);
        EXPECT_NEAR(0.5f, farPoint.y, 1e-5f);
        EXPECT_NEAR(0.0f, nearPoint.z, 1e-4f);
        EXPECT_NEAR(reversed ? -1.0f : 1.0f, farPoint.z, 1e-4f);
        // Cotangent 1 is a 90 degree cone: its edge lands on the map's edge.
        EXPECT_NEAR(1.0f, Project(worldToShadow, Vector3f(4.0f, 1.0f, 0)).x, 1e-5f);
    }
}

TEST(ShadowFitting, CascadeAtlasTilesAndMatrices)
{
    struct Case
    {
        int splits;
        int columns;
        int rows;
        int tileWidth;
        int tileHeight;
    };
    const Case cases[] = {{1, 1, 1, 2048, 2048}, {2, 2, 1, 1024, 1024}, {3, 1, 1, 2048, 1024}, {4, 2, 2, 1024, 1024}};
    for (const Case& c : cases)
    {
        const ShadowAtlasLayout layout = ComputeShadowAtlasLayout(c.splits, 2048, c.splits == 2 || c.splits == 3 ? 1024 : 2048);
        EXPECT_EQ(c.columns, layout.columns) << c.splits;
        EXPECT_EQ(c.rows, layout.rows) << c.splits;
        EXPECT_EQ(c.tileWidth, layout.tileWidth) << c.splits;
        EXPECT_EQ(c.tileHeight, layout.tileHeight) << c.splits;
    }
    const ShadowAtlasLayout four = ComputeShadowAtlasLayout(4, 2048, 2048);
    Matrix4x4f atlas;
    ComputeAtlasWorldToShadow(four, 1, 1, Matrix4x4f::kIdentity, atlas);
    const Vector3f corner = atlas.MultiplyPoint3(Vector3f(1, 1, 0.25f));
    EXPECT_FLOAT_EQ(1.0f, corner.x);
    EXPECT_FLOAT_EQ(1.0f, corner.y);
    EXPECT_FLOAT_EQ(0.25f, corner.z);
    const Vector3f origin = atlas.MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, origin.x);
    EXPECT_FLOAT_EQ(0.5f, origin.y);
}

TEST(ShadowCasterPlanes, ALightAlongTheViewKeepsCastersInThePrismBehindTheFarPlane)
{
    Matrix4x4f projection;
    projection.MakePerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(projection, clipToWorld);
    Plane frustum[6];
    PlanesFromMatrix(projection, frustum);
    const bool skip[6] = {};
    ShadowCasterCullPlanes planes;
    planes.count = 0;
    ComputeShadowCasterCullPlanes(false, frustum, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional,
                                  Vector3f(0, 0, -1), planes, skip);
    // The far plane and the four planes through its edges along the light.
    EXPECT_EQ(5, planes.count);
    EXPECT_TRUE(Inside(planes, Vector3f(0, 0, 50)));
    EXPECT_TRUE(Inside(planes, Vector3f(9, -9, -9)));
    EXPECT_FALSE(Inside(planes, Vector3f(0, 0, -11)));
    EXPECT_FALSE(Inside(planes, Vector3f(11, 0, 20)));
    EXPECT_FALSE(Inside(planes, Vector3f(0, -11, 20)));

    bool skipFar[6] = {};
    skipFar[5] = true;
    planes.count = 0;
    ComputeShadowCasterCullPlanes(false, frustum, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional,
                                  Vector3f(0, 0, -1), planes, skipFar);
    EXPECT_EQ(0, planes.count);
}

TEST(ShadowCasterPlanes, APointLightWithinOneHundredthOfAPlaneMakesItUnusableForEdges)
{
    Matrix4x4f projection;
    projection.MakePerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(projection, clipToWorld);
    Plane frustum[6];
    PlanesFromMatrix(projection, frustum);
    const bool skip[6] = {};
    // Beyond the right plane x = -z by 1.414: the right plane turns away and four edges are used.
    ShadowCasterCullPlanes away;
    away.count = 0;
    const Vector3f outside(5.0f + 1.4142f, 0.0f, -5.0f);
    ComputeShadowCasterCullPlanes(false, frustum, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightPoint, outside,
                                  away, skip);
    EXPECT_EQ(9, away.count);
    EXPECT_TRUE(Inside(away, outside * 0.999f + Vector3f(0, 0, -0.01f)));

    // 0.005 beyond it: the plane counts as facing, is moved through the light, and no edge is made.
    ShadowCasterCullPlanes onPlane;
    onPlane.count = 0;
    const Vector3f nearPlane(5.0f + 0.00707f, 0.0f, -5.0f);
    ComputeShadowCasterCullPlanes(false, frustum, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightPoint, nearPlane,
                                  onPlane, skip);
    EXPECT_EQ(6, onPlane.count);
    EXPECT_NEAR(0.0f, onPlane.planes[1].GetDistanceToPoint(nearPlane), 1e-5f);
}

TEST(ShadowFitting, DirectionalSplitsWithoutCastersOrRangeStayInvalid)
{
    const CameraCullingParameters camera = MakeCamera(Vector3f(0, 0, 0));
    DirectionalShadowFitInput input = {};
    input.camera = &camera;
    input.lightToWorld.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    input.splitFractions[1] = 1.0f;
    input.splitCount = 1;
    input.layout = ComputeShadowAtlasLayout(1, 1024, 1024);
    input.casterBounds = MinMaxAABB();
    input.fitBounds = MinMaxAABB(Vector3f(-10, -1, -20), Vector3f(10, 1, -5));
    ShadowSplit split;
    Vector4f sphere;
    FitDirectionalShadowSplit(input, 0, split, sphere);
    EXPECT_FALSE(split.valid);
    EXPECT_FLOAT_EQ(1e18f, sphere.w);
    EXPECT_TRUE(split.lightMatrix.IsIdentity(0.0f));

    const CameraCullingParameters collapsed = MakeCamera(Vector3f(0, 0, 0), 0.3f);
    input.camera = &collapsed;
    input.casterBounds = MinMaxAABB(Vector3f(-1, 0, -11), Vector3f(1, 2, -9));
    FitDirectionalShadowSplit(input, 0, split, sphere);
    EXPECT_FALSE(split.valid);
}

TEST(ShadowFitting, ACloseFitCascadeCoversItsReceiversInsideTheMap)
{
    const CameraCullingParameters camera = MakeCamera(Vector3f(0, 1, 0));
    DirectionalShadowFitInput input = {};
    input.camera = &camera;
    // Shining straight down.
    input.lightToWorld.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    input.splitFractions[1] = 1.0f;
    input.splitCount = 1;
    input.layout = ComputeShadowAtlasLayout(1, 1024, 1024);
    input.casterBounds = MinMaxAABB(Vector3f(-1, 0, -11), Vector3f(1, 2, -9));
    input.fitBounds = MinMaxAABB(Vector3f(-5, -0.01f, -15), Vector3f(5, 2.01f, -5));
    ShadowSplit split;
    Vector4f sphere;
    FitDirectionalShadowSplit(input, 0, split, sphere);
    ASSERT_TRUE(split.valid);
    EXPECT_FLOAT_EQ(1e18f, sphere.w);
    for (const Vector3f& p : {Vector3f(0, 0, -10), Vector3f(-2, 0, -6), Vector3f(2, 0, -14), Vector3f(0, 2, -10)})
    {
        const Vector3f s = Project(split.worldToShadow, p);
        EXPECT_GE(s.x, 0.0f);
        EXPECT_LE(s.x, 1.0f);
        EXPECT_GE(s.y, 0.0f);
        EXPECT_LE(s.y, 1.0f);
        EXPECT_GE(s.z, 0.0f);
        EXPECT_LE(s.z, 1.0f);
    }
    // The caster's top is nearer the light than the ground under it.
    EXPECT_LT(Project(split.worldToShadow, Vector3f(0, 2, -10)).z, Project(split.worldToShadow, Vector3f(0, 0, -10)).z);
}

TEST(ShadowFitting, StableFitPlacesTheLightOnWholeTexelsAsTheCameraMoves)
{
    DirectionalShadowFitInput input = {};
    input.projection = 1;
    // A slanted light.
    const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, 0.2f));
    const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
    const Vector3f y = Cross(z, x);
    input.lightToWorld.SetBasis(x, y, z);
    input.splitFractions[1] = 1.0f;
    input.splitCount = 1;
    input.layout = ComputeShadowAtlasLayout(1, 1024, 1024);
    input.casterBounds = MinMaxAABB(Vector3f(-20, 0, -40), Vector3f(20, 5, 0));
    float texelWidth = 0.0f;
    for (const float offset : {0.0f, 0.013f, 0.37f, 1.9f})
    {
        const CameraCullingParameters camera = MakeCamera(Vector3f(offset, 1.0f, -offset * 0.5f));
        input.camera = &camera;
        ShadowSplit split;
        Vector4f sphere;
        FitDirectionalShadowSplit(input, 0, split, sphere);
        ASSERT_TRUE(split.valid);
        EXPECT_FLOAT_EQ(split.sphereRadius * split.sphereRadius, sphere.w);
        // The sphere's size does not depend on where the camera is, nor does the texel.
        if (texelWidth == 0.0f)
            texelWidth = split.texelWidth;
        EXPECT_FLOAT_EQ(texelWidth, split.texelWidth);
        const Vector3f position = split.lightMatrix.GetPosition();
        for (const float along : {Dot(position, x) / split.texelWidth, Dot(position, y) / split.texelHeight})
            EXPECT_NEAR(0.0f, along - std::round(along), 2e-3f) << offset;
    }
}

// A stable fit keeps a caster in a split while its box, seen along the light, reaches the split's
// sphere: a box touching the sphere stays, half a unit past it leaves, and distance along the light
// does not count.
TEST(ShadowFitting, AStableFitKeepsCastersWhoseBoxesReachTheSplitsSphereAcrossTheLight)
{
    const CameraCullingParameters camera = MakeCamera(Vector3f(0, 0, 0));
    // The light looks down -y; its x axis is x and its y axis -z. The sphere: radius 10 at the origin.
    Matrix4x4f lightToWorld;
    lightToWorld.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    ShadowSplit split = {};
    split.valid = true;
    split.sphereRadius = 10.0f;
    struct Case
    {
        Vector3f center;
        Vector3f extent;
        bool kept;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), true},        {Vector3f(10, 0, 0), Vector3f(0, 0, 0), true},
        {Vector3f(10.5f, 0, 0), Vector3f(0, 0, 0), false},   {Vector3f(0, 0, -10.5f), Vector3f(0, 0, 0), false},
        {Vector3f(12, 0, 0), Vector3f(2, 0, 0), true},       {Vector3f(0, 50, 0), Vector3f(0, 0, 0), true},
        {Vector3f(6, 0, 8), Vector3f(0, 0, 0), true},        {Vector3f(6, 0, 8.5f), Vector3f(0, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        const AABB box(c.center, c.extent);
        ShadowCasterEntry caster = {};
        caster.bounds = &box;
        AssignCastersToSplits(&caster, 1, &split, 1, lightToWorld, Vector3f(0, -1, 0), camera, kShadowProjectionStableFit);
        EXPECT_EQ(c.kept ? 1u : 0u, caster.splitMask) << c.center.x << " " << c.center.y << " " << c.center.z;
    }
}

TEST(ShadowFitting, OneCloseFitCascadeKeepsEveryCasterAndCascadesSortCastersByDepth)
{
    const CameraCullingParameters camera = MakeCamera(Vector3f(0, 0, 0));
    const AABB nearBox(Vector3f(0, 0, -2), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB farBox(Vector3f(0, 0, -20), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB elsewhere(Vector3f(500, 0, 300), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowCasterEntry casters[3] = {};
    casters[0].bounds = &nearBox;
    casters[1].bounds = &farBox;
    casters[2].bounds = &elsewhere;
    ShadowSplit splits[2] = {};
    splits[0].valid = true;
    splits[0].splitNear = 0.3f;
    splits[0].splitFar = 5.0f;
    splits[1].valid = true;
    splits[1].splitNear = 5.0f;
    splits[1].splitFar = 50.0f;
    Matrix4x4f lightToWorld;
    lightToWorld.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    AssignCastersToSplits(casters, 3, splits, 1, lightToWorld, Vector3f(0, -1, 0), camera, 0);
    for (const ShadowCasterEntry& caster : casters)
        EXPECT_EQ(1u, caster.splitMask);

    AssignCastersToSplits(casters, 3, splits, 2, lightToWorld, Vector3f(0, -1, 0), camera, 0);
    EXPECT_EQ(1u, casters[0].splitMask);
    EXPECT_EQ(2u, casters[1].splitMask);
    // Side planes were culled per light already: only the split's depth range decides.
    EXPECT_EQ(1u, casters[2].splitMask);
    // An invalid split keeps its bit: it is skipped when drawing.
    splits[1].valid = false;
    AssignCastersToSplits(casters, 3, splits, 2, lightToWorld, Vector3f(0, -1, 0), camera, 0);
    EXPECT_EQ(3u, casters[0].splitMask);
}
} // namespace
