// The tetrahedron walk over 100,000 slowly moving positions, each search starting from the cell
// the previous one found, beside the anchor: one 3x3 barycentric product per position on a cell
// already known to be right (goal: within 3x). The cells are a chain along x, one unit each, so a
// position that crosses a face makes the walk take one more step.
//
// The refill of a 32 x 32 x 32 proxy volume from that chain, with 4 workers beside none (the jobs
// run inline on the main thread): goal at least 2.4x faster with the workers.

// goal BM_LightProbeData_FindTetrahedron <= 3 x BM_BarycentricProduct_KnownCell
// goal BM_LightProbeProxyVolume_Refill32/4 <= 0.417 x BM_LightProbeProxyVolume_Refill32/0

#include "Runtime/Camera/Lighting/LightProbes.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kCellCount = 64;
constexpr int kPositionCount = 100000;

// Cell i spans x from i + offset to i + offset + 1.
void FillChain(LightProbeData& chain, float offset)
{
    LightProbeData* data = &chain;
    for (int i = 0; i <= kCellCount; ++i)
        data->m_Positions.push_back(Vector3f(static_cast<float>(i) + offset, 0.0f, 0.0f));
    for (int i = 0; i < kCellCount; ++i)
    {
        // w0 = x - i, w3 = 1 - w0: inside for i <= x <= i + 1; outside, the negative weight's
        // corner names the neighbour on that side.
        Tetrahedron cell;
        std::memset(&cell, 0, sizeof(cell));
        const int32_t indices[4] = {i + 1, i, i, i};
        const int32_t neighbors[4] = {i > 0 ? i - 1 : 0, i, i, i + 1 < kCellCount ? i + 1 : i};
        std::memcpy(cell.indices, indices, sizeof(indices));
        std::memcpy(cell.neighbors, neighbors, sizeof(neighbors));
        cell.matrix.Get(0, 0) = 1.0f;
        data->m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }
}

LightProbeData& ChainData()
{
    static LightProbeData* data = nullptr;
    if (data == nullptr)
    {
        data = new LightProbeData();
        FillChain(*data, 0.0f);
    }
    return *data;
}

const std::vector<Vector3f>& MovingPositions()
{
    static std::vector<Vector3f> positions;
    if (positions.empty())
    {
        positions.reserve(kPositionCount);
        for (int i = 0; i < kPositionCount; ++i)
        {
            const float x = std::fmod(0.003f * static_cast<float>(i), static_cast<float>(kCellCount - 1)) + 0.25f;
            positions.push_back(Vector3f(x, 0.1f, 0.2f));
        }
    }
    return positions;
}

void BM_LightProbeData_FindTetrahedron(benchmark::State& state)
{
    const LightProbeData& data = ChainData();
    const std::vector<Vector3f>& positions = MovingPositions();
    for (auto _ : state)
    {
        int32_t hint = -1;
        float weights[4];
        float t = 0.0f;
        float sum = 0.0f;
        for (const Vector3f& position : positions)
        {
            data.FindTetrahedron(position, hint, weights, t);
            sum += weights[0];
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(hint);
    }
    state.SetItemsProcessed(state.iterations() * kPositionCount);
}
BENCHMARK(BM_LightProbeData_FindTetrahedron);

void BM_BarycentricProduct_KnownCell(benchmark::State& state)
{
    const LightProbeData& data = ChainData();
    const std::vector<Vector3f>& positions = MovingPositions();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& position : positions)
        {
            const int cell = static_cast<int>(position.x);
            const Tetrahedron& tetrahedron = data.m_Tetrahedralization.m_Tetrahedra[cell];
            const Vector3f d = position - data.m_Positions[tetrahedron.indices[3]];
            const Matrix3x4f& m = tetrahedron.matrix;
            const float w0 = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            const float w1 = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            const float w2 = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            sum += w0 + (1.0f - w0 - w1 - w2) * 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPositionCount);
}
BENCHMARK(BM_BarycentricProduct_KnownCell);

// The object system with the lighting classes, scene lightmap settings whose probes are the chain
// (centred on the origin, 27 coefficients per probe), and a loose 32-cubed custom volume.
LightProbeProxyVolume* MakeRefillVolume()
{
    static LightProbeProxyVolume* volume = nullptr;
    if (volume != nullptr)
        return volume;
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    InstallTextureClassHooks();
    LightmapSettings::InstallClassHooks();
    LightProbes::InstallClassHooks();
    LightProbeProxyVolume::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    table.ResolveHandlers();

    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::CreateByFactory(&g_LightmapSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SetGlobalManager(kLightmapSettingsSlot, settings);
    LightProbes* probes =
        static_cast<LightProbes*>(Object::CreateByFactory(&g_LightProbesClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    LightProbeData data;
    FillChain(data, -0.5f * kCellCount);
    probes->SetData(data);
    std::vector<SphericalHarmonicsL2> coefficients(kCellCount + 1);
    for (size_t p = 0; p < coefficients.size(); ++p)
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            coefficients[p].sh[k] = static_cast<float>(p) * 0.01f + static_cast<float>(k);
    probes->SetBakedCoefficients(coefficients.data(), static_cast<int32_t>(coefficients.size()));
    settings->SetLightProbes(probes);

    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.has3DTextures = true;
    caps.shaderCaps = 50;
    caps.supportsTextureFormat[6] = 1;
    volume = static_cast<LightProbeProxyVolume*>(
        Object::CreateByFactory(&g_LightProbeProxyVolumeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    volume->ResetToDefaults();
    volume->SetBoundingBoxMode(kCustomBox);
    volume->SetSizeCustom(Vector3f(60.0f, 4.0f, 4.0f));
    volume->SetResolutionMode(1);
    for (int axis = 0; axis < 3; ++axis)
        volume->SetGridResolution(axis, 32);
    volume->ComputeBounds();
    volume->ComputeResolution();
    volume->EnsureTextures();
    return volume;
}

// Argument: worker count; 0 runs every fill job inline on the calling thread.
void BM_LightProbeProxyVolume_Refill32(benchmark::State& state)
{
    LightProbeProxyVolume* volume = MakeRefillVolume();
    const int workers = static_cast<int>(state.range(0));
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    for (auto _ : state)
    {
        volume->FillTexture();
        benchmark::DoNotOptimize(volume->GetCurrentTexture());
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
}
BENCHMARK(BM_LightProbeProxyVolume_Refill32)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
