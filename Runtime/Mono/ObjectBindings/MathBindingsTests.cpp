#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value);
void Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value);
void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                                float maxMagnitudeDelta, Vector3f* value);
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b);
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c);
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                    Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                   Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* fromDirection, const Vector3f* toDirection,
                                                    Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value);
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* value);
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle);
void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* pos, const Quaternionf* q, const Vector3f* s, Matrix4x4f* value);
float Matrix4x4_CUSTOM_INTERNAL_CALL_Determinant(const Matrix4x4f* m);
bool Matrix4x4_Get_Custom_PropIsIdentity(const Matrix4x4f* self);
void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* value);
bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f* inMatrix, Matrix4x4f* dest);
void Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* value);
bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB* m, const Vector3f* point);
float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB* m, const Vector3f* point);
void Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value);
bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* dist);
int32_t Mathf_CUSTOM_ClosestPowerOfTwo(int32_t value);
int32_t Mathf_CUSTOM_NextPowerOfTwo(int32_t value);
bool Mathf_CUSTOM_IsPowerOfTwo(int32_t value);
uint16_t Mathf_CUSTOM_FloatToHalf(float val);
float Mathf_CUSTOM_HalfToFloat(uint16_t val);
float Mathf_CUSTOM_GammaToLinearSpace(float value);
float Mathf_CUSTOM_LinearToGammaSpace(float value);
float Mathf_CUSTOM_PerlinNoise(float x, float y);

using namespace ObjectBindingTestSupport;

namespace
{
typedef ObjectBindingTest MathBindingsTest;

constexpr float kRootHalf = 0.707106769f; // sin(pi / 4) in single precision

void ExpectQuaternionNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 2e-7f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 2e-7f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(MathBindingsTest, PowersOfTwo)
{
    struct PowerCase
    {
        int32_t value, closest, next;
        bool isPower;
    };
    const PowerCase cases[] = {
        {0, 0, 0, true},
        {1, 1, 1, true},
        {3, 4, 4, false},
        {5, 4, 8, false},
        {6, 8, 8, false},
        {17, 16, 32, false},
        {64, 64, 64, true},
        {(1 << 30) + 1, 1 << 30, INT_MIN, false},
        {-5, 0, 0, false},
    };
    for (const PowerCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.closest, Mathf_CUSTOM_ClosestPowerOfTwo(c.value));
        EXPECT_EQ(c.next, Mathf_CUSTOM_NextPowerOfTwo(c.value));
        EXPECT_EQ(c.isPower, Mathf_CUSTOM_IsPowerOfTwo(c.value));
    }
}

TEST_F(MathBindingsTest, HalfConversionsTruncateAndExpandExactly)
{
    struct ToHalfCase
    {
        float value;
        uint16_t half;
    };
    const ToHalfCase toHalf[] = {
        {1.0f, 0x3C00}, {-0.0f, 0x8000}, {65504.0f, 0x7BFF}, {65520.0f, 0x7BFF}, {65536.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0000}, {std::ldexp(1.0f, -15), 0x0200},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const ToHalfCase& c : toHalf)
        EXPECT_EQ(c.half, Mathf_CUSTOM_FloatToHalf(c.value)) << c.value;

    struct FromHalfCase
    {
        uint16_t half;
        uint32_t bits;
    };
    const FromHalfCase fromHalf[] = {
        {0x0001, 0x33800000u}, // 2^-24
        {0x7C00, 0x7F800000u}, {0xFC00, 0xFF800000u}, {0x8000, 0x80000000u}, {0x3C00, 0x3F800000u},
        {0x03FF, 0x387FC000u}, // the largest subnormal, 1023 * 2^-24
    };
    for (const FromHalfCase& c : fromHalf)
        EXPECT_EQ(c.bits, std::bit_cast<uint32_t>(Mathf_CUSTOM_HalfToFloat(c.half))) << std::hex << c.half;
}

TEST_F(MathBindingsTest, GammaCurvesKeepTheirBranches)
{
    EXPECT_EQ(1.0f, Mathf_CUSTOM_GammaToLinearSpace(1.0f));
    EXPECT_EQ(1.0f, Mathf_CUSTOM_LinearToGammaSpace(1.0f));
    EXPECT_EQ(0.00313080498f, Mathf_CUSTOM_GammaToLinearSpace(0.04045f)) << "0.04045 / 12.92";
    EXPECT_EQ(0.0404499359f, Mathf_CUSTOM_LinearToGammaSpace(0.0031308f)) << "12.92 * 0.0031308";
    EXPECT_NEAR(4.5947938f, Mathf_CUSTOM_GammaToLinearSpace(2.0f), 5e-7f) << "2^2.2 above 1";
    EXPECT_EQ(0.0f, Mathf_CUSTOM_LinearToGammaSpace(-1.0f));
    EXPECT_TRUE(std::isnan(Mathf_CUSTOM_GammaToLinearSpace(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR(0.214041144f, Mathf_CUSTOM_GammaToLinearSpace(0.5f), 1e-7f);
    EXPECT_NEAR(0.735356987f, Mathf_CUSTOM_LinearToGammaSpace(0.5f), 1e-7f);
}

TEST_F(MathBindingsTest, PerlinNoiseIsMappedAndMirrored)
{
    EXPECT_EQ(0.465273082f, Mathf_CUSTOM_PerlinNoise(3.0f, 5.0f)) << "0.69 / 1.483 where the noise is 0";
    for (float x : {0.3f, 1.7f, 12.25f})
    {
        EXPECT_EQ(Mathf_CUSTOM_PerlinNoise(x, 2.6f), Mathf_CUSTOM_PerlinNoise(-x, 2.6f));
        EXPECT_EQ(Mathf_CUSTOM_PerlinNoise(x, 2.6f), Mathf_CUSTOM_PerlinNoise(x, -2.6f));
    }
}

TEST_F(MathBindingsTest, QuaternionInverseFlipsSignsOnlyAndMayWriteOverItsInput)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 2.0f);
    Quaternion_CUSTOM_INTERNAL_CALL_Inverse(&q, &q);
    EXPECT_EQ(0x80000000u, std::bit_cast<uint32_t>(q.x));
    EXPECT_EQ(0x80000000u, std::bit_cast<uint32_t>(q.y));
    EXPECT_EQ(0x80000000u, std::bit_cast<uint32_t>(q.z));
    EXPECT_EQ(2.0f, q.w) << "no division by the squared length";
}

TEST_F(MathBindingsTest, AngleAxisAndAxisAngle)
{
    const struct
    {
        Vector3f axis;
        float degrees;
        Quaternionf expected;
    } cases[] = {
        {Vector3f(0.0f, 0.0f, 2.0f), 90.0f, Quaternionf(0.0f, 0.0f, kRootHalf, kRootHalf)},
        {Vector3f(0.0f, 0.0f, 0.0f), 90.0f, Quaternionf::kIdentity},
        {Vector3f(0.000001f, 0.0f, 0.0f), 90.0f, Quaternionf::kIdentity}, // length not above 1e-6
        {Vector3f(0.000002f, 0.0f, 0.0f), 90.0f, Quaternionf(kRootHalf, 0.0f, 0.0f, kRootHalf)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.axis.x + c.axis.z);
        Quaternionf q(9.0f, 9.0f, 9.0f, 9.0f);
        Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(c.degrees, &c.axis, &q);
        ExpectQuaternionNear(c.expected, q);
        Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(&c.axis, 1.57079637f, &q);
        ExpectQuaternionNear(c.expected, q);
    }
}

TEST_F(MathBindingsTest, LerpTakesTheShorterArcClampsAndHasNoZeroGuard)
{
    const Quaternionf a = Quaternionf::kIdentity;
    const Quaternionf b(0.0f, 0.6f, 0.0f, -0.8f); // opposite half-space: b is negated
    Quaternionf r;
    Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(&a, &b, 0.5f, &r);
    ExpectQuaternionNear(Quaternionf(0.0f, -0.316227794f, 0.0f, 0.948683321f), r, 1e-7f);

    const Quaternionf c(0.0f, 1.0f, 0.0f, 0.0f);
    Quaternionf clamped, one;
    Quaternion_CUSTOM_INTERNAL_CALL_Lerp(&a, &c, 2.0f, &clamped);
    Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(&a, &c, 1.0f, &one);
    EXPECT_EQ(one, clamped);
    EXPECT_EQ(c, one);
    Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(&a, &c, 2.0f, &r);
    ExpectQuaternionNear(Quaternionf(0.0f, 0.894427180f, 0.0f, -0.447213590f), r);

    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion_CUSTOM_INTERNAL_CALL_Lerp(&a, &zero, 1.0f, &r);
    EXPECT_TRUE(std::isnan(r.w)) << "zero length divides through";
}

// Turns about x, where every component of the blend counts: half way from the identity to a quarter
// turn is an eighth turn (sin 22.5, cos 22.5) = (0.38268, 0.92388), from the quarter turn back to the
// identity the same, and from a quarter turn to a half turn (1, 0, 0, 0) three eighths (sin 67.5,
// cos 67.5) = (0.92388, 0.38268); a half turn given as (-1, 0, 0, 0) lies in the other half-space
// and is negated into the same blend.
TEST_F(MathBindingsTest, LerpBlendsTurnsAboutXAlongTheShorterArc)
{
    const Quaternionf quarter(kRootHalf, 0.0f, 0.0f, kRootHalf);
    const Quaternionf eighth(0.382683456f, 0.0f, 0.0f, 0.923879504f);
    const Quaternionf threeEighths(0.923879504f, 0.0f, 0.0f, 0.382683456f);
    const struct
    {
        const char* name;
        Quaternionf a, b, expected;
    } cases[] = {
        {"identity to a quarter turn", Quaternionf::kIdentity, quarter, eighth},
        {"a quarter turn to the identity", quarter, Quaternionf::kIdentity, eighth},
        {"a quarter turn to a half turn", quarter, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), threeEighths},
        {"a quarter turn to a negated half turn", quarter, Quaternionf(-1.0f, 0.0f, 0.0f, 0.0f), threeEighths},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quaternionf r;
        Quaternion_CUSTOM_INTERNAL_CALL_Lerp(&c.a, &c.b, 0.5f, &r);
        ExpectQuaternionNear(c.expected, r, 1e-6f);
    }
}

TEST_F(MathBindingsTest, SlerpsClampOnlyWhereAsked)
{
    const Quaternionf a = Quaternionf::kIdentity;
    const Quaternionf b(0.0f, kRootHalf, 0.0f, kRootHalf);
    Quaternionf at1, at2, unclamped;
    Quaternion_CUSTOM_INTERNAL_CALL_Slerp(&a, &b, 1.0f, &at1);
    Quaternion_CUSTOM_INTERNAL_CALL_Slerp(&a, &b, 2.0f, &at2);
    Quaternion_CUSTOM_INTERNAL_CALL_SlerpUnclamped(&a, &b, 2.0f, &unclamped);
    EXPECT_EQ(at1, at2);
    ExpectQuaternionNear(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), unclamped, 1e-6f);

    const Vector3f x(1.0f, 0.0f, 0.0f), y(0.0f, 2.0f, 0.0f);
    Vector3f v0, v1, v2, vAbove, vu;
    Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(&x, &y, 0.0f, &v0);
    Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(&x, &y, 1.0f, &v1);
    Vector3_CUSTOM_INTERNAL_CALL_Slerp(&x, &y, -1.0f, &v2);
    Vector3_CUSTOM_INTERNAL_CALL_Slerp(&x, &y, 2.0f, &vAbove);
    EXPECT_EQ(v0, v2) << "below 0 gives 0";
    EXPECT_EQ(v1, vAbove) << "above 1 gives 1";
    ExpectVectorNear(y, v1);
    Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(&x, &y, 2.0f, &vu);
    ExpectVectorNear(Vector3f(-3.0f, 0.0f, 0.0f), vu, 1e-5f);
}

TEST_F(MathBindingsTest, LookRotationFallsBackAndLogsAZeroForwardOnce)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f forward(1.0f, 0.0f, 0.0f);
    Quaternionf q;
    {
        DeliveredLogCapture log;
        Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(&forward, &up, &q);
        ExpectQuaternionNear(Quaternionf(0.0f, kRootHalf, 0.0f, kRootHalf), q);
        // Forward equal to up: the rotation from z onto forward.
        Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(&forward, &forward, &q);
        ExpectQuaternionNear(Quaternionf(0.0f, kRootHalf, 0.0f, kRootHalf), q);
        EXPECT_EQ(0u, DeliveredLogCapture::Entries().size());
    }
    DeliveredLogCapture log;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    q = Quaternionf(9.0f, 9.0f, 9.0f, 9.0f);
    Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(&zero, &up, &q);
    EXPECT_EQ(Quaternionf::kIdentity, q);
    ASSERT_EQ(1u, DeliveredLogCapture::Entries().size());
    EXPECT_EQ(0u, DeliveredLogCapture::Entries()[0].messageAndStackTrace.find("Look rotation viewing vector is zero"));
}

TEST_F(MathBindingsTest, EulerAnglesApplyZThenXThenY)
{
    const Vector3f euler(1.57079637f, 1.57079637f, 0.0f);
    Quaternionf q;
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(&euler, &q);
    SCOPED_TRACE("qY * qX");
    ExpectQuaternionNear(Quaternionf(0.5f, 0.5f, -0.5f, 0.5f), q);

    Vector3f back(9.0f, 9.0f, 9.0f);
    const Quaternionf scaled(0.0f, 3.0f * kRootHalf, 0.0f, 3.0f * kRootHalf); // normalised first
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(&scaled, &back);
    ExpectVectorNear(Vector3f(0.0f, 1.57079637f, 0.0f), back, 1e-5f);
    const Quaternionf tiny(0.0f, 0.000001f, 0.0f, 0.0f);
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(&tiny, &back);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), back) << "below 1e-5 is the identity";
}

TEST_F(MathBindingsTest, AxisAngleOfAQuaternion)
{
    const struct
    {
        Quaternionf q;
        Vector3f axis;
        float angle;
    } cases[] = {
        {Quaternionf(0.0f, 0.0f, 2.0f * kRootHalf, 2.0f * kRootHalf), Vector3f(0.0f, 0.0f, 1.0f), 1.57079637f},
        {Quaternionf(0.0f, 0.000001f, 0.0f, 0.000001f), Vector3f(1.0f, 0.0f, 0.0f), 0.0f}, // length below 1e-5
        {Quaternionf::kIdentity, Vector3f(1.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const auto& c : cases)
    {
        Vector3f axis(9.0f, 9.0f, 9.0f);
        float angle = 9.0f;
        Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(&c.q, &axis, &angle);
        ExpectVectorNear(c.axis, axis, 1e-6f);
        EXPECT_NEAR(c.angle, angle, 1e-6f);
    }
}

TEST_F(MathBindingsTest, FromToRotationAndVectorHelpersForward)
{
    const Vector3f x(2.0f, 0.0f, 0.0f), y(0.0f, 3.0f, 0.0f), zero(0.0f, 0.0f, 0.0f);
    Quaternionf q;
    Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(&x, &y, &q);
    ExpectQuaternionNear(Quaternionf(0.0f, 0.0f, kRootHalf, kRootHalf), q);
    Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(&zero, &y, &q);
    EXPECT_EQ(Quaternionf::kIdentity, q);

    Vector3f v;
    Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(&x, &y, 1.57079637f, 0.5f, &v);
    ExpectVectorNear(Vector3f(0.0f, 2.5f, 0.0f), v, 1e-6f);

    Vector3f normal(2.0f, 0.0f, 0.0f), tangent(1.0f, 1.0f, 0.0f), binormal(0.0f, 0.0f, -5.0f);
    Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(&normal, &tangent);
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), normal);
    ExpectVectorNear(Vector3f(0.0f, 1.0f, 0.0f), tangent);
    Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(&normal, &tangent, &binormal);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -1.0f), binormal);
}

Matrix4x4f MakeDiagonal(float a, float b, float c, float d)
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = 0.0f;
    m.Get(0, 0) = a;
    m.Get(1, 1) = b;
    m.Get(2, 2) = c;
    m.Get(3, 3) = d;
    return m;
}

TEST_F(MathBindingsTest, IdentityTestToleratesOneHundredThousandth)
{
    const struct
    {
        int row, column;
        float value;
        bool identity;
    } cases[] = {
        {0, 1, 0.00001f, true},   {0, 1, 0.0001f, false}, {3, 2, -0.00001f, true},
        {2, 2, 1.000009f, true},   {2, 2, 1.0001f, false}, {1, 3, std::numeric_limits<float>::quiet_NaN(), false},
        {3, 3, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " = " << c.value);
        Matrix4x4f m = MakeDiagonal(1.0f, 1.0f, 1.0f, 1.0f);
        m.Get(c.row, c.column) = c.value;
        EXPECT_EQ(c.identity, Matrix4x4_Get_Custom_PropIsIdentity(&m));
    }
}

TEST_F(MathBindingsTest, InverseTransposeAndDeterminant)
{
    const Matrix4x4f diagonal = MakeDiagonal(2.0f, 4.0f, 5.0f, 8.0f);
    EXPECT_EQ(320.0f, Matrix4x4_CUSTOM_INTERNAL_CALL_Determinant(&diagonal));

    Matrix4x4f inverse;
    Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(&diagonal, &inverse);
    EXPECT_EQ(0.5f, inverse.Get(0, 0));
    EXPECT_EQ(0.25f, inverse.Get(1, 1));
    EXPECT_EQ(0.125f, inverse.Get(3, 3));

    // Singular: Inverse hands the input back; Invert refuses and leaves its output alone.
    Matrix4x4f singular = MakeDiagonal(1.0f, 0.0f, 1.0f, 1.0f);
    singular.Get(0, 3) = 7.0f;
    Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(&singular, &inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(singular.m_Data[i], inverse.m_Data[i]) << i;
    Matrix4x4f untouched = MakeDiagonal(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(&singular, &untouched));
    EXPECT_EQ(9.0f, untouched.Get(0, 0));
    EXPECT_EQ(0.0f, untouched.Get(0, 3));
    EXPECT_TRUE(Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(&diagonal, &untouched));
    EXPECT_EQ(0.2f, untouched.Get(2, 2));

    // In place: the result is computed before it is written.
    Matrix4x4f m = singular;
    Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(&m, &m);
    EXPECT_EQ(7.0f, m.Get(3, 0));
    EXPECT_EQ(0.0f, m.Get(0, 3));

    const Vector3f position(1.0f, 2.0f, 3.0f), scale(2.0f, 3.0f, 4.0f);
    const Quaternionf identity = Quaternionf::kIdentity;
    Matrix4x4f trs;
    Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(&position, &identity, &scale, &trs);
    EXPECT_EQ(2.0f, trs.Get(0, 0));
    EXPECT_EQ(4.0f, trs.Get(2, 2));
    EXPECT_EQ(3.0f, trs.Get(2, 3));
}

TEST_F(MathBindingsTest, ScriptsReachTheValueTypesMembers)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("MathBindingChecks", "ValueTypesCallTheirNatives", 0, [](ManagedArgumentList&) {}, &exception);
    ManagedExceptionInfo info;
    if (exception != nullptr)
        ExtractExceptionInfo(exception, info);
    EXPECT_EQ(nullptr, exception) << info.message;
}

TEST_F(MathBindingsTest, DegreeFormsOfTheRotationsCallTheirNatives)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("MathBindingChecks", "EulerAndAxisAngleCallTheirNatives", 0, [](ManagedArgumentList&) {}, &exception);
    ManagedExceptionInfo info;
    if (exception != nullptr)
        ExtractExceptionInfo(exception, info);
    EXPECT_EQ(nullptr, exception) << info.message;
}

// Box from (-1, 1, 2.5) to (3, 3, 3.5); distances are sums of squared gaps worked out by hand.
TEST_F(MathBindingsTest, BoundsMembersAnswerForTheBox)
{
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 1.0f, 0.5f));
    const Vector3f corner(3.0f, 3.0f, 3.5f), justOutside(3.0f, 3.0f, 3.5001f), inside(0.0f, 2.0f, 3.0f);
    EXPECT_TRUE(Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(&box, &corner));
    EXPECT_FALSE(Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(&box, &justOutside));
    EXPECT_TRUE(Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(&box, &inside));

    const Vector3f far(5.0f, 6.0f, 5.5f);
    EXPECT_EQ(17.0f, Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(&box, &far));
    EXPECT_EQ(0.0f, Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(&box, &corner));

    // In place: the point is read before the result is written.
    Vector3f point = far;
    Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(&box, &point, &point);
    EXPECT_EQ(corner, point);
    Vector3f closest(-9.0f, -9.0f, -9.0f);
    Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(&box, &inside, &closest);
    EXPECT_EQ(inside, closest);

    const struct
    {
        const char* name;
        Ray ray;
        bool hit;
        float distance;
    } cases[] = {
        {"from outside along x", Ray(Vector3f(-5.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f)), true, 4.0f},
        {"from the centre, direction of length 2", Ray(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 2.0f)), true, -0.25f},
        {"beside the box", Ray(Vector3f(-5.0f, 5.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f)), false, 7.0f},
        {"pointing away", Ray(Vector3f(-5.0f, 2.0f, 3.0f), Vector3f(-1.0f, 0.0f, 0.0f)), false, 7.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float distance = 7.0f;
        EXPECT_EQ(c.hit, Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(&c.ray, &box, &distance));
        EXPECT_EQ(c.distance, distance);
    }
}

TEST_F(MathBindingsTest, ScriptsReachTheBoundsMembers)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("MathBindingChecks", "BoundsCallTheirNatives", 0, [](ManagedArgumentList&) {}, &exception);
    ManagedExceptionInfo info;
    if (exception != nullptr)
        ExtractExceptionInfo(exception, info);
    EXPECT_EQ(nullptr, exception) << info.message;
}
} // namespace
