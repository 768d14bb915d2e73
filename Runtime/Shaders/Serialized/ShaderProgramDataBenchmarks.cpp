// goal BM_DecompressShaderPlatformData <= 1.5 x BM_LZ4DecompressSafe

#include "Runtime/Shaders/Serialized/ShaderProgramData.h"

#include "Runtime/Compression/Compression.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kPartBytes = 1u << 20;

// Program text as shaders hold it: GLSL-like lines from a small vocabulary, so that LZ4 finds the
// matches it finds in real program data.
const std::vector<uint8_t>& ProgramPart()
{
    static const std::vector<uint8_t> part = [] {
        static const char* const kLines[] = {"uniform vec4 _Color;\n", "in vec4 in_POSITION0;\n",
                                             "gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx;\n",
                                             "SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color;\n",
                                             "#ifdef FRAGMENT\n", "float diffuse = max(0.0, dot(n, l));\n"};
        std::vector<uint8_t> bytes;
        uint32_t state = 12345;
        while (bytes.size() < kPartBytes)
        {
            state = state * 1664525u + 1013904223u;
            const std::string line = kLines[(state >> 16) % (sizeof(kLines) / sizeof(kLines[0]))];
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
        bytes.resize(kPartBytes);
        return bytes;
    }();
    return part;
}

void BM_DecompressShaderPlatformData(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = CompressProgramData(ProgramPart());
    const dynamic_array<uint8_t> blob = ToDynamicArray(compressed);
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZ4HC, kMemDefault);
    dynamic_array<uint8_t> programData(kMemDynamicArray);
    for (auto _ : state)
    {
        DecompressShaderPlatformData(decompressor, blob, programData, kPartBytes,
                                     static_cast<uint32_t>(compressed.size()), 0);
        benchmark::DoNotOptimize(programData.data());
    }
    if (programData.size() != kPartBytes)
        state.SkipWithError("the part did not decompress");
    ZANTH_DELETE(decompressor, kMemDefault);
    state.SetBytesProcessed(state.iterations() * kPartBytes);
}
BENCHMARK(BM_DecompressShaderPlatformData);

// The anchor: the library's bounded decoder into a buffer of the right size.
void BM_LZ4DecompressSafe(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = CompressProgramData(ProgramPart());
    std::vector<char> output(kPartBytes);
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()), output.data(),
                                                 static_cast<int>(compressed.size()), static_cast<int>(kPartBytes));
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * kPartBytes);
}
BENCHMARK(BM_LZ4DecompressSafe);
} // namespace
