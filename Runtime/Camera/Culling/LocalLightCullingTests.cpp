// Culling of spot and point lights into active lights: the visibility test with its off-screen fades,
// the screen rectangles per eye, the depth and shadow state of the records, the order of the passes
// and what the light-culling callbacks see, with and without job workers.
#include "Runtime/Camera/Culling/LocalLightCulling.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/Testing/ShadowTestCamera.h"
#include "Runtime/Camera/Culling/Testing/WallOcclusion.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// A camera at the origin looking down +z: 60 degrees, square, near 0.3, far 100.
SceneCullingParameters MakeCamera(float eyeShift = 0.0f)
{
    SceneCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    Matrix4x4f projection;
    projection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f view;
    view.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, view, viewProjection);
    Plane planes[6];
    PlanesFromMatrix(viewProjection, planes);
    parameters.SetCullingPlanes(0xFFFFFFFFu, planes, 6);
    parameters.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    parameters.cullingMatrix = viewProjection;
    parameters.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    parameters.nearPlaneDistance = 0.3f;
    parameters.farPlaneDistance = 100.0f;
    parameters.shadowDistance = 50.0f;
    parameters.eyeViewProjection[0] = viewProjection;
    parameters.eyeViewProjection[1] = viewProjection;
    if (eyeShift != 0.0f)
    {
        parameters.stereo = true;
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f shifted = view;
            shifted.Get(0, 3) = eye == 0 ? eyeShift : -eyeShift;
            MultiplyMatrices4x4(projection, shifted, parameters.eyeViewProjection[eye]);
        }
    }
    return parameters;
}

// Spot and point lights built by hand, in gathering order; the records go away with the set.
struct LocalLights
{
    CullableLights cullable;
    ActiveLights active;
    ~LocalLights()
    {
        active.ReleaseLights();
        for (SharedLightData* light : cullable.local)
            light->Release();
    }

    SharedLightData& Add(int32_t type, const Vector3f& position, float range, float spotAngle = 30.0f)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = type;
        light->m_Range = range;
        light->m_SpotAngle = spotAngle;
        light->m_LightToWorld.MakeTranslation(position);
        light->m_WorldToLight.MakeTranslation(-position);
        Light::UpdateDerivedData(*light);
        cullable.local.push_back(light);
        const float radius = type == kLightPoint ? range : range * light->m_SpotInvCosine;
        cullable.localSpheres.push_back(Sphere(position, radius));
        cullable.localShadows.push_back(0);
        return *light;
    }

    void Cull(const SceneCullingParameters& parameters, CameraCullData* results = nullptr)
    {
        LocalLightCullingOutput output;
        JobToken token;
        const JobToken none;
        ScheduleLocalLightCulling(token, results, parameters, cullable, output, none);
        WaitJobToken(token);
        AddLocalActiveLights(results, parameters, cullable, output, active);
    }

    // The record of a light, or null when it is not active.
    const ActiveLight* Find(const SharedLightData& light) const
    {
        for (const ActiveLight& record : active.lights)
            if (record.lightData == &light)
                return &record;
        return nullptr;
    }
};

// The left culling plane goes through the camera; this point lies the given distance outside it
// and inside every other plane.
Vector3f OutsideLeftPlane(const SceneCullingParameters& parameters, float distance)
{
    const Vector3f inside(0.0f, 0.0f, 20.0f);
    int left = 0;
    for (int i = 0; i < 4; ++i)
        if (parameters.cullingPlanes[i].normal.x > 0.5f)
            left = i;
    const Plane& plane = parameters.cullingPlanes[left];
    const float d = plane.GetDistanceToPoint(inside);
    return inside - plane.normal * (d + distance);
}
} // namespace

TEST(LocalLightCulling, LightsNearTheViewFadeByTheirDistanceOutsideAndFartherOnesDrop)
{
    const SceneCullingParameters camera = MakeCamera();
    struct Case
    {
        float radiiOutside;
        bool active;
        float fade;
    };
    const Case cases[] = {{1.5f, true, 0.5f}, {1.25f, true, 0.75f}, {2.001f, false, 0.0f}, {2.5f, false, 0.0f}};
    for (const Case& c : cases)
    {
        LocalLights lights;
        const SharedLightData& light = lights.Add(kLightPoint, OutsideLeftPlane(camera, 2.0f * c.radiiOutside), 2.0f);
        lights.Cull(camera);
        const ActiveLight* record = lights.Find(light);
        ASSERT_EQ(c.active, record != nullptr) << c.radiiOutside;
        if (!c.active)
            continue;
        EXPECT_EQ(1, lights.active.offscreenPointCount);
        EXPECT_EQ(0, lights.active.pointCount);
        EXPECT_TRUE(record->offscreen);
        EXPECT_FALSE(record->isVisible);
        EXPECT_NEAR(c.fade, record->fade, 1e-4f) << c.radiiOutside;
        EXPECT_EQ(Rectf(0, 0, 0, 0), record->screenRects[0]);
    }
}

TEST(LocalLightCulling, ALightBehindTheCameraCoversNothingAndIsOffscreenUnfaded)
{
    LocalLights lights;
    // Its sphere reaches the side planes but its cube lies wholly behind the near plane.
    const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0.0f, 0.0f, -3.0f), 2.5f);
    lights.Cull(MakeCamera());
    const ActiveLight* record = lights.Find(light);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->offscreen);
    EXPECT_EQ(1.0f, record->fade);
    EXPECT_EQ(0, lights.active.pointCount);
    EXPECT_EQ(1, lights.active.offscreenPointCount);
}

TEST(LocalLightCulling, AnOnScreenPointLightGetsItsRectangleBoundsAndDepthFlags)
{
    LocalLights lights;
    const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    lights.Cull(MakeCamera());
    const ActiveLight* record = lights.Find(light);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->isVisible);
    EXPECT_FALSE(record->offscreen);
    EXPECT_EQ(1, lights.active.pointCount);
    // The cube's nearest face at z 9 spans ±1 there: cot(30°) / 9 in clip space.
    const float half = (1.0f / std::tan(3.14159265f / 6.0f)) / 9.0f;
    EXPECT_NEAR((1.0f - half) * 0.5f, record->screenRects[0].x, 1e-5f);
    EXPECT_NEAR(half, record->screenRects[0].width, 1e-5f);
    EXPECT_NEAR(half, record->screenRects[0].height, 1e-5f);
    EXPECT_EQ(Vector3f(0, 0, 10), record->worldBounds.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), record->worldBounds.m_Extent);
    EXPECT_FALSE(record->crossesNearPlane);
    EXPECT_FALSE(record->crossesFarPlane);
    EXPECT_TRUE(record->shadowsInRange);
    EXPECT_EQ(-1, record->shadowCullIndex);
    EXPECT_EQ(2, light.GetRefCount());
}

// A point light's cube cut by the near plane: the rectangle bounds the part in front of it, whose
// widest reach is where the cube's side edges cross the plane. The cube spans x -0.5..1.5,
// y -1.3..0.7 and z -0.4..1.6; the cut lies at 0.3 less a slack of 1e-4 * (0.3 + range).
TEST(LocalLightCulling, APointLightCutByTheNearPlaneBoundsThePartInFrontOfIt)
{
    LocalLights lights;
    const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0.5f, -0.3f, 0.6f), 1.0f);
    Rectf rects[2];
    uint8_t eyeMask = 0;
    ComputeLightScreenRects(MakeCamera(), light, rects, eyeMask);
    EXPECT_EQ(1, eyeMask);
    const float scale = 1.0f / std::tan(3.14159265f / 6.0f) / (0.3f - 1e-4f * 1.3f);
    const float minX = -0.5f * scale, maxX = 1.5f * scale, minY = -1.3f * scale, maxY = 0.7f * scale;
    EXPECT_NEAR((1.0f + minX) * 0.5f, rects[0].x, 1e-3f);
    EXPECT_NEAR((1.0f + minY) * 0.5f, rects[0].y, 1e-3f);
    EXPECT_NEAR((maxX - minX) * 0.5f, rects[0].width, 1e-3f);
    EXPECT_NEAR((maxY - minY) * 0.5f, rects[0].height, 1e-3f);
}

// Hulls wholly in front of the near plane, on screen and far off it, for both eyes of a tilted
// stereo camera: each rectangle must be, to the bit, the bounds of the hull's corners projected one by one
// in single precision, x, y and w each summed left to right and divided through 1 / w.
TEST(LocalLightCulling, UnclippedHullRectanglesAreTheExactBoundsOfTheProjectedCorners)
{
    // Tilted eyes, so that every term of the sums counts and their order shows.
    SceneCullingParameters camera = MakeCamera(0.25f);
    Matrix4x4f tilt;
    tilt.MakeFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.147f, 0.098f, 0.984f));
    for (int eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f untilted = camera.eyeViewProjection[eye];
        MultiplyMatrices4x4(untilted, tilt, camera.eyeViewProjection[eye]);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> side(-30.0f, 30.0f);
    std::uniform_real_distribution<float> depth(6.0f, 60.0f);
    std::uniform_real_distribution<float> range(0.2f, 5.0f);
    LocalLights lights;
    int compared = 0;
    for (int i = 0; i < 64; ++i)
    {
        const int32_t type = i % 4 == 0 ? kLightSpot : kLightPoint;
        const float reach = range(random);
        const Vector3f position(side(random), side(random), depth(random));
        const SharedLightData& light = lights.Add(type, position, reach);
        std::vector<Vector3f> corners;
        if (type == kLightSpot)
        {
            const float s = reach / light.m_SpotCotangent;
            corners = {position, light.m_LightToWorld.MultiplyPoint3(Vector3f(-s, -s, reach)),
                       light.m_LightToWorld.MultiplyPoint3(Vector3f(s, -s, reach)),
                       light.m_LightToWorld.MultiplyPoint3(Vector3f(s, s, reach)),
                       light.m_LightToWorld.MultiplyPoint3(Vector3f(-s, s, reach))};
        }
        else
        {
            for (int c = 0; c < 8; ++c)
                corners.push_back(Vector3f(position.x + ((c & 1) ? reach : -reach),
                                           position.y + ((c & 2) ? reach : -reach),
                                           position.z + ((c & 4) ? reach : -reach)));
        }
        Rectf rects[2];
        uint8_t eyeMask = 0;
        ComputeLightScreenRects(camera, light, rects, eyeMask);
        ASSERT_EQ(3, eyeMask) << "light " << i;
        for (int eye = 0; eye < 2; ++eye)
        {
            const float* m = camera.eyeViewProjection[eye].m_Data;
            float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const Vector3f& q : corners)
            {
                const float x = m[0] * q.x + m[4] * q.y + m[8] * q.z + m[12];
                const float y = m[1] * q.x + m[5] * q.y + m[9] * q.z + m[13];
                const float w = m[3] * q.x + m[7] * q.y + m[11] * q.z + m[15];
                const float inverseW = 1.0f / w;
                minX = std::min(minX, x * inverseW);
                maxX = std::max(maxX, x * inverseW);
                minY = std::min(minY, y * inverseW);
                maxY = std::max(maxY, y * inverseW);
            }
            EXPECT_EQ((1.0f + minX) * 0.5f, rects[eye].x) << "light " << i << " eye " << eye;
            EXPECT_EQ((1.0f + minY) * 0.5f, rects[eye].y) << "light " << i << " eye " << eye;
            EXPECT_EQ((maxX - minX) * 0.5f, rects[eye].width) << "light " << i << " eye " << eye;
            EXPECT_EQ((maxY - minY) * 0.5f, rects[eye].height) << "light " << i << " eye " << eye;
            ++compared;
        }
    }
    EXPECT_EQ(128, compared);
    // The two eyes see the same light at different places.
    Rectf rects[2];
    uint8_t eyeMask = 0;
    ComputeLightScreenRects(camera, *lights.cullable.local[1], rects, eyeMask);
    EXPECT_NE(rects[0].x, rects[1].x);
}

TEST(LocalLightCulling, RecordsComeSpotsFirstThenPointsThenOffscreenSpotsAndPoints)
{
    const SceneCullingParameters camera = MakeCamera();
    LocalLights lights;
    SharedLightData& farPoint = lights.Add(kLightPoint, OutsideLeftPlane(camera, 3.0f), 2.0f);
    SharedLightData& point = lights.Add(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    SharedLightData& spot = lights.Add(kLightSpot, Vector3f(0, 0, 0.2f), 10.0f);
    SharedLightData& farSpot = lights.Add(kLightSpot, Vector3f(0, 0, -40), 12.0f);
    // Beyond the far plane by twice its radius but only just outside the right plane: it passes the
    // visibility test, yet its nearest point lies past the far distance.
    const Plane& right = camera.cullingPlanes[1];
    const float beyondX = (-1.0f - right.distance - right.normal.z * 110.0f) / right.normal.x;
    SharedLightData& beyond = lights.Add(kLightPoint, Vector3f(beyondX, 0, 110), 5.0f);
    lights.Cull(camera);
    ASSERT_EQ(5u, lights.active.lights.size());
    EXPECT_EQ(&spot, lights.active.lights[0].lightData);
    EXPECT_EQ(&point, lights.active.lights[1].lightData);
    EXPECT_EQ(&beyond, lights.active.lights[2].lightData);
    EXPECT_EQ(&farSpot, lights.active.lights[3].lightData);
    EXPECT_EQ(&farPoint, lights.active.lights[4].lightData);
    EXPECT_EQ(1, lights.active.spotCount);
    EXPECT_EQ(2, lights.active.pointCount);
    EXPECT_EQ(1, lights.active.offscreenSpotCount);
    EXPECT_EQ(1, lights.active.offscreenPointCount);
    // The spot light reaches in front of the near plane; the far point light lies beyond the far
    // distance and lights nothing there.
    EXPECT_TRUE(lights.active.lights[0].crossesNearPlane);
    EXPECT_TRUE(lights.active.lights[2].crossesFarPlane);
    EXPECT_FALSE(lights.active.lights[2].isVisible);
    EXPECT_EQ(Rectf(0, 0, 0, 0), lights.active.lights[2].screenRects[0]);
    EXPECT_FALSE(lights.active.lights[2].shadowsInRange);
    // The spot light's bounds hold its apex and its far corners.
    const AABB& bounds = lights.active.lights[0].worldBounds;
    const float s = 10.0f / spot.m_SpotCotangent;
    EXPECT_NEAR(s, bounds.m_Extent.x, 1e-4f);
    EXPECT_NEAR(5.0f, bounds.m_Extent.z, 1e-4f);
    EXPECT_NEAR(5.2f, bounds.m_Center.z, 1e-4f);
}

TEST(LocalLightCulling, AMixedLightStaysOnScreenOnlyWhileItsShadowsAreInRange)
{
    struct Case
    {
        float shadowDistance;
        bool visible;
    };
    // The light's nearest point lies at depth 9.
    const Case cases[] = {{50.0f, true}, {9.5f, true}, {8.5f, false}, {0.1f, false}};
    for (const Case& c : cases)
    {
        SceneCullingParameters camera = MakeCamera();
        camera.shadowDistance = c.shadowDistance;
        LocalLights lights;
        SharedLightData& light = lights.Add(kLightPoint, Vector3f(0, 0, 10), 1.0f);
        light.m_BakedIndex = 3;
        light.m_Lightmapping = kLightmappingMixed;
        lights.Cull(camera);
        const ActiveLight* record = lights.Find(light);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(kLightmapClassMixed, record->lightmapClass);
        EXPECT_EQ(c.visible, record->isVisible) << c.shadowDistance;
        EXPECT_EQ(c.visible, record->shadowsInRange) << c.shadowDistance;
        EXPECT_EQ(c.visible, record->screenRects[0].width > 0.0f) << c.shadowDistance;
    }
}

TEST(LocalLightCulling, AShadowCullingSphereKeepsOnlyLightsThatTouchIt)
{
    SceneCullingParameters camera = MakeCamera();
    camera.useShadowCullingSphere = true;
    camera.shadowCullingSphere = Sphere(Vector3f(0, 0, 20), 5.0f);
    // Lights of radius 1 against the sphere of radius 5 at z 20: reaching into it, touching it at
    // z 14 exactly, and half a unit or more apart.
    const struct
    {
        float z;
        bool inRange;
    } cases[] = {{14.5f, true}, {14.0f, true}, {13.5f, false}, {10.0f, false}};
    for (const auto& c : cases)
    {
        LocalLights lights;
        const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0, 0, c.z), 1.0f);
        lights.Cull(camera);
        EXPECT_EQ(c.inRange, lights.Find(light)->shadowsInRange) << c.z;
    }
}

// Against the one plane x >= 0, a point light of radius 2 is on screen while its sphere reaches over
// the plane, off screen from touching it (fade 1) until twice its radius away (fade 0, dropped there).
TEST(LocalLightCulling, TheVisibleAndOffscreenRangesEndExactlyAtTheirDistances)
{
    SceneCullingParameters camera = MakeCamera();
    const Plane plane(1, 0, 0, 0);
    camera.SetCullingPlanes(0xFFFFFFFFu, &plane, 1);
    struct Case
    {
        float x;
        bool active;
        bool visible;
        float fade;
    };
    const Case cases[] = {{-1.5f, true, true, 1.0f}, {-2.0f, true, false, 1.0f}, {-3.5f, true, false, 0.25f},
                          {-4.0f, false, false, 0.0f}};
    for (const Case& c : cases)
    {
        LocalLights lights;
        const SharedLightData& light = lights.Add(kLightPoint, Vector3f(c.x, 0, 10), 2.0f);
        lights.Cull(camera);
        const ActiveLight* record = lights.Find(light);
        ASSERT_EQ(c.active, record != nullptr) << c.x;
        if (!c.active)
            continue;
        EXPECT_EQ(c.visible, record->isVisible) << c.x;
        EXPECT_EQ(c.visible ? 1 : 0, lights.active.pointCount) << c.x;
        EXPECT_EQ(c.fade, record->fade) << c.x;
    }
}

// A light whose nearest point lies at the far distance still lights what is there; half a unit
// farther it does not. Only the side plane culls here, so that the far plane's own test stays out.
TEST(LocalLightCulling, ALightReachingBackToTheFarDistanceStaysVisible)
{
    SceneCullingParameters camera = MakeCamera();
    const Plane plane(1, 0, 0, 0);
    camera.SetCullingPlanes(0xFFFFFFFFu, &plane, 1);
    for (const float z : {101.0f, 101.5f})
    {
        LocalLights lights;
        const SharedLightData& light = lights.Add(kLightPoint, Vector3f(1, 0, z), 1.0f);
        lights.Cull(camera);
        const ActiveLight* record = lights.Find(light);
        ASSERT_NE(nullptr, record) << z;
        EXPECT_EQ(z == 101.0f, record->isVisible) << z;
    }
}

// Shadows need a shadow distance beyond the near plane: one at the near plane itself has none.
TEST(LocalLightCulling, ShadowsNeedAShadowDistancePastTheNearPlane)
{
    for (const float shadowDistance : {0.3f, 0.31f})
    {
        SceneCullingParameters camera = MakeCamera();
        camera.shadowDistance = shadowDistance;
        LocalLights lights;
        // Its nearest point is 0.8 in front of the camera, well within any shadow distance.
        const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0, 0, 0.2f), 1.0f);
        lights.Cull(camera);
        ASSERT_NE(nullptr, lights.Find(light));
        EXPECT_EQ(shadowDistance > 0.3f, lights.Find(light)->shadowsInRange) << shadowDistance;
    }
}

// A spot pointing away from the stable-fit sphere touches it with its sphere but not with its cone's
// box: the camera's shadow volume leaves its shadows out, while a point light whose box reaches into
// the sphere keeps them.
TEST(LocalLightCulling, WithAShadowCullingSphereALightsBoundsMustLieInTheCamerasShadowVolume)
{
    ShadowCullData volume;
    volume.useSphere = true;
    volume.shadowSphere = Sphere(Vector3f(0, 0, 5), 3.0f);
    volume.shadowSphereSquaredRadius = 9.0f;
    struct Case
    {
        int32_t type;
        float z;
        float range;
        bool withVolume;
        bool shadowsInRange;
    };
    const Case cases[] = {
        // The cone's box spans z 10 to 20; its sphere of radius 10.35 reaches the culling sphere.
        {kLightSpot, 10.0f, 10.0f, true, false},
        {kLightSpot, 10.0f, 10.0f, false, true},
        // The point light's box reaches down to z 6.5, inside the sphere.
        {kLightPoint, 7.5f, 1.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.withVolume ? " with" : " without") << " volume");
        SceneCullingParameters camera = MakeCamera();
        camera.useShadowCullingSphere = true;
        camera.shadowCullingSphere = volume.shadowSphere;
        camera.shadowCullVolume = c.withVolume ? &volume : nullptr;
        LocalLights lights;
        const SharedLightData& light = lights.Add(c.type, Vector3f(0, 0, c.z), c.range);
        lights.Cull(camera);
        const ActiveLight* record = lights.Find(light);
        ASSERT_NE(nullptr, record);
        EXPECT_TRUE(record->isVisible);
        EXPECT_EQ(c.shadowsInRange, record->shadowsInRange);
    }
}

TEST(LocalLightCulling, StereoCullingGivesEachEyeItsRectangle)
{
    LocalLights lights;
    const SharedLightData& light = lights.Add(kLightPoint, Vector3f(0, 0, 10), 1.0f);
    lights.Cull(MakeCamera(0.5f));
    const ActiveLight* record = lights.Find(light);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->stereo);
    EXPECT_GT(record->screenRects[0].width, 0.0f);
    EXPECT_GT(record->screenRects[1].width, 0.0f);
    // The eyes sit on either side, so the light moves in opposite directions on their screens.
    EXPECT_GT(record->screenRects[0].x, 0.5f - record->screenRects[0].width * 0.5f);
    EXPECT_LT(record->screenRects[1].x, 0.5f - record->screenRects[1].width * 0.5f);
    EXPECT_NEAR(record->screenRects[0].width, record->screenRects[1].width, 1e-5f);
}

namespace
{
struct PassSeen
{
    int32_t count;
    int32_t first;
    int32_t records;
};
std::vector<PassSeen> g_PassesSeen;

void RecordPass(const LightCullingDepthContext* depth, CameraCullData*, ActiveLights* lights, int32_t* count,
                int32_t first)
{
    EXPECT_EQ(Vector3f(0, 0, 1), depth->planeNormal);
    g_PassesSeen.push_back({*count, first, static_cast<int32_t>(lights->lights.size())});
    // A callback may add records of the pass's kind: copy the pass's first record once more.
    if (*count > 0)
    {
        ActiveLight copy = lights->lights[first];
        copy.lightData->AddRef();
        lights->lights.push_back(copy);
        ++*count;
    }
}
} // namespace

TEST(LocalLightCulling, TheLightCullingCallbacksSeeEachPassAndMayAddRecords)
{
    g_PassesSeen.clear();
    GetEngineCallbackLists().lightCulling.Register(&RecordPass);
    {
        LocalLights lights;
        lights.Add(kLightPoint, Vector3f(0, 0, 10), 1.0f);
        lights.Add(kLightSpot, Vector3f(0, 0, 5), 10.0f);
        lights.Add(kLightPoint, Vector3f(2, 0, 10), 1.0f);
        lights.Cull(MakeCamera());
        ASSERT_EQ(2u, g_PassesSeen.size());
        EXPECT_EQ(1, g_PassesSeen[0].count);
        EXPECT_EQ(0, g_PassesSeen[0].first);
        EXPECT_EQ(1, g_PassesSeen[0].records);
        // The point pass starts after the spot light and the callback's copy.
        EXPECT_EQ(2, g_PassesSeen[1].count);
        EXPECT_EQ(2, g_PassesSeen[1].first);
        EXPECT_EQ(4, g_PassesSeen[1].records);
        EXPECT_EQ(2, lights.active.spotCount);
        EXPECT_EQ(3, lights.active.pointCount);
        EXPECT_EQ(5u, lights.active.lights.size());
    }
    GetEngineCallbackLists().lightCulling.Unregister(&RecordPass);
}

namespace
{
struct CulledRecord
{
    const SharedLightData* light;
    bool visible;
    float fade;
    Rectf rect;
};

std::vector<CulledRecord> CullScatteredLights(int workers)
{
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    std::vector<CulledRecord> records;
    {
        LocalLights lights;
        std::mt19937 random(84);
        std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
        std::uniform_real_distribution<float> range(0.5f, 8.0f);
        for (int i = 0; i < 400; ++i)
            lights.Add(i % 3 == 0 ? kLightSpot : kLightPoint,
                       Vector3f(coordinate(random), coordinate(random), coordinate(random)), range(random));
        lights.Cull(MakeCamera());
        for (const ActiveLight& record : lights.active.lights)
            records.push_back({record.lightData, record.isVisible, record.fade, record.screenRects[0]});
        // Every record holds one reference besides the set's own.
        for (const ActiveLight& record : lights.active.lights)
            EXPECT_EQ(2, record.lightData->GetRefCount());
        lights.active.ReleaseLights();
        for (SharedLightData* light : lights.cullable.local)
            EXPECT_EQ(1, light->GetRefCount());
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
    return records;
}
} // namespace

TEST(LocalLightCulling, RecordsAreTheSameWithAndWithoutWorkers)
{
    const std::vector<CulledRecord> alone = CullScatteredLights(0);
    const std::vector<CulledRecord> shared = CullScatteredLights(4);
    ASSERT_GT(alone.size(), 20u);
    ASSERT_EQ(alone.size(), shared.size());
    int offscreen = 0;
    for (size_t i = 0; i < alone.size(); ++i)
    {
        // The lights are new records in each run: compare by position in gathering order.
        EXPECT_EQ(alone[i].visible, shared[i].visible) << i;
        EXPECT_EQ(alone[i].fade, shared[i].fade) << i;
        EXPECT_EQ(alone[i].rect, shared[i].rect) << i;
        offscreen += alone[i].visible ? 0 : 1;
    }
    EXPECT_GT(offscreen, 0);
}

// A point light in front of the wall and one behind it, both in view, culled after the cull's
// occlusion query as CullLights schedules them: a query that runs hides the one behind; one that
// fails (occlusion off for this cull) leaves both lit, though the lights were scheduled while the
// flag was still on. The query either runs as a worker takes it, many times so that it comes
// before, while and after the lights are scheduled, or is held until they are.
TEST(LocalLightCulling, WithOcclusionTurnedOffByTheQueryALightBehindTheWallStaysLit)
{
    const SceneCullingParameters camera = MakeCamera();
    struct Case
    {
        bool queryFails;
        bool held;
        int runs;
    };
    const Case cases[] = {{false, false, 50}, {true, false, 50}, {false, true, 1}, {true, true, 1}};
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    for (const Case& c : cases)
        for (int run = 0; run < c.runs; ++run)
        {
            SCOPED_TRACE(std::string("query fails ") + (c.queryFails ? "yes" : "no") + ", held " + (c.held ? "yes" : "no") +
                         ", run " + std::to_string(run));
            LocalLights lights;
            const SharedLightData& front = lights.Add(kLightPoint, Vector3f(0.0f, 0.0f, 20.0f), 5.0f);
            const SharedLightData& behind = lights.Add(kLightPoint, Vector3f(0.0f, 0.0f, 80.0f), 5.0f);
            WallOcclusion wall;
            wall.queryFails = c.queryFails;
            wall.held = c.held;
            SetOcclusionInterface(&wall);
            CameraCullData results;
            results.Init();
            wall.PrepareCull(results);
            ScheduleOcclusionQueryJobs(results.occlusionToken, camera, results);
            LocalLightCullingOutput output;
            JobToken token;
            ScheduleLocalLightCulling(token, &results, camera, lights.cullable, output, results.occlusionToken);
            if (c.held)
                wall.Open();
            WaitJobToken(token);
            AddLocalActiveLights(&results, camera, lights.cullable, output, lights.active);
            SetOcclusionInterface(nullptr);
            EXPECT_EQ(!c.queryFails, results.useOcclusionCulling);
            const ActiveLight* frontRecord = lights.Find(front);
            ASSERT_NE(frontRecord, nullptr);
            EXPECT_TRUE(frontRecord->isVisible);
            const ActiveLight* behindRecord = lights.Find(behind);
            EXPECT_EQ(c.queryFails, behindRecord != nullptr && behindRecord->isVisible);
            results.Release();
            if (testing::Test::HasFailure())
                break;
        }
    DestroyMainJobWorkerPool();
}

namespace
{
const bool g_LightClassForCullingTests = AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);

// Point lights of the scene's light list, each on a game object of its own, for the camera's whole
// light cull.
class CullLightsTest : public LightingTestFixtures::LightComponentTest
{
protected:
    Light* NewPointLight(const Vector3f& position, float range)
    {
        Light* light = NewLightOfType(kLightPoint, position);
        light->GetWritableLightData().m_Range = range;
        light->RefreshAfterChange();
        return light;
    }
};

// The shadow side of MakeCamera's view: the shadow tests' camera at the origin, turned to look down
// +z, its shadows reaching 50 of its 100 units.
CameraCullingParameters MakeShadowCamera()
{
    CameraCullingParameters camera = ShadowTesting::MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), 50.0f);
    camera.shadowDistanceOverProjectionFar = 0.5f;
    camera.forward = Vector3f(0.0f, 0.0f, 1.0f);
    Matrix4x4f view;
    view.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    camera.cameraToWorld = view;
    MultiplyMatrices4x4(camera.standardProjection, view, camera.cullingWorldToClip);
    camera.worldToClip = camera.cullingWorldToClip;
    Matrix4x4f::InvertFull(camera.cullingWorldToClip, camera.clipToWorld);
    Matrix4x4f shadowProjection;
    shadowProjection.MakePerspective(60.0f, 1.0f, 0.3f, 50.0f);
    Matrix4x4f shadowClip;
    MultiplyMatrices4x4(shadowProjection, view, shadowClip);
    PlanesFromMatrix(shadowClip, camera.cameraCullPlanes);
    PlanesFromMatrix(camera.cullingWorldToClip, camera.shadowCullPlanes);
    return camera;
}

// A spot and a point light with shadows, each with a caster in its own volume and out of the
// other's: with shadows in the quality and a path that draws them, each light gets its shadow record
// (spots first, as the active lights list them) and its own caster; without shadows in the quality,
// or on the vertex-lit path, neither gets one.
TEST_F(CullLightsTest, ShadowedSpotAndPointLightsEachGetTheirShadowRecordAndTheirOwnCasters)
{
    Light* spot = NewLightOfType(kLightSpot, Vector3f(-5.0f, 0.0f, 20.0f));
    spot->GetWritableLightData().m_Range = 10.0f;
    spot->GetWritableLightData().m_SpotAngle = 30.0f;
    Light* point = NewPointLight(Vector3f(5.0f, 0.0f, 20.0f), 5.0f);
    for (Light* light : {spot, point})
    {
        light->GetWritableLightData().m_Shadows.m_Type = kLightShadowsHard;
        light->RefreshAfterChange();
    }
    // The spot shines along +z: 4 units down its axis; the point's 2 units from it.
    const AABB casterBounds[2] = {AABB(Vector3f(-5.0f, 0.0f, 24.0f), Vector3f(0.25f, 0.25f, 0.25f)),
                                  AABB(Vector3f(5.0f, 0.0f, 22.0f), Vector3f(0.25f, 0.25f, 0.25f))};
    std::vector<std::unique_ptr<CullTestRenderer>> casters;
    std::vector<SceneNode> nodes;
    for (const AABB& bounds : casterBounds)
    {
        casters.push_back(std::make_unique<CullTestRenderer>(static_cast<uint8_t>(kRendererTypeMesh), 0, bounds));
        casters.back()->GetRendererData().castShadows = 1;
        nodes.push_back(SceneNode{casters.back().get(), 0, -1, 0, 0, 0, 0});
    }
    const struct
    {
        const char* what;
        int32_t qualityShadows;
        int32_t renderingPath;
        bool shadowed;
    } cases[] = {
        {"forward with shadows", 2, kRenderingPathForward, true},
        {"no shadows in the quality", 0, kRenderingPathForward, false},
        {"vertex lit", 2, kRenderingPathVertexLit, false},
    };
    for (const auto& c : cases)
    {
        CameraCullData data;
        data.Init();
        data.parameters = MakeCamera();
        data.parameters.cullLights = true;
        data.parameters.qualityShadows = c.qualityShadows;
        data.parameters.renderingPath = c.renderingPath;
        data.parameters.renderers[kSceneListDynamic] = {casterBounds, nodes.data(), static_cast<int32_t>(nodes.size())};
        data.shadowCamera = MakeShadowCamera();
        FillShadowCullData(data.shadowCamera, data.shadowCull);
        data.shadowCullData = &data.shadowCull;
        CullLights(data.parameters, data);
        const ActiveLights& active = data.activeLights;
        ASSERT_EQ(2u, active.lights.size()) << c.what;
        EXPECT_EQ(1, active.spotCount) << c.what;
        EXPECT_EQ(1, active.pointCount) << c.what;
        ASSERT_EQ(c.shadowed ? 2u : 0u, data.shadowRecords.size()) << c.what;
        const SharedLightData* lightOfIndex[2] = {spot->GetSharedLightData(), point->GetSharedLightData()};
        for (int32_t i = 0; i < 2; ++i)
        {
            const ActiveLight& light = active.lights[i];
            EXPECT_EQ(lightOfIndex[i], light.lightData) << c.what;
            EXPECT_TRUE(light.isVisible && light.shadowsInRange) << c.what << ", light " << i;
            EXPECT_EQ(c.shadowed ? i : -1, light.shadowCullIndex) << c.what << ", light " << i;
            if (!c.shadowed)
                continue;
            ShadowCullRecord& record = data.shadowRecords[i];
            EXPECT_EQ(i, record.lightIndex) << c.what;
            WaitJobToken(record.token);
            const IndexList& kept = record.lists[kSceneListDynamic];
            EXPECT_EQ(std::vector<int32_t>{i}, std::vector<int32_t>(kept.indices, kept.indices + kept.count))
                << c.what << ", light " << i;
        }
        data.Release();
    }
}

// The camera's own light cull after its occlusion query, as a camera culls: the point light behind
// the wall is dark when the query runs and lit when it fails, the one in front lit either way. The
// query runs as a worker takes it, many times, so that the lights' job would often come first if
// it did not wait for the query.
TEST_F(CullLightsTest, TheCamerasLightCullGoesByWhatItsOcclusionQueryDecided)
{
    const Light* front = NewPointLight(Vector3f(0.0f, 0.0f, 20.0f), 5.0f);
    const Light* behind = NewPointLight(Vector3f(0.0f, 0.0f, 80.0f), 5.0f);
    const SceneCullingParameters camera = MakeCamera();
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    for (bool queryFails : {false, true})
        for (int run = 0; run < 50; ++run)
        {
            SCOPED_TRACE(std::string("query fails ") + (queryFails ? "yes" : "no") + ", run " + std::to_string(run));
            WallOcclusion wall;
            wall.queryFails = queryFails;
            SetOcclusionInterface(&wall);
            CameraCullData data;
            data.Init();
            data.parameters = camera;
            data.parameters.SetCullingPlanes(camera.cullingMask, camera.cullingPlanes, camera.cullingPlaneCount);
            data.parameters.cullLights = true;
            wall.PrepareCull(data);
            ScheduleOcclusionQueryJobs(data.occlusionToken, data.parameters, data);
            CullLights(data.parameters, data);
            WaitJobToken(data.occlusionToken);
            SetOcclusionInterface(nullptr);
            auto lit = [&](const Light* light) {
                for (const ActiveLight& record : data.activeLights.lights)
                    if (record.lightData == light->GetSharedLightData())
                        return record.isVisible;
                return false;
            };
            EXPECT_TRUE(lit(front));
            EXPECT_EQ(queryFails, lit(behind));
            data.Release();
            if (testing::Test::HasFailure())
                break;
        }
    DestroyMainJobWorkerPool();
}
} // namespace
