#include "Runtime/Math/ScreenProjection.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(ScreenProjectionTest, IdentityMatricesMapTheOriginToTheViewportCentre)
{
    const GfxRectInt viewport{0, 0, 100, 100};
    Vector3f out(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(ProjectPointToScreen(Vector3f(0.0f, 0.0f, 0.0f), Matrix4x4f::kIdentity, Matrix4x4f::kIdentity,
                                     viewport, out));
    ExpectNear(Vector3f(50.0f, 50.0f, 0.0f), out, 0.0f);
    // The viewport's offset is added; x and y over w, z along -z of the camera.
    EXPECT_TRUE(ProjectPointToScreen(Vector3f(0.5f, -0.5f, -3.0f), Matrix4x4f::kIdentity, Matrix4x4f::kIdentity,
                                     GfxRectInt{10, 20, 100, 50}, out));
    ExpectNear(Vector3f(10.0f + 75.0f, 20.0f + 12.5f, 3.0f), out, 1e-5f);
}

TEST(ScreenProjectionTest, ClipWAtOrNearZeroOrNaNFailsWithTheZeroPoint)
{
    const float bottoms[][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1e-7f}, {0.0f, 0.0f, 0.0f, NAN}};
    for (const auto& bottom : bottoms)
    {
        Matrix4x4f worldToClip = Matrix4x4f::kIdentity;
        for (int column = 0; column < 4; ++column)
            worldToClip.Get(3, column) = bottom[column];
        Vector3f out(1.0f, 2.0f, 3.0f);
        EXPECT_FALSE(ProjectPointToScreen(Vector3f(0.0f, 0.0f, 0.0f), Matrix4x4f::kIdentity, worldToClip,
                                          GfxRectInt{0, 0, 100, 100}, out))
            << bottom[3];
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), out, 0.0f);
        // The same bottom row as clip-to-world fails the unprojection.
        out = Vector3f(1.0f, 2.0f, 3.0f);
        EXPECT_FALSE(UnprojectScreenPoint(Vector3f(50.0f, 50.0f, 1.0f), Matrix4x4f::kIdentity, worldToClip,
                                          GfxRectInt{0, 0, 100, 100}, out));
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), out, 0.0f);
    }
}

TEST(ScreenProjectionTest, OnlyAnExactAffineBottomRowTakesTheOrthographicBranch)
{
    // Camera at the origin looking down -z; the clip point (0.5, 0, 0.95) is the ray's point.
    const GfxRectInt viewport{0, 0, 100, 100};
    const Vector3f screen(75.0f, 50.0f, 2.0f);
    Vector3f out;
    EXPECT_TRUE(UnprojectScreenPoint(screen, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity, viewport, out));
    // Orthographic: the same ray's point moved to depth 2 along the view direction.
    ExpectNear(Vector3f(0.5f, 0.0f, -2.0f), out, 1e-6f);

    Matrix4x4f nearlyAffine = Matrix4x4f::kIdentity;
    nearlyAffine.Get(3, 1) = 1e-30f;
    EXPECT_TRUE(UnprojectScreenPoint(screen, Matrix4x4f::kIdentity, nearlyAffine, viewport, out));
    // Perspective: from the camera through the ray's point, scaled to depth 2 (the point lies
    // behind the camera at depth -0.95, so the result is mirrored).
    const float scale = 2.0f / -0.95f;
    ExpectNear(Vector3f(0.5f * scale, 0.0f, 0.95f * scale), out, 1e-5f);
}

TEST(ScreenProjectionTest, RayPointInTheCameraPlaneFails)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.MakeTranslation(Vector3f(0.0f, 0.0f, 0.95f));
    Vector3f out(4.0f, 4.0f, 4.0f);
    EXPECT_FALSE(UnprojectScreenPoint(Vector3f(50.0f, 50.0f, 1.0f), cameraToWorld, Matrix4x4f::kIdentity,
                                      GfxRectInt{0, 0, 100, 100}, out));
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), out, 0.0f);
}

// A camera at (1, 2, -5) turned 30 degrees about y, with a projection; the matrices a camera gives.
struct CameraMatrices
{
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    Vector3f position, forward;
};

CameraMatrices MakeCamera(bool orthographic)
{
    CameraMatrices c;
    c.position = Vector3f(1.0f, 2.0f, -5.0f);
    const float half = 0.5f * 30.0f * 3.14159265f / 180.0f;
    const Quaternionf rotation(0.0f, std::sin(half), 0.0f, std::cos(half));
    Matrix4x4f localToWorld, flip;
    localToWorld.MakeTranslationRotation(c.position, rotation);
    flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(localToWorld, flip, c.cameraToWorld);
    c.forward = localToWorld.GetAxisZ();
    Matrix4x4f view, projection;
    Matrix4x4f::InvertFull(c.cameraToWorld, view);
    if (orthographic)
        projection.MakeOrtho(-5.0f * 4.0f / 3.0f, 5.0f * 4.0f / 3.0f, -5.0f, 5.0f, 0.3f, 1000.0f);
    else
        projection.MakePerspective(60.0f, 4.0f / 3.0f, 0.3f, 1000.0f);
    MultiplyMatrices4x4(projection, view, c.worldToClip);
    Matrix4x4f::InvertFull(c.worldToClip, c.clipToWorld);
    return c;
}

TEST(ScreenProjectionTest, WorldToScreenToWorldRoundTripsInFrontOfTheCamera)
{
    const GfxRectInt viewport{8, 4, 640, 480};
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        const CameraMatrices c = MakeCamera(orthographic);
        // A point on the viewing axis lands in the viewport's centre at its distance.
        Vector3f screen;
        ASSERT_TRUE(ProjectPointToScreen(c.position + c.forward * 10.0f, c.cameraToWorld, c.worldToClip, viewport,
                                         screen));
        ExpectNear(Vector3f(8.0f + 320.0f, 4.0f + 240.0f, 10.0f), screen, 2e-3f);
        const Vector3f points[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 4.0f, 6.0f), Vector3f(-1.0f, 1.5f, 20.0f),
                                   Vector3f(2.0f, 2.0f, -3.0f)};
        for (const Vector3f& p : points)
        {
            ASSERT_TRUE(ProjectPointToScreen(p, c.cameraToWorld, c.worldToClip, viewport, screen));
            EXPECT_NEAR(Dot(p - c.position, c.forward), screen.z, 1e-4f);
            Vector3f back;
            ASSERT_TRUE(UnprojectScreenPoint(screen, c.cameraToWorld, c.clipToWorld, viewport, back));
            ExpectNear(p, back, 2e-3f);
        }
        // Depth 0 is the camera position for a perspective camera, a point of its plane otherwise.
        Vector3f atZero;
        ASSERT_TRUE(UnprojectScreenPoint(Vector3f(8.0f + 320.0f, 4.0f + 240.0f, 0.0f), c.cameraToWorld, c.clipToWorld,
                                         viewport, atZero));
        ExpectNear(c.position, atZero, 2e-3f);
    }
}

TEST(ScreenProjectionTest, PointBehindAPerspectiveCameraMirrorsAndStillSucceeds)
{
    const GfxRectInt viewport{0, 0, 640, 480};
    const CameraMatrices c = MakeCamera(false);
    // The camera's x axis after the 30-degree turn.
    const Vector3f right(std::cos(3.14159265f / 6.0f), 0.0f, -std::sin(3.14159265f / 6.0f));
    Vector3f front, behind;
    ASSERT_TRUE(ProjectPointToScreen(c.position + c.forward * 5.0f + right, c.cameraToWorld, c.worldToClip, viewport,
                                     front));
    ASSERT_TRUE(ProjectPointToScreen(c.position - c.forward * 5.0f + right, c.cameraToWorld, c.worldToClip, viewport,
                                     behind));
    EXPECT_NEAR(-5.0f, behind.z, 1e-4f);
    EXPECT_GT(front.x, 320.0f);
    EXPECT_LT(behind.x, 320.0f);
    EXPECT_NEAR(front.x - 320.0f, 320.0f - behind.x, 1e-2f);
}
} // namespace
