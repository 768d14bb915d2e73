// The base map generation at 1024 x 1024 from four 1024 x 1024 layers and a 1024 x 1024 alphamap,
// beside its anchor: a plain loop that samples the same texels in the same 16.16 steps and blends
// them with the same channel-pair arithmetic into an array. The engine path also reads the layer
// mips and the alphamap bytes, and rebuilds and uploads the maps' mips. Goal: within 1.3x of the
// loop.

// goal BM_SplatDatabase_RecalculateBasemap1024 <= 1.3 x BM_PlainLoop_BlendBasemap1024

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
const int kSplatSide = 1024;
const int kSplatLayers = 4;

// Takes every call and keeps nothing.
class DiscardingTextureDevice final : public TextureDevice
{
public:
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int, int) override {}
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, TextureFormat, int, uint32_t, int) override {}
    void DeleteTexture(TextureID) override {}
};

struct SplatBenchmarkData
{
    DiscardingTextureDevice device;
    TerrainData* data = nullptr;
    std::vector<std::vector<uint32_t>> layerTexels;
    std::vector<uint8_t> weights;

    SplatBenchmarkData()
    {
        EnsureTerrainClassesForBenchmarks();
        SetTextureDevice(&device);
        GetTextureDeviceCaps().npotSupport = 2;
        GetTextureDeviceCaps().maxTextureSize = 16384;

        data = static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        HeightmapSetResolution(data->m_Heightmap, 33);
        HeightmapSetSize(data->m_Heightmap, Vector3f(1000.0f, 100.0f, 1000.0f));
        SplatDatabase& splats = data->m_SplatDatabase;
        splats.m_AlphamapResolution = kSplatSide;
        splats.m_BaseMapResolution = kSplatSide;
        uint32_t state = 0x2545F491u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        dynamic_array<SplatPrototype> layers(kMemTempAlloc);
        for (int l = 0; l < kSplatLayers; ++l)
        {
            Texture2D* texture = static_cast<Texture2D*>(
                Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            texture->ResetToDefaults();
            texture->InitTexture(kSplatSide, kSplatSide, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0);
            std::vector<ColorRGBA32> pixels(size_t(kSplatSide) * kSplatSide);
            for (ColorRGBA32& pixel : pixels)
                pixel.SetUInt32(next());
            texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
            texture->RebuildMipMap();
            layerTexels.emplace_back(pixels.size());
            texture->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(layerTexels.back().data()), int(pixels.size()));
            SplatPrototype layer;
            layer.texture.instanceID = texture->GetInstanceID();
            // Ten tiles across the terrain: each layer is sampled with wrapping steps.
            layer.tileSize = Vector2f(100.0f, 100.0f);
            layers.push_back(layer);
        }
        SplatDatabaseSetSplatPrototypes(splats, layers);
        std::vector<float> alphamap(size_t(kSplatSide) * kSplatSide * kSplatLayers);
        for (float& weight : alphamap)
            weight = float(next() % 64u) / 255.0f;
        SplatDatabaseSetAlphamaps(splats, 0, 0, kSplatSide, kSplatSide, alphamap.data());
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        SplatDatabaseGetAlphamapBytes(splats, bytes, false);
        weights.assign(bytes.begin(), bytes.end());
    }
};

SplatBenchmarkData& SplatData()
{
    static SplatBenchmarkData* data = new SplatBenchmarkData();
    return *data;
}

void BM_SplatDatabase_RecalculateBasemap1024(benchmark::State& state)
{
    SplatBenchmarkData& data = SplatData();
    for (auto _ : state)
        SplatDatabaseRecalculateBasemap(data.data->m_SplatDatabase, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSplatSide * kSplatSide);
}
BENCHMARK(BM_SplatDatabase_RecalculateBasemap1024)->Unit(benchmark::kMillisecond);

// The blend loop alone over the texels and weights the engine path reads, with the steps of ten
// tiles over a 1024-texel layer and base map.
void BM_PlainLoop_BlendBasemap1024(benchmark::State& state)
{
    SplatBenchmarkData& data = SplatData();
    std::vector<uint32_t> output(size_t(kSplatSide) * kSplatSide);
    const int32_t mask = kSplatSide * 65536 - 1;
    const int32_t step = int32_t(10.0f * float(kSplatSide) / float(kSplatSide) * 65536.0f);
    const int64_t k = (int64_t(kSplatSide) * 65536) / kSplatSide;
    for (auto _ : state)
    {
        int32_t v[kSplatLayers];
        for (int l = 0; l < kSplatLayers; ++l)
            v[l] = (step / 2) & mask;
        for (int y = 0; y < kSplatSide; ++y)
        {
            const int64_t row = (y * k) >> 16;
            int32_t u[kSplatLayers];
            int32_t rowOffset[kSplatLayers];
            for (int l = 0; l < kSplatLayers; ++l)
            {
                u[l] = (step / 2) & mask;
                rowOffset[l] = int32_t(int16_t(v[l] >> 16)) * kSplatSide;
            }
            for (int x = 0; x < kSplatSide; ++x)
            {
                const int64_t column = (x * k) >> 16;
                const uint8_t* weight = &data.weights[size_t((row * kSplatSide + column) * kSplatLayers)];
                uint32_t sum = 0;
                for (int l = 0; l < kSplatLayers; ++l)
                {
                    const uint32_t texel = data.layerTexels[l][uint32_t(rowOffset[l] + (u[l] >> 16))];
                    u[l] = (u[l] + step) & mask;
                    const uint32_t w = weight[l];
                    sum += (((texel & 0x00FF00FFu) * w >> 8) & 0x00FF00FFu) + ((((texel >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u);
                }
                output[size_t(y) * kSplatSide + x] = sum;
            }
            for (int l = 0; l < kSplatLayers; ++l)
                v[l] = (v[l] + step) & mask;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSplatSide * kSplatSide);
}
BENCHMARK(BM_PlainLoop_BlendBasemap1024)->Unit(benchmark::kMillisecond);
} // namespace
