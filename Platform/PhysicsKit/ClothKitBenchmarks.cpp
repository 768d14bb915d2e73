// A 32 x 32 cloth held by its top row, 60 steps of 1/60 s at 120 solver iterations a second,
// through the kit's cloth scene beside the same soft body (the same nodes, stretch links and
// bending links, two iterations a step) stepped by Bullet's own soft-rigid world (goal: within 1.3
// times).

// goal BM_ClothScene_Step32x32 <= 1.3 x BM_BulletSoftBody_Step32x32

#include "Platform/PhysicsKit/ClothKit.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <vector>

using namespace PhysicsKit;

namespace
{
constexpr int kClothSide = 32;
constexpr int kClothSteps = 60;
constexpr float kClothStep = 1.0f / 60.0f;

struct ClothGrid
{
    std::vector<KitClothParticle> particles;
    std::vector<uint16_t> triangles;
};

ClothGrid MakeClothGrid()
{
    ClothGrid grid;
    const float spacing = 1.0f / (kClothSide - 1);
    for (int row = 0; row < kClothSide; ++row)
        for (int column = 0; column < kClothSide; ++column)
            grid.particles.push_back(KitClothParticle{Vector3f(column * spacing, 0.0f, row * spacing), row == 0 ? 0.0f : 1.0f});
    for (int row = 0; row + 1 < kClothSide; ++row)
        for (int column = 0; column + 1 < kClothSide; ++column)
        {
            const uint16_t a = static_cast<uint16_t>(row * kClothSide + column);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + kClothSide);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            grid.triangles.insert(grid.triangles.end(), {a, c, b, b, c, d});
        }
    return grid;
}

void BM_ClothScene_Step32x32(benchmark::State& state)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    KitSdk* sdk = CreateSdk(0x03030300, KitTolerancesScale(), allocator, errors);
    KitRegisterCloth(*sdk);
    const ClothGrid grid = MakeClothGrid();
    KitClothMeshDesc desc;
    desc.points = KitClothStridedData{&grid.particles[0].pos, sizeof(KitClothParticle), kClothSide * kClothSide};
    desc.invMasses = KitClothStridedData{&grid.particles[0].invWeight, sizeof(KitClothParticle), kClothSide * kClothSide};
    desc.triangles = KitClothStridedData{grid.triangles.data(), 6, static_cast<uint32_t>(grid.triangles.size() / 3)};
    desc.flags = kClothMesh16BitIndices;
    KitClothFabric* fabric = KitClothFabricCreate(desc, Vector3f(0.0f, -1.0f, 0.0f), true);
    KitClothSceneDesc sceneDesc;
    sceneDesc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    KitClothScene* scene = KitCreateClothScene(sceneDesc);
    for (auto _ : state)
    {
        state.PauseTiming();
        KitCloth* cloth = KitCreateCloth(KitPose(), *fabric, grid.particles.data(), 0);
        cloth->setSolverFrequency(120.0f);
        // The anchor has no tethers.
        cloth->setTetherConfig(KitClothTetherConfig{0.0f, 1.0f});
        scene->addActor(*cloth);
        state.ResumeTiming();
        for (int i = 0; i < kClothSteps; ++i)
        {
            scene->simulate(kClothStep, nullptr);
            scene->fetchResults(true);
        }
        state.PauseTiming();
        cloth->release();
        state.ResumeTiming();
    }
    scene->release();
    fabric->release();
    sdk->release();
}
BENCHMARK(BM_ClothScene_Step32x32)->Unit(benchmark::kMillisecond);

void BM_BulletSoftBody_Step32x32(benchmark::State& state)
{
    const ClothGrid grid = MakeClothGrid();
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    info.m_gravity.setValue(0.0f, -9.81f, 0.0f);
    info.m_sparsesdf.Initialize();
    std::vector<btVector3> positions;
    std::vector<btScalar> masses;
    for (const KitClothParticle& particle : grid.particles)
    {
        positions.push_back(btVector3(particle.pos.x, particle.pos.y, particle.pos.z));
        masses.push_back(particle.invWeight > 0.0f ? 1.0f : 0.0f);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        btSoftBody* body = new btSoftBody(&info, kClothSide * kClothSide, positions.data(), masses.data());
        for (size_t t = 0; t < grid.triangles.size(); t += 3)
            for (int edge = 0; edge < 3; ++edge)
                body->appendLink(grid.triangles[t + edge], grid.triangles[t + (edge + 1) % 3], nullptr, true);
        body->generateBendingConstraints(2, body->appendMaterial());
        body->m_cfg.piterations = 2;
        body->m_cfg.collisions = 0;
        world.addSoftBody(body);
        state.ResumeTiming();
        for (int i = 0; i < kClothSteps; ++i)
            world.stepSimulation(kClothStep, 0, kClothStep);
        state.PauseTiming();
        world.removeSoftBody(body);
        delete body;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulletSoftBody_Step32x32)->Unit(benchmark::kMillisecond);
} // namespace
