// Channel copies of 65,536 interleaved vertices (position, normal, uv0: 32 bytes each) beside a
// plain memcpy of the same bytes: into a split of one stream per channel (the strided word
// copies) and into the same layout (the block copy of CopyFrom).
#include "Runtime/Mesh/VertexData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const uint32_t kCopiedVertices = 65536;
const uint32_t kCubeChannels = 0x0B;

void FillInterleaved(VertexData& data)
{
    data.Resize(kCopiedVertices, kCubeChannels, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    uint8_t* bytes = data.GetData();
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31u);
}

void BM_CopyVertexChannels_InterleavedToSplit(benchmark::State& state)
{
    VertexData source;
    FillInterleaved(source);
    const uint32_t split[4] = {0x01, 0x02, 0x08, 0};
    VertexData destination;
    destination.Resize(kCopiedVertices, kCubeChannels, 0, split, GetDefaultVertexChannelFormats());
    for (auto _ : state)
    {
        CopyVertexChannels(kCopiedVertices, kCubeChannels, source, destination);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_CopyVertexChannels_InterleavedToSplit);

void BM_VertexDataCopyFrom_Block(benchmark::State& state)
{
    VertexData source;
    FillInterleaved(source);
    for (auto _ : state)
    {
        VertexData copy;
        copy.CopyFrom(source, 0xFF);
        benchmark::DoNotOptimize(copy.GetData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_VertexDataCopyFrom_Block);

void BM_Memcpy_SameBytes(benchmark::State& state)
{
    VertexData source;
    FillInterleaved(source);
    std::vector<uint8_t> destination(source.GetDataSize());
    for (auto _ : state)
    {
        memcpy(destination.data(), source.GetData(), source.GetDataSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_Memcpy_SameBytes);
} // namespace
