// The kit's cloth on its real solver: a hanging quad held by its top row, spheres and capsules it
// drapes over, motion and separation constraints, the frame's inertia, sleep, and what the kit
// refuses.

#include "Platform/PhysicsKit/ClothKit.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

using namespace PhysicsKit;

namespace
{
const float kStep = 1.0f / 60.0f;

// A square grid of side 1 in the x-y plane, rows from the top (y = 0) down, fixed particles given.
struct Grid
{
    std::vector<KitClothParticle> particles;
    std::vector<uint16_t> triangles;
    uint32_t side = 0;
};

Grid MakeGrid(uint32_t side, bool fixTopRow, float y0 = 0.0f)
{
    Grid grid;
    grid.side = side;
    const float spacing = 1.0f / static_cast<float>(side - 1);
    for (uint32_t row = 0; row < side; ++row)
        for (uint32_t column = 0; column < side; ++column)
            grid.particles.push_back(KitClothParticle{Vector3f(column * spacing, y0 - row * spacing, 0.0f),
                                                      fixTopRow && row == 0 ? 0.0f : 1.0f});
    for (uint32_t row = 0; row + 1 < side; ++row)
        for (uint32_t column = 0; column + 1 < side; ++column)
        {
            const uint16_t a = static_cast<uint16_t>(row * side + column);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + side);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            grid.triangles.insert(grid.triangles.end(), {a, c, b, b, c, d});
        }
    return grid;
}

// The same grid lying flat in the x-z plane at height y0, nothing fixed.
Grid MakeFlatGrid(uint32_t side, float y0)
{
    Grid grid = MakeGrid(side, false);
    for (KitClothParticle& particle : grid.particles)
        particle.pos = Vector3f(particle.pos.x - 0.5f, y0, -particle.pos.y - 0.5f);
    return grid;
}

class ClothKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Sdk = CreateSdk(0x03030300, KitTolerancesScale(), m_Allocator, m_Errors);
        ASSERT_NE(m_Sdk, nullptr);
        KitRegisterCloth(*m_Sdk);
        KitClothSceneDesc desc;
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        m_Scene = KitCreateClothScene(desc);
        ASSERT_NE(m_Scene, nullptr);
    }
    void TearDown() override
    {
        for (KitCloth* cloth : m_Cloths)
        {
            KitClothFabric* fabric = cloth->getFabric();
            cloth->release();
            fabric->release();
        }
        m_Scene->release();
        m_Sdk->release();
        EXPECT_EQ(m_Allocator.m_Blocks, 0);
    }

    KitCloth* Build(const Grid& grid)
    {
        KitClothMeshDesc desc;
        desc.points = KitClothStridedData{&grid.particles[0].pos, sizeof(KitClothParticle),
                                          static_cast<uint32_t>(grid.particles.size())};
        desc.invMasses = KitClothStridedData{&grid.particles[0].invWeight, sizeof(KitClothParticle),
                                             static_cast<uint32_t>(grid.particles.size())};
        desc.triangles = KitClothStridedData{grid.triangles.data(), 6, static_cast<uint32_t>(grid.triangles.size() / 3)};
        desc.flags = kClothMesh16BitIndices;
        KitClothFabric* fabric = KitClothFabricCreate(desc, Vector3f(0.0f, -1.0f, 0.0f), true);
        if (fabric == nullptr)
            return nullptr;
        KitCloth* cloth = KitCreateCloth(KitPose(), *fabric, grid.particles.data(), 0);
        cloth->setSolverFrequency(120.0f);
        m_Scene->addActor(*cloth);
        m_Cloths.push_back(cloth);
        return cloth;
    }

    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            ASSERT_TRUE(m_Scene->simulate(kStep, nullptr));
            ASSERT_TRUE(m_Scene->fetchResults(true));
        }
    }

    static std::vector<KitClothParticle> Particles(KitCloth& cloth)
    {
        KitClothParticleData* data = cloth.lockParticleData(false);
        std::vector<KitClothParticle> copy(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return copy;
    }

    // Two cloths' particles at exactly the same places.
    static void ExpectSamePlaces(const std::vector<KitClothParticle>& expected, const std::vector<KitClothParticle>& actual)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(expected[i].pos.x, actual[i].pos.x) << i;
            EXPECT_EQ(expected[i].pos.y, actual[i].pos.y) << i;
            EXPECT_EQ(expected[i].pos.z, actual[i].pos.z) << i;
        }
    }

    PhysicsKitTesting::CountingAllocator m_Allocator;
    PhysicsKitTesting::QuietErrors m_Errors;
    KitSdk* m_Sdk = nullptr;
    KitClothScene* m_Scene = nullptr;
    std::vector<KitCloth*> m_Cloths;
};

TEST_F(ClothKitTest, QuadHeldByItsTopRowHangsAtItsLength)
{
    const Grid grid = MakeGrid(10, true);
    KitCloth* cloth = Build(grid);
    ASSERT_NE(cloth, nullptr);
    // Swing it out sideways first so that the links, not the start pose, decide where it hangs.
    std::vector<KitClothParticle> pushed = grid.particles;
    for (KitClothParticle& particle : pushed)
        if (particle.invWeight > 0.0f)
            particle.pos.z = -particle.pos.y * 0.5f;
    cloth->setParticles(pushed.data(), pushed.data());
    cloth->setDampingCoefficient(Vector3f(0.05f, 0.05f, 0.05f));
    Run(120);
    const std::vector<KitClothParticle> particles = Particles(*cloth);
    for (uint32_t column = 0; column < 10; ++column)
    {
        EXPECT_FLOAT_EQ(particles[column].pos.y, 0.0f);
        const float below = particles[column].pos.y - particles[90 + column].pos.y;
        EXPECT_GE(below, 0.95f) << column;
        EXPECT_LE(below, 1.05f) << column;
    }
}

// Tethers of no stiffness hold nothing, and neither do tethers of a negative one: two cloths whose
// tethers would hold every particle to half its rest distance hang the same.
TEST_F(ClothKitTest, TethersOfNoOrNegativeStiffnessHoldNothing)
{
    const Grid grid = MakeGrid(10, true);
    KitCloth* none = Build(grid);
    KitCloth* negative = Build(grid);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(negative, nullptr);
    KitClothTetherConfig config;
    config.stretchLimit = 0.5f;
    config.stiffness = 0.0f;
    none->setTetherConfig(config);
    config.stiffness = -1.0f;
    negative->setTetherConfig(config);
    Run(60);
    const std::vector<KitClothParticle> held = Particles(*none);
    ExpectSamePlaces(held, Particles(*negative));
    // The bottom row hangs about its length below the top one, held by its links alone.
    const float below = held[0].pos.y - held[90].pos.y;
    EXPECT_GE(below, 0.95f);
    EXPECT_LE(below, 1.05f);
}

// Stiff tethers pull every particle back within its stretch limit of its tether's length from its
// anchor (here the top particle of its column, each column's own): at half the length no particle
// of any column hangs more than half its rest distance below its anchor. A limit past the length
// the links keep holds nothing, and the cloth hangs about its length as without tethers.
TEST_F(ClothKitTest, StiffTethersHoldEveryColumnWithinItsStretchLimit)
{
    const Grid grid = MakeGrid(10, true);
    KitCloth* halved = Build(grid);
    KitCloth* loose = Build(grid);
    ASSERT_NE(halved, nullptr);
    ASSERT_NE(loose, nullptr);
    KitClothTetherConfig config;
    config.stiffness = 1.0f;
    config.stretchLimit = 0.5f;
    halved->setTetherConfig(config);
    config.stretchLimit = 2.0f;
    loose->setTetherConfig(config);
    Run(60);
    const std::vector<KitClothParticle> held = Particles(*halved);
    const std::vector<KitClothParticle> hanging = Particles(*loose);
    const float spacing = 1.0f / 9.0f;
    for (uint32_t row = 1; row < 10; ++row)
    {
        for (uint32_t column = 0; column < 10; ++column)
        {
            const Vector3f anchor = held[column].pos;
            const Vector3f particle = held[row * 10 + column].pos;
            const Vector3f away(particle.x - anchor.x, particle.y - anchor.y, particle.z - anchor.z);
            const float length = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
            EXPECT_LE(length, 0.5f * spacing * static_cast<float>(row) + 1e-4f) << row << ", " << column;
        }
    }
    for (uint32_t column = 0; column < 10; ++column)
    {
        const float below = hanging[column].pos.y - hanging[90 + column].pos.y;
        EXPECT_GE(below, 0.95f) << column;
        EXPECT_LE(below, 1.05f) << column;
    }
}

// The solver runs the cloth's frequency times the frame's length of iterations a frame, rounded,
// and never none: at 10 a second a frame of 1/60 s still gets one, so the cloth hangs on its links
// as at 60 or 600 a second, instead of falling free (4.9 below its start after a second).
TEST_F(ClothKitTest, TheSolverFrequencySetsTheIterationsAFrameAndNeverNone)
{
    const Grid grid = MakeGrid(10, true);
    const float frequencies[] = {10.0f, 60.0f, 600.0f};
    for (float frequency : frequencies)
    {
        KitCloth* cloth = Build(grid);
        ASSERT_NE(cloth, nullptr);
        cloth->setSolverFrequency(frequency);
    }
    Run(60);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(frequencies[i]);
        const std::vector<KitClothParticle> particles = Particles(*m_Cloths[i]);
        for (uint32_t column = 0; column < 10; ++column)
        {
            const float below = particles[column].pos.y - particles[90 + column].pos.y;
            EXPECT_GE(below, 0.95f) << column;
            EXPECT_LE(below, 1.05f) << column;
        }
    }
}

// A cloth's world bounds are its particles' least and greatest coordinates on each axis, grown by
// the inflation on every side, wherever the particles have moved.
TEST_F(ClothKitTest, WorldBoundsHoldEveryParticleGrownByTheInflation)
{
    KitCloth* cloth = Build(MakeGrid(6, true));
    ASSERT_NE(cloth, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Run(20);
        const std::vector<KitClothParticle> particles = Particles(*cloth);
        Vector3f least = particles[0].pos;
        Vector3f most = particles[0].pos;
        for (const KitClothParticle& particle : particles)
        {
            least = Vector3f(std::min(least.x, particle.pos.x), std::min(least.y, particle.pos.y),
                             std::min(least.z, particle.pos.z));
            most = Vector3f(std::max(most.x, particle.pos.x), std::max(most.y, particle.pos.y),
                            std::max(most.z, particle.pos.z));
        }
        const KitBounds bounds = cloth->getWorldBounds(0.5f);
        EXPECT_NEAR(least.x - 0.5f, bounds.minimum.x, 1e-5f);
        EXPECT_NEAR(least.y - 0.5f, bounds.minimum.y, 1e-5f);
        EXPECT_NEAR(least.z - 0.5f, bounds.minimum.z, 1e-5f);
        EXPECT_NEAR(most.x + 0.5f, bounds.maximum.x, 1e-5f);
        EXPECT_NEAR(most.y + 0.5f, bounds.maximum.y, 1e-5f);
        EXPECT_NEAR(most.z + 0.5f, bounds.maximum.z, 1e-5f);
    }
}

// A collision sphere moves only the particles inside it: a cloth hanging beside one it never
// reaches, a fifth of a unit behind its plane, hangs exactly as the same cloth without it.
TEST_F(ClothKitTest, ASphereTheClothDoesNotReachLeavesItAsWithoutOne)
{
    const Grid grid = MakeGrid(6, true);
    KitCloth* beside = Build(grid);
    KitCloth* alone = Build(grid);
    ASSERT_NE(beside, nullptr);
    ASSERT_NE(alone, nullptr);
    const KitClothCollisionSphere sphere = {Vector3f(0.5f, -0.5f, 0.5f), 0.3f};
    beside->setCollisionSpheres(&sphere, 1);
    Run(60);
    const std::vector<KitClothParticle> near = Particles(*beside);
    ExpectSamePlaces(Particles(*alone), near);
    for (size_t i = 0; i < near.size(); ++i)
        EXPECT_GT(Magnitude(near[i].pos - sphere.pos), sphere.radius) << i;
}

// Over one step a collision sphere's radius runs from the last step's to the new one: a sphere
// shrinking from 0.74 to 0.5 never reaches corners 0.768 from its centre, which stay where they
// lie, while one growing from 0.5 to 0.9 ends the step with them on its new surface. Both from a
// still cloth without gravity, so that only the sphere moves a particle.
TEST_F(ClothKitTest, ASphereChangingItsRadiusOverAStepSweepsOnlyTheRadiiBetween)
{
    const Grid grid = MakeFlatGrid(2, 0.0f);
    const Vector3f centre(0.0f, -0.3f, 0.0f);
    const float cornerDistance = std::sqrt(0.5f + 0.09f);
    const struct
    {
        const char* name;
        float before;
        float after;
        float reached;
    } cases[] = {
        {"shrinking", 0.74f, 0.5f, cornerDistance},
        {"growing", 0.5f, 0.9f, 0.9f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitCloth* cloth = Build(grid);
        ASSERT_NE(cloth, nullptr);
        cloth->setGravityDisabled(true);
        const KitClothCollisionSphere before{centre, c.before};
        cloth->setCollisionSpheres(&before, 1);
        Run(1);
        ExpectSamePlaces(grid.particles, Particles(*cloth));
        const KitClothCollisionSphere after{centre, c.after};
        cloth->setCollisionSpheres(&after, 1);
        Run(1);
        for (const KitClothParticle& particle : Particles(*cloth))
            EXPECT_NEAR(c.reached, Magnitude(particle.pos - centre), 1e-5f);
    }
}

TEST_F(ClothKitTest, FallingClothDrapesOverASphereWithoutPassingIt)
{
    KitCloth* cloth = Build(MakeFlatGrid(10, 0.5f));
    ASSERT_NE(cloth, nullptr);
    const KitClothCollisionSphere sphere{Vector3f(0.0f, 0.0f, 0.0f), 0.3f};
    cloth->setCollisionSpheres(&sphere, 1);
    float closest = 1e9f;
    for (int frame = 0; frame < 120; ++frame)
    {
        Run(1);
        for (const KitClothParticle& particle : Particles(*cloth))
            closest = std::min(closest, Magnitude(particle.pos - sphere.pos));
    }
    EXPECT_GE(closest, 0.29f);
    // It did meet the sphere rather than miss it.
    EXPECT_LT(closest, 0.32f);
}

TEST_F(ClothKitTest, TaperedCapsuleHoldsTheClothAlongItsLength)
{
    KitCloth* cloth = Build(MakeFlatGrid(10, 0.5f));
    ASSERT_NE(cloth, nullptr);
    const KitClothCollisionSphere spheres[2] = {{Vector3f(-1.0f, 0.0f, 0.0f), 0.2f}, {Vector3f(1.0f, 0.0f, 0.0f), 0.3f}};
    cloth->setCollisionSpheres(spheres, 2);
    EXPECT_FALSE(cloth->addCollisionCapsule(0, 0));
    EXPECT_FALSE(cloth->addCollisionCapsule(0, 2));
    ASSERT_TRUE(cloth->addCollisionCapsule(0, 1));
    Run(30);
    // Half a second on, the cloth's middle line (z 0) lies on the capsule, each particle at the
    // radius of its place along the axis, not inside it and not above it.
    const std::vector<KitClothParticle> particles = Particles(*cloth);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        const KitClothParticle& particle = particles[i];
        const float t = std::min(1.0f, std::max(0.0f, (particle.pos.x + 1.0f) / 2.0f));
        const Vector3f axisPoint(-1.0f + 2.0f * t, 0.0f, 0.0f);
        const float radius = 0.2f + 0.1f * t;
        EXPECT_GE(Magnitude(particle.pos - axisPoint), radius * 0.97f) << i;
        if (i / 10 == 4 || i / 10 == 5)
        {
            EXPECT_LE(Magnitude(particle.pos - axisPoint), radius * 1.1f) << i;
        }
    }
    Run(90);
    for (const KitClothParticle& particle : Particles(*cloth))
    {
        const float t = std::min(1.0f, std::max(0.0f, (particle.pos.x + 1.0f) / 2.0f));
        const Vector3f axisPoint(-1.0f + 2.0f * t, 0.0f, 0.0f);
        EXPECT_GE(Magnitude(particle.pos - axisPoint), (0.2f + 0.1f * t) * 0.97f);
    }
    // Fewer spheres drop the capsule that named the missing one.
    cloth->setCollisionSpheres(spheres, 1);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 0u);
}

TEST_F(ClothKitTest, MotionConstraintsHoldEvenFixedParticlesAndSeparationKeepsThemOut)
{
    const Grid grid = MakeGrid(4, true);
    KitCloth* cloth = Build(grid);
    ASSERT_NE(cloth, nullptr);
    // Particle 0 (fixed) held to a point a unit before it, particle 5 to one by a negative radius,
    // which holds as 0, particle 10 within a quarter of a unit; the rest free within any distance.
    std::vector<KitClothParticleMotionConstraint> motion(16);
    for (uint32_t i = 0; i < 16; ++i)
        motion[i] = KitClothParticleMotionConstraint{grid.particles[i].pos + Vector3f(0.0f, 0.0f, 1.0f),
                                                     i == 0 ? 0.0f : 3.4028235e38f};
    motion[5].radius = -1.0f;
    motion[10].radius = 0.25f;
    cloth->setMotionConstraints(motion.data());
    EXPECT_EQ(cloth->getNbMotionConstraints(), 16u);
    std::vector<KitClothParticleSeparationConstraint> separation(16);
    for (uint32_t i = 0; i < 16; ++i)
        separation[i] = KitClothParticleSeparationConstraint{grid.particles[i].pos, i == 15 ? 0.5f : 0.0f};
    cloth->setSeparationConstraints(separation.data());
    Run(30);
    const std::vector<KitClothParticle> particles = Particles(*cloth);
    EXPECT_NEAR(Magnitude(particles[0].pos - motion[0].pos), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(particles[5].pos - motion[5].pos), 0.0f, 1e-5f);
    // Held by its sphere against the pull of the links and gravity: on its surface.
    EXPECT_NEAR(Magnitude(particles[10].pos - motion[10].pos), 0.25f, 1e-3f);
    // A free particle is not held at its point: the bottom corner, a unit behind its point at the
    // start, hangs tenths of a unit from it.
    EXPECT_GT(Magnitude(particles[12].pos - motion[12].pos), 0.2f);
    EXPECT_GE(Magnitude(particles[15].pos - separation[15].pos), 0.5f - 1e-4f);
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
    EXPECT_FALSE(cloth->getMotionConstraints(motion.data()));
}

TEST_F(ClothKitTest, FrameMotionKeepsWorldPositionsByTheInertiaScale)
{
    // Gravity off and no links pull: only the frame change moves the particles.
    const struct
    {
        float inertia;
        float expectedLocalX;
    } cases[] = {{1.0f, -2.0f}, {0.0f, 0.0f}, {0.5f, -1.0f}};
    for (const auto& c : cases)
    {
        const Grid grid = MakeGrid(3, false);
        KitCloth* cloth = Build(grid);
        ASSERT_NE(cloth, nullptr);
        cloth->setGravityDisabled(true);
        cloth->setLinearInertiaScale(Vector3f(c.inertia, c.inertia, c.inertia));
        cloth->setTargetPose(KitPose(Vector3f(2.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        Run(1);
        EXPECT_NEAR(Particles(*cloth)[0].pos.x, c.expectedLocalX, 1e-4f) << c.inertia;
        EXPECT_EQ(cloth->getGlobalPose().p, Vector3f(2.0f, 0.0f, 0.0f));
        // A global pose carries the particles along without inertia.
        cloth->setGlobalPose(KitPose(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        Run(1);
        EXPECT_NEAR(Particles(*cloth)[0].pos.x, c.expectedLocalX, 1e-3f) << c.inertia;
    }
}

TEST_F(ClothKitTest, ClothAtRestSleepsAfterASecondAndWakesOnRequest)
{
    KitCloth* cloth = Build(MakeGrid(3, true));
    ASSERT_NE(cloth, nullptr);
    cloth->setGravityDisabled(true);
    cloth->setSleepLinearVelocity(0.1f);
    Run(59);
    EXPECT_FALSE(cloth->isSleeping());
    Run(2);
    EXPECT_TRUE(cloth->isSleeping());
    cloth->wakeUp();
    EXPECT_FALSE(cloth->isSleeping());
    cloth->putToSleep();
    EXPECT_TRUE(cloth->isSleeping());
    // Woken, a cloth still at rest counts its second afresh: awake after 59 steps, asleep by 61.
    cloth->wakeUp();
    Run(59);
    EXPECT_FALSE(cloth->isSleeping());
    Run(2);
    EXPECT_TRUE(cloth->isSleeping());
}

// The second of rest counts from the last motion: a free cloth still for 36 steps (0.6 s), pushed up
// for one step (0.2 units a second at an acceleration of 12, over the sleep speed of 0.1) and stopped
// by the next, is still awake 36 steps later, as the 36 steps before the push do not count; it
// sleeps once 60 steps have passed without motion.
TEST_F(ClothKitTest, AMoveStartsTheSecondOfRestAfresh)
{
    KitCloth* cloth = Build(MakeFlatGrid(3, 0.0f));
    ASSERT_NE(cloth, nullptr);
    cloth->setGravityDisabled(true);
    cloth->setSleepLinearVelocity(0.1f);
    Run(36);
    EXPECT_FALSE(cloth->isSleeping());
    for (const float push : {12.0f, -12.0f})
    {
        cloth->setExternalAcceleration(Vector3f(0.0f, push, 0.0f));
        Run(1);
    }
    cloth->setExternalAcceleration(Vector3f(0.0f, 0.0f, 0.0f));
    Run(35);
    EXPECT_FALSE(cloth->isSleeping()) << "still for 0.6 s since the push";
    Run(25);
    EXPECT_TRUE(cloth->isSleeping()) << "still for a second since the push";
}

// Runs the kit's tasks only when the test says so: each submitted task is held until RunHeld.
class HeldDispatcher : public CpuDispatcher
{
public:
    void submitTask(LightCpuTask& task) override { held.push_back(&task); }
    uint32_t getWorkerCount() const override { return 1; }
    void RunHeld()
    {
        std::vector<LightCpuTask*> tasks;
        tasks.swap(held);
        for (LightCpuTask* task : tasks)
        {
            task->run();
            task->release();
        }
    }
    std::vector<LightCpuTask*> held;
};

// With a worker, a step runs on it while the caller goes on: a second simulate while the step is out
// is refused, a fetch that does not block answers false, and a blocking fetch waits for the worker to
// finish the step and answers true with the cloth moved by it (a free cloth falling under gravity).
TEST_F(ClothKitTest, WithAWorkerAStepIsOutUntilItsFetchAndABlockingFetchWaitsForIt)
{
    HeldDispatcher dispatcher;
    KitClothSceneDesc desc;
    desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &dispatcher;
    KitClothScene* scene = KitCreateClothScene(desc);
    ASSERT_NE(scene, nullptr);
    KitCloth* cloth = Build(MakeFlatGrid(3, 0.0f));
    ASSERT_NE(cloth, nullptr);
    m_Scene->removeActor(*cloth);
    ASSERT_TRUE(scene->addActor(*cloth));
    for (int step = 0; step < 2; ++step)
    {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const float before = Particles(*cloth)[4].pos.y;
        ASSERT_TRUE(scene->simulate(kStep, nullptr));
        ASSERT_EQ(1u, dispatcher.held.size());
        EXPECT_FALSE(scene->simulate(kStep, nullptr)) << "a second step while one is out";
        EXPECT_EQ(1u, dispatcher.held.size());
        EXPECT_FALSE(scene->fetchResults(false));
        const pid_t fetching = testwait::KernelThreadID();
        std::thread worker([&] {
            EXPECT_TRUE(testwait::UntilWaiting(fetching));
            dispatcher.RunHeld();
        });
        EXPECT_TRUE(scene->fetchResults(true));
        worker.join();
        EXPECT_LT(Particles(*cloth)[4].pos.y, before) << "the step is done when the fetch answers";
        EXPECT_TRUE(scene->fetchResults(false)) << "nothing is out after the fetch";
    }
    scene->release();
}

TEST_F(ClothKitTest, NonFiniteSettingsKeepThePreviousValue)
{
    KitCloth* cloth = Build(MakeGrid(3, true));
    ASSERT_NE(cloth, nullptr);
    cloth->setSolverFrequency(90.0f);
    cloth->setSolverFrequency(NAN);
    EXPECT_EQ(cloth->getSolverFrequency(), 90.0f);
    cloth->setFrictionCoefficient(0.25f);
    cloth->setFrictionCoefficient(INFINITY);
    EXPECT_EQ(cloth->getFrictionCoefficient(), 0.25f);
    cloth->setDampingCoefficient(Vector3f(0.1f, 0.1f, 0.1f));
    cloth->setDampingCoefficient(Vector3f(NAN, 0.0f, 0.0f));
    EXPECT_EQ(cloth->getDampingCoefficient(), Vector3f(0.1f, 0.1f, 0.1f));
    KitClothStretchConfig config = cloth->getStretchConfig(KitClothFabricPhaseType::eBENDING);
    config.stiffness = NAN;
    cloth->setStretchConfig(KitClothFabricPhaseType::eBENDING, config);
    EXPECT_EQ(cloth->getStretchConfig(KitClothFabricPhaseType::eBENDING).stiffness, 1.0f);
}

// Each phase's stiffness reaches its own links: of cloths held along their top row and let fall for
// a second, the one with a phase's stiffness at 0.05 moves otherwise than the one at the default 1,
// whichever the phase, and one whose stiffness went to 0.05 and back to 1 before the first step
// moves exactly as the default one does.
TEST_F(ClothKitTest, EachPhasesStiffnessReachesItsLinks)
{
    // Held along its top row, its rows leaning back from the vertical by about 37 degrees (a slope
    // of 0.6 against 0.8), so that every phase's links bear some of the fall: the vertical links
    // down the slope, the horizontal ones across it and the bending links over the grid.
    Grid grid = MakeGrid(5, true);
    for (KitClothParticle& particle : grid.particles)
        particle.pos = Vector3f(particle.pos.x, 0.8f * particle.pos.y, -0.6f * particle.pos.y);
    KitCloth* plain = Build(grid);
    ASSERT_NE(plain, nullptr);
    const KitClothFabricPhaseType phases[] = {KitClothFabricPhaseType::eVERTICAL, KitClothFabricPhaseType::eHORIZONTAL,
                                              KitClothFabricPhaseType::eBENDING};
    KitCloth* softened[3] = {};
    KitCloth* restored[3] = {};
    for (int phase = 0; phase < 3; ++phase)
    {
        softened[phase] = Build(grid);
        restored[phase] = Build(grid);
        ASSERT_NE(softened[phase], nullptr);
        ASSERT_NE(restored[phase], nullptr);
        KitClothStretchConfig config = plain->getStretchConfig(phases[phase]);
        ASSERT_EQ(1.0f, config.stiffness);
        config.stiffness = 0.05f;
        softened[phase]->setStretchConfig(phases[phase], config);
        restored[phase]->setStretchConfig(phases[phase], config);
        config.stiffness = 1.0f;
        restored[phase]->setStretchConfig(phases[phase], config);
    }
    Run(60);
    const std::vector<KitClothParticle> moved = Particles(*plain);
    for (int phase = 0; phase < 3; ++phase)
    {
        SCOPED_TRACE(phase);
        const std::vector<KitClothParticle> soft = Particles(*softened[phase]);
        float apart = 0.0f;
        for (size_t i = 0; i < moved.size(); ++i)
            apart = std::max(apart, Magnitude(soft[i].pos - moved[i].pos));
        EXPECT_GT(apart, 1e-4f);
        ExpectSamePlaces(moved, Particles(*restored[phase]));
    }
}

// Each of the three phases keeps the stretch settings given for it and no other; a phase past the
// three changes none of them, and a field that is not finite keeps its value in its own phase.
TEST_F(ClothKitTest, EachPhaseKeepsItsOwnStretchSettings)
{
    KitCloth* cloth = Build(MakeGrid(3, true));
    ASSERT_NE(cloth, nullptr);
    const KitClothFabricPhaseType phases[] = {KitClothFabricPhaseType::eVERTICAL, KitClothFabricPhaseType::eHORIZONTAL,
                                              KitClothFabricPhaseType::eBENDING};
    const auto settingsOf = [](int phase) {
        const float base = 0.25f + static_cast<float>(phase);
        return KitClothStretchConfig{base, base + 0.125f, base + 0.25f, base + 0.5f};
    };
    const auto expectSettings = [&](const KitClothStretchConfig& expected, KitClothFabricPhaseType phase) {
        const KitClothStretchConfig read = cloth->getStretchConfig(phase);
        EXPECT_EQ(expected.stiffness, read.stiffness);
        EXPECT_EQ(expected.stiffnessMultiplier, read.stiffnessMultiplier);
        EXPECT_EQ(expected.compressionLimit, read.compressionLimit);
        EXPECT_EQ(expected.stretchLimit, read.stretchLimit);
    };
    const KitClothStretchConfig untouched;
    for (int set = 0; set < 3; ++set)
    {
        cloth->setStretchConfig(phases[set], settingsOf(set));
        for (int phase = 0; phase < 3; ++phase)
        {
            SCOPED_TRACE(testing::Message() << "phase " << phase << " after setting phase " << set);
            expectSettings(phase <= set ? settingsOf(phase) : untouched, phases[phase]);
        }
    }
    const KitClothTetherConfig tether = cloth->getTetherConfig();
    const Vector3f damping = cloth->getDampingCoefficient();
    cloth->setStretchConfig(static_cast<KitClothFabricPhaseType>(3), KitClothStretchConfig{9.0f, 9.0f, 9.0f, 9.0f});
    for (int phase = 0; phase < 3; ++phase)
    {
        SCOPED_TRACE(testing::Message() << "phase " << phase << " after a phase past the three");
        expectSettings(settingsOf(phase), phases[phase]);
    }
    // Nor any setting kept beside them.
    EXPECT_EQ(tether.stiffness, cloth->getTetherConfig().stiffness);
    EXPECT_EQ(tether.stretchLimit, cloth->getTetherConfig().stretchLimit);
    EXPECT_EQ(damping, cloth->getDampingCoefficient());
    for (int phase = 0; phase < 3; ++phase)
    {
        SCOPED_TRACE(testing::Message() << "phase " << phase << " given a NaN stretch limit");
        KitClothStretchConfig given = settingsOf(phase);
        given.stretchLimit = NAN;
        cloth->setStretchConfig(phases[phase], given);
        EXPECT_EQ(settingsOf(phase).stretchLimit, cloth->getStretchConfig(phases[phase]).stretchLimit);
    }
}

// The scene hands out its cloths in the order they came from the start given, as many as the buffer
// holds, and writes nothing past what it returns.
TEST_F(ClothKitTest, TheSceneListsItsClothsFromTheStartIntoABufferOfAnySize)
{
    KitCloth* cloths[3] = {};
    for (KitCloth*& cloth : cloths)
    {
        cloth = Build(MakeGrid(3, true));
        ASSERT_NE(cloth, nullptr);
    }
    ASSERT_EQ(3u, m_Scene->getNbActors());
    const struct
    {
        uint32_t size;
        uint32_t start;
        uint32_t written;
    } cases[] = {
        {4, 0, 3}, {3, 0, 3}, {2, 0, 2}, {0, 0, 0}, {4, 1, 2}, {1, 1, 1}, {4, 2, 1}, {4, 3, 0}, {4, 7, 0},
    };
    KitCloth* const sentinel = reinterpret_cast<KitCloth*>(uintptr_t{0x5a5a});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " from " << c.start);
        KitCloth* buffer[5];
        std::fill(std::begin(buffer), std::end(buffer), sentinel);
        ASSERT_EQ(c.written, m_Scene->getActors(buffer, c.size, c.start));
        for (uint32_t i = 0; i < c.written; ++i)
            EXPECT_EQ(cloths[c.start + i], buffer[i]) << i;
        for (uint32_t i = c.written; i < 5; ++i)
            EXPECT_EQ(sentinel, buffer[i]) << i;
    }
}

// Damping slows the particles along its own axis only: a free cloth damped along y falls, but less
// far than an undamped one, and one damped along x and z falls exactly as the undamped one.
TEST_F(ClothKitTest, DampingSlowsTheFallOnlyAlongItsOwnAxis)
{
    const Grid grid = MakeFlatGrid(3, 0.0f);
    KitCloth* undamped = Build(grid);
    KitCloth* alongY = Build(grid);
    KitCloth* across = Build(grid);
    ASSERT_NE(undamped, nullptr);
    ASSERT_NE(alongY, nullptr);
    ASSERT_NE(across, nullptr);
    undamped->setDampingCoefficient(Vector3f(0.0f, 0.0f, 0.0f));
    alongY->setDampingCoefficient(Vector3f(0.0f, 0.5f, 0.0f));
    across->setDampingCoefficient(Vector3f(0.5f, 0.0f, 0.5f));
    Run(30);
    const float free = Particles(*undamped)[4].pos.y;
    const float damped = Particles(*alongY)[4].pos.y;
    EXPECT_LT(free, damped);
    EXPECT_LT(damped, 0.0f);
    ExpectSamePlaces(Particles(*undamped), Particles(*across));
}

TEST_F(ClothKitTest, FabricHasStretchBendingAndTetherLinks)
{
    const Grid grid = MakeGrid(4, true);
    KitCloth* cloth = Build(grid);
    ASSERT_NE(cloth, nullptr);
    const KitClothFabric& fabric = *cloth->getFabric();
    // 4 x 4 grid: 12 vertical and 12 horizontal edges, 9 diagonals (horizontal: 45 degrees is not within).
    EXPECT_EQ(fabric.getNbLinks(KitClothFabricPhaseType::eVERTICAL), 12u);
    EXPECT_EQ(fabric.getNbLinks(KitClothFabricPhaseType::eHORIZONTAL), 21u);
    // Bending joins each pair of particles two links apart that no stretch link joins, once and
    // never a particle to itself: across each cell the diagonal not drawn (9), two along a row or a
    // column (8 + 8), one cell over and two along or two over and one along (6 + 6), and two along
    // a drawn diagonal (4).
    EXPECT_EQ(fabric.getNbLinks(KitClothFabricPhaseType::eBENDING), 41u);
    EXPECT_EQ(fabric.getNbTethers(), 16u);
}

TEST_F(ClothKitTest, RefusesBadFabricsAndSecondScenes)
{
    const Grid grid = MakeGrid(3, false);
    KitClothMeshDesc desc;
    EXPECT_EQ(KitClothFabricCreate(desc, Vector3f(0.0f, -1.0f, 0.0f), true), nullptr);
    std::vector<uint16_t> bad = grid.triangles;
    bad[4] = 9;
    desc.points = KitClothStridedData{&grid.particles[0].pos, sizeof(KitClothParticle), 9};
    desc.triangles = KitClothStridedData{bad.data(), 6, static_cast<uint32_t>(bad.size() / 3)};
    desc.flags = kClothMesh16BitIndices;
    EXPECT_EQ(KitClothFabricCreate(desc, Vector3f(0.0f, -1.0f, 0.0f), true), nullptr);
    KitCloth* cloth = Build(grid);
    ASSERT_NE(cloth, nullptr);
    EXPECT_FALSE(m_Scene->addActor(*cloth));
    EXPECT_FALSE(m_Scene->simulate(0.0f, nullptr));
    EXPECT_EQ(m_Scene->getNbActors(), 1u);
}

TEST(ClothKitRegistration, NothingIsMadeBeforeTheClothRegistration)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    EXPECT_EQ(KitCreateClothScene(KitClothSceneDesc()), nullptr);
    KitSdk* sdk = CreateSdk(0x03030300, KitTolerancesScale(), allocator, errors);
    ASSERT_NE(sdk, nullptr);
    EXPECT_FALSE(KitIsClothRegistered());
    EXPECT_EQ(KitCreateClothScene(KitClothSceneDesc()), nullptr);
    sdk->release();
}
} // namespace
