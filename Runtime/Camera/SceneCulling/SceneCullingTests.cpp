#include "Runtime/Camera/SceneCulling/SceneCulling.h"

#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// The filters never look behind the renderer pointer; any non-null address stands for one.
RendererBase* const kFilterTestRenderer = reinterpret_cast<RendererBase*>(alignof(void*) * 16);

SceneNode MakeNode(int32_t layer, uint16_t lodSet = 0, uint16_t lodGroup = 0, uint32_t lodMask = 0, uint8_t flags = 0)
{
    return SceneNode{kFilterTestRenderer, layer, -1, lodSet, lodGroup, lodMask, flags};
}

SceneCullingParameters MakeParameters()
{
    SceneCullingParameters parameters = {};
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.farPlane = Plane(0.0f, 0.0f, -1.0f, 100.0f);
    return parameters;
}

std::vector<int32_t> ListIndices(const IndexList& list)
{
    return std::vector<int32_t>(list.indices, list.indices + list.count);
}

TEST(IndexListTest, AllocationHoldsItsCapacityAlignedAndNoneHoldsNothing)
{
    IndexList list = {};
    list.Allocate(5);
    ASSERT_NE(nullptr, list.indices);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(list.indices) % 16);
    EXPECT_EQ(5, list.capacity);
    EXPECT_EQ(0, list.count);
    list.count = 3;
    list.Free();
    EXPECT_EQ(nullptr, list.indices);
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(0, list.capacity);
    // A reused list starts empty whatever it held; no capacity (or a negative one) is no storage.
    for (int32_t capacity : {0, -4})
    {
        list.Allocate(2);
        list.count = 2;
        list.Free();
        list.Allocate(capacity);
        EXPECT_EQ(nullptr, list.indices) << capacity;
        EXPECT_EQ(0, list.capacity) << capacity;
        EXPECT_EQ(0, list.count) << capacity;
        list.Free();
    }
}

TEST(SceneNodeFilter, KeepsOnlyNodesOfTheMaskWithRendererWithoutRemovalAndWithACurrentLODLevel)
{
    const uint8_t setZeroMasks[] = {0, 0b001, 0b100};
    const uint8_t setOneMasks[] = {0, 0b010};
    const LODDataSet sets[] = {{setZeroMasks, 3}, {setOneMasks, 2}};
    SceneCullingParameters parameters = MakeParameters();
    parameters.cullingMask = (1u << 0) | (1u << 31);
    parameters.lodData = {sets, 2};

    struct Case
    {
        SceneNode node;
        bool visible;
        const char* what;
    };
    SceneNode noRenderer = MakeNode(0);
    noRenderer.renderer = nullptr;
    const Case cases[] = {
        {MakeNode(0), true, "layer in the mask, no LOD group"},
        {MakeNode(31), true, "highest layer in the mask"},
        {MakeNode(5), false, "layer outside the mask"},
        {MakeNode(32), false, "layer past the last"},
        {MakeNode(-1), false, "negative layer"},
        {noRenderer, false, "no renderer"},
        {MakeNode(0, 0, 0, 0, kSceneNodeRemovalPending), false, "removal pending"},
        {MakeNode(0, 0, 0, 0, kSceneNodeNotFinite), false, "box or matrix not finite"},
        {MakeNode(0, 0, 0, 0, kSceneNodeRemovalPending | kSceneNodeNotFinite), false, "both refusals at once"},
        {MakeNode(0, 0, 0, 0, kSceneNodeBoundsDirty | kSceneNodeNotFinite), false, "a refusal beside another flag"},
        {MakeNode(0, 0, 0, 0, kSceneNodeBoundsDirty), true, "other flags do not matter"},
        {MakeNode(0, 0, 0, 0), true, "LOD group 0 ignores the mask"},
        {MakeNode(0, 0, 1, 0b011), true, "mask shares level 0"},
        {MakeNode(0, 0, 1, 0b110), false, "group's mask excludes all the node's levels"},
        {MakeNode(0, 0, 2, 0b100), true, "other group of the set"},
        {MakeNode(0, 1, 1, 0b010), true, "second LOD set"},
        {MakeNode(0, 1, 1, 0b001), false, "second set's mask differs from the first's"},
        {MakeNode(0, 1, 2, 0xFF), false, "group outside its set"},
        {MakeNode(0, 2, 1, 0xFF), false, "set outside the camera's data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesSceneNodeFilter(parameters, c.node), c.visible) << c.what;

    parameters.lodData = {nullptr, 0};
    EXPECT_FALSE(PassesSceneNodeFilter(parameters, MakeNode(0, 0, 1, 0xFF))) << "no LOD data at all";
    EXPECT_TRUE(PassesSceneNodeFilter(parameters, MakeNode(0)));
}

TEST(SceneNodeFilter, WritesPassingIndicesOfTheRangeInOrderFromTheListStart)
{
    SceneCullingParameters parameters = MakeParameters();
    parameters.cullingMask = 1u << 3;
    const SceneNode nodes[] = {MakeNode(3), MakeNode(4), MakeNode(3), MakeNode(3, 0, 0, 0, kSceneNodeRemovalPending),
                               MakeNode(3), MakeNode(3)};
    int32_t storage[6] = {-7, -7, -7, -7, -7, -7};
    IndexList list = {storage, 0, 6};
    FilterNodesByLayerAndLOD(parameters, nodes, 1, 5, list);
    EXPECT_EQ(ListIndices(list), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(storage[2], -7) << "nothing written past the kept entries";
}

TEST(ScenePlaneCulling, KeepsBoxesInsideOrTouchingEveryPlaneAndKeepsTheirOrder)
{
    // Five planes, so the second packed block repeats the last plane in its spare lanes.
    const Plane planes[] = {Plane(1, 0, 0, 0), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 0), Plane(0, -1, 0, 10),
                            Plane(0, 0, 1, 0)};
    PlaneBlock blocks[2];
    SceneCullingParameters parameters = MakeParameters();
    parameters.packedPlanes = blocks;
    parameters.packedPlaneCount = PackPlanesForSimd(planes, 5, blocks);
    ASSERT_EQ(parameters.packedPlaneCount, 8);

    const AABB boxes[] = {
        AABB(Vector3f(5, 5, 5), Vector3f(1, 1, 1)),     // inside
        AABB(Vector3f(-1, 5, 5), Vector3f(1, 1, 1)),    // touches x = 0 from outside: sum exactly 0
        AABB(Vector3f(-1.5f, 5, 5), Vector3f(1, 1, 1)), // behind x = 0
        AABB(Vector3f(5, 5, -2), Vector3f(1, 1, 1)),    // behind the fifth plane only
        AABB(Vector3f(11, 5, 5), Vector3f(1, 1, 1)),    // touches x = 10
        AABB(Vector3f(5, 12, 5), Vector3f(1, 1, 1)),    // beyond y = 10
    };
    int32_t storage[6] = {5, 4, 3, 2, 1, 0};
    IndexList list = {storage, 6, 6};
    CullListByPlanes(parameters, boxes, list);
    EXPECT_EQ(ListIndices(list), (std::vector<int32_t>{4, 1, 0}));

    IndexList written = {storage, 0, 6};
    CullBoxesByPlanes(parameters, boxes, 1, 6, written);
    EXPECT_EQ(ListIndices(written), (std::vector<int32_t>{1, 4}));

    parameters.packedPlaneCount = 0;
    IndexList all = {storage, 0, 6};
    CullBoxesByPlanes(parameters, boxes, 0, 6, all);
    EXPECT_EQ(all.count, 6) << "no planes cull nothing";
}

TEST(ScenePlaneCulling, ListCullAgreesWithTheOneBoxTestForEveryPlaneCountAndListLength)
{
    // Boxes on a half-unit grid against axis planes at whole units touch planes exactly; oblique
    // planes give sums that round. Lists are shuffled subsets of every length up to 17 (all
    // remainders of four) and one long one; plane sets include repeated neighbours and
    // neighbours differing in distance only.
    std::mt19937 random(70);
    std::uniform_int_distribution<int> grid(-24, 24);
    std::vector<AABB> boxes(1200);
    for (AABB& box : boxes)
        box = AABB(Vector3f(grid(random) * 0.5f, grid(random) * 0.5f, grid(random) * 0.5f),
                   Vector3f((grid(random) & 7) * 0.5f, (grid(random) & 7) * 0.5f, (grid(random) & 7) * 0.5f));
    const Plane pool[] = {Plane(1, 0, 0, 4),         Plane(-1, 0, 0, 4),       Plane(0, 1, 0, 3),
                          Plane(0, -1, 0, 5),        Plane(0, 0, 1, 2),        Plane(0, 0, -1, 6),
                          Plane(0.6f, 0.8f, 0, 1.3f), Plane(-0.48f, 0.6f, 0.64f, 2.1f), Plane(0, 0.28f, -0.96f, 0.7f),
                          Plane(0.36f, -0.48f, 0.8f, 1.9f)};
    std::vector<std::vector<Plane>> sets;
    for (int count = 1; count <= kMaxCullingPlanes; ++count)
        sets.emplace_back(pool, pool + count);
    sets.push_back({pool[0], pool[0], pool[1], pool[6], pool[6], pool[6]});
    sets.push_back({pool[2], pool[3], pool[2], pool[3], pool[7], pool[8], pool[8]});
    sets.push_back({pool[5], pool[5], pool[5], pool[5], pool[5]});
    sets.push_back({pool[0], Plane(1, 0, 0, -1), pool[2], Plane(0, 1, 0, -2)});

    std::vector<int32_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    for (const std::vector<Plane>& set : sets)
    {
        PlaneBlock blocks[kMaxPackedCullingPlaneBlocks];
        SceneCullingParameters parameters = MakeParameters();
        parameters.packedPlanes = blocks;
        parameters.packedPlaneCount = PackPlanesForSimd(set.data(), static_cast<int>(set.size()), blocks);
        for (int length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1200})
        {
            std::shuffle(order.begin(), order.end(), random);
            std::vector<int32_t> storage(order.begin(), order.begin() + length);
            std::vector<int32_t> expected;
            for (int32_t index : storage)
                if (TestAABBPackedPlanes(boxes[index], blocks, parameters.packedPlaneCount))
                    expected.push_back(index);
            IndexList list = {storage.data(), length, length};
            CullListByPlanes(parameters, boxes.data(), list);
            EXPECT_EQ(ListIndices(list), expected) << set.size() << " planes, " << length << " entries";
        }
    }
}

TEST(SceneLayerDistance, ModesCullByFarPlaneDistanceOrRadiusAndOthersNever)
{
    SceneCullingParameters parameters = MakeParameters();
    parameters.cameraPosition = Vector3f(0, 0, 0);
    // Far plane looks down -z from the camera: n = (0, 0, -1), so a plane of distance D keeps z <= D.
    parameters.layerCullDistances[1] = 10.0f;
    parameters.layerCullDistances[2] = 0.0f;
    const AABB nearBox(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    const AABB touchingBox(Vector3f(0, 0, 11), Vector3f(1, 1, 1));
    const AABB farBox(Vector3f(0, 0, 12), Vector3f(1, 1, 1));
    const AABB positiveBox(Vector3f(0, 0, -0.5f), Vector3f(0.25f, 0.25f, 0.25f));

    struct Case
    {
        int32_t mode;
        int32_t layer;
        const AABB* box;
        bool culled;
        const char* what;
    };
    const Case cases[] = {
        {kLayerCullNone, 1, &farBox, false, "mode 0 never culls"},
        {7, 1, &farBox, false, "unknown mode never culls"},
        {kLayerCullPlanar, 1, &nearBox, false, "planar, inside"},
        {kLayerCullPlanar, 1, &touchingBox, false, "planar, touching"},
        {kLayerCullPlanar, 1, &farBox, true, "planar, beyond"},
        {kLayerCullPlanar, 2, &nearBox, true, "planar entry 0 is a plane through the origin"},
        {kLayerCullPlanar, 2, &positiveBox, false, "planar entry 0 keeps what lies before it"},
        {kLayerCullSpherical, 1, &nearBox, false, "radial, inside"},
        {kLayerCullSpherical, 1, &farBox, true, "radial, centre beyond the radius"},
        {kLayerCullSpherical, 1, &touchingBox, true, "radial tests the centre, not the box"},
        {kLayerCullSpherical, 2, &farBox, false, "radial entry 0 never culls"},
        {kLayerCullSpherical, 40, &farBox, false, "layer past the last"},
    };
    for (const Case& c : cases)
    {
        parameters.layerCullMode = c.mode;
        EXPECT_EQ(IsCulledByLayerDistance(c.layer, *c.box, parameters), c.culled) << c.what;
    }
}

TEST(SceneLayerDistance, ListFiltersCompactInPlaceAndTheCombinedOneAlsoAppliesTheNodeFilter)
{
    SceneCullingParameters parameters = MakeParameters();
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.layerCullDistances[0] = 10.0f;
    parameters.cullingMask = 1u << 0 | 1u << 1;
    const SceneNode nodes[] = {MakeNode(0), MakeNode(0), MakeNode(1), MakeNode(0, 0, 0, 0, kSceneNodeRemovalPending),
                               MakeNode(2)};
    const AABB boxes[] = {AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 2), Vector3f(1, 1, 1)),
                          AABB(Vector3f(0, 0, 50), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 2), Vector3f(1, 1, 1)),
                          AABB(Vector3f(0, 0, 2), Vector3f(1, 1, 1))};
    int32_t storage[5] = {4, 3, 2, 1, 0};
    IndexList list = {storage, 5, 5};
    CullListByLayerDistance(parameters, nodes, boxes, list);
    EXPECT_EQ(ListIndices(list), (std::vector<int32_t>{4, 3, 2, 1}));

    int32_t again[5] = {4, 3, 2, 1, 0};
    IndexList combined = {again, 5, 5};
    FilterNodesAndLayerDistance(parameters, nodes, boxes, combined);
    EXPECT_EQ(ListIndices(combined), (std::vector<int32_t>{2, 1}));
}
}

namespace
{
// The planes of the cube [-10, 10]^3: each keeps the side its normal points to.
void SetCubePlanes(SceneCullingParameters& parameters, PlaneBlock (&blocks)[kMaxPackedCullingPlaneBlocks])
{
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                             Plane(0, -1, 0, 10), Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    parameters.packedPlanes = blocks;
    parameters.packedPlaneCount = PackPlanesForSimd(planes, 6, blocks);
}

TEST(SceneCullingOnePass, KeepsWhatTheFilterThePlanesAndTheDistanceEachKeep)
{
    SceneCullingParameters parameters = MakeParameters();
    PlaneBlock blocks[kMaxPackedCullingPlaneBlocks];
    SetCubePlanes(parameters, blocks);
    parameters.cullingMask = 1u << 0 | 1u << 1;
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.layerCullDistances[0] = 8.0f;
    SceneNode noRenderer = MakeNode(0);
    noRenderer.renderer = nullptr;
    const SceneNode nodes[] = {MakeNode(0), MakeNode(0), MakeNode(1), MakeNode(0), noRenderer, MakeNode(2), MakeNode(1)};
    const Vector3f unit(1, 1, 1);
    const AABB boxes[] = {
        AABB(Vector3f(0, 0, 5), unit),     // inside, 5 from the camera within layer 0's 8: kept
        AABB(Vector3f(0, 0, 9), unit),     // inside the planes, 9 beyond 8: culled by distance
        AABB(Vector3f(0, 0, 9), unit),     // the same on layer 1, whose distance 0 never culls: kept
        AABB(Vector3f(20, 0, 0), unit),    // x from 19 to 21, wholly past x = 10: culled by a plane
        AABB(Vector3f(0, 0, 1), unit),     // no renderer: culled by the filter
        AABB(Vector3f(0, 0, 1), unit),     // layer 2 outside the mask: culled by the filter
        AABB(Vector3f(0, 10.5f, 0), unit), // y from 9.5 to 11.5 crosses y = 10: kept
    };
    // Seven entries: one group of four and a tail of three.
    int32_t storage[7];
    IndexList list = {storage, 0, 7};
    CullRangeByNodesPlanesAndDistance(parameters, nodes, boxes, 0, 7, list);
    EXPECT_EQ(ListIndices(list), (std::vector<int32_t>{0, 2, 6}));
}

TEST(SceneCullingOnePass, GivesTheIndicesOfTheThreeTestsRunInTurn)
{
    std::mt19937 random(224);
    std::uniform_real_distribution<float> position(-14.0f, 14.0f);
    std::uniform_real_distribution<float> extent(0.0f, 3.0f);
    const uint8_t lodMasks[] = {0b01, 0b10};
    const LODDataSet sets[] = {{lodMasks, 2}};
    const int kNodes = 300;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    for (int i = 0; i < kNodes; ++i)
    {
        SceneNode node = MakeNode(static_cast<int32_t>(random() % 36) - 2, 0, static_cast<uint16_t>(random() % 3),
                                  1u + random() % 2, random() % 9 == 0 ? kSceneNodeRemovalPending : 0);
        if (random() % 11 == 0)
            node.renderer = nullptr;
        nodes.push_back(node);
        const Vector3f centre(position(random), position(random), position(random));
        boxes.push_back(random() % 13 == 0 ? AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1))
                                           : AABB(centre, Vector3f(extent(random), extent(random), extent(random))));
    }
    for (int mode : {kLayerCullSpherical, kLayerCullPlanar, kLayerCullNone})
    {
        for (bool withPlanes : {true, false})
        {
            SceneCullingParameters parameters = MakeParameters();
            PlaneBlock blocks[kMaxPackedCullingPlaneBlocks];
            if (withPlanes)
                SetCubePlanes(parameters, blocks);
            parameters.cullingMask = 0x7FFF7FFFu;
            parameters.lodData = {sets, 1};
            parameters.layerCullMode = mode;
            parameters.cameraPosition = Vector3f(1, -2, 0.5f);
            for (int layer = 0; layer < kCullingLayerCount; ++layer)
                parameters.layerCullDistances[layer] = layer % 3 == 0 ? 0.0f : 4.0f + static_cast<float>(layer);
            for (int first : {0, 1, 3})
            {
                for (int length : {0, 1, 3, 4, 5, 7, 8, 9, 13, kNodes - 3})
                {
                    std::vector<int32_t> expectedStorage(static_cast<size_t>(length) + 1);
                    IndexList expected = {expectedStorage.data(), 0, length};
                    FilterNodesByLayerAndLOD(parameters, nodes.data(), first, first + length, expected);
                    CullListByPlanes(parameters, boxes.data(), expected);
                    CullListByLayerDistance(parameters, nodes.data(), boxes.data(), expected);
                    std::vector<int32_t> storage(static_cast<size_t>(length) + 1);
                    IndexList list = {storage.data(), 0, length};
                    CullRangeByNodesPlanesAndDistance(parameters, nodes.data(), boxes.data(), first, first + length, list);
                    EXPECT_EQ(ListIndices(list), ListIndices(expected))
                        << "mode " << mode << (withPlanes ? " with" : " without") << " planes, from " << first << ", "
                        << length << " entries";
                }
            }
        }
    }
}
TEST(SceneCullingOnePass, RefusesLayersOutsideTheMaskEvenForANaNBoxAndAnswersTheKeptNodesFlags)
{
    SceneCullingParameters parameters = MakeParameters();
    PlaneBlock blocks[kMaxPackedCullingPlaneBlocks];
    SetCubePlanes(parameters, blocks);
    parameters.cullingMask = ~(1u << 3);
    parameters.layerCullMode = kLayerCullSpherical;
    parameters.layerCullDistances[0] = 0.0f;
    parameters.layerCullDistances[1] = 8.0f;
    const Vector3f unit(1, 1, 1);
    const AABB inside(Vector3f(0, 0, 2), unit);
    // A NaN centre passes every plane and every distance comparison: only the layer test refuses it.
    const AABB notANumber(Vector3f(NAN, 0, 0), unit);
    const SceneNode nodes[] = {
        MakeNode(0, 0, 0, 0, kSceneNodeWillRender), // 0 kept, its flag answered
        MakeNode(3),                                // 1 outside the mask: culled
        MakeNode(0),                                // 2 NaN box in the mask, distance 0: kept
        MakeNode(3),                                // 3 NaN box outside the mask: culled
        MakeNode(1),                                // 4 NaN box in the mask, distance 8: kept
        MakeNode(32),                               // 5 past the last layer: culled
        MakeNode(-1),                               // 6 before the first layer: culled
        MakeNode(3),                                // 7 NaN box outside the mask: culled
        MakeNode(1),                                // 8 in the tail from 0: kept
    };
    const AABB boxes[] = {inside, inside, notANumber, notANumber, notANumber, inside, inside, notANumber, inside};
    const int32_t count = 9;
    std::vector<int32_t> expectedStorage(count);
    IndexList expected = {expectedStorage.data(), 0, count};
    FilterNodesByLayerAndLOD(parameters, nodes, 0, count, expected);
    CullListByPlanes(parameters, boxes, expected);
    CullListByLayerDistance(parameters, nodes, boxes, expected);
    EXPECT_EQ(ListIndices(expected), (std::vector<int32_t>{0, 2, 4, 8}));
    for (int32_t first : {0, 1})
    {
        std::vector<int32_t> storage(count);
        IndexList list = {storage.data(), 0, count - first};
        const uint8_t flags = CullRangeByNodesPlanesAndDistance(parameters, nodes, boxes, first, count, list);
        std::vector<int32_t> kept;
        for (int32_t index : ListIndices(expected))
            if (index >= first)
                kept.push_back(index);
        EXPECT_EQ(ListIndices(list), kept) << "from " << first;
        // Node 0 is the only one with the flag: a range past it may answer it or not, one over it must.
        if (first == 0)
        {
            EXPECT_NE(flags & kSceneNodeWillRender, 0);
        }
    }
}
// The one-pass cull tests planes facing each other as pairs and the rest one by one; whatever the
// mix, and wherever a pair's planes lie in the list, it must keep what the plane test keeps, boxes
// touching a plane exactly included.
TEST(SceneCullingOnePass, KeepsWhatThePlaneTestKeepsForFacingAndSinglePlanes)
{
    const Plane cube[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                           Plane(0, -1, 0, 10), Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    // Sides of a view along z, then near and far facing each other (one with a negative zero).
    const Plane perspective[6] = {Plane(0.8f, 0, 0.6f, 0), Plane(-0.8f, 0, 0.6f, 0), Plane(0, 0.8f, 0.6f, 0),
                                  Plane(0, -0.8f, 0.6f, 0), Plane(0, 0, 1, -1),          Plane(-0.0f, 0, -1, 12)};
    const Plane noneFacing[6] = {Plane(0.8f, 0, 0.6f, 9),  Plane(-0.8f, 0, 0.6f, 9), Plane(0, 0.8f, 0.6f, 9),
                                 Plane(0, -0.8f, 0.6f, 9), Plane(0, 0.6f, 0.8f, 9),  Plane(0.6f, 0, -0.8f, 9)};
    // The first and the last face each other across planes that do not.
    const Plane apart[5] = {Plane(0, 0, 1, 0), Plane(0.8f, 0.6f, 0, 8), Plane(0, 1, 0, 6), Plane(-0.6f, 0.8f, 0, 8),
                            Plane(0, 0, -1, 9)};
    const Plane ten[10] = {cube[0], cube[1], cube[2], cube[3], cube[4], cube[5],
                           perspective[0], perspective[1], perspective[2], perspective[3]};
    struct PlaneSet
    {
        const char* name;
        const Plane* planes;
        int32_t count;
    };
    const PlaneSet sets[] = {{"cube", cube, 6},           {"perspective", perspective, 6}, {"none facing", noneFacing, 6},
                             {"apart", apart, 5},         {"ten", ten, 10},                {"one", cube, 1},
                             {"two facing", cube, 2}};

    std::mt19937 random(331);
    std::uniform_real_distribution<float> position(-14.0f, 14.0f);
    std::uniform_real_distribution<float> extent(0.0f, 3.0f);
    const int32_t kBoxes = 203;
    std::vector<SceneNode> nodes(kBoxes, MakeNode(0));
    std::vector<AABB> boxes;
    for (int32_t i = 0; i < kBoxes; ++i)
    {
        const float e = extent(random);
        switch (i % 5)
        {
            case 0: // touching z = 0 from below: 0 from the plane, kept by it
                boxes.push_back(AABB(Vector3f(position(random), position(random), -e), Vector3f(e, e, e)));
                break;
            case 1: // just below z = 0: behind it
                boxes.push_back(AABB(Vector3f(position(random), position(random), -e - 0.01f), Vector3f(e, e, e)));
                break;
            default:
                boxes.push_back(AABB(Vector3f(position(random), position(random), position(random)),
                                     Vector3f(e, extent(random), extent(random))));
        }
    }
    for (const PlaneSet& set : sets)
    {
        SceneCullingParameters parameters = MakeParameters();
        parameters.SetCullingPlanes(0xFFFFFFFFu, set.planes, set.count);
        parameters.layerCullMode = kLayerCullSpherical;
        for (int32_t first : {0, 1})
        {
            // A box is behind a plane when its centre's distance plus its extent along the normal
            // is below 0, summed in this order.
            std::vector<int32_t> expected;
            for (int32_t i = first; i < kBoxes; ++i)
            {
                const Vector3f& c = boxes[static_cast<size_t>(i)].m_Center;
                const Vector3f& e = boxes[static_cast<size_t>(i)].m_Extent;
                bool behind = false;
                for (int32_t p = 0; p < set.count; ++p)
                {
                    const Vector3f& n = set.planes[p].normal;
                    const float distance = ((n.x * c.x + n.y * c.y) + n.z * c.z) + set.planes[p].distance;
                    const float radius = (std::fabs(n.x) * e.x + std::fabs(n.y) * e.y) + std::fabs(n.z) * e.z;
                    behind = behind || distance + radius < 0.0f;
                }
                if (!behind)
                    expected.push_back(i);
            }
            std::vector<int32_t> storage(kBoxes);
            IndexList list = {storage.data(), 0, kBoxes - first};
            CullRangeByNodesPlanesAndDistance(parameters, nodes.data(), boxes.data(), first, kBoxes, list);
            EXPECT_EQ(ListIndices(list), expected) << set.name << " from " << first;
            // Every set must keep some and cull some, or it would not show a wrong plane.
            EXPECT_GT(expected.size(), 0u) << set.name;
            EXPECT_LT(expected.size(), static_cast<size_t>(kBoxes - first)) << set.name;
        }
    }
}
} // namespace
