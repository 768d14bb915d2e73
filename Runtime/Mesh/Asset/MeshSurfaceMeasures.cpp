#include "Runtime/Mesh/Asset/MeshSurfaceMeasures.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SurfaceMeasures.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/Asset/Mesh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSmallestMeasure = 0.001f;
// Five degrees: thinner triangles measure their texture mapping badly.
constexpr float kSmallestAngle = 0.08726647f;
constexpr float kUVAreaRatioMinUVArea = 1e-9f;

struct MeshSurface
{
    dynamic_array<uint32_t> triangles{kMemTempAlloc};
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<Vector2f> uvs{kMemTempAlloc};
};

// Only triangles whose three indices lie below the vertex count are measured.
void ReadSurface(Mesh& mesh, int uvSet, MeshSurface& surface)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    dynamic_array<uint32_t> all(kMemTempAlloc);
    mesh.GetTrianglesAllSubMeshes(all);
    for (size_t t = 0; t + 2 < all.size(); t += 3)
    {
        if (all[t] < vertexCount && all[t + 1] < vertexCount && all[t + 2] < vertexCount)
            surface.triangles.insert(surface.triangles.end(), all.begin() + t, all.begin() + t + 3);
    }
    surface.positions.resize(vertexCount);
    surface.uvs.resize(vertexCount);
    if (vertexCount == 0)
        return;
    mesh.GetVertices(surface.positions.data());
    mesh.GetUVs(uvSet, &surface.uvs[0].x, 2);
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

float TriangleUVArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// The angle opposite side a, from the three side lengths.
float OppositeAngle(float a, float b, float c)
{
    return std::acos(std::clamp((b * b + c * c - a * a) / (2.0f * b * c), -1.0f, 1.0f));
}

bool IsSliver(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    const float a = Magnitude(p2 - p1), b = Magnitude(p2 - p0), c = Magnitude(p1 - p0);
    if (a < kSmallestMeasure || b < kSmallestMeasure || c < kSmallestMeasure)
        return true;
    return OppositeAngle(a, b, c) < kSmallestAngle || OppositeAngle(b, a, c) < kSmallestAngle ||
           OppositeAngle(c, a, b) < kSmallestAngle;
}

// The mean ratio plus its deviation above the mean, over the triangles that measure well; false
// when none does.
bool MeasureRatio(const MeshSurface& surface, float minUVArea, float& result)
{
    const size_t n = surface.triangles.size() / 3;
    if (n == 0)
        return false;
    dynamic_array<float> areas(kMemTempAlloc);
    areas.resize(n);
    for (size_t t = 0; t < n; ++t)
    {
        const uint32_t* index = &surface.triangles[3 * t];
        areas[t] = TriangleArea(surface.positions[index[0]], surface.positions[index[1]], surface.positions[index[2]]);
    }
    std::sort(areas.begin(), areas.end(), [](const float& a, const float& b) { return CompareFloatsDescending(a, b) < 0; });
    const size_t kept = n - n / 5;
    float sum = 0.0f;
    for (size_t t = 0; t < kept; ++t)
        sum += areas[t];
    const float mean = sum / static_cast<float>(kept);
    const float lowDeviation = CalculateStandardDeviation(areas.data(), static_cast<int>(kept), kDeviationBelowMean);
    const float threshold = lowDeviation < 0.1f ? kSmallestMeasure : std::max(mean - lowDeviation, kSmallestMeasure);

    // The first triangles of the index list, as many as areas were kept.
    dynamic_array<float> ratios(kMemTempAlloc);
    for (size_t t = 0; t < kept; ++t)
    {
        const uint32_t* index = &surface.triangles[3 * t];
        const Vector3f& p0 = surface.positions[index[0]];
        const Vector3f& p1 = surface.positions[index[1]];
        const Vector3f& p2 = surface.positions[index[2]];
        if (IsSliver(p0, p1, p2))
            continue;
        const float area = TriangleArea(p0, p1, p2);
        const float uvArea = TriangleUVArea(surface.uvs[index[0]], surface.uvs[index[1]], surface.uvs[index[2]]);
        if (area < threshold || uvArea < minUVArea)
            continue;
        const float ratio = area / uvArea;
        if (ratio > kSmallestMeasure)
            ratios.push_back(ratio);
    }
    if (ratios.empty())
        return false;
    float ratioSum = 0.0f;
    for (float ratio : ratios)
        ratioSum += ratio;
    result = ratioSum / static_cast<float>(ratios.size()) +
             CalculateStandardDeviation(ratios.data(), static_cast<int>(ratios.size()), kDeviationAboveMean);
    return true;
}
} // namespace

float EstimateTransformedUVAreaRatio(const Matrix4x4f* matrix, Mesh& mesh, const Vector2f& uvScale, float minUVArea,
                                     int uvSet)
{
    MeshSurface surface;
    ReadSurface(mesh, uvSet, surface);
    if (matrix != nullptr && !surface.positions.empty())
        matrix->TransformPoints(surface.positions.data(), surface.positions.data(), static_cast<int>(surface.positions.size()));
    if (uvScale.x != 1.0f || uvScale.y != 1.0f)
    {
        for (Vector2f& uv : surface.uvs)
            uv = Vector2f(uv.x * uvScale.x, uv.y * uvScale.y);
    }
    float result = 0.0f;
    if (MeasureRatio(surface, minUVArea, result) && (result > kSmallestMeasure || std::isnan(result)))
        return result;
    return matrix != nullptr ? ScaleVolumeSqr(*matrix) : 1.0f;
}

float EstimateUVAreaRatio(Mesh& mesh, int uvSet)
{
    MeshSurface surface;
    ReadSurface(mesh, uvSet, surface);
    float result = 0.0f;
    if (MeasureRatio(surface, kUVAreaRatioMinUVArea, result) && result > kSmallestMeasure)
        return result;
    return 1.0f;
}
