#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/FakeBuiltinValues.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
void SetTexture(ShaderPropertySheet& sheet, int32_t name, uint32_t id)
{
    const int index = sheet.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
    const int32_t words[8] = {static_cast<int32_t>(id), 2, 1, 0, -1, -1, -1, -1};
    memcpy(sheet.GetValueAddress(index), words, sizeof(words));
}

// A material's program stage: 10 vectors, 2 matrices and 2 textures, from a local and a global sheet
// of 16 entries each (half of the parameters in each, every sheet with entries the stage never
// reads).
struct PreparedStage
{
    GpuProgramParameters parameters{kMemShader};
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    FakeBuiltinValues builtins;

    PreparedStage()
    {
        for (int i = 0; i < 10; ++i)
            parameters.AddVectorParam(100 + i, i, 0, 0, 4, -1, nullptr);
        parameters.AddMatrixParam(200, 10, 0, 0, 4, 4, -1, nullptr);
        parameters.AddMatrixParam(201, 11, 0, 0, 4, 4, -1, nullptr);
        parameters.AddTextureParam(300, 0, 0, 2, nullptr);
        parameters.AddTextureParam(301, 1, 1, 2, nullptr);
        parameters.MakeReady();
        const float vector[4] = {1, 2, 3, 4};
        float matrix[16] = {};
        for (int i = 0; i < 5; ++i)
        {
            local.SetVector(100 + i, vector);
            global.SetVector(105 + i, vector);
        }
        local.SetMatrix(200, matrix);
        global.SetMatrix(201, matrix);
        SetTexture(local, 300, 7);
        SetTexture(global, 301, 8);
        for (int i = 0; i < 9; ++i)
        {
            local.SetFloat(400 + i, 1.0f);
            global.SetFloat(500 + i, 1.0f);
        }
    }
};

void BM_GpuProgramParameters_PrepareValues(benchmark::State& state)
{
    PreparedStage stage;
    const ShaderBuiltinValues builtins = stage.builtins.View();
    dynamic_array<uint8_t> output(kMemShader);
    output.reserve(static_cast<size_t>(stage.parameters.GetPreparedSize()));
    for (auto _ : state)
    {
        output.resize_uninitialized(0);
        stage.parameters.PrepareValues(&stage.local, &stage.global, builtins, output);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(output.size()));
}
BENCHMARK(BM_GpuProgramParameters_PrepareValues);

// The anchor: copying the prepared bytes once they are known.
void BM_Memcpy_PreparedValues(benchmark::State& state)
{
    PreparedStage stage;
    dynamic_array<uint8_t> prepared(kMemShader);
    stage.parameters.PrepareValues(&stage.local, &stage.global, stage.builtins.View(), prepared);
    dynamic_array<uint8_t> output(kMemShader);
    output.resize_uninitialized(prepared.size());
    for (auto _ : state)
    {
        memcpy(output.data(), prepared.data(), prepared.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(prepared.size()));
}
BENCHMARK(BM_Memcpy_PreparedValues);
} // namespace
