#pragma once
// The projections of a light's shadow map: six cube faces for a point light, one frustum for a spot
// or area light, one orthographic projection per cascade for a directional light (fitted tightly
// around the casters, or to a sphere that moves by whole texels only), the world-to-shadow
// matrices receivers sample with, and which cascade each caster is drawn in. Also the culling
// volume of a light's casters, built from the camera frustum and its silhouette as the light sees
// it.
//
// Pure functions on the caller's records: the shadow map set-up job calls them on a worker, the
// caster culling on the main thread.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

struct CameraCullingParameters;
struct ShadowCasterEntry;

// Rows of each cube face's view rotation (right, up, back), faces +X, -X, +Y, -Y, +Z, -Z.
extern const Vector3f kCubeFaceBasis[6][3];

// One cascade of a directional light's shadow map.
struct ShadowSplit
{
    bool valid;
    // Columns: the light's axes and the split's light position.
    Matrix4x4f lightMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f lightViewProjection;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter;
    float sphereRadius;
    // World units per shadow map texel.
    float texelWidth;
    float texelHeight;
    float splitNear;
    float splitFar;
    float orthoNear;
    float orthoFar;
};

// Up to ten culling planes of a light's casters.
struct ShadowCasterCullPlanes
{
    int count;
    Plane planes[10];
};

// The near plane of point and spot shadow projections: max(min(0.01 range, 0.1), shadowNearPlane).
float ComputeLocalShadowNearPlane(float range, float shadowNearPlane);
// The face views (the basis rows times a translation to the light), their forward axes (the
// negated back rows) and the 90 degree projections out to 1.01 x range.
void ComputePointLightShadowMatrices(const Vector3f& lightPosition, float range, float shadowNearPlane,
                                     Matrix4x4f views[6], Matrix4x4f projections[6], Vector3f forwards[6]);
// View = scale (1, 1, -1) x worldToLight, the projection from the spot cotangent out to the range,
// and T x projection x view, T mapping clip space to 0..1 (its depth row negated with reversed
// depth).
void ComputeSpotLightShadowMatrices(const Matrix4x4f& worldToLight, float spotCotangent, float range,
                                    float shadowNearPlane, bool reversedDepth, Matrix4x4f& view,
                                    Matrix4x4f& projection, Matrix4x4f& worldToShadow);
// T x projection x view.
void ComputeWorldToShadow(const Matrix4x4f& projection, const Matrix4x4f& view, bool reversedDepth,
                          Matrix4x4f& worldToShadow);

// Cascade atlas: 2 splits 2 x 1 tiles, 4 splits 2 x 2, else 1 x 1; tiles of map size / count.
struct ShadowAtlasLayout
{
    int columns;
    int rows;
    int tileWidth;
    int tileHeight;
};
ShadowAtlasLayout ComputeShadowAtlasLayout(int splitCount, int mapWidth, int mapHeight);
// The atlas matrix of the tile at column c and row r: x scaled by 1 / columns and moved by
// c / columns, y likewise with rows.
void ComputeAtlasWorldToShadow(const ShadowAtlasLayout& layout, int column, int row, const Matrix4x4f& worldToShadow,
                               Matrix4x4f& out);

// How much farther than the shadow distance a stable-fit sphere's slices must reach so that the
// sphere covers the shadow distance: 1 when the inverse projection's far corner has no usable w.
float ComputeStableFitScale(const Matrix4x4f& inverseStandardProjection, float projectionFar, bool orthographic,
                            float fieldOfViewDegrees);

// What a directional light's cascade fitting reads.
struct DirectionalShadowFitInput
{
    // 0 close fit, 1 stable fit.
    int32_t projection;
    const CameraCullingParameters* camera;
    // The bounds of every caster of the job (the light matrix sits behind their centre).
    MinMaxAABB casterBounds;
    // The receivers' bounds passed when the job started: close fit clips the cascade to them.
    MinMaxAABB fitBounds;
    // Its x, y and z columns are the light's axes; the light shines along z.
    Matrix4x4f lightToWorld;
    float nearPlaneOffset;
    // splitCount + 1 fractions of the shadow range.
    float splitFractions[5];
    int splitCount;
    ShadowAtlasLayout layout;
    bool reversedDepth;
};

// Fits split `split`: invalid when there are no casters, when the shadow range collapses or when a
// close fit finds nothing of the slice inside the bounds. sphere is what the receivers get for the
// split: (centre, squared radius), (0, 0, 0, 1e18) for close-fit and invalid splits.
void FitDirectionalShadowSplit(const DirectionalShadowFitInput& input, int split, ShadowSplit& out, Vector4f& sphere);

// Sets the split mask of every caster: the lowest splitCount bits, less the stable-fit splits whose
// sphere it misses seen along the light, less the splits (with several) whose culling planes it
// lies outside of.
void AssignCastersToSplits(ShadowCasterEntry* casters, size_t casterCount, const ShadowSplit* splits, int splitCount,
                           const Matrix4x4f& lightToWorld, const Vector3f& lightDirection,
                           const CameraCullingParameters& camera, int32_t projection);

// The planes that bound what can throw a shadow into the frustum: the frustum planes facing the
// light (skipFlags[k] set leaves plane k out) and the planes through the silhouette edges. For a
// directional light `light` is its direction, else its position. Appends to out up to ten.
void ComputeShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                   const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                   int32_t lightType, const Vector3f& light, ShadowCasterCullPlanes& out,
                                   const bool skipFlags[6]);
// The plane through the edge between frustum planes a and b (e the third plane of its end points)
// that contains the light's direction or position, facing the frustum. False when none is made.
bool MakeSilhouetteEdgePlane(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                             float nearFraction, float farFraction, const Vector3f& cameraPosition, int a, int b,
                             int e, int32_t lightType, const Vector3f& light, Plane& out);
