// Decoding through the codec registry's objects beside the libraries' own calls on the same
// blocks: the codec layer should cost under 2 percent.

#include "Runtime/Compression/Compression.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/CompressionTestData.h"

#include <LzmaDec.h>
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <vector>

namespace
{
const size_t kBenchmarkDataSize = 1 << 20;

struct BenchmarkBlocks
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> lz4;
    std::vector<uint8_t> lzma;
};

const BenchmarkBlocks& GetBenchmarkBlocks()
{
    static const BenchmarkBlocks* blocks = [] {
        BenchmarkBlocks* made = new BenchmarkBlocks;
        made->data = MakeCompressibleTestData(kBenchmarkDataSize, 101);
        made->lz4.resize(LZ4_compressBound(static_cast<int>(made->data.size())));
        int size = LZ4_compress_default(reinterpret_cast<const char*>(made->data.data()),
                                        reinterpret_cast<char*>(made->lz4.data()), static_cast<int>(made->data.size()),
                                        static_cast<int>(made->lz4.size()));
        made->lz4.resize(size > 0 ? size : 0);
        made->lzma = EncodeLzmaBlockForTest(made->data, true);
        return made;
    }();
    return *blocks;
}

// The same label-54 allocation the codec's decoder uses, so that both sides pay the same.
void* AllocateOnFileLabel(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeOnFileLabel(void*, void* address)
{
    FreeWithLabel(address, kMemFile);
}

ISzAlloc g_BenchmarkLzmaAllocator = {AllocateOnFileLabel, FreeOnFileLabel};

void SetDecodedBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchmarkDataSize));
}

void BM_Lz4Decompressor_Decompress(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZ4, kMemFile);
    std::vector<uint8_t> output(blocks.data.size());
    for (auto _ : state)
    {
        uint32_t sourceSize = static_cast<uint32_t>(blocks.lz4.size());
        uint32_t outputSize = static_cast<uint32_t>(output.size());
        bool decoded = decompressor->Decompress(blocks.lz4.data(), sourceSize, output.data(), outputSize);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    ZANTH_DELETE(decompressor, kMemFile);
    SetDecodedBytes(state);
}
BENCHMARK(BM_Lz4Decompressor_Decompress);

void BM_Lz4DecompressSafe(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    std::vector<uint8_t> output(blocks.data.size());
    for (auto _ : state)
    {
        int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(blocks.lz4.data()),
                                           reinterpret_cast<char*>(output.data()), static_cast<int>(blocks.lz4.size()),
                                           static_cast<int>(output.size()));
        benchmark::DoNotOptimize(produced);
        benchmark::ClobberMemory();
    }
    SetDecodedBytes(state);
}
BENCHMARK(BM_Lz4DecompressSafe);

void BM_LzmaDecompressor_Decompress(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZMA, kMemFile);
    std::vector<uint8_t> output(blocks.data.size());
    for (auto _ : state)
    {
        uint32_t sourceSize = static_cast<uint32_t>(blocks.lzma.size());
        uint32_t outputSize = static_cast<uint32_t>(output.size());
        bool decoded = decompressor->Decompress(blocks.lzma.data(), sourceSize, output.data(), outputSize);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    ZANTH_DELETE(decompressor, kMemFile);
    SetDecodedBytes(state);
}
BENCHMARK(BM_LzmaDecompressor_Decompress)->Unit(benchmark::kMillisecond);

void BM_LzmaDecode(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    std::vector<uint8_t> output(blocks.data.size());
    for (auto _ : state)
    {
        SizeT codedSize = blocks.lzma.size() - LZMA_PROPS_SIZE;
        SizeT outputSize = output.size();
        ELzmaStatus status;
        SRes result = LzmaDecode(output.data(), &outputSize, blocks.lzma.data() + LZMA_PROPS_SIZE, &codedSize,
                                 blocks.lzma.data(), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status,
                                 &g_BenchmarkLzmaAllocator);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    SetDecodedBytes(state);
}
BENCHMARK(BM_LzmaDecode)->Unit(benchmark::kMillisecond);

// Streamed decoding in 64 KiB output pieces, as a streamed archive read does.
const size_t kStreamPieceSize = 64 * 1024;

void BM_LzmaDecompressor_DecompressStream(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZMA, kMemFile);
    std::vector<uint8_t> output(blocks.data.size());
    void* stream = nullptr;
    for (auto _ : state)
    {
        decompressor->CreateStream(&stream);
        size_t read = 0;
        size_t written = 0;
        while (written < output.size())
        {
            uint32_t sourceSize = static_cast<uint32_t>(blocks.lzma.size() - read);
            uint32_t outputSize = static_cast<uint32_t>(std::min(kStreamPieceSize, output.size() - written));
            if (!decompressor->DecompressStream(stream, blocks.lzma.data() + read, sourceSize, output.data() + written,
                                                outputSize, 0) ||
                outputSize == 0)
                break;
            read += sourceSize;
            written += outputSize;
        }
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    decompressor->ReleaseStream(stream);
    ZANTH_DELETE(decompressor, kMemFile);
    SetDecodedBytes(state);
}
BENCHMARK(BM_LzmaDecompressor_DecompressStream)->Unit(benchmark::kMillisecond);

void BM_LzmaDecodeToBuf(benchmark::State& state)
{
    const BenchmarkBlocks& blocks = GetBenchmarkBlocks();
    std::vector<uint8_t> output(blocks.data.size());
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    for (auto _ : state)
    {
        // The codec frees and re-allocates its buffers on every new stream; so does this anchor.
        LzmaDec_Free(&decoder, &g_BenchmarkLzmaAllocator);
        LzmaDec_Allocate(&decoder, blocks.lzma.data(), LZMA_PROPS_SIZE, &g_BenchmarkLzmaAllocator);
        LzmaDec_Init(&decoder);
        size_t read = LZMA_PROPS_SIZE;
        size_t written = 0;
        while (written < output.size())
        {
            SizeT sourceSize = blocks.lzma.size() - read;
            SizeT outputSize = std::min(kStreamPieceSize, output.size() - written);
            ELzmaStatus status;
            if (LzmaDec_DecodeToBuf(&decoder, output.data() + written, &outputSize, blocks.lzma.data() + read,
                                    &sourceSize, LZMA_FINISH_ANY, &status) != SZ_OK ||
                outputSize == 0)
                break;
            read += sourceSize;
            written += outputSize;
        }
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    LzmaDec_Free(&decoder, &g_BenchmarkLzmaAllocator);
    SetDecodedBytes(state);
}
BENCHMARK(BM_LzmaDecodeToBuf)->Unit(benchmark::kMillisecond);
}
