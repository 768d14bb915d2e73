// The light record's two hot paths, each beside its anchor: the derived values of 10,000 records
// beside a plain loop of the same powf, cosf, sinf and sqrtf calls on the same records (goal: within
// 1.2x), and a colour change of 10,000 lights whose records another holder keeps (copy on write,
// then the holder's release frees the old record) beside std::make_shared copies of a record of
// the same size and their release (goal: within 1.5x).

// goal BM_Light_UpdateDerivedData <= 1.2 x BM_PlainLoop_PowfCosfSinfSqrtf
// goal BM_Light_SetColorOnHeldRecords <= 1.5 x BM_StdMakeShared_CopyAndRelease

#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
const int kRecords = 10000;

// Inputs that vary from record to record, so that nothing folds away: colours below 1 at
// intensities up to 1, as most lights have, so that every channel takes the curve's power branch
// (random sides of 1 would measure branch prediction, not the record), and cone angles.
float ChannelOf(int i, int channel)
{
    return 0.1f + 0.8f * static_cast<float>((i * 7 + channel * 13) % 97) / 97.0f;
}
float SpotAngleOf(int i)
{
    return 10.0f + static_cast<float>(i % 150);
}
float IntensityOf(int i)
{
    return 0.6f + 0.1f * static_cast<float>(i % 5);
}

// Records made the way lights make them, one allocation each, with inputs that vary.
std::vector<SharedLightData*> MakeSpotRecords()
{
    std::vector<SharedLightData*> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = kLightSpot;
        data->m_Color = ColorRGBA(ChannelOf(i, 0), ChannelOf(i, 1), ChannelOf(i, 2), 1.0f);
        data->m_SpotAngle = SpotAngleOf(i);
        data->m_Intensity = IntensityOf(i);
        records.push_back(data);
    }
    return records;
}

void BM_Light_UpdateDerivedData(benchmark::State& state)
{
    std::vector<SharedLightData*> records = MakeSpotRecords();
    for (auto _ : state)
    {
        for (SharedLightData* data : records)
            Light::UpdateDerivedData(*data);
        benchmark::ClobberMemory();
    }
    for (SharedLightData* data : records)
        data->Release();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same calls on the same records, read and written in place, so that both loops pay the same
// memory: three gamma powers, the cone's cosine and sine, the area reach's root.
void BM_PlainLoop_PowfCosfSinfSqrtf(benchmark::State& state)
{
    std::vector<SharedLightData*> records = MakeSpotRecords();
    for (auto _ : state)
    {
        for (SharedLightData* data : records)
        {
            const float intensity = data->m_Intensity;
            ColorRGBA& linear = data->m_LinearColor;
            linear.r = powf((data->m_Color.r * intensity + 0.055f) / 1.055f, 2.4f);
            linear.g = powf((data->m_Color.g * intensity + 0.055f) / 1.055f, 2.4f);
            linear.b = powf((data->m_Color.b * intensity + 0.055f) / 1.055f, 2.4f);
            const float half = data->m_SpotAngle * 0.5f / 360.0f * 2.0f * static_cast<float>(M_PI);
            const float cosine = cosf(half);
            data->m_SpotCotangent = cosine / sinf(half);
            data->m_SpotInvCosine = 1.0f / cosine;
            data->m_AreaLightRange = 0.5f * data->m_AreaSize.x * sqrtf(intensity / 0.005f - 1.0f);
        }
        benchmark::ClobberMemory();
    }
    for (SharedLightData* data : records)
        data->Release();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Lights outside the object table and without game objects: the colour change is the record's
// copy, its derived values and the halo and flare checks of a light that is not enabled.
class BenchLight : public Light
{
public:
    BenchLight() : Light(kMemRenderer, kCreateUnregistered) {}
};

void BM_Light_SetColorOnHeldRecords(benchmark::State& state)
{
    std::vector<BenchLight> lights(kRecords);
    for (BenchLight& light : lights)
        light.ResetToDefaults();
    std::vector<SharedLightData*> held(kRecords);
    float shade = 0.0f;
    for (auto _ : state)
    {
        // Another holder (a render job) keeps every record, so each change copies.
        state.PauseTiming();
        for (int i = 0; i < kRecords; ++i)
        {
            held[i] = lights[i].GetSharedLightData();
            held[i]->AddRef();
        }
        state.ResumeTiming();
        shade = shade > 0.5f ? 0.25f : shade + 0.125f;
        for (int i = 0; i < kRecords; ++i)
        {
            lights[i].SetColor(ColorRGBA(shade, 0.5f, 0.25f, 1.0f));
            held[i]->Release();
        }
    }
    for (BenchLight& light : lights)
        light.PrepareForDestruction();
    DestroyHaloAndFlareManagers();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A record of the same size copied into a new shared block, the old one released.
struct RecordOfTheSameSize
{
    alignas(16) unsigned char bytes[sizeof(SharedLightData)];
};

void BM_StdMakeShared_CopyAndRelease(benchmark::State& state)
{
    std::vector<std::shared_ptr<RecordOfTheSameSize>> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records.push_back(std::make_shared<RecordOfTheSameSize>());
    std::vector<std::shared_ptr<RecordOfTheSameSize>> held(kRecords);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kRecords; ++i)
            held[i] = records[i];
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i)
        {
            records[i] = std::make_shared<RecordOfTheSameSize>(*records[i]);
            held[i].reset();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
} // namespace

BENCHMARK(BM_Light_UpdateDerivedData);
BENCHMARK(BM_PlainLoop_PowfCosfSinfSqrtf);
BENCHMARK(BM_Light_SetColorOnHeldRecords);
BENCHMARK(BM_StdMakeShared_CopyAndRelease);
