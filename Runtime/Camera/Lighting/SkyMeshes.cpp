#include "Runtime/Camera/Lighting/SkyMeshes.h"

#include <algorithm>
#include <cmath>

namespace
{
struct SixSidedFace
{
    Vector3f k, l, m, n;
};

constexpr SixSidedFace kSixSidedFaces[6] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};

constexpr Vector3f kOctahedron[24] = {
    {0, 1, 0},  {0, 0, -1}, {1, 0, 0},   {0, 1, 0},  {1, 0, 0},  {0, 0, 1},  {0, 1, 0},  {0, 0, 1},
    {-1, 0, 0}, {0, 1, 0},  {-1, 0, 0},  {0, 0, -1}, {0, -1, 0}, {1, 0, 0},  {0, 0, -1}, {0, -1, 0},
    {0, 0, 1},  {1, 0, 0},  {0, -1, 0},  {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {-1, 0, 0},
};

SixSidedSkyVertex g_SixSidedSkyVertices[kSixSidedSkyVertexCount];
bool g_SixSidedSkyVerticesFilled = false;

SixSidedSkyVertex CubeVertex(const Vector3f& position, float u, float v)
{
    return SixSidedSkyVertex{position, {255, 255, 255, 255}, Vector2f(u, v)};
}

// x² + y², then + z², as the stored sphere was made.
Vector3f NormalizeSkyPoint(const Vector3f& v)
{
    const float squared = (v.x * v.x + v.y * v.y) + v.z * v.z;
    const float length = sqrtf(squared);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

Vector3f SkyMid(const Vector3f& a, const Vector3f& b)
{
    return NormalizeSkyPoint(Vector3f(0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y, 0.5f * a.z + 0.5f * b.z));
}

float SkySquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d(a.x - b.x, a.y - b.y, a.z - b.z);
    return (d.x * d.x + d.y * d.y) + d.z * d.z;
}

void EmitSkyTriangle(dynamic_array<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void Subdivide(dynamic_array<Vector3f>& points)
{
    dynamic_array<Vector3f> next(kMemTempAlloc);
    next.reserve(points.size() * 4);
    for (size_t i = 0; i + 2 < points.size(); i += 3)
    {
        const Vector3f u0 = points[i], u1 = points[i + 1], u2 = points[i + 2];
        const Vector3f m01 = SkyMid(u0, u1), m12 = SkyMid(u1, u2), m02 = SkyMid(u0, u2);
        EmitSkyTriangle(next, u0, m01, m02);
        EmitSkyTriangle(next, m01, u1, m12);
        EmitSkyTriangle(next, m12, m02, m01);
        EmitSkyTriangle(next, u2, m02, m12);
    }
    points.swap(next);
}

void RefineHorizon(dynamic_array<Vector3f>& points, float threshold)
{
    dynamic_array<Vector3f> next(kMemTempAlloc);
    next.reserve(points.size() * 4);
    for (size_t i = 0; i + 2 < points.size(); i += 3)
    {
        const Vector3f u0 = points[i], u1 = points[i + 1], u2 = points[i + 2];
        const float s = std::max(std::max(std::fabs(u0.y), std::fabs(u1.y)), std::fabs(u2.y));
        if (s > threshold)
        {
            EmitSkyTriangle(next, u0, u1, u2);
            continue;
        }
        const float d01 = std::fabs(u1.y - u0.y);
        const float d12 = std::fabs(u1.y - u2.y);
        const float d20 = std::fabs(u2.y - u0.y);
        Vector3f a, p, q;
        if (d01 < d12 && d01 < d20)
        {
            a = u2;
            p = u0;
            q = u1;
        }
        else if (d12 < d01 && d12 < d20)
        {
            a = u0;
            p = u1;
            q = u2;
        }
        else
        {
            a = u1;
            p = u2;
            q = u0;
        }
        const Vector3f ma = SkyMid(a, p);
        const Vector3f mb = SkyMid(a, q);
        EmitSkyTriangle(next, a, ma, mb);
        // The remaining quadrilateral is cut along its shorter diagonal.
        if (SkySquaredDistance(ma, q) < SkySquaredDistance(mb, p))
        {
            EmitSkyTriangle(next, ma, p, q);
            EmitSkyTriangle(next, mb, ma, q);
        }
        else
        {
            EmitSkyTriangle(next, mb, ma, p);
            EmitSkyTriangle(next, mb, p, q);
        }
    }
    points.swap(next);
}
} // namespace

const SixSidedSkyVertex* GetSixSidedSkyVertices()
{
    if (!g_SixSidedSkyVerticesFilled)
    {
        for (int face = 0; face < 6; ++face)
        {
            const SixSidedFace& f = kSixSidedFaces[face];
            SixSidedSkyVertex* out = g_SixSidedSkyVertices + 6 * face;
            out[0] = CubeVertex(f.k, 0, 1);
            out[1] = CubeVertex(f.l, 1, 1);
            out[2] = CubeVertex(f.m, 1, 0);
            out[3] = CubeVertex(f.k, 0, 1);
            out[4] = CubeVertex(f.m, 1, 0);
            out[5] = CubeVertex(f.n, 0, 0);
        }
        g_SixSidedSkyVerticesFilled = true;
    }
    return g_SixSidedSkyVertices;
}

void GenerateSkySphereVertices(dynamic_array<SkySphereVertex>& out)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    points.reserve(24);
    for (const Vector3f& corner : kOctahedron)
        points.push_back(NormalizeSkyPoint(corner));
    for (int pass = 0; pass < 3; ++pass)
        Subdivide(points);
    RefineHorizon(points, 0.5f);
    RefineHorizon(points, 0.25f);
    out.clear();
    out.reserve(points.size());
    for (const Vector3f& p : points)
        out.push_back(SkySphereVertex{p, {255, 255, 255, 255}, p});
}
