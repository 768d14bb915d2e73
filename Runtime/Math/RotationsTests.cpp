#include "Runtime/Math/Rotations.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kPiD = 3.14159265358979323846;

// Which angle each order takes from the arcsine, and which one is 0 at the pole.
struct OrderAxes
{
    int order;
    int asinAxis;
    int zeroAtPoleAxis;
};

constexpr OrderAxes kOrderAxes[] = {
    {kOrderXYZ, 1, 0}, {kOrderXZY, 2, 0}, {kOrderYZX, 2, 1},
    {kOrderYXZ, 0, 1}, {kOrderZXY, 0, 2}, {kOrderZYX, 1, 2},
};

float Component(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

Vector3f WithComponent(Vector3f v, int axis, float value)
{
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
    return v;
}

// Double-precision rotation matrices about one axis, row-major [r][c].
struct Mat3d
{
    double m[3][3];
};

Mat3d AxisRotation(int axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Mat3d r = {};
    if (axis == 0)
        r = {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    else if (axis == 1)
        r = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    else
        r = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    return r;
}

Mat3d Multiply(const Mat3d& a, const Mat3d& b)
{
    Mat3d r = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The matrix of Euler angles applied in the order's sequence: first-applied axis rightmost.
Mat3d EulerMatrixReference(const Vector3f& euler, int order)
{
    static const int kSequence[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const double angles[3] = {euler.x, euler.y, euler.z};
    Mat3d result = AxisRotation(kSequence[order][0], angles[kSequence[order][0]]);
    for (int i = 1; i < 3; ++i)
        result = Multiply(AxisRotation(kSequence[order][i], angles[kSequence[order][i]]), result);
    return result;
}

void ExpectMatrixNear(const Matrix3x3f& actual, const Mat3d& expected, double tolerance, const char* what)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual.Get(r, c), expected.m[r][c], tolerance) << what << " (" << r << "," << c << ")";
}

bool SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    return Abs(Abs(Dot(a, b)) - 1.0f) <= tolerance;
}
}

TEST(Rotations, EulerToQuaternionMultipliesTheAxesInTheOrdersSequence)
{
    const Vector3f euler(0.4f, -1.1f, 2.3f);
    for (const OrderAxes& axes : kOrderAxes)
    {
        Matrix3x3f actual;
        QuaternionToMatrix3x3(EulerToQuaternion(euler, axes.order), actual);
        ExpectMatrixNear(actual, EulerMatrixReference(euler, axes.order), 2e-6, "order");
    }
}

TEST(Rotations, EulerToQuaternionOfOneAngleIsTheSameForEveryOrder)
{
    const float h = std::sin(float(kPiD) / 4.0f);
    for (const OrderAxes& axes : kOrderAxes)
    {
        const Quaternionf q = EulerToQuaternion(Vector3f(0.0f, float(kPiD / 2), 0.0f), axes.order);
        EXPECT_NEAR(q.x, 0.0f, 1e-7f);
        EXPECT_NEAR(q.y, h, 1e-7f);
        EXPECT_NEAR(q.z, 0.0f, 1e-7f);
        EXPECT_NEAR(q.w, h, 1e-7f);
    }
}

TEST(Rotations, QuaternionToEulerOfIdentityIsZeroForEveryOrder)
{
    for (const OrderAxes& axes : kOrderAxes)
        EXPECT_EQ(QuaternionToEuler(Quaternionf::kIdentity, axes.order), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(Rotations, EulerRoundTripsInAllOrdersAwayFromThePoles)
{
    const float middleAngles[] = {-1.55f, -0.9f, -0.3f, 0.0f, 0.4f, 1.2f, 1.55f};
    const float outerAngles[] = {-3.1f, -2.0f, -0.5f, 0.0f, 0.7f, 2.5f, 3.14159f};
    for (const OrderAxes& axes : kOrderAxes)
        for (float middle : middleAngles)
            for (float first : outerAngles)
                for (float second : outerAngles)
                {
                    Vector3f euler(first, second, 0.0f);
                    // Put the arcsine angle in its place and the two others in the remaining ones.
                    const int others[2] = {axes.asinAxis == 0 ? 1 : 0, axes.asinAxis == 2 ? 1 : 2};
                    euler = WithComponent(euler, axes.asinAxis, middle);
                    euler = WithComponent(euler, others[0], first);
                    euler = WithComponent(euler, others[1], second);
                    const Vector3f back = QuaternionToEuler(EulerToQuaternion(euler, axes.order), axes.order);
                    EXPECT_TRUE(CompareApproximately(back, euler, 2e-4f))
                        << "order " << axes.order << " euler " << euler.x << " " << euler.y << " " << euler.z
                        << " back " << back.x << " " << back.y << " " << back.z;
                }
}

TEST(Rotations, EulerXYZRoundTripOfThirtyTwentyTenDegrees)
{
    const float degrees = float(kPiD / 180.0);
    const Vector3f euler(30.0f * degrees, 20.0f * degrees, 10.0f * degrees);
    const Vector3f back = QuaternionToEuler(EulerToQuaternion(euler, kOrderXYZ), kOrderXYZ);
    EXPECT_TRUE(CompareApproximately(back, euler, 1e-5f));
}

TEST(Rotations, QuaternionToEulerAtThePolesZeroesTheLastAxisAndKeepsTheRotation)
{
    const float halfPi = float(kPiD / 2);
    const float outerAngles[] = {-2.5f, -0.3f, 0.0f, 0.8f, 2.9f};
    for (const OrderAxes& axes : kOrderAxes)
        for (float sign : {1.0f, -1.0f})
            for (float first : outerAngles)
                for (float second : outerAngles)
                {
                    const int others[2] = {axes.asinAxis == 0 ? 1 : 0, axes.asinAxis == 2 ? 1 : 2};
                    Vector3f euler = WithComponent(Vector3f::kZero, axes.asinAxis, sign * halfPi);
                    euler = WithComponent(euler, others[0], first);
                    euler = WithComponent(euler, others[1], second);
                    const Quaternionf q = EulerToQuaternion(euler, axes.order);
                    const Vector3f back = QuaternionToEuler(q, axes.order);
                    EXPECT_EQ(Component(back, axes.zeroAtPoleAxis), 0.0f) << "order " << axes.order;
                    EXPECT_NEAR(Component(back, axes.asinAxis), sign * halfPi, 1e-3f) << "order " << axes.order;
                    EXPECT_TRUE(SameRotation(EulerToQuaternion(back, axes.order), q, 1e-5f))
                        << "order " << axes.order << " first " << first << " second " << second;
                }
}

TEST(Rotations, QuaternionToEulerZXYPoleExample)
{
    // s = yz - xw = -0.5: x = -asin(-1), z = 0, y from the pole formula. In single precision 2s
    // lands one unit below 1 in magnitude, and the arcsine near 1 magnifies that to about 3e-4.
    const float halfPi = float(kPiD / 2);
    const Vector3f back = QuaternionToEuler(EulerToQuaternion(Vector3f(halfPi, 0.3f, 0.0f), kOrderZXY), kOrderZXY);
    EXPECT_NEAR(back.x, halfPi, 5e-4f);
    EXPECT_NEAR(back.y, 0.3f, 1e-6f);
    EXPECT_EQ(back.z, 0.0f);
}

TEST(Rotations, QuaternionToEulerTakesThePoleFormulasForNaN)
{
    const Quaternionf nan(__builtin_nanf(""), 0.0f, 0.0f, 1.0f);
    for (const OrderAxes& axes : kOrderAxes)
        EXPECT_EQ(Component(QuaternionToEuler(nan, axes.order), axes.zeroAtPoleAxis), 0.0f);
}

TEST(Rotations, RotationOrdersOutsideTheTableAreRefused)
{
    const Vector3f euler(0.5f, 0.6f, 0.7f);
    const Quaternionf q = EulerToQuaternion(euler, kOrderZXY);
    for (int order : {-1, 6, 7, 1000, -2147483647 - 1})
    {
        EXPECT_EQ(EulerToQuaternion(euler, order), Quaternionf::kIdentity) << order;
        EXPECT_EQ(QuaternionToEuler(q, order), Vector3f::kZero) << order;
    }
}

TEST(Rotations, EulerToMatrixIsRyRxRz)
{
    const Vector3f euler(0.3f, -0.8f, 1.7f);
    Matrix3x3f m;
    EulerToMatrix(euler, m);
    ExpectMatrixNear(m, EulerMatrixReference(euler, kOrderZXY), 2e-6, "EulerToMatrix");
}

TEST(Rotations, QuaternionToMatrixMapsTheAxes)
{
    // 90 degrees about z: x goes to y, y to -x.
    const float h = std::sqrt(0.5f);
    Matrix3x3f m;
    QuaternionToMatrix3x3(Quaternionf(0.0f, 0.0f, h, h), m);
    const Mat3d expected = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    ExpectMatrixNear(m, expected, 1e-6, "quarter turn");

    Matrix4x4f m4;
    for (float& element : m4.m_Data)
        element = 7.0f;
    QuaternionToMatrix4x4(Quaternionf(0.0f, 0.0f, h, h), m4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m4.Get(r, c), m.Get(r, c));
    for (int index : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(m4[index], 0.0f);
    EXPECT_EQ(m4[15], 1.0f);
}

TEST(Rotations, MatrixToQuaternionTakesEachBranch)
{
    struct Case
    {
        float diagonal[3];
        Quaternionf expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, Quaternionf(0, 0, 0, 1)},
        {{1, -1, -1}, Quaternionf(1, 0, 0, 0)},
        {{-1, 1, -1}, Quaternionf(0, 1, 0, 0)},
        {{-1, -1, 1}, Quaternionf(0, 0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetScale(Vector3f(c.diagonal[0], c.diagonal[1], c.diagonal[2]));
        Quaternionf q;
        MatrixToQuaternion(m, q);
        EXPECT_EQ(q, c.expected);
    }
}

TEST(Rotations, MatrixToQuaternionInvertsQuaternionToMatrix)
{
    const Quaternionf rotations[] = {Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Normalize(Quaternionf(0.9f, -0.1f, 0.2f, 0.05f)),
                                     Normalize(Quaternionf(-0.2f, 0.95f, 0.1f, -0.1f)), Normalize(Quaternionf(0.3f, 0.1f, -0.9f, 0.2f))};
    for (const Quaternionf& q : rotations)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_TRUE(SameRotation(back, q, 1e-6f));
        Matrix4x4f m4;
        QuaternionToMatrix4x4(q, m4);
        Quaternionf back4;
        Matrix4x4ToQuaternion(m4, back4);
        EXPECT_EQ(back4, back);
    }
}

TEST(Rotations, SetFromToRotationOfOppositeVectorsIsAHalfTurn)
{
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    const Mat3d aboutY = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    ExpectMatrixNear(m, aboutY, 0.0, "x onto -x");

    m.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, -1, 0));
    const Mat3d aboutX = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    ExpectMatrixNear(m, aboutX, 0.0, "y onto -y");
}

TEST(Rotations, SetFromToRotationTreatsNearlyParallelAsIdentity)
{
    // Two unit vectors whose dot product is 0.9999995.
    const float angle = std::acos(0.9999995f);
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(std::cos(angle), std::sin(angle), 0));
    EXPECT_TRUE(m.IsIdentity(0.0f));
}

TEST(Rotations, SetFromToRotationMapsFromOntoTo)
{
    const Vector3f from = Normalize(Vector3f(1.0f, 2.0f, -0.5f));
    const Vector3f to = Normalize(Vector3f(-0.3f, 0.4f, 2.0f));
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-6f));
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-6f);
}

TEST(Rotations, QuaternionFromToRotationNormalisesAndGuardsZeroLength)
{
    EXPECT_EQ(QuaternionFromToRotation(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), Quaternionf::kIdentity);
    EXPECT_EQ(QuaternionFromToRotation(Vector3f(1, 0, 0), Vector3f(0, 0.000009f, 0)), Quaternionf::kIdentity);
    const float h = std::sqrt(0.5f);
    const Quaternionf q = QuaternionFromToRotation(Vector3f(2, 0, 0), Vector3f(0, 3, 0));
    EXPECT_TRUE(CompareApproximately(q, Quaternionf(0, 0, h, h), 1e-6f));
    EXPECT_TRUE(CompareApproximately(QuaternionFromToRotationUnchecked(Vector3f(1, 0, 0), Vector3f(0, 1, 0)), q, 1e-6f));
}

TEST(Rotations, LookRotationToMatrixFallsBackOnDegenerateInput)
{
    Matrix3x3f m;
    EXPECT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 0), m));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    struct Case
    {
        Vector3f forward, up;
    };
    const Case degenerate[] = {{Vector3f(0, 1, 0), Vector3f(0, 1, 0)}, {Vector3f(1, 2, 3), Vector3f(0, 0, 0)},
                               {Vector3f(0.000001f, 0, 0), Vector3f(0, 1, 0)}};
    for (const Case& c : degenerate)
    {
        m.SetScale(Vector3f(5, 5, 5));
        EXPECT_FALSE(LookRotationToMatrix(c.forward, c.up, m));
        EXPECT_TRUE(m.IsIdentity(0.0f));
    }

    // A general look rotation: z along forward, y in the plane of forward and up.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 1), Vector3f(0, 1, 0), m));
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(CompareApproximately(m.GetColumn(2), Vector3f(h, 0, h), 1e-6f));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(1), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(0), Vector3f(h, 0, -h), 1e-6f));
}

TEST(Rotations, LookRotationToQuaternionLeavesItsOutputOnFailure)
{
    const Quaternionf marker(1.0f, 2.0f, 3.0f, 4.0f);
    Quaternionf out = marker;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 1, 0), out));
    EXPECT_EQ(out, marker);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), out));
    EXPECT_EQ(out, marker);

    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), out));
    // 90 degrees about y turns z onto x.
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(SameRotation(out, Quaternionf(0, h, 0, h), 1e-6f));
}

TEST(Rotations, QuaternionSlerpTakesTheShorterArcAndExtrapolates)
{
    const Quaternionf a = Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.9f));
    // a and -a: after the flip the linear branch gives a back.
    EXPECT_TRUE(CompareApproximately(QuaternionSlerp(a, -a, 0.5f), a, 1e-7f));

    const float quarter = float(kPiD / 4);
    const Quaternionf turn90(0.0f, std::sin(quarter), 0.0f, std::cos(quarter));
    const Quaternionf half = QuaternionSlerp(Quaternionf::kIdentity, turn90, 0.5f);
    const float eighth = float(kPiD / 8);
    EXPECT_TRUE(CompareApproximately(half, Quaternionf(0.0f, std::sin(eighth), 0.0f, std::cos(eighth)), 1e-6f));

    // t = 2 is not clamped: 180 degrees about y.
    const Quaternionf twice = QuaternionSlerp(Quaternionf::kIdentity, turn90, 2.0f);
    EXPECT_TRUE(CompareApproximately(twice, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), 1e-6f));
    EXPECT_NEAR(QuaternionSlerp(Quaternionf::kIdentity, turn90, 0.0f).w, 1.0f, 1e-6f);
}

TEST(Rotations, QuaternionAngleIsTheRotationAngleBetween)
{
    const Quaternionf q = Normalize(Quaternionf(0.3f, 0.1f, 0.5f, 0.7f));
    EXPECT_NEAR(QuaternionAngle(q, -q), 0.0f, 1e-3f);
    const float quarter = float(kPiD / 4);
    const Quaternionf aboutX(std::sin(quarter), 0.0f, 0.0f, std::cos(quarter));
    EXPECT_NEAR(QuaternionAngle(Quaternionf::kIdentity, aboutX), float(kPiD / 2), 1e-6f);
    // A dot product that rounds above 1 is clamped instead of giving NaN.
    EXPECT_EQ(QuaternionAngle(Quaternionf(0, 0, 0, 1.0000001f), Quaternionf::kIdentity), 0.0f);
}

TEST(Rotations, SetAxisAngleIsRodrigues)
{
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f(0, 0, 1), float(kPiD / 2));
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));

    const Vector3f axis = Normalize(Vector3f(1, 1, 1));
    m.SetAxisAngle(axis, float(2 * kPiD / 3));
    // A third of a turn about the diagonal cycles the axes.
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));
}
