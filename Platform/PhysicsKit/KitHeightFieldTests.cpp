// The height field's surface on the real solver: every cell is the two triangles that share its
// diagonal from sample (r, c) to (r + 1, c + 1), the surface the terrain samples and draws, for
// rays, sweeps and a resting body alike.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace KitHeightFieldTesting
{
using namespace PhysicsKit;

// The field's height at (x, z) over samples of unit spacing, written out from the split: within
// cell (r, c), with fractions tx along the rows and tz along the columns, the triangle that holds
// sample (r + 1, c) where tx > tz, the one that holds (r, c + 1) elsewhere. With otherDiagonal the
// cell is split along (r + 1, c)-(r, c + 1) instead, which the test only uses to show that its
// points tell the two apart.
float SplitHeight(const std::vector<float>& heights, int columns, float x, float z, bool otherDiagonal)
{
    const int r = static_cast<int>(std::floor(x));
    const int c = static_cast<int>(std::floor(z));
    const float tx = x - static_cast<float>(r);
    const float tz = z - static_cast<float>(c);
    const auto h = [&](int row, int column) { return heights[static_cast<size_t>(row * columns + column)]; };
    const float h00 = h(r, c), h10 = h(r + 1, c), h01 = h(r, c + 1), h11 = h(r + 1, c + 1);
    if (!otherDiagonal)
        return tx > tz ? h00 + (h10 - h00) * tx + (h11 - h10) * tz : h00 + (h11 - h01) * tx + (h01 - h00) * tz;
    return tx + tz < 1.0f ? h00 + (h10 - h00) * tx + (h01 - h00) * tz
                          : h11 + (h01 - h11) * (1.0f - tx) + (h10 - h11) * (1.0f - tz);
}

class KitHeightFieldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Sdk = CreateSdk(kKitVersion, KitTolerancesScale(), m_Allocator, m_Errors);
        ASSERT_NE(nullptr, m_Sdk);
        RegisterHeightFields(*m_Sdk);
        m_Material = m_Sdk->createMaterial(0.6f, 0.6f, 0.0f);
        ASSERT_NE(nullptr, m_Material);
    }
    void TearDown() override
    {
        if (m_Scene != nullptr)
            m_Scene->release();
        for (KitRigidActor* actor : m_Actors)
            actor->release();
        if (m_Field != nullptr)
            m_Field->release();
        if (m_Sdk != nullptr)
            m_Sdk->release();
        EXPECT_EQ(0, m_Allocator.m_Blocks);
    }

    // A field of rows x columns samples one unit apart, stored in steps of the height scale.
    KitHeightFieldGeometry MakeField(int rows, int columns, const std::vector<int16_t>& stored)
    {
        std::vector<KitHeightFieldSample> samples;
        for (int16_t height : stored)
            samples.push_back(KitHeightFieldSample{height, 0});
        KitHeightFieldDesc desc;
        desc.nbRows = static_cast<uint32_t>(rows);
        desc.nbColumns = static_cast<uint32_t>(columns);
        desc.samples = samples.data();
        m_Field = m_Sdk->createHeightField(desc);
        EXPECT_NE(nullptr, m_Field);
        return KitHeightFieldGeometry(m_Field, kHeightScale, 1.0f, 1.0f);
    }

    KitScene& SceneWithGround(const KitHeightFieldGeometry& field)
    {
        KitSceneDesc desc(m_Sdk->getTolerancesScale());
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &PhysicsKitTesting::SolidPairs;
        desc.cpuDispatcher = &m_Dispatcher;
        m_Scene = m_Sdk->createScene(desc);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)));
        ground->createShape(field, *m_Material, kShapeSimulation | kShapeSceneQuery);
        m_Scene->addActor(*ground);
        m_Actors.push_back(ground);
        return *m_Scene;
    }

    static constexpr float kHeightScale = 1.0f / 32.0f;

    PhysicsKitTesting::CountingAllocator m_Allocator;
    PhysicsKitTesting::QuietErrors m_Errors;
    PhysicsKitTesting::InlineDispatcher m_Dispatcher;
    KitSdk* m_Sdk = nullptr;
    KitMaterial* m_Material = nullptr;
    KitHeightField* m_Field = nullptr;
    KitScene* m_Scene = nullptr;
    std::vector<KitRigidActor*> m_Actors;
};

// 9 x 9 samples of heights from 0 to 4 units drawn by a fixed generator: rays straight down at a
// grid of points of every cell, each well inside one of its two triangles, land on the surface the
// split gives, to the solver's float rounding of a height of at most 4 (1e-4), and report that
// triangle: the first of the cell where the point lies nearer the cell's next row (tx > tz), the
// second elsewhere. The points are chosen where the other diagonal's surface lies at least 0.05
// away, so that landing on that one fails every such point.
TEST_F(KitHeightFieldTest, RaysDownLandOnTheTrianglesThatShareTheRowAndColumnDiagonal)
{
    const int side = 9;
    std::vector<int16_t> stored;
    std::vector<float> heights;
    uint32_t state = 12345u;
    for (int i = 0; i < side * side; ++i)
    {
        state = state * 1664525u + 1013904223u;
        stored.push_back(static_cast<int16_t>((state >> 16) % 129u));
        heights.push_back(static_cast<float>(stored.back()) * kHeightScale);
    }
    const KitHeightFieldGeometry field = MakeField(side, side, stored);
    const float fractions[] = {0.15f, 0.4f, 0.65f, 0.9f};
    int compared = 0;
    int firstTriangles = 0;
    int secondTriangles = 0;
    for (int r = 0; r + 1 < side; ++r)
    {
        for (int c = 0; c + 1 < side; ++c)
        {
            for (float tx : fractions)
            {
                for (float tz : fractions)
                {
                    if (std::fabs(tx - tz) < 0.1f)
                        continue;
                    const float x = static_cast<float>(r) + tx;
                    const float z = static_cast<float>(c) + tz;
                    const float expected = SplitHeight(heights, side, x, z, false);
                    if (std::fabs(expected - SplitHeight(heights, side, x, z, true)) < 0.05f)
                        continue;
                    KitRaycastHit hit;
                    ASSERT_EQ(1u, RaycastGeometry(Vector3f(x, 10.0f, z), Vector3f(0, -1, 0), field, KitPose(), 100.0f,
                                                  kHitDistance | kHitNormal, 1, &hit))
                        << x << ", " << z;
                    EXPECT_NEAR(expected, 10.0f - hit.distance, 1e-4f) << x << ", " << z;
                    const bool second = tz > tx;
                    EXPECT_EQ(2u * static_cast<uint32_t>(r * (side - 1) + c) + (second ? 1u : 0u), hit.faceIndex)
                        << x << ", " << z;
                    ++(second ? secondTriangles : firstTriangles);
                    ++compared;
                }
            }
        }
    }
    // Enough of both triangles were met to hold the rule on each side of the diagonal.
    EXPECT_GT(firstTriangles, 50);
    EXPECT_GT(secondTriangles, 50);
    EXPECT_GT(compared, 150);
}

// One cell between raised samples: (1, 1) and (2, 2) at 0, every other of the 4 x 4 at 2 (64
// steps of 1/32). Its diagonal is a level groove closed at both ends; each of its two triangles
// climbs 2 over the 1 / sqrt 2 from the groove to its far corner, a slope of tan phi = 2 sqrt 2, so
// cos phi = 1 / 3. A sphere of radius 0.25 over the cell's centre touches both faces when its centre
// stands 0.25 / cos phi = 0.75 above the groove, each touch 0.25 sin phi = 0.236 across from it,
// inside the faces. Split the other way, the centre would lie on a ridge at 2, and the sphere would
// touch it with its centre at 2.25.
TEST_F(KitHeightFieldTest, ASphereMeetsTheGrooveAlongTheRowAndColumnDiagonal)
{
    std::vector<int16_t> stored(16, 64);
    stored[1 * 4 + 1] = 0;
    stored[2 * 4 + 2] = 0;
    const KitHeightFieldGeometry field = MakeField(4, 4, stored);
    KitScene& scene = SceneWithGround(field);

    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const KitSphereGeometry ball(0.25f);
    KitSweepBuffer swept;
    ASSERT_TRUE(scene.sweep(ball, KitPose(Vector3f(1.5f, 10.0f, 1.5f), Quaternionf(0, 0, 0, 1)), Vector3f(0, -1, 0),
                            100.0f, swept, kHitDistance | kHitNormal | kHitPosition, filter, nullptr));
    ASSERT_TRUE(swept.hasBlock);
    EXPECT_NEAR(10.0f - 0.75f, swept.block.distance, 1e-3f);

    // A ray down the groove's line meets its floor; one over the far corner of the first triangle
    // meets the raised sample.
    KitRaycastHit hit;
    ASSERT_EQ(1u, RaycastGeometry(Vector3f(1.5f, 10.0f, 1.5f), Vector3f(0, -1, 0), field, KitPose(), 100.0f,
                                  kHitDistance, 1, &hit));
    EXPECT_NEAR(10.0f, hit.distance, 1e-4f);
    ASSERT_EQ(1u, RaycastGeometry(Vector3f(1.9f, 10.0f, 1.1f), Vector3f(0, -1, 0), field, KitPose(), 100.0f,
                                  kHitDistance, 1, &hit));
    // tx 0.9, tz 0.1: 0 + (2 - 0) 0.9 + (0 - 2) 0.1 = 1.6.
    EXPECT_NEAR(10.0f - 1.6f, hit.distance, 1e-4f);
}

// The same groove holds a dynamic ball of radius 0.25 dropped over its centre: it comes to rest with
// its centre 0.75 above the groove, within what gravity adds in a step of 1/50 s while it rests,
// g h^2 = 0.0039, and stays on the groove's line (x = z). On the other diagonal's ridge it would
// stand at 2.25 or roll off into one of the two half pits.
TEST_F(KitHeightFieldTest, ABallDroppedIntoTheGrooveRestsWhereItsFacesHoldIt)
{
    std::vector<int16_t> stored(16, 64);
    stored[1 * 4 + 1] = 0;
    stored[2 * 4 + 2] = 0;
    KitScene& scene = SceneWithGround(MakeField(4, 4, stored));
    KitRigidDynamic* ball = m_Sdk->createRigidDynamic(KitPose(Vector3f(1.5f, 3.0f, 1.5f), Quaternionf(0, 0, 0, 1)));
    ball->createShape(KitSphereGeometry(0.25f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    ball->setMassAndUpdateInertia(1.0f);
    scene.addActor(*ball);
    m_Actors.push_back(ball);
    for (int step = 0; step < 200; ++step)
    {
        ASSERT_TRUE(scene.simulate(0.02f, nullptr));
        ASSERT_TRUE(scene.fetchResults(true));
    }
    const Vector3f at = ball->getGlobalPose().p;
    EXPECT_NEAR(0.75f, at.y, 0.0039f);
    EXPECT_NEAR(at.x, at.z, 1e-3f);
    EXPECT_NEAR(1.5f, at.x, 0.2f);
}
} // namespace KitHeightFieldTesting
