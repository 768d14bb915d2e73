#include "Runtime/Math/Rotations.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
// |s| below this: the normal formulas; at or above it (and for NaN) the pole formulas.
constexpr float kEulerPoleThreshold = 0.499999f;
constexpr float kFromToParallel = 0.999999f;
constexpr float kLookRotationOrthonormalTolerance = 0.000001f;
constexpr float kSlerpLinearThreshold = 0.95f;

struct QuaternionProducts
{
    float xx, yy, zz, ww, xy, xz, xw, yz, yw, zw;
};

// The operands one order needs: the test value s, the two atan2 pairs of the normal case, and the
// atan2 pair of the pole case.
struct EulerOperands
{
    float s;
    float keptNumerator, keptDenominator;  // the angle that takes the pole formula at the pole
    float zeroNumerator, zeroDenominator;  // the angle that is 0 at the pole
    float poleNumerator, poleDenominator;
};

typedef EulerOperands (*EulerOperandsFunction)(const QuaternionProducts& p);

// Which component each of the three functions writes, per order.
struct EulerOrderLayout
{
    EulerOperandsFunction operands;
    int asinAxis;
    double asinSign;
    int keptAxis;
    int zeroAxis;
};

constexpr EulerOrderLayout kEulerOrderLayouts[kRotationOrderCount] = {
    // kOrderXYZ: y = -asin(2s); x is 0 at the pole, z takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.xz - p.yw,
                              2.0f * (p.xy + p.zw), p.xx - p.zz - p.yy + p.ww,
                              2.0f * (p.xw + p.yz), p.zz - p.yy - p.xx + p.ww,
                              (p.xz - p.yw) * (p.xw - p.yz) + (p.xw + p.yz) * (p.xz + p.yw),
                              (p.xw - p.yz) * (p.xw + p.yz) - (p.xz + p.yw) * (p.xz - p.yw)};
     },
     1, -1.0, 2, 0},
    // kOrderXZY: z = asin(2s); x is 0 at the pole, y takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.xy + p.zw,
                              2.0f * (p.yw - p.xz), p.xx - p.zz - p.yy + p.ww,
                              2.0f * (p.xw - p.yz), p.yy - p.zz - p.xx + p.ww,
                              (p.xw - p.yz) * (p.xy - p.zw) + (p.xy + p.zw) * (p.xw + p.yz),
                              (p.xw + p.yz) * (p.xw - p.yz) - (p.xy - p.zw) * (p.xy + p.zw)};
     },
     2, 1.0, 1, 0},
    // kOrderYZX: z = -asin(2s); y is 0 at the pole, x takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.xy - p.zw,
                              2.0f * (p.xw + p.yz), p.yy - p.xx - p.zz + p.ww,
                              2.0f * (p.xz + p.yw), p.xx - p.zz - p.yy + p.ww,
                              (p.xz + p.yw) * (p.xy + p.zw) + (p.xy - p.zw) * (p.yw - p.xz),
                              (p.yw - p.xz) * (p.xz + p.yw) - (p.xy + p.zw) * (p.xy - p.zw)};
     },
     2, -1.0, 0, 1},
    // kOrderYXZ: x = asin(2s); y is 0 at the pole, z takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.xw + p.yz,
                              2.0f * (p.zw - p.xy), p.yy - p.zz - p.xx + p.ww,
                              2.0f * (p.yw - p.xz), p.zz - p.yy - p.xx + p.ww,
                              (p.xw + p.yz) * (p.xz + p.yw) + (p.yw - p.xz) * (p.yz - p.xw),
                              (p.xz + p.yw) * (p.yw - p.xz) - (p.yz - p.xw) * (p.xw + p.yz)};
     },
     0, 1.0, 2, 1},
    // kOrderZXY: x = -asin(2s); z is 0 at the pole, y takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.yz - p.xw,
                              2.0f * (p.xz + p.yw), p.zz - p.xx - p.yy + p.ww,
                              2.0f * (p.xy + p.zw), p.yy - p.zz - p.xx + p.ww,
                              (p.xw - p.yz) * (p.xy - p.zw) + (p.xy + p.zw) * (p.xw + p.yz),
                              (p.xw - p.yz) * (p.xw + p.yz) - (p.xy - p.zw) * (p.xy + p.zw)};
     },
     0, -1.0, 1, 2},
    // kOrderZYX: y = asin(2s); z is 0 at the pole, x takes the pole formula.
    {[](const QuaternionProducts& p) {
         return EulerOperands{p.xz + p.yw,
                              2.0f * (p.xw - p.yz), p.zz - p.yy - p.xx + p.ww,
                              2.0f * (p.zw - p.xy), p.xx - p.zz - p.yy + p.ww,
                              (p.zw - p.xy) * (p.xz - p.yw) + (p.xz + p.yw) * (p.xy + p.zw),
                              (p.xy + p.zw) * (p.zw - p.xy) - (p.xz - p.yw) * (p.xz + p.yw)};
     },
     1, 1.0, 0, 2},
};

bool IsValidRotationOrder(int order)
{
    return order >= 0 && order < kRotationOrderCount;
}

float ClampUnit(float value)
{
    if (value < -1.0f)
        return -1.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}
}

Quaternionf EulerToQuaternion(const Vector3f& euler, int order)
{
    if (!IsValidRotationOrder(order))
        return Quaternionf::kIdentity;

    float sx, cx, sy, cy, sz, cz;
    sincosf(0.5f * euler.x, &sx, &cx);
    sincosf(0.5f * euler.y, &sy, &cy);
    sincosf(0.5f * euler.z, &sz, &cz);
    const Quaternionf qx(sx, 0.0f, 0.0f, cx);
    const Quaternionf qy(0.0f, sy, 0.0f, cy);
    const Quaternionf qz(0.0f, 0.0f, sz, cz);

    Quaternionf result;
    switch (order)
    {
        case kOrderXYZ: QuaternionMultiply3(qz, qy, qx, result); break;
        case kOrderXZY: QuaternionMultiply3(qy, qz, qx, result); break;
        case kOrderYZX: QuaternionMultiply3(qx, qz, qy, result); break;
        case kOrderYXZ: QuaternionMultiply3(qz, qx, qy, result); break;
        case kOrderZXY: QuaternionMultiply3(qy, qx, qz, result); break;
        default: QuaternionMultiply3(qx, qy, qz, result); break;
    }
    return result;
}

Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    if (!IsValidRotationOrder(order))
        return Vector3f::kZero;

    const QuaternionProducts products = {q.x * q.x, q.y * q.y, q.z * q.z, q.w * q.w, q.x * q.y,
                                         q.x * q.z, q.x * q.w, q.y * q.z, q.y * q.w, q.z * q.w};
    const EulerOrderLayout& layout = kEulerOrderLayouts[order];
    const EulerOperands operands = layout.operands(products);

    float angles[3];
    angles[layout.asinAxis] = float(layout.asinSign * std::asin(double(ClampUnit(2.0f * operands.s))));
    if (Abs(operands.s) < kEulerPoleThreshold)
    {
        angles[layout.keptAxis] = atan2f(operands.keptNumerator, operands.keptDenominator);
        angles[layout.zeroAxis] = atan2f(operands.zeroNumerator, operands.zeroDenominator);
    }
    else
    {
        angles[layout.keptAxis] = atan2f(operands.poleNumerator, operands.poleDenominator);
        angles[layout.zeroAxis] = 0.0f;
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}

void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out)
{
    const float sx = sinf(euler.x), cx = cosf(euler.x);
    const float sy = sinf(euler.y), cy = cosf(euler.y);
    const float sz = sinf(euler.z), cz = cosf(euler.z);
    float* m = out.m_Data;
    m[0] = sx * sy * sz + cy * cz;
    m[1] = cx * sz;
    m[2] = cy * sx * sz - cz * sy;
    m[3] = sx * cz * sy - cy * sz;
    m[4] = cx * cz;
    m[5] = sx * cy * cz + sz * sy;
    m[6] = cx * sy;
    m[7] = -sx;
    m[8] = cx * cy;
}

Matrix3x3f& QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float y2 = y * 2.0f;
    const float z2 = z * 2.0f;
    const float xx2 = x * (x + x);
    const float xw2 = (x + x) * w;
    float* m = out.m_Data;
    m[0] = 1.0f - (y * y2 + z * z2);
    m[1] = x * y2 + w * z2;
    m[2] = x * z2 - y2 * w;
    m[3] = x * y2 - w * z2;
    m[4] = 1.0f - (z * z2 + xx2);
    m[5] = xw2 + y * z2;
    m[6] = y2 * w + x * z2;
    m[7] = y * z2 - xw2;
    m[8] = 1.0f - (xx2 + y * y2);
    return out;
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    out.FromMatrix3x3(rotation);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    float q[4];  // x, y, z, w
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        const float s = Sqrt(trace + 1.0f);
        q[3] = 0.5f * s;
        const float f = 0.5f / s;
        q[0] = (m.Get(2, 1) - m.Get(1, 2)) * f;
        q[1] = (m.Get(0, 2) - m.Get(2, 0)) * f;
        q[2] = (m.Get(1, 0) - m.Get(0, 1)) * f;
    }
    else
    {
        // Strict comparisons: ties keep the lower index.
        int i = m.Get(0, 0) < m.Get(1, 1) ? 1 : 0;
        if (m.Get(i, i) < m.Get(2, 2))
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float s = Sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * s;
        const float f = 0.5f / s;
        q[3] = (m.Get(k, j) - m.Get(j, k)) * f;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * f;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * f;
    }
    const float length = Sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    out = Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
}

void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    Matrix3x3f rotation;
    Matrix3x3FromMatrix4x4(rotation, m);
    MatrixToQuaternion(rotation, out);
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    if (e > kFromToParallel)
        return SetIdentity();

    if (e < -kFromToParallel)
    {
        // Nearly opposite: a half turn about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        if (left.y * left.y + left.z * left.z < 0.000001f)
            left = Vector3f(-from.z, 0.0f, from.x);
        const float inverseLength = 1.0f / Magnitude(left);
        left = Vector3f(left.x * inverseLength, left.y * inverseLength, left.z * inverseLength);
        const Vector3f up = Cross(left, from);
        const float u[3] = {up.x, up.y, up.z};
        const float f[3] = {from.x, from.y, from.z};
        const float l[3] = {left.x, left.y, left.z};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                Get(row, column) = u[row] * u[column] - f[row] * f[column] - l[row] * l[column];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    const float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = h * v.x * v.x + e;
    Get(1, 1) = h * v.y * v.y + e;
    Get(2, 2) = h * v.z * v.z + e;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 1) = h * v.y * v.z + v.x;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float s = sinf(angle);
    const float c = cosf(angle);
    const float k = 1.0f - c;
    const Vector3f& a = axis;
    m_Data[0] = a.x * a.x * k + c;
    m_Data[4] = a.y * a.y * k + c;
    m_Data[8] = a.z * a.z * k + c;
    m_Data[1] = a.x * a.y * k + s * a.z;
    m_Data[3] = a.x * a.y * k - s * a.z;
    m_Data[2] = a.x * a.z * k - a.y * s;
    m_Data[6] = a.y * s + a.x * a.z * k;
    m_Data[5] = a.y * a.z * k + a.x * s;
    m_Data[7] = a.y * a.z * k - a.x * s;
    return *this;
}

Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < kEpsilon || toLength < kEpsilon)
        return Quaternionf::kIdentity;
    return QuaternionFromToRotationUnchecked(from / fromLength, to / toLength);
}

Quaternionf QuaternionFromToRotationUnchecked(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f rotation;
    rotation.SetFromToRotation(from, to);
    Quaternionf result;
    MatrixToQuaternion(rotation, result);
    return result;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < kEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < kEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    if (Abs(Dot(y, y) - 1.0f) > kLookRotationOrthonormalTolerance)
        return false;
    out.SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(forward, up, rotation))
        return false;
    MatrixToQuaternion(rotation, out);
    return true;
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        // The shorter arc.
        d = -d;
        target = -b;
    }
    if (d < kSlerpLinearThreshold)
    {
        const float theta = acosf(d);
        const float inverseSine = 1.0f / sinf(theta);
        const float weightA = sinf((1.0f - t) * theta);
        const float weightB = sinf(t * theta);
        return Quaternionf((a.x * weightA + target.x * weightB) * inverseSine,
                           (a.y * weightA + target.y * weightB) * inverseSine,
                           (a.z * weightA + target.z * weightB) * inverseSine,
                           (a.w * weightA + target.w * weightB) * inverseSine);
    }
    // Nearly parallel: the normalised linear blend avoids dividing by a tiny sine.
    const Quaternionf blended = a + (target - a) * t;
    return Normalize(blended);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    const float d = Abs(Dot(a, b));
    return 2.0f * acosf(Min(d, 1.0f));
}
