#include "Runtime/Camera/Rendering/ShadowCasterCulling.h"

#include "Runtime/Camera/Rendering/Testing/RendererTestFixtures.h"
#include "Runtime/Math/AABB.h"

#include <vector>

namespace
{
ShadowCullData MakeShadowCullData()
{
    ShadowCullData cull = {};
    cull.shadowPlane = Plane(0.0f, 0.0f, -1.0f, 0.0f);
    cull.shadowSphere = Sphere(Vector3f(0, 0, 0), 10.0f);
    cull.shadowSphereSquaredRadius = 100.0f;
    return cull;
}

TEST(ShadowCasterRange, LayerMaskThenLayerDistanceRadialOrAlongTheShadowPlane)
{
    ShadowCullData cull = MakeShadowCullData();
    cull.planeOffset = 2.0f;
    cull.layerShadowDistances[1] = 10.0f;
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = (1u << 0) | (1u << 1);

    const AABB nearBox(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    // 11 + 1 - 12 = 0 against the offset plane: touching counts as inside.
    const AABB touchingOffsetPlane(Vector3f(0, 0, 13), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 0, 14), Vector3f(1, 1, 1));
    struct Case
    {
        bool radial;
        int32_t layer;
        const AABB* box;
        bool inRange;
        const char* what;
    };
    const Case cases[] = {
        {false, 2, &nearBox, false, "layer outside the shadow mask"},
        {false, 40, &nearBox, false, "layer past the last"},
        {false, 0, &farBox, true, "distance 0 never limits"},
        {false, 1, &nearBox, true, "planar, before the plane"},
        {false, 1, &touchingOffsetPlane, true, "planar distance includes the plane offset"},
        {false, 1, &farBox, false, "planar, beyond"},
        {true, 1, &nearBox, true, "radial, inside"},
        {true, 1, &touchingOffsetPlane, false, "radial ignores the plane offset"},
        {true, 0, &farBox, true, "radial distance 0 never limits"},
    };
    for (const Case& c : cases)
    {
        cull.radialLayerCulling = c.radial;
        EXPECT_EQ(IsShadowCasterInRange(info, c.layer, *c.box), c.inRange) << c.what;
    }

    // Radial range is inclusive at exactly the distance.
    cull.radialLayerCulling = true;
    EXPECT_TRUE(IsShadowCasterInRange(info, 1, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))));
}

TEST(ShadowCasterRange, ShadowRangeIsTheSphereWithItsCentreTestOrThePlane)
{
    ShadowCullData cull = MakeShadowCullData();
    cull.useSphere = true;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))));
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 10.5f), Vector3f(1, 1, 1)))) << "box reaches into the sphere";
    EXPECT_FALSE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 12), Vector3f(1, 1, 1))));
    // The centre test reads the stored squared radius, not the sphere's own radius.
    cull.shadowSphere.m_Radius = 0.0f;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))));

    cull.useSphere = false;
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1))));
    EXPECT_TRUE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 1), Vector3f(1, 1, 1)))) << "touching the plane";
    EXPECT_FALSE(cull.IsInShadowRange(AABB(Vector3f(0, 0, 50), Vector3f(1, 1, 1))));
}

using ShadowCasterFilterTest = RendererTest;

TEST_F(ShadowCasterFilterTest, CastersNeedShadowsOnAndSkipLightmappedOnlyWhenTheLightAsks)
{
    TestRenderer* casting = NewRenderer("Casting");
    TestRenderer* notCasting = NewRenderer("NotCasting");
    TestRenderer* lightmapped = NewRenderer("Lightmapped");
    TestRenderer* shadowsOnly = NewRenderer("ShadowsOnly");
    casting->GetRendererData().castShadows = 1;
    notCasting->GetRendererData().castShadows = 0;
    lightmapped->GetRendererData().castShadows = 1;
    lightmapped->GetRendererData().lightmapIndex = 0;
    shadowsOnly->GetRendererData().castShadows = 3;
    casting->GetRendererData().lightmapIndex = kNoLightmapIndex;
    shadowsOnly->GetRendererData().lightmapIndex = kNoLightmapIndex;

    const SceneNode nodes[] = {{casting, 0, -1, 0, 0, 0, 0},
                               {notCasting, 0, -1, 0, 0, 0, 0},
                               {lightmapped, 0, -1, 0, 0, 0, 0},
                               {shadowsOnly, 0, -1, 0, 0, 0, 0},
                               {nullptr, 0, -1, 0, 0, 0, 0},
                               {casting, 3, -1, 0, 0, 0, 0}};
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB boxes[] = {box, box, box, box, box, box};
    const ShadowCullData cull = MakeShadowCullData();
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = 1u;

    for (bool skip : {false, true})
    {
        info.skipLightmapped = skip;
        int32_t storage[] = {5, 4, 3, 2, 1, 0};
        IndexList list = {storage, 6, 6};
        FilterShadowCasters(list, nodes, boxes, info);
        const std::vector<int32_t> expected = skip ? std::vector<int32_t>{3, 0} : std::vector<int32_t>{3, 2, 0};
        EXPECT_EQ(std::vector<int32_t>(storage, storage + list.count), expected) << "skip lightmapped " << skip;
    }
}

TEST_F(ShadowCasterFilterTest, PointAndSpotCastersMustAlsoLieInTheLightsVolume)
{
    TestRenderer* renderers[3] = {NewRenderer("A"), NewRenderer("B"), NewRenderer("C")};
    const float x[3] = {0.0f, 4.0f, 20.0f};
    SceneNode nodes[3];
    AABB boxes[3];
    for (int i = 0; i < 3; ++i)
    {
        RendererBlock& data = renderers[i]->GetRendererData();
        data.castShadows = 1;
        data.lightmapIndex = kNoLightmapIndex;
        data.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        data.worldMatrix = Matrix4x4f::kIdentity;
        data.worldMatrix.m_Data[12] = x[i];
        nodes[i] = SceneNode{renderers[i], 0, -1, 0, 0, 0, 0};
        boxes[i] = AABB(Vector3f(x[i], 0, 0), Vector3f(1, 1, 1));
    }
    const ShadowCullData cull = MakeShadowCullData();
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = 1u;

    // Point light at the origin of radius 3.5: the second box (3 .. 5 on x) reaches into it, the
    // third lies far away.
    info.lightSphere = Sphere(Vector3f(0, 0, 0), 3.5f);
    int32_t storage[3] = {0, 1, 2};
    IndexList list = {storage, 3, 3};
    FilterPointLightShadowCasters(list, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(storage, storage + list.count), (std::vector<int32_t>{0, 1}));

    // Spot volume: the slab -2 <= x <= 10 in world space; through A = B = identity the local boxes
    // are placed by their world matrices, so the same slab decides. Then a B that moves everything
    // by +9 on x leaves only the first renderer's local box inside.
    info.lightPlanes[0] = Plane(1, 0, 0, 2);
    info.lightPlanes[1] = Plane(-1, 0, 0, 10);
    for (int i = 2; i < 6; ++i)
        info.lightPlanes[i] = Plane(0, 0, 0, 1);
    info.matrixA = Matrix4x4f::kIdentity;
    Matrix4x4f slab = Matrix4x4f::kIdentity;
    // An orthographic map of -2 .. 10 on x to clip x in [-1, 1]; y and z stay within [-1, 1].
    slab.m_Data[0] = 2.0f / 12.0f;
    slab.m_Data[12] = -(10.0f - 2.0f) / 12.0f;
    info.matrixB = slab;
    int32_t spot[3] = {0, 1, 2};
    IndexList spotList = {spot, 3, 3};
    FilterSpotLightShadowCasters(spotList, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(spot, spot + spotList.count), (std::vector<int32_t>{0, 1}));

    Matrix4x4f moved = slab;
    moved.m_Data[12] += 9.0f * slab.m_Data[0];
    info.matrixB = moved;
    int32_t shifted[3] = {0, 1, 2};
    IndexList shiftedList = {shifted, 3, 3};
    FilterSpotLightShadowCasters(shiftedList, nodes, boxes, info);
    EXPECT_EQ(std::vector<int32_t>(shifted, shifted + shiftedList.count), (std::vector<int32_t>{0}));
}
}
