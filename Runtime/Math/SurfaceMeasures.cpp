#include "Runtime/Math/SurfaceMeasures.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>

namespace
{
constexpr float kCollinearUVs = 1e-6f;
constexpr float kMissingTangentSqr = 1e-4f;
constexpr float kShortestMeasuredEdge = 0.001f;

// A direction divided by its length; a zero-length one (a triangle without extent) adds nothing.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f::kZero;
}

float SquaredEdgeRatio(const Vector3f& a, const Vector3f& b, const Vector2f& uvA, const Vector2f& uvB)
{
    const float length = Magnitude(b - a);
    const Vector2f uvEdge = uvB - uvA;
    const float uvLength = std::sqrt(uvEdge.x * uvEdge.x + uvEdge.y * uvEdge.y);
    if (length < kShortestMeasuredEdge || uvLength < kShortestMeasuredEdge)
        return 0.0f;
    const float ratio = length / uvLength;
    return ratio * ratio;
}
}

void ComputeTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* frames,
                          int vertexCount, const uint32_t* indices, int triangleCount)
{
    if (vertexCount <= 0)
        return;
    dynamic_array<Vector3f> tangents(static_cast<size_t>(vertexCount), kMemTempAlloc);
    dynamic_array<Vector3f> binormals(static_cast<size_t>(vertexCount), kMemTempAlloc);
    if (tangents.size() != static_cast<size_t>(vertexCount) || binormals.size() != static_cast<size_t>(vertexCount))
        return;

    for (int triangle = 0; triangle < triangleCount; ++triangle)
    {
        const uint32_t* corner = indices + 3 * triangle;
        const uint32_t limit = static_cast<uint32_t>(vertexCount);
        if (corner[0] >= limit || corner[1] >= limit || corner[2] >= limit)
            continue;
        const Vector3f& p0 = positions[corner[0]];
        const Vector2f& uv0 = uvs[corner[0]];
        const Vector3f e1 = positions[corner[1]] - p0;
        const Vector3f e2 = positions[corner[2]] - p0;
        const float ds1 = uvs[corner[1]].x - uv0.x;
        const float dt1 = uvs[corner[1]].y - uv0.y;
        const float ds2 = uvs[corner[2]].x - uv0.x;
        const float dt2 = uvs[corner[2]].y - uv0.y;
        const float det = ds1 * dt2 - ds2 * dt1;
        if (Abs(det) < kCollinearUVs)
            continue;

        // The point of the triangle's plane at texture coordinate (s, t).
        const auto pointAt = [&](float s, float t) {
            const float b1 = ((s - uv0.x) * dt2 - ds2 * (t - uv0.y)) / det;
            const float b2 = (ds1 * (t - uv0.y) - (s - uv0.x) * dt1) / det;
            return p0 + e1 * b1 + e2 * b2;
        };
        const Vector3f origin = pointAt(0.0f, 0.0f);
        const Vector3f tangent = UnitOrZero(pointAt(1.0f, 0.0f) - origin);
        const Vector3f binormal = UnitOrZero(pointAt(0.0f, 1.0f) - origin);
        for (int k = 0; k < 3; ++k)
        {
            tangents[corner[k]] += tangent;
            binormals[corner[k]] += binormal;
        }
    }

    for (int v = 0; v < vertexCount; ++v)
    {
        const Vector3f binormal = NormalizeRobust(binormals[v]);
        Vector3f tangent = tangents[v];
        if (SqrMagnitude(tangent) < kMissingTangentSqr)
            tangent = Cross(binormal, normals[v]);
        frames[v].SetBasis(NormalizeRobust(tangent), binormal, normals[v]);
    }
}

int CompareFloatsDescending(const float& a, const float& b)
{
    if (a < b)
        return 1;
    if (a > b)
        return -1;
    return 0;
}

float CalculateStandardDeviation(const float* values, int count, int mode)
{
    if (count <= 0)
        return 0.0f;
    if (mode != kDeviationAll && mode != kDeviationAboveMean && mode != kDeviationBelowMean)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    const float mean = sum / static_cast<float>(count);
    float squares = 0.0f;
    int taking = 0;
    for (int i = 0; i < count; ++i)
    {
        const float x = values[i];
        if ((mode == kDeviationAboveMean && !(x > mean)) || (mode == kDeviationBelowMean && !(x < mean)))
            continue;
        squares += (x - mean) * (x - mean);
        ++taking;
    }
    if (taking == 0)
        return 0.0f;
    return Sqrt(squares / static_cast<float>(taking));
}

float TriangleUVStretch(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector2f& uv0,
                        const Vector2f& uv1, const Vector2f& uv2)
{
    return Max(Max(SquaredEdgeRatio(p0, p1, uv0, uv1), SquaredEdgeRatio(p1, p2, uv1, uv2)),
               SquaredEdgeRatio(p2, p0, uv2, uv0));
}

float ScaleVolumeSqr(const Matrix4x4f& m)
{
    const float volume = Magnitude(m.GetAxisX()) * Magnitude(m.GetAxisY()) * Magnitude(m.GetAxisZ());
    return volume * volume;
}
