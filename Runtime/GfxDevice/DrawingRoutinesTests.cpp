#include "Runtime/GfxDevice/DrawingRoutines.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(RectToIntRectTest, LowEdgesRoundDownAndHighEdgesTruncate)
{
    struct Case
    {
        Rectf rect;
        GfxRectInt expected;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 1.0f, 1.0f}, {1, 1, 1, 1}},
        {{10.4f, 0.0f, 0.2f, 0.0f}, {10, 0, 1, 0}},
        {{0.49f, 0.5f, 99.5f, 10.2f}, {0, 1, 100, 10}},
        // A negative left edge rounds down, a negative right edge toward zero.
        {{-3.0f, 0.0f, 1.0f, 0.0f}, {-3, 0, 2, 0}},
        // A negative whole value after the half is added ends one lower.
        {{-2.5f, 0.0f, 1.0f, 0.0f}, {-3, 0, 2, 0}},
        {{10.0f, 20.0f, 300.0f, 200.0f}, {10, 20, 300, 200}},
        // Negative sizes pass through.
        {{5.0f, 5.0f, -2.0f, -3.0f}, {5, 5, -2, -3}},
    };
    for (const Case& c : cases)
    {
        const GfxRectInt rect = RectToIntRect(c.rect);
        EXPECT_EQ(c.expected.x, rect.x) << c.rect.x;
        EXPECT_EQ(c.expected.y, rect.y) << c.rect.y;
        EXPECT_EQ(c.expected.width, rect.width) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(c.expected.height, rect.height) << c.rect.y << " " << c.rect.height;
    }
}

TEST(RectToIntRectTest, ValuesBeyondTheIntegerRangeSaturate)
{
    const GfxRectInt huge = RectToIntRect(Rectf(0.0f, 0.0f, 1e30f, -1e30f));
    EXPECT_EQ(0, huge.x);
    EXPECT_EQ(INT32_MAX, huge.width);
    EXPECT_EQ(INT32_MIN, huge.height);
    const GfxRectInt undefined = RectToIntRect(Rectf(std::nanf(""), 0.0f, 4.0f, 4.0f));
    EXPECT_EQ(0, undefined.x);
    EXPECT_EQ(0, undefined.width);
    EXPECT_EQ(4, undefined.height);
    // Edges past the 32-bit range take its nearest end rather than keeping low bits: 1e10 and
    // -3e9 would come out as unrelated positive values.
    const GfxRectInt wide = RectToIntRect(Rectf(0.0f, 0.0f, 1e10f, 1e20f));
    EXPECT_EQ(INT32_MAX, wide.width);
    EXPECT_EQ(INT32_MAX, wide.height);
    const GfxRectInt low = RectToIntRect(Rectf(-3e9f, -1e20f, 0.0f, 0.0f));
    EXPECT_EQ(INT32_MIN, low.x);
    EXPECT_EQ(INT32_MIN, low.y);
    const GfxRectInt nanEdges = RectToIntRect(Rectf(2.0f, 3.0f, std::nanf(""), std::nanf("")));
    EXPECT_EQ(2, nanEdges.x);
    EXPECT_EQ(-2, nanEdges.width);
    EXPECT_EQ(-3, nanEdges.height);
}
} // namespace

namespace
{
// Keeps the matrix state of the device base (the null device drops it) and records the order of the
// transform calls and the viewports set.
class TransformRecordingDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        calls.push_back('W');
        GfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        calls.push_back('V');
        GfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        calls.push_back('P');
        GfxDevice::SetProjectionMatrix(matrix);
    }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GfxDevice::GetDeviceProjectionMatrix(); }
    void SetViewport(const GfxRectInt& rect) override { viewports.push_back(rect); }

    std::string calls;
    std::vector<GfxRectInt> viewports;
};

bool Equal(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// A camera-like state: a perspective projection, a view of a camera at (0, 0, -5) looking down
// +z, and a world matrix that is neither.
struct CameraLikeState
{
    Matrix4x4f projection, view, world;
    CameraLikeState()
    {
        projection.MakePerspective(60.0f, 1.5f, 0.3f, 100.0f);
        Matrix4x4f flip, toLocal;
        flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        toLocal.MakeTranslation(Vector3f(0.0f, 0.0f, 5.0f));
        MultiplyMatrices4x4(flip, toLocal, view);
        world.MakeTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    }
    void Apply(GfxDevice& device) const
    {
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
};

class DrawingRoutinesDeviceTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    TransformRecordingDevice device;
};

TEST_F(DrawingRoutinesDeviceTest, SaveOrthoRestoreGivesBackWorldViewAndProjectionInThatOrder)
{
    const CameraLikeState camera;
    camera.Apply(device);
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, device);
    EXPECT_EQ(&device, saved.device);
    SetupOrthoViewport(-1.0f, 100.0f, device);
    EXPECT_TRUE(Equal(Matrix4x4f::kIdentity, device.GetWorldMatrix()));
    EXPECT_TRUE(Equal(Matrix4x4f::kIdentity, device.GetViewMatrix()));
    // ortho(0, 1, 0, 1, -1, 100).
    const Matrix4x4f& ortho = device.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(2.0f, ortho[0]);
    EXPECT_FLOAT_EQ(2.0f, ortho[5]);
    EXPECT_FLOAT_EQ(-2.0f / 101.0f, ortho[10]);
    EXPECT_FLOAT_EQ(-1.0f, ortho[12]);
    EXPECT_FLOAT_EQ(-1.0f, ortho[13]);
    EXPECT_FLOAT_EQ(-99.0f / 101.0f, ortho[14]);
    EXPECT_TRUE(device.viewports.empty());

    device.calls.clear();
    RestoreDeviceMatrices(saved);
    EXPECT_EQ("PVW", device.calls);
    EXPECT_TRUE(Equal(camera.world, device.GetWorldMatrix()));
    EXPECT_TRUE(Equal(camera.view, device.GetViewMatrix()));
    EXPECT_TRUE(Equal(camera.projection, device.GetProjectionMatrix()));
    // A record restores the same values again.
    SetupOrthoViewport(-1.0f, 100.0f, device);
    RestoreDeviceMatrices(saved);
    EXPECT_TRUE(Equal(camera.world, device.GetWorldMatrix()));
}

TEST_F(DrawingRoutinesDeviceTest, ViewProjectionPairLeavesTheWorldAtIdentity)
{
    const CameraLikeState camera;
    camera.Apply(device);
    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, device);
    SetupOrthoViewport(0.0f, 1000.0f, device);
    device.calls.clear();
    RestoreDeviceViewProjection(saved);
    EXPECT_EQ("PV", device.calls);
    EXPECT_TRUE(Equal(Matrix4x4f::kIdentity, device.GetWorldMatrix()));
    EXPECT_TRUE(Equal(camera.view, device.GetViewMatrix()));
    EXPECT_TRUE(Equal(camera.projection, device.GetProjectionMatrix()));
}

TEST_F(DrawingRoutinesDeviceTest, RestoreRewritesTheClipPlanesOfTheRestoredCamera)
{
    const CameraLikeState camera;
    camera.Apply(device);
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, device);
    SetupOrthoViewport(-1.0f, 100.0f, device);
    for (int i = 0; i < kCameraWorldClipPlaneCount; ++i)
        device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
    RestoreDeviceMatrices(saved);
    EXPECT_STREQ("zanth_CameraWorldClipPlanes0", GetBuiltinVectorName(kBuiltinVectorCameraWorldClipPlanes));
    EXPECT_STREQ("zanth_CameraWorldClipPlanes5", GetBuiltinVectorName(kBuiltinVectorCameraWorldClipPlanes + 5));
    // The camera at (0, 0, -5) looks down +z with near 0.3, far 100: points in its frustum are on the
    // inner side of all six planes, points outside fail the plane they lie beyond.
    auto distance = [&](int plane, const Vector3f& p) {
        const Vector4f& v = device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + plane);
        return v.x * p.x + v.y * p.y + v.z * p.z + v.w;
    };
    for (int plane = 0; plane < kCameraWorldClipPlaneCount; ++plane)
    {
        const Vector4f& v = device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + plane);
        EXPECT_NEAR(1.0f, v.x * v.x + v.y * v.y + v.z * v.z, 1e-5f) << plane;
        EXPECT_GT(distance(plane, Vector3f(0.5f, -0.5f, 10.0f)), 0.0f) << plane;
    }
    EXPECT_LT(distance(0, Vector3f(-100.0f, 0.0f, 10.0f)), 0.0f);
    EXPECT_LT(distance(1, Vector3f(100.0f, 0.0f, 10.0f)), 0.0f);
    EXPECT_LT(distance(2, Vector3f(0.0f, -100.0f, 10.0f)), 0.0f);
    EXPECT_LT(distance(3, Vector3f(0.0f, 100.0f, 10.0f)), 0.0f);
    EXPECT_LT(distance(4, Vector3f(0.0f, 0.0f, -6.0f)), 0.0f);
    EXPECT_LT(distance(5, Vector3f(0.0f, 0.0f, 200.0f)), 0.0f);
}

TEST_F(DrawingRoutinesDeviceTest, PixelMatrixChangesTheViewOnlyWhenAsked)
{
    const CameraLikeState camera;
    camera.Apply(device);
    const Rectf rect(10.0f, 20.0f, 100.0f, 50.0f);
    LoadPixelMatrix(rect, device, false);
    EXPECT_TRUE(Equal(camera.view, device.GetViewMatrix()));
    EXPECT_TRUE(Equal(camera.world, device.GetWorldMatrix()));
    const Matrix4x4f& pixels = device.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(2.0f / 100.0f, pixels[0]);
    EXPECT_FLOAT_EQ(2.0f / 50.0f, pixels[5]);
    EXPECT_FLOAT_EQ(-2.0f / 101.0f, pixels[10]);
    EXPECT_FLOAT_EQ(-120.0f / 100.0f, pixels[12]);
    EXPECT_FLOAT_EQ(-90.0f / 50.0f, pixels[13]);
    EXPECT_FLOAT_EQ(-99.0f / 101.0f, pixels[14]);
    Matrix4x4f made;
    MakePixelMatrix(rect, made);
    EXPECT_TRUE(Equal(pixels, made));

    LoadPixelMatrix(rect, device, true);
    EXPECT_TRUE(Equal(Matrix4x4f::kIdentity, device.GetViewMatrix()));
    EXPECT_TRUE(Equal(Matrix4x4f::kIdentity, device.GetWorldMatrix()));
}

TEST_F(DrawingRoutinesDeviceTest, DeviceViewportChangesOnlyTheViewport)
{
    const CameraLikeState camera;
    camera.Apply(device);
    device.calls.clear();
    SetDeviceViewport(Rectf(0.5f, 0.5f, 1.0f, 1.0f));
    ASSERT_EQ(1u, device.viewports.size());
    EXPECT_EQ(1, device.viewports[0].x);
    EXPECT_EQ(1, device.viewports[0].y);
    EXPECT_EQ(1, device.viewports[0].width);
    EXPECT_EQ(1, device.viewports[0].height);
    EXPECT_EQ("", device.calls);
    EXPECT_TRUE(Equal(camera.projection, device.GetProjectionMatrix()));
    EXPECT_TRUE(Equal(camera.view, device.GetViewMatrix()));
}
} // namespace
