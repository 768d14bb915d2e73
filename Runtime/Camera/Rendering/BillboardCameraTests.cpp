// The billboard camera values: the tangent, normal and angle of a view, the values and keyword a
// camera writes, and the caster pass's scope that puts them back.
#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float kBillboardTestPi = 3.14159265f;

// The world-to-camera matrix of a camera at the origin turned by the rotation.
Matrix4x4f ViewOf(const Quaternionf& rotation)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.MakeTRS(Vector3f(0.0f, 0.0f, 0.0f), rotation, Vector3f(1.0f, 1.0f, 1.0f));
    // Cameras look down -z of their own space.
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f flipped;
    MultiplyMatrices4x4(cameraToWorld, flip, flipped);
    Matrix4x4f view;
    Matrix4x4f::InvertFull(flipped, view);
    return view;
}

TEST(BillboardCamera, TheTangentLiesInTheHorizontalPlaneAndTheAngleFollowsIt)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        Quaternionf rotation;
        Vector3f tangent;
        float angle;
        const char* what;
    };
    const Case cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.5f * kBillboardTestPi, "looking along +z"},
        {Quaternionf(0.0f, h, 0.0f, h), Vector3f(0.0f, 0.0f, -1.0f), kBillboardTestPi, "turned 90 degrees about y"},
        {Quaternionf(0.0f, -h, 0.0f, h), Vector3f(0.0f, 0.0f, 1.0f), 0.0f, "turned -90 degrees about y"},
        // Straight down: the view's own x axis.
        {Quaternionf(h, 0.0f, 0.0f, h), Vector3f(1.0f, 0.0f, 0.0f), 1.5f * kBillboardTestPi, "looking straight down"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vector3f tangent, normal;
        float angle = -1.0f;
        CalculateBillboardCameraProperties(ViewOf(c.rotation), tangent, normal, angle);
        EXPECT_NEAR(c.tangent.x, tangent.x, 1e-5f);
        EXPECT_NEAR(c.tangent.y, tangent.y, 1e-5f);
        EXPECT_NEAR(c.tangent.z, tangent.z, 1e-5f);
        EXPECT_NEAR(0.0f, normal.y, 1e-5f);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 2.0f * kBillboardTestPi + 1e-5f);
        // The built view carries rounding: an angle a hair below 0 wraps to just short of 2 pi.
        const float apart = std::fabs(c.angle - angle);
        EXPECT_NEAR(0.0f, std::fmin(apart, 2.0f * kBillboardTestPi - apart), 1e-5f);
    }
}

TEST(BillboardCamera, ACasterScopeRestoresTheCameraValuesAndKeyword)
{
    EXPECT_STREQ("zanth_BillboardNormal", GetBuiltinVectorName(kBuiltinVectorBillboardNormal));
    EXPECT_STREQ("zanth_BillboardTangent", GetBuiltinVectorName(kBuiltinVectorBillboardTangent));
    EXPECT_STREQ("zanth_BillboardCameraParams", GetBuiltinVectorName(kBuiltinVectorBillboardCameraParams));

    NullGfxDevice device;
    ShaderKeywordSet keywords = {};
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    ASSERT_GE(keyword, 0);
    SetupBillboardCamera(keywords, device, true, ViewOf(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    const Vector4f params = device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams);
    EXPECT_EQ(1.0f, params.x);
    EXPECT_EQ(3.0f, params.z);
    EXPECT_NEAR(1.5f * kBillboardTestPi, params.w, 1e-5f);
    const Vector4f tangent = device.GetBuiltinVector(kBuiltinVectorBillboardTangent);

    BillboardCameraStateScope scope;
    scope.Begin(keywords, device);
    const float h = std::sqrt(0.5f);
    scope.SetCamera(false, ViewOf(Quaternionf(0.0f, h, 0.0f, h)), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_NEAR(-1.0f, device.GetBuiltinVector(kBuiltinVectorBillboardTangent).z, 1e-5f);
    scope.End();
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(tangent.x, device.GetBuiltinVector(kBuiltinVectorBillboardTangent).x);
    EXPECT_EQ(params.w, device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams).w);
    EXPECT_EQ(2.0f, device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams).y);
}
} // namespace
