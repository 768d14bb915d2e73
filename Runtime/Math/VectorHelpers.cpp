#include "Runtime/Math/VectorHelpers.h"

#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

namespace
{
// Beyond this cosine two directions count as parallel (or, negated, as opposite).
constexpr float kParallelCosine = 0.99999f;
// Above this |n.z| the perpendicular is built in the y-z plane.
constexpr float kInvSqrt2 = 0.70710677f;
}

Vector3f OrthogonalUnitVector(const Vector3f& n)
{
    if (Abs(n.z) > kInvSqrt2)
    {
        const float k = 1.0f / Sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / Sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& normal, Vector3f& tangent, Vector3f& binormal)
{
    float length = Magnitude(normal);
    if (length > kEpsilon)
        normal /= length;
    else
        normal = Vector3f(1.0f, 0.0f, 0.0f);

    tangent -= Dot(normal, tangent) * normal;
    length = Magnitude(tangent);
    if (length > kEpsilon)
        tangent /= length;
    else
        tangent = OrthogonalUnitVector(normal);

    binormal -= Dot(tangent, binormal) * tangent + Dot(normal, binormal) * normal;
    length = Magnitude(binormal);
    if (length > kEpsilon)
        binormal /= length;
    else
        binormal = Cross(normal, tangent);
}

void OrthoNormalizeVectors(Vector3f& normal, Vector3f& tangent)
{
    float length = Magnitude(normal);
    if (length > kEpsilon)
        normal /= length;
    else
        normal = Vector3f(1.0f, 0.0f, 0.0f);

    tangent -= Dot(normal, tangent) * normal;
    length = Magnitude(tangent);
    if (length < kEpsilon)
        tangent = OrthogonalUnitVector(normal);
    else
        tangent /= length;
}

void OrthoNormalizeUnguarded(Vector3f& u, Vector3f& v, Vector3f& w)
{
    u /= Magnitude(u);
    v -= Dot(u, v) * u;
    v /= Magnitude(v);
    w -= Dot(v, w) * v + Dot(u, w) * u;
    w /= Magnitude(w);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f delta = target - current;
    if (!(SqrMagnitude(delta) > maxDistance * maxDistance))
        return target;
    const float length = Magnitude(delta);
    if (length > kEpsilon)
        return current + delta / length * maxDistance;
    return current;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxLengthChange)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    if (!(currentLength > kEpsilon && targetLength > kEpsilon))
        return MoveTowards(current, target, maxLengthChange);

    const Vector3f a = current / currentLength;
    const Vector3f b = target / targetLength;
    const float cosine = Dot(a, b);
    if (cosine > kParallelCosine)
        return MoveTowards(current, target, maxLengthChange);

    Vector3f axis;
    float turn;
    if (cosine < -kParallelCosine)
    {
        axis = OrthogonalUnitVector(a);
        turn = maxAngle;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        turn = Min(acosf(cosine), maxAngle);
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, turn);
    const Vector3f direction = rotation.MultiplyVector3(a);

    float length;
    if (targetLength - currentLength > 0.0f)
        length = currentLength + Min(maxLengthChange, targetLength - currentLength);
    else
        length = currentLength - Min(maxLengthChange, currentLength - targetLength);
    return direction * length;
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    if (lengthA < kEpsilon || lengthB < kEpsilon)
        return a * (1.0f - t) + b * t;

    const float cosine = Dot(a, b) / (lengthA * lengthB);
    if (cosine > kParallelCosine)
        return a * (1.0f - t) + b * t;

    const float length = (1.0f - t) * lengthA + lengthB * t;
    const Vector3f unitA = a / lengthA;
    Vector3f axis;
    float angle;
    if (cosine < -kParallelCosine)
    {
        axis = OrthogonalUnitVector(unitA);
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = acosf(cosine) * t;
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(unitA) * length;
}

Vector3f NormalizeRobustWithInverse(const Vector3f& v, float& inverseLength)
{
    float components[3] = {v.x, v.y, v.z};
    float magnitudes[3];
    for (int i = 0; i < 3; ++i)
    {
        magnitudes[i] = Abs(components[i]);
        if (!(magnitudes[i] > kEpsilon))
        {
            components[i] = 0.0f;
            magnitudes[i] = 0.0f;
        }
    }

    // Ties go to the lower axis.
    int largest = 0;
    if (magnitudes[1] > magnitudes[largest])
        largest = 1;
    if (magnitudes[2] > magnitudes[largest])
        largest = 2;
    const float largestMagnitude = magnitudes[largest];
    if (largestMagnitude == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // The two other axes in ascending order.
    const int p = largest == 0 ? 1 : 0;
    const int q = largest == 2 ? 1 : 2;
    const float ratioP = components[p] / largestMagnitude;
    const float ratioQ = components[q] / largestMagnitude;
    const double sum = 1.0 + double(ratioP) * double(ratioP) + double(ratioQ) * double(ratioQ);
    const float k = float(1.0 / std::sqrt(sum));

    float result[3];
    result[p] = ratioP * k;
    result[q] = ratioQ * k;
    result[largest] = components[largest] < 0.0f ? -k : k;
    inverseLength = k / largestMagnitude;
    return Vector3f(result[0], result[1], result[2]);
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float inverseLength;
    return NormalizeRobustWithInverse(v, inverseLength);
}
