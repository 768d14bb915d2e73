// goal BM_ShaderPropertySheet_SetVectorOfExistingNames <= 1.5 x BM_StdFind_SetVectorOfExistingNames
// goal BM_ShaderPropertySheet_ComputeHashOfOneKiB <= 1.5 x BM_MurmurHash2A_OneKiBContiguous

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Utilities/MurmurHash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kSheetVectors = 32;
const float kValue[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Render code sets the values of names a sheet holds already: a scan of the vector group and a
// store of 16 bytes per call.
void BM_ShaderPropertySheet_SetVectorOfExistingNames(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemShader);
    for (int32_t name = 0; name < kSheetVectors; ++name)
        sheet.SetVector(name, kValue);
    for (auto _ : state)
    {
        for (int32_t name = 0; name < kSheetVectors; ++name)
            sheet.SetVector(name, kValue);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSheetVectors);
}
BENCHMARK(BM_ShaderPropertySheet_SetVectorOfExistingNames);

// The anchor: std::find over a vector of the same 32 names, then the same store.
void BM_StdFind_SetVectorOfExistingNames(benchmark::State& state)
{
    std::vector<int32_t> names;
    std::vector<float> values(4 * kSheetVectors);
    for (int32_t name = 0; name < kSheetVectors; ++name)
        names.push_back(name);
    for (auto _ : state)
    {
        for (int32_t name = 0; name < kSheetVectors; ++name)
        {
            const size_t index = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
            memcpy(values.data() + 4 * index, kValue, sizeof(kValue));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSheetVectors);
}
BENCHMARK(BM_StdFind_SetVectorOfExistingNames);

// A sheet of about 1 KiB: 42 vectors and one float, 1020 bytes of names, descriptors and values.
constexpr int kHashedVectors = 42;

void FillHashedSheet(ShaderPropertySheet& sheet)
{
    for (int32_t name = 0; name < kHashedVectors; ++name)
        sheet.SetVector(name, kValue);
    sheet.SetFloat(kHashedVectors, 0.5f);
}

void BM_ShaderPropertySheet_ComputeHashOfOneKiB(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemShader);
    FillHashedSheet(sheet);
    for (auto _ : state)
    {
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sheet.GetMemorySize() - 32));
}
BENCHMARK(BM_ShaderPropertySheet_ComputeHashOfOneKiB);

// The anchor: one MurmurHash2A over the same bytes laid out contiguously.
void BM_MurmurHash2A_OneKiBContiguous(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemShader);
    FillHashedSheet(sheet);
    std::vector<uint8_t> flat(sheet.GetMemorySize());
    sheet.WriteFlat(flat.data());
    const uint8_t* bytes = flat.data() + 24;
    const int length = static_cast<int>(flat.size() - 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash2A(bytes, length, 0x9747B28Cu));
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_MurmurHash2A_OneKiBContiguous);
} // namespace
