// Cooked meshes: convex hulls scaled per axis, the cooking's limits and parameters, one triangle
// mesh serving every scale, and meshes made and released on two threads at once.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"
#include "Platform/PhysicsKit/Testing/KitTestGeometry.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
TEST_F(KitTest, AConvexHullScaledPerAxisRestsAtItsScaledHeightAndWeighsItsScaledVolume)
{
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, hull);
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20));
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 4, 0));
    KitShape* shape = body->createShape(KitConvexMeshGeometry(hull, KitMeshScale(Vector3f(1, 2, 3))), *m_Material,
                                        kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(kGeometryConvexMesh, shape->getGeometryType());
    KitConvexMeshGeometry readBack;
    ASSERT_TRUE(shape->getConvexMeshGeometry(readBack));
    EXPECT_EQ(hull, readBack.convexMesh);
    EXPECT_EQ(2.0f, readBack.scale.scale.y);
    KitTriangleMeshGeometry wrongKind;
    EXPECT_FALSE(shape->getTriangleMeshGeometry(wrongKind));
    // A 1 x 2 x 3 box at density 10 weighs 60, with the box's inertia.
    ASSERT_TRUE(body->updateMassAndInertia(10.0f));
    EXPECT_NEAR(60.0f, body->getMass(), 1e-3f);
    const Vector3f inertia = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(60.0f * (4.0f + 9.0f) / 12.0f, inertia.x, 1e-2f);
    EXPECT_NEAR(60.0f * (1.0f + 9.0f) / 12.0f, inertia.y, 1e-2f);
    scene->addActor(*body);
    Step(*scene, 200);
    // Half its scaled height, 1, above the ground, give or take the hull's thin margin.
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
    EXPECT_TRUE(body->isSleeping());
    // Rays meet the scaled hull, not the cooked one.
    KitRaycastHit hit;
    ASSERT_EQ(1u, RaycastGeometry(Vector3f(0, 0, -10), Vector3f(0, 0, 1), readBack, At(0, 0, 0), 100.0f,
                                  kHitDistance | kHitNormal, 1, &hit));
    EXPECT_NEAR(8.5f, hit.distance, 0.01f);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-4f);
    const KitBounds bounds = GetWorldBounds(readBack, At(5, 0, 0), 1.0f);
    EXPECT_NEAR(4.5f, bounds.minimum.x, 0.01f);
    EXPECT_NEAR(1.5f, bounds.maximum.z, 0.01f);
    // Overlaps meet the scaled hull too: its top lies at y 1, its side at z 1.5.
    ASSERT_NE(nullptr, StaticShape(*scene, At(30, 0, 0), readBack));
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    KitOverlapHit touches[2];
    KitOverlapBuffer overlaps(touches, 2);
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(30, 1.1f, 0), overlaps, filter, nullptr));
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(30, 0, 1.6f), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(30, 1.3f, 0), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(30, 0, 1.8f), overlaps, filter, nullptr));
    // A sphere swept down onto it touches its top.
    KitSweepBuffer swept;
    ASSERT_TRUE(scene->sweep(KitSphereGeometry(0.2f), At(30, 5, 0), Vector3f(0, -1, 0), 10.0f, swept,
                             kHitDistance | kHitNormal, filter, nullptr));
    EXPECT_NEAR(3.8f, swept.block.distance, 0.01f);
    EXPECT_NEAR(1.0f, swept.block.normal.y, 1e-3f);
}

TEST_F(KitTest, OneTriangleMeshServesShapesAtEveryScaleAndLivesUntilTheLastOneGoes)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    EXPECT_EQ(1u, square->getReferenceCount());
    KitScene* scene = MakeScene(m_Inline);
    KitRigidStatic* small = m_Sdk->createRigidStatic(At(0, 0, 0));
    KitRigidStatic* large = m_Sdk->createRigidStatic(At(20, 0, 0));
    KitShape* smallShape =
        small->createShape(KitTriangleMeshGeometry(square, KitMeshScale()), *m_Material, kShapeSimulation | kShapeSceneQuery);
    KitShape* largeShape = large->createShape(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(5, 1, 5))),
                                              *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, smallShape);
    ASSERT_NE(nullptr, largeShape);
    scene->addActor(*small);
    scene->addActor(*large);
    EXPECT_EQ(3u, square->getReferenceCount());
    // The owner lets go; the shapes keep the mesh.
    square->release();
    EXPECT_EQ(2u, square->getReferenceCount());

    // 4 from the large square's centre lies on it only at its scale; beside the small one, nothing.
    KitRigidDynamic* onLarge = DynamicBox(*scene, At(24, 2, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* besideSmall = DynamicBox(*scene, At(4, 2, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 150);
    EXPECT_NEAR(0.5f, onLarge->getGlobalPose().p.y, 0.02f);
    EXPECT_LT(besideSmall->getGlobalPose().p.y, -1.0f);
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, largeShape));

    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        uint16_t flags;
        bool hits;
        float distance;
        float normalY;
    };
    const Case cases[] = {
        {"down onto the large square", Vector3f(23, 10, 4), Vector3f(0, -1, 0), 0, true, 10.0f, 1.0f},
        {"beside the large square", Vector3f(26, 10, 0), Vector3f(0, -1, 0), 0, false, 0.0f, 0.0f},
        {"from below, one side", Vector3f(23, -10, 4), Vector3f(0, 1, 0), 0, false, 0.0f, 0.0f},
        {"from below, both sides", Vector3f(23, -10, 4), Vector3f(0, 1, 0), kHitMeshBothSides, true, 10.0f, -1.0f},
    };
    KitTriangleMeshGeometry largeGeometry;
    ASSERT_TRUE(largeShape->getTriangleMeshGeometry(largeGeometry));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit hit;
        const uint32_t count = RaycastGeometry(c.origin, c.direction, largeGeometry, At(20, 0, 0), 100.0f,
                                               static_cast<uint16_t>(kHitDistance | kHitNormal | c.flags), 1, &hit);
        ASSERT_EQ(c.hits ? 1u : 0u, count);
        if (!c.hits)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_NEAR(c.normalY, hit.normal.y, 1e-4f);
    }
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    // Overlaps meet the scaled triangles: a sphere resting on the large square's plane far from
    // its centre, and nothing just above it or beyond its edge.
    KitOverlapHit touches[2];
    KitOverlapBuffer overlaps(touches, 2);
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.1f, -4.5f), overlaps, filter, nullptr));
    EXPECT_EQ(largeShape, overlaps.block.shape);
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.3f, -4.5f), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.1f, -5.3f), overlaps, filter, nullptr));
    KitRaycastBuffer sceneHit;
    ASSERT_TRUE(scene->raycast(Vector3f(16, 10, -4), Vector3f(0, -1, 0), 100.0f, sceneHit, kHitDistance, filter, nullptr));
    EXPECT_EQ(largeShape, sceneHit.block.shape);
    EXPECT_NEAR(10.0f, sceneHit.block.distance, 1e-4f);

    // A scale change keeps the mesh; the last shape's end frees it (the teardown counts the bytes).
    ASSERT_TRUE(largeShape->setGeometry(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(2, 1, 2)))));
    EXPECT_EQ(2u, square->getReferenceCount());
    small->release();
    EXPECT_EQ(1u, square->getReferenceCount());
}

TEST_F(KitTest, MeshGeometriesRefuseScalesTheSolverCannotTake)
{
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, hull);
    ASSERT_NE(nullptr, square);
    KitMeshScale turned(Vector3f(1, 1, 1));
    turned.rotation = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    struct Case
    {
        const char* name;
        Vector3f scale;
        bool turnedScale;
        bool convexValid;
        bool triangleValid;
    };
    const Case cases[] = {
        {"unit", Vector3f(1, 1, 1), false, true, true},
        {"per axis", Vector3f(1, 2, 0.5f), false, true, true},
        {"mirrored", Vector3f(-1, 1, 1), false, false, true},
        {"flat", Vector3f(1, 0, 1), false, false, false},
        {"not finite", Vector3f(1, std::nanf(""), 1), false, false, false},
        {"turned", Vector3f(1, 1, 1), true, false, false},
    };
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitMeshScale scale(c.scale);
        if (c.turnedScale)
            scale.rotation = turned.rotation;
        EXPECT_EQ(c.convexValid, KitConvexMeshGeometry(hull, scale).isValid());
        EXPECT_EQ(c.triangleValid, KitTriangleMeshGeometry(square, scale).isValid());
        KitShape* shape = actor->createShape(KitConvexMeshGeometry(hull, scale), *m_Material, kShapeSceneQuery);
        EXPECT_EQ(c.convexValid, shape != nullptr);
        if (shape != nullptr)
            actor->detachShape(*shape);
    }
    EXPECT_FALSE(KitConvexMeshGeometry(nullptr, KitMeshScale()).isValid());
    EXPECT_FALSE(KitTriangleMeshGeometry(nullptr, KitMeshScale()).isValid());
    // A refused scale change keeps the shape's geometry and the mesh's count.
    KitShape* shape = actor->createShape(KitConvexMeshGeometry(hull, KitMeshScale()), *m_Material, kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(2u, hull->getReferenceCount());
    EXPECT_FALSE(shape->setGeometry(KitConvexMeshGeometry(hull, KitMeshScale(Vector3f(0, 1, 1)))));
    KitConvexMeshGeometry kept;
    ASSERT_TRUE(shape->getConvexMeshGeometry(kept));
    EXPECT_EQ(1.0f, kept.scale.scale.x);
    EXPECT_EQ(2u, hull->getReferenceCount());
    actor->release();
    EXPECT_EQ(1u, hull->getReferenceCount());
}

// The cooking takes triangle meshes of 16-bit index triples up to 65536 points, with triples at
// least 6 bytes apart and every index below the point count, and refuses every description past
// one of those limits.
TEST_F(KitTest, TriangleMeshCookingTakesEachLimitAndRefusesOnePast)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    std::vector<Vector3f> points(65537, Vector3f(0, 0, 0));
    points[1] = Vector3f(1, 0, 0);
    points[2] = Vector3f(0, 0, 1);
    points[3] = Vector3f(1, 0, 1);
    // Two triangles at a stride of 4 indices; the fourth index of each is padding.
    const uint16_t padded[] = {0, 2, 1, 0xFFFF, 1, 2, 3, 0xFFFF};
    const uint16_t tight[] = {0, 2, 1, 1, 2, 3};
    const uint16_t past[] = {0, 2, 4, 1, 2, 3};
    const struct
    {
        const char* name;
        uint32_t points;
        const uint16_t* indices;
        uint32_t stride;
        uint16_t flags;
        bool cooked;
    } cases[] = {
        {"tight triples", 4, tight, 6, kMesh16BitIndices, true},
        {"padded triples", 4, padded, 8, kMesh16BitIndices, true},
        {"triples 5 bytes apart", 4, tight, 5, kMesh16BitIndices, false},
        {"flipped", 4, tight, 6, kMesh16BitIndices | kMeshFlipNormals, true},
        {"no 16-bit flag", 4, tight, 6, 0, false},
        {"flipped without the 16-bit flag", 4, tight, 6, kMeshFlipNormals, false},
        {"an index at the point count", 4, past, 6, kMesh16BitIndices, false},
        {"the index one below it", 5, past, 6, kMesh16BitIndices, true},
        {"65536 points", 65536, tight, 6, kMesh16BitIndices, true},
        {"65537 points", 65537, tight, 6, kMesh16BitIndices, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitTriangleMeshDesc desc;
        desc.points = KitBoundedData{c.points, uint32_t(sizeof(Vector3f)), points.data()};
        desc.triangles = KitBoundedData{2, c.stride, c.indices};
        desc.flags = c.flags;
        ByteBuffer bytes;
        m_Errors.m_Codes.clear();
        EXPECT_EQ(c.cooked, cooking->cookTriangleMesh(desc, bytes));
        EXPECT_EQ(c.cooked ? 0u : 1u, m_Errors.m_Codes.size());
        if (!c.cooked)
            continue;
        KitTriangleMesh* mesh = m_Sdk->createTriangleMesh(bytes);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(c.points, mesh->getNbVertices());
        mesh->release();
    }
    // Points further apart than a point are read at their stride; closer ones are refused.
    struct PaddedPoint
    {
        Vector3f point;
        float padding;
    };
    const PaddedPoint padded4[] = {{points[0], -1.0f}, {points[1], -1.0f}, {points[2], -1.0f}, {points[3], -1.0f}};
    for (const uint32_t pointStride : {uint32_t(sizeof(PaddedPoint)), uint32_t(sizeof(Vector3f) - 1)})
    {
        SCOPED_TRACE(pointStride);
        const bool cooks = pointStride >= sizeof(Vector3f);
        KitTriangleMeshDesc desc;
        desc.points = KitBoundedData{4, pointStride, padded4};
        desc.triangles = KitBoundedData{2, 6, tight};
        desc.flags = kMesh16BitIndices;
        ByteBuffer bytes;
        EXPECT_EQ(cooks, cooking->cookTriangleMesh(desc, bytes));
        if (!cooks)
            continue;
        KitTriangleMesh* mesh = m_Sdk->createTriangleMesh(bytes);
        ASSERT_NE(nullptr, mesh);
        ASSERT_EQ(4u, mesh->getNbVertices());
        EXPECT_EQ(points[3].x, mesh->getVertices()[3].x);
        EXPECT_EQ(points[3].z, mesh->getVertices()[3].z);
        mesh->release();
    }
    // No triangles at all.
    KitTriangleMeshDesc empty;
    empty.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points.data()};
    empty.triangles = KitBoundedData{0, 6, tight};
    empty.flags = kMesh16BitIndices;
    ByteBuffer bytes;
    EXPECT_FALSE(cooking->cookTriangleMesh(empty, bytes));
    cooking->release();
}

// Points spread evenly over a unit sphere, every one of them a corner of their hull.
std::vector<Vector3f> PointsOverASphere(int count)
{
    std::vector<Vector3f> points;
    const float golden = 3.1415927f * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < count; ++i)
    {
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(Vector3f(r * std::cos(golden * i), y, r * std::sin(golden * i)));
    }
    return points;
}

// The description of an inflated hull of the points, within the kit's limit of 256 vertices.
KitConvexMeshDesc InflatedHullOf(const std::vector<Vector3f>& points)
{
    KitConvexMeshDesc desc;
    desc.points = KitBoundedData{uint32_t(points.size()), uint32_t(sizeof(Vector3f)), points.data()};
    desc.flags = static_cast<uint16_t>(kConvexComputeConvex | kConvexInflateConvex);
    desc.vertexLimit = 256;
    return desc;
}

// A hull of more vertices than the description's limit is refused without inflation; a limit
// under 4 or over the kit's 256 stands for 256, so a cube passes every limit from 8 up and below
// 4, and a hull of 300 vertices passes none.
TEST_F(KitTest, AConvexHullsVertexLimitHoldsFromFourToTheKitsOwn)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const std::vector<Vector3f> cube = UnitCubeCorners();
    const std::vector<Vector3f> sphere = PointsOverASphere(300);
    const struct
    {
        const std::vector<Vector3f>* points;
        uint16_t limit;
        bool inflate;
        bool cooked;
    } cases[] = {
        {&cube, 8, false, true},      {&cube, 7, false, false},     {&cube, 4, false, false},
        {&cube, 3, false, true},      {&cube, 0, false, true},      {&cube, 256, false, true},
        {&cube, 300, false, true},    {&sphere, 300, false, false}, {&sphere, 257, false, false},
        {&sphere, 256, false, false}, {&sphere, 3, false, false},
        // Inflated, the hull is reduced and grown, and then must still fit the limit.
        {&sphere, 256, true, true},   {&sphere, 8, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.points->size() << " points, limit " << c.limit << (c.inflate ? ", inflated" : ""));
        KitConvexMeshDesc desc;
        desc.points = KitBoundedData{uint32_t(c.points->size()), uint32_t(sizeof(Vector3f)), c.points->data()};
        desc.flags = static_cast<uint16_t>(kConvexComputeConvex | (c.inflate ? kConvexInflateConvex : 0));
        desc.vertexLimit = c.limit;
        ByteBuffer bytes;
        EXPECT_EQ(c.cooked, cooking->cookConvexMesh(desc, bytes));
        if (!c.cooked || !c.inflate)
            continue;
        KitConvexMesh* hull = m_Sdk->createConvexMesh(bytes);
        ASSERT_NE(nullptr, hull);
        EXPECT_LE(hull->getNbVertices(), c.limit);
        hull->release();
    }
    cooking->release();
}

// A hull needs a volume: four points off one plane cook into a tetrahedron of those four (a fifth
// inside it changes nothing), while four on one plane, three, or five on one line are refused.
TEST_F(KitTest, AConvexHullCooksFromFourPointsThatSpanAVolumeAndNoFlatterSet)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const Vector3f tip(0, 0, 1);
    const struct
    {
        const char* name;
        std::vector<Vector3f> points;
        uint32_t vertices;
    } cases[] = {
        {"a tetrahedron", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), tip}, 4},
        {"a tetrahedron and a point inside",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), tip, Vector3f(0.1f, 0.1f, 0.1f)},
         4},
        {"a square", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, 0},
        {"a triangle", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, 0},
        {"five on a line", {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), Vector3f(4, 4, 4)}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitConvexMeshDesc desc;
        desc.points = KitBoundedData{uint32_t(c.points.size()), uint32_t(sizeof(Vector3f)), c.points.data()};
        desc.flags = kConvexComputeConvex;
        ByteBuffer bytes;
        ASSERT_EQ(c.vertices > 0, cooking->cookConvexMesh(desc, bytes));
        if (c.vertices == 0)
            continue;
        KitConvexMesh* hull = m_Sdk->createConvexMesh(bytes);
        ASSERT_NE(nullptr, hull);
        EXPECT_EQ(c.vertices, hull->getNbVertices());
        hull->release();
    }
    cooking->release();
}

// A round hull of too many vertices cooks only inflated by a positive skin: the skin a cook is
// given decides, whatever the cooking object holds, and the object keeps its own.
// A mesh larger than one of the reader's steps (4096 elements) reads back whole, its last partial
// step too: a grid of 70 x 70 points (4900) and 2 x 69 x 69 triangles (9522, 28566 indices) cooks
// and reads back with every count, and each triangle read back has the corners of the triangle
// its remap names.
TEST_F(KitTest, AMeshOfMoreThanOneReadStepReadsBackWhole)
{
    const uint32_t side = 70;
    std::vector<Vector3f> points;
    for (uint32_t row = 0; row < side; ++row)
        for (uint32_t column = 0; column < side; ++column)
            points.push_back(Vector3f(float(column), 0.01f * float(row + column), float(row)));
    std::vector<uint16_t> triangles;
    for (uint32_t row = 0; row + 1 < side; ++row)
        for (uint32_t column = 0; column + 1 < side; ++column)
        {
            const uint16_t a = uint16_t(row * side + column);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + side);
            const uint16_t d = uint16_t(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    const uint32_t triangleCount = uint32_t(triangles.size() / 3);
    ASSERT_EQ(9522u, triangleCount);
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    KitTriangleMeshDesc desc;
    desc.points = KitBoundedData{uint32_t(points.size()), uint32_t(sizeof(Vector3f)), points.data()};
    desc.triangles = KitBoundedData{triangleCount, 3 * uint32_t(sizeof(uint16_t)), triangles.data()};
    desc.flags = kMesh16BitIndices;
    ByteBuffer bytes;
    const bool cooked = cooking->cookTriangleMesh(desc, bytes);
    cooking->release();
    ASSERT_TRUE(cooked);
    KitTriangleMesh* mesh = m_Sdk->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(side * side, mesh->getNbVertices());
    ASSERT_EQ(triangleCount, mesh->getNbTriangles());
    const Vector3f* vertices = mesh->getVertices();
    const uint16_t* read = mesh->getTriangles();
    const uint32_t* remap = mesh->getTrianglesRemap();
    std::vector<int> named(triangleCount, 0);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        ASSERT_LT(remap[t], triangleCount) << t;
        ++named[remap[t]];
        std::vector<Vector3f> corners, expected;
        for (int k = 0; k < 3; ++k)
        {
            corners.push_back(vertices[read[3 * t + k]]);
            expected.push_back(points[triangles[3 * remap[t] + k]]);
        }
        const auto less = [](const Vector3f& a, const Vector3f& b) {
            return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
        };
        std::sort(corners.begin(), corners.end(), less);
        std::sort(expected.begin(), expected.end(), less);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(expected[k].x, corners[k].x) << t;
            EXPECT_EQ(expected[k].y, corners[k].y) << t;
            EXPECT_EQ(expected[k].z, corners[k].z) << t;
        }
    }
    EXPECT_EQ(triangleCount, uint32_t(std::count(named.begin(), named.end(), 1)));
    mesh->release();
}

// Hands out 16-byte aligned blocks and keeps the largest size asked for since the last Reset.
class LargestBlockAllocator final : public AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        m_Largest = size > m_Largest ? size : m_Largest;
        return std::aligned_alloc(16, (size + 15) & ~static_cast<size_t>(15));
    }
    void deallocate(void* block) override { std::free(block); }
    void Reset() { m_Largest = 0; }
    size_t m_Largest = 0;
};

// A stored mesh whose count of points or triangles claims far more than its bytes hold is refused,
// and the reader never asks for more memory than one of its steps takes (4096 elements, the widest
// a point of 12 bytes: 49152, with 64 for the allocator's alignment), however large the count: it
// reads a counted run a step at a time and stops where the bytes do. The stream is the ground
// square's (4 points, 2 triangles) with one count raised: points to the most a mesh may have
// (65536, 786432 bytes of points if read at once), triangles to 2^31 - 1. Unchanged it reads back.
TEST(KitMeshReading, ACountPastTheBytesIsRefusedWithoutAllocatingForIt)
{
    LargestBlockAllocator allocator;
    RecordingErrors errors;
    KitSdk* sdk = CreateSdk(kKitVersion, KitTolerancesScale(), allocator, errors);
    ASSERT_NE(nullptr, sdk);
    ByteBuffer cooked;
    ASSERT_TRUE(CookGroundSquareBytes(*sdk, cooked));
    // After the tag and the version: the point count at byte 8, the triangle count at byte 12.
    const struct
    {
        const char* name;
        size_t offset;
        uint32_t count;
        bool reads;
    } cases[] = {
        {"as cooked", 8, 4, true},
        {"the most points a mesh may have", 8, 65536, false},
        {"2^31 - 1 triangles", 12, 0x7FFFFFFFu, false},
    };
    const size_t oneStep = 4096 * sizeof(Vector3f) + 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteBuffer bytes;
        bytes.m_Bytes = cooked.m_Bytes;
        std::memcpy(bytes.m_Bytes.data() + c.offset, &c.count, sizeof(c.count));
        allocator.Reset();
        KitTriangleMesh* mesh = sdk->createTriangleMesh(bytes);
        EXPECT_EQ(c.reads, mesh != nullptr);
        EXPECT_GT(allocator.m_Largest, 0u);
        EXPECT_LE(allocator.m_Largest, oneStep);
        if (mesh != nullptr)
        {
            EXPECT_EQ(4u, mesh->getNbVertices());
            EXPECT_EQ(2u, mesh->getNbTriangles());
            mesh->release();
        }
    }
    sdk->release();
}

TEST_F(KitTest, ParametersGivenToACookStandInForTheCookingsOwnAndLeaveThemAsTheyWere)
{
    const std::vector<Vector3f> sphere = PointsOverASphere(300);
    const KitConvexMeshDesc desc = InflatedHullOf(sphere);
    const struct
    {
        float ownSkin;
        float givenSkin;
    } cases[] = {{0.0f, 0.05f}, {0.05f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "own skin " << c.ownSkin << ", given skin " << c.givenSkin);
        KitCookingParams own(m_Sdk->getTolerancesScale());
        own.skinWidth = c.ownSkin;
        KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, own);
        ASSERT_NE(nullptr, cooking);
        KitCookingParams given = own;
        given.skinWidth = c.givenSkin;
        ByteBuffer withOwn;
        ByteBuffer withGiven;
        EXPECT_EQ(c.ownSkin > 0.0f, cooking->cookConvexMesh(desc, withOwn));
        EXPECT_EQ(c.givenSkin > 0.0f, cooking->cookConvexMesh(desc, given, withGiven));
        EXPECT_EQ(c.ownSkin, cooking->getParams().skinWidth);
        cooking->release();
    }
}

// A hull of too many vertices, inflated, is reduced and grown by the skin it is cooked with: the
// reduced hull of 300 points over the unit sphere keeps points of that sphere, so each vertex of the
// grown one lies the skin farther out, at 1 + skin from the centre (0.05 and 0.25 here), never
// inside the sphere it was cooked from.
TEST_F(KitTest, AnInflatedHullGrowsByItsSkin)
{
    const std::vector<Vector3f> sphere = PointsOverASphere(300);
    const KitConvexMeshDesc desc = InflatedHullOf(sphere);
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    for (const float skin : {0.05f, 0.25f})
    {
        SCOPED_TRACE(testing::Message() << "skin " << skin);
        KitCookingParams params = cooking->getParams();
        params.skinWidth = skin;
        ByteBuffer bytes;
        ASSERT_TRUE(cooking->cookConvexMesh(desc, params, bytes));
        KitConvexMesh* hull = m_Sdk->createConvexMesh(bytes);
        ASSERT_NE(nullptr, hull);
        ASSERT_GE(hull->getNbVertices(), 4u);
        float nearest = 1e9f;
        float farthest = 0.0f;
        for (uint32_t i = 0; i < hull->getNbVertices(); ++i)
        {
            const Vector3f v = hull->getVertices()[i];
            const float out = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            nearest = std::min(nearest, out);
            farthest = std::max(farthest, out);
        }
        EXPECT_NEAR(1.0f + skin, nearest, 0.01f);
        EXPECT_NEAR(1.0f + skin, farthest, 0.01f);
        hull->release();
    }
    cooking->release();
}

// Cooks a cube hull and a ground square, makes kit meshes of them from the bytes and releases
// them, batch after batch, counting the meshes made.
struct MeshChurn
{
    KitSdk* sdk;
    KitCooking* cooking;
    int made = 0;
    static constexpr int kRounds = 300;
    static constexpr int kBatch = 8;
    void Run()
    {
        KitCookingParams params = cooking->getParams();
        const std::vector<Vector3f> corners = UnitCubeCorners();
        KitConvexMeshDesc hull;
        hull.points = KitBoundedData{uint32_t(corners.size()), uint32_t(sizeof(Vector3f)), corners.data()};
        hull.flags = kConvexComputeConvex;
        const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
        const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
        KitTriangleMeshDesc ground;
        ground.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points};
        ground.triangles = KitBoundedData{2, 3 * uint32_t(sizeof(uint16_t)), triangles};
        ground.flags = kMesh16BitIndices;
        for (int round = 0; round < kRounds; ++round)
        {
            PhysicsMeshShape* meshes[2 * kBatch] = {};
            for (int i = 0; i < kBatch; ++i)
            {
                ByteBuffer hullBytes;
                ByteBuffer groundBytes;
                if (cooking->cookConvexMesh(hull, params, hullBytes))
                    meshes[2 * i] = sdk->createConvexMesh(hullBytes);
                if (cooking->cookTriangleMesh(ground, params, groundBytes))
                    meshes[2 * i + 1] = sdk->createTriangleMesh(groundBytes);
            }
            for (PhysicsMeshShape* mesh : meshes)
            {
                made += mesh != nullptr ? 1 : 0;
                if (mesh != nullptr)
                    mesh->release();
            }
        }
    }
    static void* Entry(void* data)
    {
        static_cast<MeshChurn*>(data)->Run();
        return nullptr;
    }
};

// Meshes cooked, made from bytes and released on a second thread while the main thread does the
// same (as the loading thread builds a read mesh's collision meshes): every one is made, and once
// all are released nothing of them is left but the room the SDK's lists grew to.
TEST_F(KitTest, MeshesMadeAndReleasedOnTwoThreadsAtOnceAllComeAndGo)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const auto blocksBefore = m_Allocator.m_Blocks.load();
    MeshChurn loading{m_Sdk, cooking};
    MeshChurn main{m_Sdk, cooking};
    Thread thread;
    ASSERT_TRUE(thread.Start(&MeshChurn::Entry, &loading));
    main.Run();
    thread.StopAndJoin(false);
    EXPECT_EQ(2 * MeshChurn::kBatch * MeshChurn::kRounds, loading.made);
    EXPECT_EQ(2 * MeshChurn::kBatch * MeshChurn::kRounds, main.made);
    // The lists keep the room they grew to; nothing else made on the way is left.
    KitConvexMesh* last = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, last);
    last->release();
    EXPECT_GE(m_Allocator.m_Blocks.load(), blocksBefore);
    EXPECT_LE(m_Allocator.m_Blocks.load(), blocksBefore + 2) << "only the two lists' storage stays";
    cooking->release();
}
} // namespace
