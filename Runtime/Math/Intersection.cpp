#include "Runtime/Math/Intersection.h"

#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Math/Vector3.h"

#include <cfloat>
#include <utility>

namespace
{
constexpr float kTrianglePlaneEpsilon = 1e-6f;

inline float Axis(const Vector3f& v, int index)
{
    return index == 0 ? v.x : (index == 1 ? v.y : v.z);
}

// The squared distance from p to the triangle base + s e0 + t e1 (s, t >= 0, s + t <= 1): the
// quadratic form in (s, t) minimised over the seven regions around the triangle.
float PointTriangleSqrDistance(const Vector3f& p, const Vector3f& base, const Vector3f& e0, const Vector3f& e1)
{
    const Vector3f diff = base - p;
    const float a00 = Dot(e0, e0);
    const float a01 = Dot(e0, e1);
    const float a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0);
    const float b1 = Dot(diff, e1);
    const float c = Dot(diff, diff);
    const float det = Abs(a00 * a11 - a01 * a01);
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;

    // The squared distance at the clamped parameters (s, t).
    const auto at = [&](float u, float v) { return u * (a00 * u + a01 * v + 2.0f * b0) + v * (a01 * u + a11 * v + 2.0f * b1) + c; };
    // On the edge t = 0 (s from 0 to 1), on s = 0 (t from 0 to 1).
    const auto onEdgeS = [&]() {
        if (b0 >= 0.0f)
            return c;
        if (-b0 >= a00)
            return a00 + 2.0f * b0 + c;
        return b0 * (-b0 / a00) + c;
    };
    const auto onEdgeT = [&]() {
        if (b1 >= 0.0f)
            return c;
        if (-b1 >= a11)
            return a11 + 2.0f * b1 + c;
        return b1 * (-b1 / a11) + c;
    };

    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            if (t < 0.0f)
                return b0 < 0.0f ? onEdgeS() : onEdgeT();
            return onEdgeT();
        }
        if (t < 0.0f)
            return onEdgeS();
        // Inside: a degenerate triangle has no interior to be nearest to.
        if (det == 0.0f)
            return FLT_MAX;
        const float inverse = 1.0f / det;
        return at(s * inverse, t * inverse);
    }

    // Beyond the edge s + t = 1: the nearest point on it, by its parameter from the s or the t end.
    const float denominator = a00 - 2.0f * a01 + a11;
    const auto onHypotenuseFromS = [&](float numerator) {
        if (numerator >= denominator)
            return a00 + 2.0f * b0 + c;
        const float u = numerator / denominator;
        return at(u, 1.0f - u);
    };
    const auto onHypotenuseFromT = [&](float numerator) {
        if (numerator >= denominator)
            return a11 + 2.0f * b1 + c;
        const float v = numerator / denominator;
        return at(1.0f - v, v);
    };
    if (s < 0.0f)
    {
        const float tmp0 = a01 + b0;
        const float tmp1 = a11 + b1;
        return tmp1 > tmp0 ? onHypotenuseFromS(tmp1 - tmp0) : onEdgeT();
    }
    if (t < 0.0f)
    {
        const float tmp0 = a01 + b1;
        const float tmp1 = a00 + b0;
        return tmp1 > tmp0 ? onHypotenuseFromT(tmp1 - tmp0) : onEdgeS();
    }
    const float numerator = a11 + b1 - a01 - b0;
    if (numerator <= 0.0f)
        return a11 + 2.0f * b1 + c;
    return onHypotenuseFromS(numerator);
}

// Where a triangle's edges from `apex` cross the other triangle's plane: the parameters along the
// line of the two planes (projected on one axis) and the points themselves.
void CrossingInterval(const Vector3f& apex, const Vector3f& a, const Vector3f& b, float projectedApex, float projectedA,
                      float projectedB, float distanceApex, float distanceA, float distanceB, float& parameter0,
                      float& parameter1, Vector3f& point0, Vector3f& point1)
{
    float tmp = distanceApex / (distanceApex - distanceA);
    parameter0 = projectedApex + (projectedA - projectedApex) * tmp;
    point0 = (a - apex) * tmp + apex;
    tmp = distanceApex / (distanceApex - distanceB);
    parameter1 = projectedApex + (projectedB - projectedApex) * tmp;
    point1 = apex + (b - apex) * tmp;
}

// The triangle's interval on the line of the two planes; true when every vertex lies in the other
// plane (the triangles are coplanar) and no interval exists.
bool TriangleInterval(const Vector3f v[3], const float projected[3], const float distance[3], float& parameter0,
                      float& parameter1, Vector3f& point0, Vector3f& point1)
{
    const float d0d1 = distance[0] * distance[1];
    const float d0d2 = distance[0] * distance[2];
    // The apex is the vertex alone on its side of the plane.
    int apex;
    int first;
    int second;
    if (d0d1 > 0.0f)
        apex = 2, first = 0, second = 1;
    else if (d0d2 > 0.0f)
        apex = 1, first = 0, second = 2;
    else if (distance[1] * distance[2] > 0.0f || distance[0] != 0.0f)
        apex = 0, first = 1, second = 2;
    else if (distance[1] != 0.0f)
        apex = 1, first = 0, second = 2;
    else if (distance[2] != 0.0f)
        apex = 2, first = 0, second = 1;
    else
        return true;
    CrossingInterval(v[apex], v[first], v[second], projected[apex], projected[first], projected[second],
                     distance[apex], distance[first], distance[second], parameter0, parameter1, point0, point1);
    return false;
}

// Coplanar triangles, in the coordinate plane (i0, i1).
struct PlanarTest
{
    int i0;
    int i1;

    // Whether the edge from v0 (direction ax, ay) crosses the edge u0-u1.
    bool EdgeCrossesEdge(const Vector3f& v0, float ax, float ay, const Vector3f& u0, const Vector3f& u1) const
    {
        const float bx = Axis(u0, i0) - Axis(u1, i0);
        const float by = Axis(u0, i1) - Axis(u1, i1);
        const float cx = Axis(v0, i0) - Axis(u0, i0);
        const float cy = Axis(v0, i1) - Axis(u0, i1);
        const float f = ay * bx - ax * by;
        const float d = by * cx - bx * cy;
        if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
        {
            const float e = ax * cy - ay * cx;
            if (f > 0.0f)
                return e >= 0.0f && e <= f;
            return e <= 0.0f && e >= f;
        }
        return false;
    }

    bool EdgeCrossesTriangle(const Vector3f& v0, const Vector3f& v1, const Vector3f u[3]) const
    {
        const float ax = Axis(v1, i0) - Axis(v0, i0);
        const float ay = Axis(v1, i1) - Axis(v0, i1);
        return EdgeCrossesEdge(v0, ax, ay, u[0], u[1]) || EdgeCrossesEdge(v0, ax, ay, u[1], u[2]) ||
               EdgeCrossesEdge(v0, ax, ay, u[2], u[0]);
    }

    float EdgeSide(const Vector3f& p, const Vector3f& from, const Vector3f& to) const
    {
        const float a = Axis(to, i1) - Axis(from, i1);
        const float b = -(Axis(to, i0) - Axis(from, i0));
        const float c = -a * Axis(from, i0) - b * Axis(from, i1);
        return a * Axis(p, i0) + b * Axis(p, i1) + c;
    }

    bool PointInTriangle(const Vector3f& p, const Vector3f u[3]) const
    {
        const float d0 = EdgeSide(p, u[0], u[1]);
        const float d1 = EdgeSide(p, u[1], u[2]);
        const float d2 = EdgeSide(p, u[2], u[0]);
        return d0 * d1 > 0.0f && d0 * d2 > 0.0f;
    }
};

bool CoplanarTrianglesIntersect(const Vector3f& normal, const Vector3f v[3], const Vector3f u[3])
{
    // Project on the coordinate plane that drops the normal's largest component.
    const Vector3f a = Abs(normal);
    PlanarTest test;
    if (a.x > a.y)
    {
        if (a.x > a.z)
            test = {1, 2};
        else
            test = {0, 1};
    }
    else
    {
        if (a.z > a.y)
            test = {0, 1};
        else
            test = {0, 2};
    }
    if (test.EdgeCrossesTriangle(v[0], v[1], u) || test.EdgeCrossesTriangle(v[1], v[2], u) ||
        test.EdgeCrossesTriangle(v[2], v[0], u))
        return true;
    return test.PointInTriangle(v[0], u) || test.PointInTriangle(u[0], v);
}

// Signed distances of the vertices to a plane, snapped to 0 near it; false when all three lie
// strictly on one side.
bool PlaneStraddled(const Vector3f& normal, float d, const Vector3f v[3], float distance[3])
{
    for (int i = 0; i < 3; ++i)
    {
        distance[i] = Dot(normal, v[i]) + d;
        if (Abs(distance[i]) < kTrianglePlaneEpsilon)
            distance[i] = 0.0f;
    }
    return !(distance[0] * distance[1] > 0.0f && distance[0] * distance[2] > 0.0f);
}
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f direction = b - a;
    const float denominator = Dot(plane.normal, direction);
    if (Abs(denominator) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + direction * t;
    return true;
}

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2)
{
    const Vector3f& c = sphere.m_Center;
    const float radiusSqr = sphere.m_Radius * sphere.m_Radius;
    if (radiusSqr >= SqrMagnitude(t1 - c) || radiusSqr >= SqrMagnitude(t2 - c))
        return true;
    if (radiusSqr >= SqrMagnitude(t0 - c))
        return true;
    const float sqrDistance = PointTriangleSqrDistance(c, t0, t1 - t0, t2 - t0);
    return radiusSqr >= Abs(sqrDistance);
}

bool IntersectTriangleTriangleWithLine(const Vector3f& t0, const Vector3f& t1, const Vector3f& t2, const Vector3f& s0,
                                       const Vector3f& s1, const Vector3f& s2, int& coplanar, Vector3f& segmentStart,
                                       Vector3f& segmentEnd)
{
    const Vector3f v[3] = {t0, t1, t2};
    const Vector3f u[3] = {s0, s1, s2};

    const Vector3f normalV = Cross(t1 - t0, t2 - t0);
    float distanceU[3];
    if (!PlaneStraddled(normalV, -Dot(normalV, t0), u, distanceU))
        return false;
    const Vector3f normalU = Cross(s1 - s0, s2 - s0);
    float distanceV[3];
    if (!PlaneStraddled(normalU, -Dot(normalU, s0), v, distanceV))
        return false;

    // The line of the two planes, measured on the axis where it runs fastest.
    const Vector3f line = Abs(Cross(normalV, normalU));
    int index = 0;
    float largest = line.x;
    if (line.y > largest)
        largest = line.y, index = 1;
    if (line.z > largest)
        index = 2;
    const float projectedV[3] = {Axis(t0, index), Axis(t1, index), Axis(t2, index)};
    const float projectedU[3] = {Axis(s0, index), Axis(s1, index), Axis(s2, index)};

    float intervalV[2];
    Vector3f pointsV[2];
    coplanar = TriangleInterval(v, projectedV, distanceV, intervalV[0], intervalV[1], pointsV[0], pointsV[1]) ? 1 : 0;
    if (coplanar != 0)
        return CoplanarTrianglesIntersect(normalV, v, u);
    float intervalU[2];
    Vector3f pointsU[2];
    TriangleInterval(u, projectedU, distanceU, intervalU[0], intervalU[1], pointsU[0], pointsU[1]);

    // Order each interval, remembering which point starts it.
    const int smallestV = intervalV[0] > intervalV[1] ? 1 : 0;
    if (smallestV == 1)
        std::swap(intervalV[0], intervalV[1]);
    const int smallestU = intervalU[0] > intervalU[1] ? 1 : 0;
    if (smallestU == 1)
        std::swap(intervalU[0], intervalU[1]);
    if (intervalV[1] < intervalU[0] || intervalU[1] < intervalV[0])
        return false;

    const Vector3f& startV = pointsV[smallestV];
    const Vector3f& endV = pointsV[1 - smallestV];
    const Vector3f& startU = pointsU[smallestU];
    const Vector3f& endU = pointsU[1 - smallestU];
    if (intervalU[0] < intervalV[0])
    {
        segmentStart = startV;
        segmentEnd = intervalU[1] < intervalV[1] ? endU : endV;
    }
    else
    {
        segmentStart = startU;
        segmentEnd = intervalU[1] > intervalV[1] ? endV : endU;
    }
    return true;
}

bool IntersectTriangleTriangle(const Vector3f& t0, const Vector3f& t1, const Vector3f& t2, const Vector3f& s0,
                               const Vector3f& s1, const Vector3f& s2, Vector3f& segmentStart, Vector3f& segmentEnd,
                               bool& coplanar)
{
    int coplanarFlag = 0;
    const bool hit = IntersectTriangleTriangleWithLine(t0, t1, t2, s0, s1, s2, coplanarFlag, segmentStart, segmentEnd);
    coplanar = coplanarFlag != 0;
    return hit;
}
