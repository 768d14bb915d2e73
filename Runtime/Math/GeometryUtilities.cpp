#include "Runtime/Math/GeometryUtilities.h"

#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Plane.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>

namespace
{
constexpr float kClipPlaneTolerance = 0.001f;
constexpr uint8_t kClipInside = 1;
constexpr uint8_t kClipOnPlane = 0;
constexpr uint8_t kClipOutside = 0xFF;

// Faces of a box whose corner index bits select the axes, each as a ring of four corners.
constexpr int kBoxFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

float PlaneDistance(const Vector4f& plane, const Vector3f& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The point where the edge from the outside point a to the inside point b crosses the plane.
Vector3f ClipEdge(const Vector4f& plane, const Vector3f& a, const Vector3f& b)
{
    const float distanceA = PlaneDistance(plane, a);
    const float distanceB = PlaneDistance(plane, b);
    const float t = distanceA / (distanceA - distanceB);
    return a - (a - b) * t;
}

float HalfAngleRadians(float angleDegrees)
{
    return angleDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
}

float ProjectionScale(const Vector3f& p, float a, float b, float c)
{
    return c * (1.0f / (Magnitude(p) * a + b));
}

struct PerspectiveScale
{
    double cotangent;
    float v, w;
};

PerspectiveScale MakePerspectiveScale(float fieldOfViewDegrees, float d1, float d2)
{
    const float h = HalfAngleRadians(fieldOfViewDegrees);
    PerspectiveScale result;
    result.cotangent = std::cos(double(h)) / std::sin(double(h));
    result.v = (d2 + d1) / (d2 - d1);
    result.w = 2.0f * d1 * d2 / (d2 - d1);
    return result;
}

float PerspectiveFactor(const PerspectiveScale& perspective, const Vector3f& p, float scale)
{
    return float(perspective.cotangent * scale * 0.5 / (Magnitude(p) * perspective.v + perspective.w));
}

float ScaledTriangleArea(const Vector3f scaled[3])
{
    // The trapezoid sum over the edges 2->0, 0->1, 1->2.
    return Abs(TriangleArea2D(Vector2f(scaled[2].x, scaled[2].y), Vector2f(scaled[0].x, scaled[0].y),
                              Vector2f(scaled[1].x, scaled[1].y)));
}
}

float TriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return ((b.x - a.x) * (b.y + a.y) + (c.x - b.x) * (b.y + c.y) + (a.x - c.x) * (c.y + a.y)) * 0.5f;
}

float TriangleArea2D(const Vector3f* points)
{
    return TriangleArea2D(Vector2f(points[0].x, points[0].y), Vector2f(points[1].x, points[1].y),
                          Vector2f(points[2].x, points[2].y));
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

int ClipPolygonByPlane(int n, const Vector3f* in, const Vector4f& plane, uint8_t* scratch, Vector3f* out)
{
    if (n <= 0)
        return n;

    bool anyInside = false;
    bool anyOutside = false;
    for (int i = 0; i < n; ++i)
    {
        const float s = PlaneDistance(plane, in[i]);
        if (s > kClipPlaneTolerance)
        {
            scratch[i] = kClipInside;
            anyInside = true;
        }
        else if (s < -kClipPlaneTolerance)
        {
            scratch[i] = kClipOutside;
            anyOutside = true;
        }
        else
        {
            scratch[i] = kClipOnPlane;
        }
    }

    if (!anyOutside)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
        return n;
    }
    if (!anyInside)
        return 0;

    int emitted = 0;
    for (int i = 0; i < n; ++i)
    {
        const int previous = i == 0 ? n - 1 : i - 1;
        if (scratch[i] == kClipOutside)
        {
            if (scratch[previous] == kClipInside)
                out[emitted++] = ClipEdge(plane, in[i], in[previous]);
        }
        else
        {
            if (scratch[i] == kClipInside && scratch[previous] == kClipOutside)
                out[emitted++] = ClipEdge(plane, in[previous], in[i]);
            out[emitted++] = in[i];
        }
    }
    return emitted;
}

bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out,
                        uint8_t& createdCount, Vector3f* created)
{
    outCount = 0;
    if (count < 3)
        return false;
    // An 8-bit count holds 255 points; a longer result is cut there rather than wrapping round.
    int emitted = 0;
    const auto emit = [&](const Vector3f& p) {
        if (emitted < 255)
            out[emitted++] = p;
    };
    bool currentOutside = plane.GetDistanceToPoint(in[0]) < 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int next = i + 1 == count ? 0 : i + 1;
        const bool nextOutside = plane.GetDistanceToPoint(in[next]) < 0.0f;
        if (currentOutside != nextOutside)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(in[i], in[next], plane, crossing))
            {
                emit(crossing);
                if (createdCount < 255)
                    created[createdCount++] = crossing;
            }
        }
        if (!nextOutside)
            emit(in[next]);
        currentOutside = nextOutside;
    }
    outCount = static_cast<uint8_t>(emitted);
    return emitted != 0;
}

float SumProjectedBoxFaceAreas(const Vector3f corners[8])
{
    float sum = 0.0f;
    for (const int* face : kBoxFaces)
    {
        float faceSum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f& pi = corners[face[k]];
            const Vector3f& pj = corners[face[(k + 1) & 3]];
            faceSum += (pi.x - pj.x) * (pi.y + pj.y);
        }
        sum += Abs(faceSum);
    }
    return 0.5f * sum;
}

float ProjectedBoxArea(const Vector3f corners[8], float a, float b, float c)
{
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
    {
        const float k = ProjectionScale(corners[i], a, b, c);
        scaled[i] = Vector3f(corners[i].x * k, corners[i].y * k, corners[i].z);
    }
    return SumProjectedBoxFaceAreas(scaled);
}

float PerspectiveProjectedBoxArea(const Vector3f corners[8], float fieldOfViewDegrees, float d1, float d2, float scale)
{
    const PerspectiveScale perspective = MakePerspectiveScale(fieldOfViewDegrees, d1, d2);
    Vector3f scaled[8];
    for (int i = 0; i < 8; ++i)
    {
        const float k = PerspectiveFactor(perspective, corners[i], scale);
        scaled[i] = Vector3f(corners[i].x * k, corners[i].y * k, corners[i].z);
    }
    return SumProjectedBoxFaceAreas(scaled);
}

float ProjectedTriangleArea(const Vector3f p[3], float a, float b, float c)
{
    Vector3f scaled[3];
    for (int i = 0; i < 3; ++i)
    {
        const float k = ProjectionScale(p[i], a, b, c);
        scaled[i] = Vector3f(p[i].x * k, p[i].y * k, p[i].z);
    }
    return ScaledTriangleArea(scaled);
}

float PerspectiveProjectedTriangleArea(const Vector3f p[3], float fieldOfViewDegrees, float d1, float d2, float scale)
{
    const PerspectiveScale perspective = MakePerspectiveScale(fieldOfViewDegrees, d1, d2);
    Vector3f scaled[3];
    for (int i = 0; i < 3; ++i)
    {
        const float k = PerspectiveFactor(perspective, p[i], scale);
        scaled[i] = Vector3f(p[i].x * k, p[i].y * k, p[i].z);
    }
    return ScaledTriangleArea(scaled);
}

float TriangleViewWeight(const Vector3f p[3], float angleDegrees, float b, float c, const Vector3f& viewer)
{
    const Vector3f normal = Cross(p[0] - p[1], p[1] - p[2]);
    const float doubleArea = Magnitude(Cross(p[1] - p[0], p[2] - p[0]));
    const Vector3f centre = (p[0] + p[1] + p[2]) / 3.0f;
    const Vector3f toViewer = viewer - centre;
    const float distance = Magnitude(toViewer);
    const float j = sinf(HalfAngleRadians(angleDegrees));
    const float cosine = Dot(normal / Magnitude(normal), toViewer / distance);
    return doubleArea * 0.5f * j * b * c * j * Abs(cosine) / distance;
}
