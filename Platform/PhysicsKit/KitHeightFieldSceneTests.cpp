// Height fields in a scene: their sizes, the layout of rows, modified samples, bodies resting on and
// sunk into them, and rays and sweeps onto their surface.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"
#include "Platform/PhysicsKit/Testing/KitTestGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
bool ProbeOverlaps(KitScene& scene, const Vector3f& centre)
{
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic;
    KitOverlapHit touches[4];
    KitOverlapBuffer overlaps(touches, 4);
    scene.overlap(KitBoxGeometry(Vector3f(0.1f, 0.1f, 0.1f)), At(centre.x, centre.y, centre.z), overlaps, filter,
                  nullptr);
    return overlaps.hasAnyHits();
}

// A field takes from 2 to 0x8000 rows and columns, each limit on either count alone, and is
// refused, with a report, one past either end.
TEST_F(KitTest, AHeightFieldTakesTwoTo0x8000RowsAndColumnsAndRefusesOnePast)
{
    RegisterHeightFields(*m_Sdk);
    const std::vector<KitHeightFieldSample> samples(0x8001u * 2u, KitHeightFieldSample{0, 0});
    const struct
    {
        uint32_t rows;
        uint32_t columns;
        bool taken;
    } cases[] = {
        {2, 2, true},
        {1, 2, false},
        {2, 1, false},
        {0x8000u, 2, true},
        {2, 0x8000u, true},
        {0x8001u, 2, false},
        {2, 0x8001u, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.columns << " columns");
        m_Errors.m_Codes.clear();
        KitHeightField* field = m_Sdk->createHeightField(FieldDesc(c.rows, c.columns, samples));
        EXPECT_EQ(c.taken, field != nullptr);
        EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
        if (field == nullptr)
            continue;
        EXPECT_EQ(c.rows, field->getNbRows());
        EXPECT_EQ(c.columns, field->getNbColumns());
        field->release();
    }
}

TEST_F(KitTest, HeightFieldLaysRowsAlongXAndItsModifiedSamplesReachItsShapes)
{
    // 4 rows 2 apart along x, 3 columns 1 apart along z; height 4 * r at scale 0.25: y = x / 2.
    const std::vector<KitHeightFieldSample> samples = RowSlopedSamples(4, 3, 4);
    EXPECT_EQ(nullptr, m_Sdk->createHeightField(FieldDesc(4, 3, samples)));
    RegisterHeightFields(*m_Sdk);
    EXPECT_EQ(nullptr, m_Sdk->createHeightField(FieldDesc(1, 3, samples)));
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, samples));
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(8, field->getSampleHeight(2, 1));
    EXPECT_EQ(2, field->getSampleMaterial(3, 2));
    // A column past the last is no sample, though its index would name one of the next row.
    EXPECT_EQ(0, field->getSampleHeight(1, 3));
    EXPECT_EQ(0, field->getSampleMaterial(0, 4));
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    EXPECT_EQ(nullptr, KitHeightFieldGeometry(field, 0.0f, 2.0f, 1.0f).isValid() ? field : nullptr);
    const KitBounds bounds = GetWorldBounds(geometry, At(0, 0, 0), 1.0f);
    EXPECT_NEAR(0.0f, bounds.minimum.x, 1e-5f);
    EXPECT_NEAR(6.0f, bounds.maximum.x, 1e-5f);
    EXPECT_NEAR(3.0f, bounds.maximum.y, 1e-5f);
    EXPECT_NEAR(2.0f, bounds.maximum.z, 1e-5f);

    KitScene* scene = MakeScene(m_Inline);
    KitShape* shape = StaticShape(*scene, At(0, 0, 0), geometry);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(kGeometryHeightField, shape->getGeometryType());
    KitHeightFieldGeometry readBack;
    ASSERT_TRUE(shape->getHeightFieldGeometry(readBack));
    EXPECT_EQ(field, readBack.heightField);
    // The shape keeps the field alive past its release.
    EXPECT_EQ(2u, field->getReferenceCount());
    field->release();
    EXPECT_EQ(1u, field->getReferenceCount());

    struct Probe
    {
        Vector3f centre;
        bool overlaps;
    };
    const Probe before[] = {
        {Vector3f(4, 2, 1), true},    // on the surface at row 2
        {Vector3f(1, 0.5f, 1.5f), true},
        {Vector3f(4, 2.5f, 1), false}, // above it
        {Vector3f(4, 1.5f, 1), true},  // below, within the solid of thickness 1
        {Vector3f(4, 0.8f, 1), false}, // below the solid
        {Vector3f(1, 0.5f, 2.5f), false}, // past the last column
        {Vector3f(7, 3.5f, 1), false},   // past the last row
    };
    for (const Probe& probe : before)
        EXPECT_EQ(probe.overlaps, ProbeOverlaps(*scene, probe.centre)) << probe.centre.x << " " << probe.centre.z;

    // Row 2 raised to height 20 (y 5); rectangles reaching past the field change nothing.
    const std::vector<KitHeightFieldSample> raised(3, KitHeightFieldSample{20, 0});
    EXPECT_FALSE(field->modifySamples(2, 1, FieldDesc(1, 3, raised)));
    EXPECT_FALSE(field->modifySamples(4, 0, FieldDesc(1, 3, raised)));
    EXPECT_EQ(8, field->getSampleHeight(2, 1));
    ASSERT_TRUE(field->modifySamples(2, 0, FieldDesc(1, 3, raised)));
    EXPECT_EQ(20, field->getSampleHeight(2, 1));
    EXPECT_FALSE(ProbeOverlaps(*scene, Vector3f(4, 2, 1)));
    EXPECT_TRUE(ProbeOverlaps(*scene, Vector3f(4, 5, 1)));
    EXPECT_NEAR(5.0f, GetWorldBounds(geometry, At(0, 0, 0), 1.0f).maximum.y, 1e-5f);
}

// A shape moved from one field to another moves its hold with it: the field it left counts one
// holder fewer (and is freed at its release, nothing holding it any more), the one it came to one
// more; given the field it has already (at other scales) it holds it once still. Its surface is the
// new field's: flat at y 0 where the old one lay at y 2 (height 8 at a scale of 0.25).
TEST_F(KitTest, AShapeMovedToAnotherHeightFieldMovesItsHoldToIt)
{
    RegisterHeightFields(*m_Sdk);
    std::vector<KitHeightFieldSample> raised = RowSlopedSamples(3, 3, 0);
    for (KitHeightFieldSample& sample : raised)
        sample.height = 8;
    KitHeightField* left = m_Sdk->createHeightField(FieldDesc(3, 3, raised));
    KitHeightField* joined = m_Sdk->createHeightField(FieldDesc(3, 3, RowSlopedSamples(3, 3, 0)));
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, joined);
    KitScene* scene = MakeScene(m_Inline);
    KitShape* shape = StaticShape(*scene, At(0, 0, 0), KitHeightFieldGeometry(left, 0.25f, 1.0f, 1.0f));
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(2u, left->getReferenceCount());
    EXPECT_EQ(1u, joined->getReferenceCount());
    EXPECT_TRUE(ProbeOverlaps(*scene, Vector3f(1, 2, 1)));
    EXPECT_FALSE(ProbeOverlaps(*scene, Vector3f(1, 0, 1)));

    ASSERT_TRUE(shape->setGeometry(KitHeightFieldGeometry(joined, 0.25f, 1.0f, 1.0f)));
    EXPECT_EQ(1u, left->getReferenceCount());
    EXPECT_EQ(2u, joined->getReferenceCount());
    ASSERT_TRUE(shape->setGeometry(KitHeightFieldGeometry(joined, 0.5f, 1.0f, 1.0f)));
    EXPECT_EQ(1u, left->getReferenceCount());
    // Not held, the field would be freed at its release below.
    ASSERT_EQ(2u, joined->getReferenceCount());
    EXPECT_FALSE(ProbeOverlaps(*scene, Vector3f(1, 2, 1)));
    EXPECT_TRUE(ProbeOverlaps(*scene, Vector3f(1, 0, 1)));

    // Released, the field the shape left is freed at once; the one it holds lives on in it.
    const int64_t blocks = m_Allocator.m_Blocks.load();
    left->release();
    EXPECT_LT(m_Allocator.m_Blocks.load(), blocks);
    joined->release();
    EXPECT_EQ(1u, joined->getReferenceCount());
    scene->release();
}

TEST_F(KitTest, BoxDroppedOntoHeightFieldRestsOnItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    // Flat at height 8 * 0.125 = 1, 4 x 4 in extent, turned and moved with its actor.
    const std::vector<KitHeightFieldSample> samples = RowSlopedSamples(3, 3, 0);
    std::vector<KitHeightFieldSample> flat = samples;
    for (KitHeightFieldSample& sample : flat)
        sample.height = 8;
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(nullptr, field);
    KitScene* scene = MakeScene(m_Inline);
    const float s = 0.70710678f;
    KitShape* shape = StaticShape(*scene, KitPose(Vector3f(10, 0, 0), Quaternionf(0, s, 0, s)),
                                  KitHeightFieldGeometry(field, 0.125f, 2.0f, 2.0f));
    ASSERT_NE(nullptr, shape);
    // Turned 90 degrees about y, the field spans x 10..14 and z -4..0.
    KitRigidDynamic* body = DynamicBox(*scene, At(12, 3, -2), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 150);
    EXPECT_NEAR(1.5f, body->getGlobalPose().p.y, 0.02f);
    // It lands at 5.4 m/s and sinks some 9 cm into the field before the contact pushes it out,
    // which tips it and shifts it sideways by a few centimetres (2 cm here) where it comes to rest;
    // a box that slid or toppled would be tens of centimetres away.
    EXPECT_NEAR(12.0f, body->getGlobalPose().p.x, 0.05f);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, shape));
    // Beside the field the box falls through.
    KitRigidDynamic* beside = DynamicBox(*scene, At(12, 3, 2), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 50);
    EXPECT_LT(beside->getGlobalPose().p.y, 0.0f);
}

// A ray onto a height field answers where on the field it landed when it asks for it: u along its
// rows' length, v across its columns' width, each from 0 to 1; without the flag, (0, 0).
TEST_F(KitTest, RaysOntoAHeightFieldAnswerTheirPlaceOnItOnlyWhenAsked)
{
    RegisterHeightFields(*m_Sdk);
    // Rows over x 0..6, columns over z 0..2, moved to x 1 and up by 10.
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, RowSlopedSamples(4, 3, 4)));
    ASSERT_NE(nullptr, field);
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    for (const uint16_t asked : {uint16_t(kHitUV), uint16_t(0)})
    {
        SCOPED_TRACE(asked);
        KitRaycastHit hit;
        ASSERT_EQ(1u, RaycastGeometry(Vector3f(4, 30, 0.5f), Vector3f(0, -1, 0), geometry, At(1, 10, 0), 100.0f,
                                      static_cast<uint16_t>(kHitDistance | asked), 1, &hit));
        EXPECT_NEAR(asked != 0 ? 0.5f : 0.0f, hit.u, 1e-5f);
        EXPECT_NEAR(asked != 0 ? 0.25f : 0.0f, hit.v, 1e-5f);
    }
    field->release();
}

TEST_F(KitTest, RaysMeetAHeightFieldsSurfaceFromAbove)
{
    RegisterHeightFields(*m_Sdk);
    // y = x / 2 over x 0..6 (rows 2 apart) and z 0..2 (columns 1 apart), moved up by 10.
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, RowSlopedSamples(4, 3, 4)));
    ASSERT_NE(nullptr, field);
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    const KitPose pose = At(0, 10, 0);
    const float slopeNormalX = -1.0f / std::sqrt(5.0f);
    const float slopeNormalY = 2.0f / std::sqrt(5.0f);
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        uint16_t flags;
        bool hits;
        float distance;
        uint32_t faceIndex;
    };
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        // Straight down onto row cell 1, first and second triangle of columns 0 and 1.
        {"down, first triangle", Vector3f(3, 20, 0.2f), Vector3f(0, -1, 0), 0, true, 8.5f, 4u},
        {"down, second triangle", Vector3f(3, 20, 1.8f), Vector3f(0, -1, 0), 0, true, 8.5f, 7u},
        // Slanting down along x: from (0, 14.5) the ray y = 14.5 - x meets y = 10 + x / 2 at x = 3.
        {"slanting", Vector3f(0, 14.5f, 0.2f), Vector3f(d, -d, 0), 0, true, 3.0f * std::sqrt(2.0f), 4u},
        // From below the surface meets its back only when both sides are asked for.
        {"from below", Vector3f(3, 5, 0.2f), Vector3f(0, 1, 0), 0, false, 0.0f, 0u},
        {"from below, both sides", Vector3f(3, 5, 0.2f), Vector3f(0, 1, 0), kHitMeshBothSides, true, 6.5f, 4u},
        {"off the field", Vector3f(3, 20, 2.5f), Vector3f(0, -1, 0), 0, false, 0.0f, 0u},
        {"too short", Vector3f(3, 20, 0.2f), Vector3f(0, -1, 0), 0, false, 0.0f, 0u},
        {"away from it", Vector3f(3, 20, 0.2f), Vector3f(0, 1, 0), 0, false, 0.0f, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float reach = std::string(c.name) == "too short" ? 8.0f : 100.0f;
        KitRaycastHit hit;
        const uint32_t count = RaycastGeometry(c.origin, c.direction, geometry, pose, reach,
                                               static_cast<uint16_t>(kHitDistance | kHitNormal | c.flags), 1, &hit);
        ASSERT_EQ(c.hits ? 1u : 0u, count);
        if (!c.hits)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_EQ(c.faceIndex, hit.faceIndex);
        // The normal faces up, from whichever side the ray came.
        EXPECT_NEAR(slopeNormalX, hit.normal.x, 1e-4f);
        EXPECT_NEAR(slopeNormalY, hit.normal.y, 1e-4f);
    }

    // In a scene the field blocks a ray before the box beneath it, turned with its actor.
    KitScene* scene = MakeScene(m_Inline);
    const float s = std::sqrt(0.5f);
    KitShape* surface = StaticShape(*scene, KitPose(Vector3f(0, 10, 0), Quaternionf(0, s, 0, s)), geometry);
    ASSERT_NE(nullptr, surface);
    StaticBox(*scene, At(0.2f, 0, -3), Vector3f(1, 1, 1));
    // Turned 90 degrees about y, the field's x runs along world -z: (x 3, z 0.2) lies at world (0.2, -3).
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    KitRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(Vector3f(0.2f, 20, -3), Vector3f(0, -1, 0), 100.0f, hit, kHitDistance | kHitNormal,
                               filter, nullptr));
    EXPECT_EQ(surface, hit.block.shape);
    EXPECT_NEAR(8.5f, hit.block.distance, 1e-4f);
    EXPECT_NEAR(-slopeNormalX, hit.block.normal.z, 1e-4f);
    EXPECT_EQ(4u, hit.block.faceIndex);
}

// A sphere, a box and a capsule swept straight down onto a flat and a sloped field touch it where
// the arithmetic of each shape's lowest point over the surface says, alone, in a scene and as a
// body's shape; beside the field or short of the touch they miss. The slope is y = 10 + x / 2 over
// x and z 0..10 (rows 2 apart, each 4 stored units of 0.25 higher; columns 2 apart): tan 0.5, so a
// sphere of radius r first touches it when its centre stands r / cos = r sqrt(5) / 2 above it
// along y, at the point r from its centre against the normal (-1, 2, 0) / sqrt(5). Each shape
// starts at (5, 20, 5); the box (half extents 0.5, 0.25, 0.5) touches first with its uphill lower
// edge (x 5.5) and the capsule (radius 0.25, half height 1, lying along x) with its uphill end
// (x 6).
TEST_F(KitTest, ShapesSweptDownOntoAHeightFieldTouchItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    KitHeightField* slope = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 4)));
    KitHeightField* flat = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 0)));
    ASSERT_NE(nullptr, slope);
    ASSERT_NE(nullptr, flat);
    const KitHeightFieldGeometry sloped(slope, 0.25f, 2.0f, 2.0f);
    const KitHeightFieldGeometry level(flat, 0.25f, 2.0f, 2.0f);
    const KitPose fieldPose = At(0, 10, 0);
    const KitSphereGeometry sphere(0.5f);
    const KitBoxGeometry box(Vector3f(0.5f, 0.25f, 0.5f));
    const KitCapsuleGeometry capsule(0.25f, 1.0f);
    const Vector3f down(0, -1, 0);
    const float root5 = std::sqrt(5.0f);
    const Vector3f slopeNormal(-1.0f / root5, 2.0f / root5, 0.0f);
    const Vector3f up(0, 1, 0);
    struct Case
    {
        const char* name;
        const KitHeightFieldGeometry* field;
        const KitGeometry* moving;
        Vector3f start;
        float reach;
        bool hits;
        float distance;
        // Where the point lies along x; the surface gives its height.
        float pointX;
        Vector3f normal;
    };
    const Case cases[] = {
        {"sphere on the slope", &sloped, &sphere, Vector3f(5, 20, 5), 100.0f, true, 7.5f - 0.5f * root5 / 2.0f,
         5.0f + 0.5f / root5, slopeNormal},
        {"box on the slope", &sloped, &box, Vector3f(5, 20, 5), 100.0f, true, 19.75f - 12.75f, 5.5f, slopeNormal},
        {"capsule on the slope", &sloped, &capsule, Vector3f(5, 20, 5), 100.0f, true,
         20.0f - 13.0f - 0.25f * root5 / 2.0f, 6.0f + 0.25f / root5, slopeNormal},
        {"sphere on the flat", &level, &sphere, Vector3f(5, 20, 5), 100.0f, true, 9.5f, 5.0f, up},
        {"box on the flat", &level, &box, Vector3f(5, 20, 5), 100.0f, true, 9.75f, -1.0f, up},
        {"capsule on the flat", &level, &capsule, Vector3f(5, 20, 5), 100.0f, true, 9.75f, -1.0f, up},
        {"sphere just short of the slope", &sloped, &sphere, Vector3f(5, 20, 5), 6.93f, false, 0, 0, up},
        {"box just short of the flat", &level, &box, Vector3f(5, 20, 5), 9.74f, false, 0, 0, up},
        {"sphere beside the slope", &sloped, &sphere, Vector3f(10.6f, 20, 5), 100.0f, false, 0, 0, up},
        {"capsule beside the flat", &level, &capsule, Vector3f(5, 20, 10.3f), 100.0f, false, 0, 0, up},
    };
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitShape* surface = StaticShape(*scene, fieldPose, *c.field);
        ASSERT_NE(nullptr, surface);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(c.start.x, c.start.y, c.start.z));
        ASSERT_NE(nullptr, body->createShape(*c.moving, *m_Material, kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*body);

        KitSweepHit alone;
        const bool metAlone = KitGeometryQuery::sweep(down, c.reach, *c.moving, At(c.start.x, c.start.y, c.start.z),
                                                      *c.field, fieldPose, alone, flags);
        KitSweepBuffer inScene;
        const bool metInScene = scene->sweep(*c.moving, At(c.start.x, c.start.y, c.start.z), down, c.reach, inScene,
                                             flags, filter, nullptr) &&
                                inScene.hasBlock;
        KitSweepHit byBody;
        uint32_t shapeIndex = 9;
        const bool metByBody =
            LinearSweepSingle(*body, *scene, down, c.reach, flags, byBody, shapeIndex, filter, nullptr);
        ASSERT_EQ(c.hits, metAlone);
        ASSERT_EQ(c.hits, metInScene);
        ASSERT_EQ(c.hits, metByBody);
        if (c.hits)
        {
            EXPECT_EQ(surface, inScene.block.shape);
            EXPECT_EQ(surface, byBody.shape);
            for (const KitSweepHit* hit : {&alone, &inScene.block, &byBody})
            {
                EXPECT_NEAR(c.distance, hit->distance, 1e-4f);
                const float surfaceHeight = c.field == &sloped ? 10.0f + 0.5f * hit->position.x : 10.0f;
                EXPECT_NEAR(surfaceHeight, hit->position.y, 1e-4f);
                if (c.pointX >= 0.0f)
                {
                    EXPECT_NEAR(c.pointX, hit->position.x, 1e-4f);
                }
                EXPECT_NEAR(c.normal.x, hit->normal.x, 1e-4f);
                EXPECT_NEAR(c.normal.y, hit->normal.y, 1e-4f);
                EXPECT_NEAR(c.normal.z, hit->normal.z, 1e-4f);
            }
        }
        scene->release();
    }

    // Wholly in the solid a unit deep beneath the slope, a sphere hits at once, its way out straight
    // up to the surface above its lowest point: (5, 12.5, 5) over (5, 11.8, 5).
    KitSweepHit inside;
    ASSERT_TRUE(KitGeometryQuery::sweep(down, 1.0f, KitSphereGeometry(0.2f), At(5, 12, 5), sloped, fieldPose, inside,
                                        flags | kHitMinimumTranslation));
    EXPECT_EQ(0.0f, inside.distance);
    EXPECT_NEAR(12.5f, inside.position.y, 1e-4f);
    EXPECT_NEAR(5.0f, inside.position.x, 1e-4f);
    EXPECT_NEAR(1.0f, inside.normal.y, 1e-4f);
    slope->release();
    flat->release();
}

TEST_F(KitTest, BodiesSunkIntoAHeightFieldsSolidRiseOntoItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    struct Case
    {
        int16_t height;
        float thickness;
        bool rises;
    };
    // A box whose top lies 0.5 under a flat surface, its bottom 1.5 under it; the surface at y 0,
    // and wholly below and above it, where the search for the surface must still reach the samples.
    const Case cases[] = {{0, -2.0f, true},  {0, -1.0f, false}, {0, 0.5f, false},
                          {-3, -2.0f, true}, {3, -2.0f, true},  {-3, -1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", thickness " << c.thickness);
        const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{c.height, 0});
        const float surface = static_cast<float>(c.height);
        KitHeightFieldDesc desc = FieldDesc(3, 3, flat);
        desc.thickness = c.thickness;
        KitHeightField* field = m_Sdk->createHeightField(desc);
        ASSERT_NE(nullptr, field);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(At(0, 0, 0));
        ASSERT_NE(nullptr, ground->createShape(KitHeightFieldGeometry(field, 1.0f, 2.0f, 2.0f), *m_Material,
                                               kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*ground);
        field->release();
        KitRigidDynamic* body = DynamicBox(*scene, At(2, surface - 1.0f, 2), Vector3f(0.5f, 0.5f, 0.5f));
        Step(*scene, 150);
        if (c.rises)
        {
            EXPECT_NEAR(surface + 0.5f, body->getGlobalPose().p.y, 0.02f);
            EXPECT_TRUE(body->isSleeping());
        }
        else
        {
            EXPECT_LT(body->getGlobalPose().p.y, surface - 5.0f);
        }
        body->release();
        ground->release();
        scene->release();
    }
}

// The solid lies below the field's own up however the field is turned: with gravity along its
// down, a box sunk 1.5 below the surface rises onto it, whichever world axis and sense the up has.
// The box carries a small ball inside as a second shape, so that its pairs with the field are
// each met only where the field's own bounds, turned with it, reach.
TEST_F(KitTest, ATurnedHeightFieldsSolidLiesBelowItsOwnUp)
{
    RegisterHeightFields(*m_Sdk);
    const float half = 0.70710678f;
    const struct
    {
        const char* name;
        Quaternionf turn;
    } cases[] = {
        {"up along +x", Quaternionf(0, 0, -half, half)}, {"up along -x", Quaternionf(0, 0, half, half)},
        {"up along +z", Quaternionf(half, 0, 0, half)},  {"up along -z", Quaternionf(-half, 0, 0, half)},
        {"up along -y", Quaternionf(1, 0, 0, 0)},
    };
    const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{0, 0});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitHeightFieldDesc desc = FieldDesc(3, 3, flat);
        desc.thickness = -2.0f;
        KitHeightField* field = m_Sdk->createHeightField(desc);
        ASSERT_NE(nullptr, field);
        KitScene* scene = MakeScene(m_Inline);
        const KitPose frame(Vector3f(0, 0, 0), c.turn);
        scene->setGravity(frame.transform(Vector3f(0, -9.81f, 0)));
        KitRigidStatic* ground = m_Sdk->createRigidStatic(frame);
        ASSERT_NE(nullptr, ground->createShape(KitHeightFieldGeometry(field, 1.0f, 2.0f, 2.0f), *m_Material,
                                               kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*ground);
        field->release();
        KitRigidDynamic* body =
            DynamicBox(*scene, KitPose(frame.transform(Vector3f(2, -1, 2)), c.turn), Vector3f(0.5f, 0.5f, 0.5f));
        ASSERT_NE(nullptr, body->createShape(KitSphereGeometry(0.1f), *m_Material, kShapeSimulation));
        Step(*scene, 150);
        // Its height over the field's own axes: resting on the surface, still over the field.
        const Vector3f at = body->getGlobalPose().p;
        const auto along = [&](const Vector3f& axis) {
            const Vector3f turned = frame.transform(axis);
            return at.x * turned.x + at.y * turned.y + at.z * turned.z;
        };
        EXPECT_NEAR(0.5f, along(Vector3f(0, 1, 0)), 0.02f);
        for (const Vector3f& across : {Vector3f(1, 0, 0), Vector3f(0, 0, 1)})
        {
            EXPECT_GT(along(across), 0.5f);
            EXPECT_LT(along(across), 3.5f);
        }
        body->release();
        ground->release();
        scene->release();
    }
}

// A ray straight down meets a height field on every edge and corner of its cells, the field's own
// borders and the cells' diagonals included, and misses it just outside its borders.
TEST_F(KitTest, RaysMeetAHeightFieldOnEveryEdgeAndCornerOfItsCells)
{
    RegisterHeightFields(*m_Sdk);
    const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{0, 0});
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(nullptr, field);
    // Rows 2 apart along x (0 to 4), columns 1 apart along z (0 to 2), the surface at y 10.
    const KitHeightFieldGeometry geometry(field, 1.0f, 2.0f, 1.0f);
    const KitPose pose = At(0, 10, 0);
    for (float x = 0.0f; x <= 4.0f; x += 0.5f)
    {
        for (float z = 0.0f; z <= 2.0f; z += 0.25f)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << z);
            KitRaycastHit hit;
            hit.distance = -1.0f;
            EXPECT_EQ(1u, RaycastGeometry(Vector3f(x, 20, z), Vector3f(0, -1, 0), geometry, pose, 100.0f, kHitDistance,
                                          1, &hit));
            EXPECT_NEAR(10.0f, hit.distance, 1e-5f);
        }
    }
    for (const Vector3f& outside : {Vector3f(-1e-3f, 20, 1), Vector3f(4.001f, 20, 1), Vector3f(2, 20, -1e-3f),
                                    Vector3f(2, 20, 2.001f)})
    {
        KitRaycastHit hit;
        EXPECT_EQ(0u, RaycastGeometry(outside, Vector3f(0, -1, 0), geometry, pose, 100.0f, kHitDistance, 1, &hit));
    }
    field->release();
}
} // namespace
