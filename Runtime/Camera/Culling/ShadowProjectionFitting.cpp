#include "Runtime/Camera/Culling/ShadowProjectionFitting.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowMapJobData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>

const Vector3f kCubeFaceBasis[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

namespace
{
constexpr float kLocalNearFraction = 0.01f;
constexpr float kLocalNearLimit = 0.1f;
constexpr float kPointFarScale = 1.01f;
constexpr float kLightBackOff = 1.2f;
constexpr float kCascadeMarginTexels = 10.0f;
constexpr float kOrthoNearFraction = 0.1f;
constexpr float kOrthoFarFraction = 2.3f;
constexpr float kNearOffsetScale = 10.0f;
constexpr float kCollapsedRange = 1e-5f;
constexpr float kNoSphereRadius = -1e9f;
constexpr float kPlaneOnLight = 0.01f;
constexpr float kMinimumEdgeLength = 1e-5f;
constexpr float kMinimumEdgeNormal = 0.001f;
constexpr float kMinimumW = 1e-7f;

// Clip-space direction of each frustum plane: left, right, bottom, top, near, far.
const Vector3f kClipPlaneAxes[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                    Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

// Silhouette edges: plane a, plane b, and the plane e whose axis spans the edge.
const int kSilhouetteEdges[12][3] = {{0, 2, 5}, {2, 1, 5}, {1, 3, 5}, {3, 0, 5}, {4, 0, 2}, {4, 2, 1},
                                     {4, 1, 3}, {4, 3, 0}, {5, 0, 2}, {5, 2, 1}, {5, 1, 3}, {5, 3, 0}};

Matrix4x4f MakeTextureSpaceMatrix(bool reversedDepth)
{
    Matrix4x4f t = Matrix4x4f::kIdentity;
    t.Get(0, 0) = 0.5f;
    t.Get(1, 1) = 0.5f;
    t.Get(2, 2) = 0.5f;
    t.Get(0, 3) = 0.5f;
    t.Get(1, 3) = 0.5f;
    t.Get(2, 3) = 0.5f;
    CopyMatrixNegateZRow(reversedDepth, t, t);
    return t;
}

void MakeFallbackSplit(ShadowSplit& out)
{
    out.lightMatrix = Matrix4x4f::kIdentity;
    out.projectionMatrix.MakeOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

Vector3f ClipToWorld(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const float* m = clipToWorld.GetPtr();
    const float x = m[0] * clip.x + m[4] * clip.y + m[8] * clip.z + m[12];
    const float y = m[1] * clip.x + m[5] * clip.y + m[9] * clip.z + m[13];
    const float z = m[2] * clip.x + m[6] * clip.y + m[10] * clip.z + m[14];
    const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
    if (std::fabs(w) <= kMinimumW)
        return Vector3f::kZero;
    return Vector3f(x / w, y / w, z / w);
}

bool BoxOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return plane.GetDistanceToPoint(box.m_Center) + reach < 0.0f;
}
} // namespace

float ComputeLocalShadowNearPlane(float range, float shadowNearPlane)
{
    return std::max(std::min(kLocalNearFraction * range, kLocalNearLimit), shadowNearPlane);
}

void ComputePointLightShadowMatrices(const Vector3f& lightPosition, float range, float shadowNearPlane,
                                     Matrix4x4f views[6], Matrix4x4f projections[6], Vector3f forwards[6])
{
    const float zNear = ComputeLocalShadowNearPlane(range, shadowNearPlane);
    const float zFar = kPointFarScale * range;
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f* basis = kCubeFaceBasis[face];
        views[face].SetBasisTransposed(basis[0], basis[1], basis[2]);
        views[face].Translate(-lightPosition);
        forwards[face] = -basis[2];
        projections[face].MakePerspective(90.0f, 1.0f, zNear, zFar);
    }
}

void ComputeWorldToShadow(const Matrix4x4f& projection, const Matrix4x4f& view, bool reversedDepth,
                          Matrix4x4f& worldToShadow)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, view, viewProjection);
    MultiplyMatrices4x4(MakeTextureSpaceMatrix(reversedDepth), viewProjection, worldToShadow);
}

void ComputeSpotLightShadowMatrices(const Matrix4x4f& worldToLight, float spotCotangent, float range,
                                    float shadowNearPlane, bool reversedDepth, Matrix4x4f& view,
                                    Matrix4x4f& projection, Matrix4x4f& worldToShadow)
{
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(flip, worldToLight, view);
    projection.MakePerspectiveFromCotangent(spotCotangent, ComputeLocalShadowNearPlane(range, shadowNearPlane), range);
    ComputeWorldToShadow(projection, view, reversedDepth, worldToShadow);
}

ShadowAtlasLayout ComputeShadowAtlasLayout(int splitCount, int mapWidth, int mapHeight)
{
    ShadowAtlasLayout layout;
    layout.columns = splitCount == 2 || splitCount == 4 ? 2 : 1;
    layout.rows = splitCount == 4 ? 2 : 1;
    layout.tileWidth = mapWidth / layout.columns;
    layout.tileHeight = mapHeight / layout.rows;
    return layout;
}

void ComputeAtlasWorldToShadow(const ShadowAtlasLayout& layout, int column, int row, const Matrix4x4f& worldToShadow,
                               Matrix4x4f& out)
{
    Matrix4x4f atlas = Matrix4x4f::kIdentity;
    atlas.Get(0, 0) = 1.0f / static_cast<float>(layout.columns);
    atlas.Get(1, 1) = 1.0f / static_cast<float>(layout.rows);
    atlas.Get(0, 3) = static_cast<float>(column) / static_cast<float>(layout.columns);
    atlas.Get(1, 3) = static_cast<float>(row) / static_cast<float>(layout.rows);
    MultiplyMatrices4x4(atlas, worldToShadow, out);
}

float ComputeStableFitScale(const Matrix4x4f& inverseStandardProjection, float projectionFar, bool orthographic,
                            float fieldOfViewDegrees)
{
    // The far top-right corner of the frustum in camera space.
    const float* m = inverseStandardProjection.GetPtr();
    const float w = m[3] + m[7] + m[11] + m[15];
    if (std::fabs(w) <= kMinimumW)
        return 1.0f;
    const Vector3f corner((m[0] + m[4] + m[8] + m[12]) / w, (m[1] + m[5] + m[9] + m[13]) / w,
                          (m[2] + m[6] + m[10] + m[14]) / w);
    const float r = Magnitude(corner) / projectionFar;
    const float f = ShadowSphereForwardFraction(orthographic, fieldOfViewDegrees);
    const float r2 = r * r;
    return (f + std::sqrt(-r2 * f * f + (1.0f - f) * (1.0f - f) * r2 + f * f)) / r2;
}

void FitDirectionalShadowSplit(const DirectionalShadowFitInput& input, int split, ShadowSplit& out, Vector4f& sphere)
{
    const CameraCullingParameters& camera = *input.camera;
    const bool stable = input.projection == kShadowProjectionStableFit;
    out.valid = false;
    out.worldToShadow = Matrix4x4f::kIdentity;
    out.sphereCenter = Vector3f::kZero;
    out.sphereRadius = kNoSphereRadius;
    sphere = Vector4f(0.0f, 0.0f, 0.0f, kNoSphereRadius * kNoSphereRadius);

    if (!input.casterBounds.IsValid())
    {
        MakeFallbackSplit(out);
        return;
    }

    float scale = 1.0f;
    Matrix4x4f inverseProjection;
    if (stable)
    {
        Matrix4x4f::InvertFull(camera.standardProjection, inverseProjection);
        scale = ComputeStableFitScale(inverseProjection, camera.projectionFar, camera.orthographic, camera.fieldOfView);
    }
    const float range = camera.projectionFar - camera.projectionNear;
    const float t = (scale * camera.shadowDistance - camera.projectionNear) / range;
    if (t <= kCollapsedRange)
    {
        MakeFallbackSplit(out);
        return;
    }
    const float a = input.splitFractions[split] * t;
    const float b = input.splitFractions[split + 1] * t;
    out.splitNear = range * a + camera.projectionNear;
    out.splitFar = range * b + camera.projectionNear;

    Vector3f corners[8];
    GetFrustumCorners(stable ? inverseProjection : camera.clipToWorld, corners);
    GetFrustumSliceCorners(corners, a, b, corners);

    const Vector3f axisX = input.lightToWorld.GetAxisX();
    const Vector3f axisY = input.lightToWorld.GetAxisY();
    const Vector3f axisZ = input.lightToWorld.GetAxisZ();
    dynamic_array<Vector3f> points(kMemTempAlloc);
    Vector3f cameraSpaceCenter = Vector3f::kZero;
    float radius = 0.0f;
    if (stable)
    {
        FrustumSliceBoundingSphere(corners, cameraSpaceCenter, radius);
        out.splitFar = std::min(camera.shadowDistance, std::fabs(cameraSpaceCenter.z) + radius);
        out.sphereCenter = camera.cameraToWorld.MultiplyPoint3(cameraSpaceCenter);
        out.sphereRadius = radius;
    }
    else
    {
        CollectClippedFrustumPoints(corners, axisZ, input.fitBounds, points);
        if (points.empty())
        {
            MakeFallbackSplit(out);
            return;
        }
    }

    const Vector3f boundsCenter = (input.casterBounds.min + input.casterBounds.max) * 0.5f;
    const float halfDiagonal = Magnitude(input.casterBounds.max - input.casterBounds.min) * 0.5f;
    const Vector3f lightPosition = boundsCenter - axisZ * (kLightBackOff * halfDiagonal);
    out.lightMatrix.SetPositionAndBasis(lightPosition, axisX, axisY, axisZ);

    Vector3f boxMin;
    Vector3f boxMax;
    if (stable)
    {
        const Vector3f d = out.sphereCenter - lightPosition;
        const Vector3f c(Dot(d, axisX), Dot(d, axisY), Dot(d, axisZ));
        boxMin = c - Vector3f(radius, radius, radius);
        boxMax = c + Vector3f(radius, radius, radius);
    }
    else
    {
        boxMin = Vector3f::kInfinity;
        boxMax = -Vector3f::kInfinity;
        for (const Vector3f& p : points)
        {
            const Vector3f d = p - lightPosition;
            const Vector3f c(Dot(d, axisX), Dot(d, axisY), Dot(d, axisZ));
            boxMin = Vector3f(std::min(boxMin.x, c.x), std::min(boxMin.y, c.y), std::min(boxMin.z, c.z));
            boxMax = Vector3f(std::max(boxMax.x, c.x), std::max(boxMax.y, c.y), std::max(boxMax.z, c.z));
        }
    }

    const float depth = boxMax.z - boxMin.z;
    float width = boxMax.x - boxMin.x;
    float height = boxMax.y - boxMin.y;
    const float tileWidth = static_cast<float>(input.layout.tileWidth);
    const float tileHeight = static_cast<float>(input.layout.tileHeight);
    if (input.splitCount > 1)
    {
        width += width / tileWidth * kCascadeMarginTexels;
        height += height / tileHeight * kCascadeMarginTexels;
    }
    out.texelWidth = width / tileWidth;
    out.texelHeight = height / tileHeight;

    // Snapped in double precision so that the light moves by whole texels as the camera moves.
    const Vector3f w = out.lightMatrix.MultiplyPoint3((boxMin + boxMax) * 0.5f);
    const double u = static_cast<double>(w.x) * axisX.x + static_cast<double>(w.y) * axisX.y +
                     static_cast<double>(w.z) * axisX.z;
    const double v = static_cast<double>(w.x) * axisY.x + static_cast<double>(w.y) * axisY.y +
                     static_cast<double>(w.z) * axisY.z;
    const float du = static_cast<float>(std::fmod(u, static_cast<double>(out.texelWidth)));
    const float dv = static_cast<float>(std::fmod(v, static_cast<double>(out.texelHeight)));

    const float h = depth * 0.5f;
    out.orthoNear = kOrthoNearFraction * h - std::max(input.nearPlaneOffset, 0.0f) * kNearOffsetScale;
    out.orthoFar = kOrthoFarFraction * h;
    const Vector3f snapped = w - axisX * du - axisY * dv - axisZ * (kLightBackOff * h);
    out.lightMatrix.SetPositionAndBasis(snapped, axisX, axisY, axisZ);

    out.projectionMatrix.MakeOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, out.orthoNear,
                                   out.orthoFar);
    Matrix4x4f lookingDown = out.lightMatrix;
    for (int row = 0; row < 3; ++row)
        lookingDown.Get(row, 2) = -lookingDown.Get(row, 2);
    Matrix4x4f::InvertFull(lookingDown, out.viewMatrix);
    MultiplyMatrices4x4(out.projectionMatrix, out.viewMatrix, out.lightViewProjection);
    ComputeWorldToShadow(out.projectionMatrix, out.viewMatrix, input.reversedDepth, out.worldToShadow);
    out.valid = true;
    sphere = Vector4f(out.sphereCenter.x, out.sphereCenter.y, out.sphereCenter.z, out.sphereRadius * out.sphereRadius);
}

void AssignCastersToSplits(ShadowCasterEntry* casters, size_t casterCount, const ShadowSplit* splits, int splitCount,
                           const Matrix4x4f& lightToWorld, const Vector3f& lightDirection,
                           const CameraCullingParameters& camera, int32_t projection)
{
    const uint32_t all = (1u << splitCount) - 1u;
    for (size_t i = 0; i < casterCount; ++i)
        casters[i].splitMask = all;
    const bool stable = projection == kShadowProjectionStableFit;
    if (!stable && splitCount == 1)
        return;

    const Vector3f axisX = lightToWorld.GetAxisX();
    const Vector3f axisY = lightToWorld.GetAxisY();
    for (int s = 0; s < splitCount; ++s)
    {
        const ShadowSplit& split = splits[s];
        if (!split.valid)
            continue;
        const uint32_t bit = 1u << s;
        if (stable)
        {
            const float sx = Dot(split.sphereCenter, axisX);
            const float sy = Dot(split.sphereCenter, axisY);
            for (size_t i = 0; i < casterCount; ++i)
            {
                const AABB& box = *casters[i].bounds;
                const float dx = Dot(box.m_Center, axisX) - sx;
                const float dy = Dot(box.m_Center, axisY) - sy;
                const float reach = split.sphereRadius + Magnitude(box.m_Extent);
                if (dx * dx + dy * dy > reach * reach)
                    casters[i].splitMask &= ~bit;
            }
        }
        if (splitCount > 1)
        {
            Plane planes[6];
            std::copy(camera.cameraCullPlanes, camera.cameraCullPlanes + 6, planes);
            planes[4].distance -= split.splitNear - camera.nearPlane;
            planes[5].distance += split.splitFar - camera.shadowDistance;
            const bool skip[6] = {true, true, true, true, s == 0, s == splitCount - 1};
            ShadowCasterCullPlanes cull;
            cull.count = 0;
            ComputeShadowCasterCullPlanes(camera.orthographic, planes, camera.clipToWorld, camera.position,
                                          split.splitNear / camera.projectionNear,
                                          split.splitFar / camera.projectionFar, kLightDirectional, lightDirection,
                                          cull, skip);
            for (size_t i = 0; i < casterCount; ++i)
                for (int p = 0; p < cull.count; ++p)
                    if (BoxOutsidePlane(*casters[i].bounds, cull.planes[p]))
                    {
                        casters[i].splitMask &= ~bit;
                        break;
                    }
        }
    }
}

void ComputeShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                   const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                   int32_t lightType, const Vector3f& light, ShadowCasterCullPlanes& out,
                                   const bool skipFlags[6])
{
    const bool directional = lightType == kLightDirectional;
    bool facing[6];
    bool clear[6];
    for (int k = 0; k < 6; ++k)
    {
        Plane plane = frustumPlanes[k];
        if (directional)
        {
            facing[k] = Dot(plane.normal, light) < 0.0f;
            clear[k] = true;
        }
        else
        {
            const float s = Dot(plane.normal, light) + plane.distance;
            facing[k] = s > -kPlaneOnLight;
            clear[k] = !(s > -kPlaneOnLight && s < kPlaneOnLight);
            // A plane just in front of the light is moved through it, so the light stays inside.
            if (s > -kPlaneOnLight && s < 0.0f)
                plane.distance -= s;
        }
        if (facing[k] && !skipFlags[k] && out.count < 10)
            out.planes[out.count++] = plane;
    }
    for (const int* edge : kSilhouetteEdges)
    {
        const int a = edge[0];
        const int b = edge[1];
        if (facing[a] == facing[b] || !clear[a] || !clear[b] || skipFlags[a])
            continue;
        if (out.count >= 10)
            return;
        Plane plane;
        if (MakeSilhouetteEdgePlane(orthographic, frustumPlanes, clipToWorld, nearFraction, farFraction,
                                    cameraPosition, a, b, edge[2], lightType, light, plane))
            out.planes[out.count++] = plane;
    }
}

bool MakeSilhouetteEdgePlane(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                             float nearFraction, float farFraction, const Vector3f& cameraPosition, int a, int b,
                             int e, int32_t lightType, const Vector3f& light, Plane& out)
{
    const Vector3f clip0 = kClipPlaneAxes[a] + kClipPlaneAxes[b] - kClipPlaneAxes[e];
    const Vector3f clip1 = kClipPlaneAxes[a] + kClipPlaneAxes[b] + kClipPlaneAxes[e];
    Vector3f p0 = ClipToWorld(clipToWorld, clip0);
    Vector3f p1 = ClipToWorld(clipToWorld, clip1);
    if (!orthographic)
    {
        p0 = cameraPosition + (p0 - cameraPosition) * (clip0.z < 0.0f ? nearFraction : farFraction);
        p1 = cameraPosition + (p1 - cameraPosition) * (clip1.z < 0.0f ? nearFraction : farFraction);
    }
    const Vector3f edge = p1 - p0;
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(edge);
        const Vector3f direction = length <= kMinimumEdgeLength ? Vector3f::kZero : edge / length;
        normal = Cross(direction, light);
        const float normalLength = Magnitude(normal);
        if (normalLength < kMinimumEdgeNormal)
            return false;
        normal = normal / normalLength;
    }
    else
    {
        // An edge pointing at the light spans no plane with it.
        normal = Cross(edge, light - p0);
        const float normalLength = Magnitude(normal);
        if (!(normalLength > kMinimumEdgeLength))
            return false;
        normal = normal / normalLength;
    }
    float distance = -Dot(normal, p0);
    if (Dot(normal, frustumPlanes[a].normal + frustumPlanes[b].normal) < 0.0f)
    {
        normal = -normal;
        distance = -distance;
    }
    out = Plane(normal, distance);
    return true;
}
