// 100,000 commands through the Substance system's push and ExecuteCommands (the input queue
// walked with its switch, the pending count kept), beside a std::vector push and walk with a
// switch of the same cases doing the same counting. The goal is at most 1.5 times the vector's
// time.
// goal BM_SubstanceSystem_PushAndExecute100000 <= 1.5 x BM_StdVector_PushAndWalk100000

#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kCommandCount = 100000;

void BM_SubstanceSystem_PushAndExecute100000(benchmark::State& state)
{
    CreateSubstanceSystem();
    SubstanceSystem& system = *GetSubstanceSystem();
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandCount; ++i)
            system.Push(kSubstanceCommandNothing, uintptr_t(i));
        system.ExecuteCommands(system.GetInputQueueForUpdate());
        benchmark::DoNotOptimize(system.GetPendingCommandCount());
    }
    DestroySubstanceSystem();
}
BENCHMARK(BM_SubstanceSystem_PushAndExecute100000);

// The anchor: the same 48-byte records, the same counter and a switch over the same kinds.
void BM_StdVector_PushAndWalk100000(benchmark::State& state)
{
    std::vector<SubstanceCommand> commands;
    int32_t pending = 0;
    int32_t enabled = 1;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandCount; ++i)
        {
            __atomic_add_fetch(&pending, 1, __ATOMIC_ACQ_REL);
            commands.push_back(SubstanceCommand{kSubstanceCommandNothing, {uintptr_t(i), 0, 0, 0, 0}});
        }
        for (const SubstanceCommand& command : commands)
        {
            switch (command.kind)
            {
                case kSubstanceCommandEnableGeneration:
                    __atomic_store_n(&enabled, 1, __ATOMIC_RELEASE);
                    break;
                case kSubstanceCommandFence:
                    __atomic_sub_fetch(&enabled, 1, __ATOMIC_ACQ_REL);
                    break;
                default:
                    break;
            }
            __atomic_sub_fetch(&pending, 1, __ATOMIC_ACQ_REL);
        }
        // Storage above 1024 bytes goes back, as the system's arrays do.
        std::vector<SubstanceCommand>().swap(commands);
        benchmark::DoNotOptimize(pending);
    }
}
BENCHMARK(BM_StdVector_PushAndWalk100000);
} // namespace
