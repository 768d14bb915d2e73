// Applying a pass of two stages on the null device (the main-thread path) beside the same work done
// by hand: the two variant look-ups and the device calls application makes.

// goal BM_Pass_ApplyPass_TwoStagesNullDevice <= 1.5 x BM_HandWrittenPassSetup_TwoStagesNullDevice

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Testing/TwoStagePass.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LogMessageOnce.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
using PassBenchmarkScenes::TwoStagePass;

void BM_Pass_ApplyPass_TwoStagesNullDevice(benchmark::State& state)
{
    TwoStagePass scene;
    ShaderSubProgram* selected[kPassStageSlotCount];
    Pass::ApplyPass(*scene.pass, 0, &scene.properties, scene.context, nullptr, 0, nullptr, selected);
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Pass::ApplyPass(*scene.pass, 0, &scene.properties, scene.context, nullptr, 0, nullptr, selected));
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
}
BENCHMARK(BM_Pass_ApplyPass_TwoStagesNullDevice);

// The anchor: what application amounts to when written out for this one pass.
void BM_HandWrittenPassSetup_TwoStagesNullDevice(benchmark::State& state)
{
    TwoStagePass scene;
    PassState& passState = scene.pass->state;
    const PassStateObjects& record = passState.stateObjects[0];
    GfxDevice& device = scene.device;
    for (auto _ : state)
    {
        device.AddSetPassCall();
        GfxPassPrograms programs = {};
        for (int stage : {1, 2})
        {
            int status = 0;
            ShaderSubProgram* variant = passState.programs[stage]->FindVariant(scene.context.globalKeywords, nullptr, status);
            programs.subPrograms[stage] = variant;
            programs.parameters[stage] = &variant->GetParameters();
        }
        device.SetShadersMainThread(programs, &scene.properties, &scene.context.globalProperties);
        device.SetBlendState(record.blend);
        device.SetDepthState(record.depth);
        device.SetRasterState(record.raster);
        device.SetStencilState(record.stencil, 0);
        benchmark::DoNotOptimize(programs.subPrograms[1]->GetChannelMaskAddress());
    }
}
BENCHMARK(BM_HandWrittenPassSetup_TwoStagesNullDevice);
} // namespace
