// b2World::Step of a 20-row pyramid (210 boxes on the ground) kept awake, beside the floor a step
// cannot go below: the contact solver's whole work on the same island (construction,
// initialisation, warm start, 8 velocity and 3 position passes). The goal is the step within twice
// that time; the step reports body-steps per second.

// goal BM_World_StepAwakePyramid <= 2 x BM_ContactSolver_WholeIslandWork

#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kStepBenchRows = 20;
constexpr int32_t kStepBenchBoxes = kStepBenchRows * (kStepBenchRows + 1) / 2;
volatile uint32_t g_stepBenchSink = 0;

uint32_t StepBenchChecksum(const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = sum * 131u + p[i];
    return sum;
}

void BM_World_StepAwakePyramid(benchmark::State& state)
{
    std::unique_ptr<b2World> world = b2testing::MakeSettledPyramid(kStepBenchRows, 60);
    for (auto _ : state)
    {
        world->Step(b2testing::kScenarioTimeStep, b2testing::kScenarioVelocityIterations,
                    b2testing::kScenarioPositionIterations);
        g_stepBenchSink = g_stepBenchSink + StepBenchChecksum(&world->GetBodyList()->m_sweep, sizeof(b2Sweep));
    }
    state.counters["bodySteps"] =
        benchmark::Counter(static_cast<double>(kStepBenchBoxes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_World_StepAwakePyramid);

void BM_ContactSolver_WholeIslandWork(benchmark::State& state)
{
    std::unique_ptr<b2World> world = b2testing::MakeSettledPyramid(kStepBenchRows, 60);
    b2testing::IslandArrays island = b2testing::GatherIslandArrays(world.get());
    const std::vector<b2Position> startPositions = island.positions;
    const std::vector<b2Velocity> startVelocities = island.velocities;
    std::unique_ptr<b2StackAllocator> stack = std::make_unique<b2StackAllocator>();

    b2ContactSolverDef def;
    def.step.dt = b2testing::kScenarioTimeStep;
    def.step.inv_dt = 1.0f / def.step.dt;
    def.step.dtRatio = 1.0f;
    def.step.velocityIterations = b2testing::kScenarioVelocityIterations;
    def.step.positionIterations = b2testing::kScenarioPositionIterations;
    def.step.warmStarting = true;
    def.contacts = island.contacts.data();
    def.count = static_cast<int32_t>(island.contacts.size());
    def.positions = island.positions.data();
    def.velocities = island.velocities.data();
    def.allocator = stack.get();

    for (auto _ : state)
    {
        memcpy(island.positions.data(), startPositions.data(), startPositions.size() * sizeof(b2Position));
        memcpy(island.velocities.data(), startVelocities.data(), startVelocities.size() * sizeof(b2Velocity));
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        solver.WarmStart();
        for (int32_t i = 0; i < def.step.velocityIterations; ++i)
            solver.SolveVelocityConstraints();
        for (int32_t i = 0; i < def.step.positionIterations; ++i)
            solver.SolvePositionConstraints();
        g_stepBenchSink = g_stepBenchSink + StepBenchChecksum(island.positions.data(), sizeof(b2Position));
    }
    state.counters["contacts"] = static_cast<double>(def.count);
}
BENCHMARK(BM_ContactSolver_WholeIslandWork);
} // namespace
