// goal BM_GpuProgramParameters_PrepareValues <= 1.5 x BM_PlainLookupAndCopy_PreparedValues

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
    if (output.size() != static_cast<size_t>(stage.parameters.GetPreparedSize()))
        state.SkipWithError("the prepared values are not the table's size");
}
BENCHMARK(BM_GpuProgramParameters_PrepareValues);

// The same work written plainly: each of the stage's 14 parameters is looked for by name in the
// local sheet, then in the global one, then among the built-ins, and its value is appended to the
// output behind its position and size. The sheets are plain arrays of the same 16 entries.
struct PlainSheet
{
    int32_t names[16];
    // Up to a matrix's 16 floats (a texture's 8 words fit too).
    float values[16][16];
    int count = 0;

    void Add(int32_t name, const void* value, size_t size)
    {
        names[count] = name;
        memcpy(values[count], value, size);
        ++count;
    }
    const float* Find(int32_t name) const
    {
        for (int i = 0; i < count; ++i)
            if (names[i] == name)
                return values[i];
        return nullptr;
    }
};

struct PlainParameter
{
    int32_t name;
    int16_t position;
    uint16_t bytes;
};

void BM_PlainLookupAndCopy_PreparedValues(benchmark::State& state)
{
    PlainSheet local;
    PlainSheet global;
    const float vector[4] = {1, 2, 3, 4};
    const float matrix[16] = {};
    const int32_t texture7[8] = {7, 2, 1, 0, -1, -1, -1, -1};
    const int32_t texture8[8] = {8, 2, 1, 0, -1, -1, -1, -1};
    for (int i = 0; i < 5; ++i)
    {
        local.Add(100 + i, vector, sizeof(vector));
        global.Add(105 + i, vector, sizeof(vector));
    }
    local.Add(200, matrix, sizeof(matrix));
    global.Add(201, matrix, sizeof(matrix));
    local.Add(300, texture7, sizeof(texture7));
    global.Add(301, texture8, sizeof(texture8));
    const float one = 1.0f;
    for (int i = 0; i < 9 && local.count < 16; ++i)
    {
        local.Add(400 + i, &one, sizeof(one));
        global.Add(500 + i, &one, sizeof(one));
    }
    // The built-ins answer what neither sheet holds: zeros.
    const float builtin[16] = {};
    PlainParameter parameters[14];
    for (int i = 0; i < 10; ++i)
        parameters[i] = PlainParameter{100 + i, static_cast<int16_t>(i), 16};
    parameters[10] = PlainParameter{200, 10, 64};
    parameters[11] = PlainParameter{201, 11, 64};
    parameters[12] = PlainParameter{300, 0, 32};
    parameters[13] = PlainParameter{301, 1, 32};
    uint8_t output[14 * (4 + 64)];
    int fromSheets = 0;
    for (auto _ : state)
    {
        uint8_t* at = output;
        for (const PlainParameter& parameter : parameters)
        {
            const float* value = local.Find(parameter.name);
            if (value == nullptr)
                value = global.Find(parameter.name);
            fromSheets += value != nullptr ? 1 : 0;
            if (value == nullptr)
                value = builtin;
            memcpy(at, &parameter.position, 2);
            memcpy(at + 2, &parameter.bytes, 2);
            memcpy(at + 4, value, parameter.bytes);
            at += 4 + parameter.bytes;
        }
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(output)));
    if (fromSheets != static_cast<int>(state.iterations()) * 14)
        state.SkipWithError("a parameter was not found in the sheets");
}
BENCHMARK(BM_PlainLookupAndCopy_PreparedValues);

// The first anchor, kept for reference: copying the prepared bytes once they are known, with no
// lookup at all (the row above does the lookups).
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
