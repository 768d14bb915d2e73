// goal BM_Crc32/16 <= 1.5 x BM_ZlibCrc32/16
// goal BM_Crc32/256 <= 1.5 x BM_ZlibCrc32/256
// goal BM_Crc32/4096 <= 1.5 x BM_ZlibCrc32/4096
// goal BM_Crc32/1048576 <= 1.5 x BM_ZlibCrc32/1048576

#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/MurmurHash.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
const std::vector<uint8_t>& HashBenchmarkInput()
{
    static const std::vector<uint8_t> input = [] {
        std::vector<uint8_t> bytes(1 << 20);
        std::mt19937 random(1);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        return bytes;
    }();
    return input;
}

template<class HashOnce>
void RunHashBenchmark(benchmark::State& state, HashOnce hashOnce)
{
    const std::vector<uint8_t>& input = HashBenchmarkInput();
    const size_t length = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(hashOnce(input.data(), length));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void BM_Crc32(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        return Crc32Finish(Crc32Update(Crc32Init(), data, length));
    });
}

void BM_ZlibCrc32(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        return crc32(0L, data, static_cast<uInt>(length));
    });
}

void BM_SpookyHash128(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash128(data, length, h1, h2);
        return h1 ^ h2;
    });
}

void BM_MurmurHash64A(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        return MurmurHash64A(data, static_cast<int>(length), 0xDEADBEEF186726FEull);
    });
}

void BM_MurmurHash3_x64_128(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        uint64_t out[2];
        MurmurHash3_x64_128(data, static_cast<int>(length), 0, out);
        return out[0] ^ out[1];
    });
}

void BM_XXH64(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) { return XXH64(data, length, 0); });
}

void BM_MurmurHash2A(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        return MurmurHash2A(data, static_cast<int>(length), 0x9747B28Cu);
    });
}

void BM_MurmurHash3_x86_32(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        uint32_t out;
        return MurmurHash3_x86_32(data, static_cast<int>(length), 0, &out);
    });
}

void BM_XXH32(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) { return XXH32(data, length, 0); });
}
}

// CRC-32 beside zlib; the 64-bit hashes beside XXH64; the 32-bit hashes beside XXH32.
BENCHMARK(BM_Crc32)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_SpookyHash128)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MurmurHash64A)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MurmurHash3_x64_128)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_XXH64)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MurmurHash2A)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MurmurHash3_x86_32)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_XXH32)->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20);
