// The SpeedTree wind's per-frame cost, each path beside its anchor in plain code.
// - Advance of 10,000 winds in transition beside a loop over plain records doing the same curve
//   reads (the ten clock rates and the curves the vectors take), clock sums, direction blend and
//   anchor, and the 15 vector writes. Goal: within 1.2x.
// - The manager's frame for 10,000 trees under eight spherical zones (each tree's request, then
//   the update that advances its local wind) beside a loop that sums the same zones at the same
//   boxes twice and runs the same advance on 10,000 plain local wind records. Goal: within 1.5x.

// goal BM_SpeedTreeWind_Advance <= 1.2 x BM_PlainWind_Advance
// goal BM_SpeedTreeWindManager_Frame <= 1.5 x BM_PlainLocalWinds_Frame

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kWinds = 10000;
constexpr int kZones = 8;
constexpr float kFrame = 1.0f / 60.0f;

// Curves that rise with the strength, so every read blends two different samples.
void FillCurves(SpeedTreeWind& wind)
{
    float* values = reinterpret_cast<float*>(&wind.m_sParams);
    const int count = static_cast<int>(sizeof(SParams) / sizeof(float));
    for (int i = 0; i < count; ++i)
        values[i] = 0.5f + 0.01f * float(i % 97);
}

// A wind half-way through a strength and direction change at time 0.
void StartTransition(SpeedTreeWind& wind, int index)
{
    FillCurves(wind);
    wind.Advance(true, 0.0);
    const float angle = 0.001f * float(index);
    wind.SetStrengthAndDirection(Vector4f(std::sin(angle), 0.0f, std::cos(angle), 0.75f));
}

// ---- Advance -------------------------------------------------------------------------------------

// The curves and scalars a plain wind reads, laid out as one record.
struct PlainWind
{
    float rates[kWindClockCount][kWindCurveSamples];
    float curves[17][kWindCurveSamples];
    float scalars[16];
    float previousStrength, targetStrength;
    double start, end, lastTime;
    Vector3f previousDirection, middleDirection, targetDirection;
    float direction[3];
    float clocks[kWindClockCount];
    float increments[kWindClockCount];
    float values[kWindShaderVectorCount * 4];
};

void AdvancePlain(PlainWind& w, double time)
{
    const double dt = time - w.lastTime;
    w.lastTime = time;
    double u = (time - w.start) / (w.end - w.start);
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    const float weight = float(u * u * (3.0 - 2.0 * u));
    const float strength = w.previousStrength * (1.0f - weight) + w.targetStrength * weight;
    const float s = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
    // The direction through the middle, and the branch anchor, as the wind turns them.
    const float turn = 0.5f * weight + 0.25f;
    const Vector3f blended = turn < 0.5f ? w.previousDirection * (1.0f - 2.0f * turn) + w.middleDirection * (2.0f * turn)
                                         : w.middleDirection * (2.0f - 2.0f * turn) + w.targetDirection * (2.0f * turn - 1.0f);
    const Vector3f d = NormalizeUnlessZero(blended);
    w.direction[0] = d.x;
    w.direction[1] = d.y;
    w.direction[2] = d.z;
    const Vector3f anchor = NormalizeUnlessZero(Vector3f(d.x, d.y + w.scalars[6], d.z)) * w.scalars[7];
    const float anchorLength = Magnitude(anchor);
    for (int clock = 0; clock < kWindClockCount; ++clock)
    {
        w.increments[clock] = static_cast<float>(static_cast<double>(WindCurve(w.rates[clock], s)) * dt);
        w.clocks[clock] += w.increments[clock];
    }
    float* v = w.values;
    const float* k = w.scalars;
    const auto c = [&](int curve) { return WindCurve(w.curves[curve], s); };
    const float vectors[kWindShaderVectorCount][4] = {
        {w.direction[0], w.direction[1], w.direction[2], s},
        {w.clocks[0], c(0), 1.0f / k[0], k[1]},
        {w.clocks[1], c(1), w.clocks[2], c(2)},
        {k[2], k[3], k[4], k[5]},
        {c(3), c(4), 0.0f, 0.0f},
        {anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength},
        {c(5), c(6), c(7), 0.0f},
        {k[10], k[11], 0.0f, 0.0f},
        {w.clocks[3], c(8), k[12], 0.0f},
        {w.clocks[4], c(9), c(10), c(11)},
        {c(12), k[13] / WindCurve(w.rates[5], s), w.clocks[5], 0.0f},
        {w.clocks[6], c(13), k[14], 0.0f},
        {w.clocks[7], c(14), c(15), c(16)},
        {c(12), k[13] / WindCurve(w.rates[8], s), w.clocks[8], 0.0f},
        {w.clocks[9], c(0), k[15], k[0]},
    };
    for (int i = 0; i < kWindShaderVectorCount; ++i)
        for (int component = 0; component < 4; ++component)
            v[i * 4 + component] = vectors[i][component];
}

void BM_SpeedTreeWind_Advance(benchmark::State& state)
{
    std::vector<SpeedTreeWind> winds(kWinds);
    for (int i = 0; i < kWinds; ++i)
        StartTransition(winds[static_cast<size_t>(i)], i);
    double time = 0.0;
    for (auto _ : state)
    {
        time += kFrame;
        for (SpeedTreeWind& wind : winds)
            wind.Advance(true, time);
        benchmark::DoNotOptimize(winds.data());
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
}
BENCHMARK(BM_SpeedTreeWind_Advance);

void BM_PlainWind_Advance(benchmark::State& state)
{
    std::vector<PlainWind> winds(kWinds);
    for (int i = 0; i < kWinds; ++i)
    {
        PlainWind& w = winds[static_cast<size_t>(i)];
        float* values = &w.rates[0][0];
        for (size_t f = 0; f < sizeof(w.rates) / sizeof(float) + sizeof(w.curves) / sizeof(float) + 16; ++f)
            values[f] = 0.5f + 0.01f * float(f % 97);
        w.previousStrength = 0.0f;
        w.targetStrength = 0.75f;
        w.start = 0.0;
        w.end = 4.0 + 0.0001 * i;
        w.lastTime = 0.0;
        w.previousDirection = Vector3f(1.0f, 0.0f, 0.0f);
        w.middleDirection = Vector3f(0.7f, 0.0f, 0.7f);
        w.targetDirection = Vector3f(0.0f, 0.0f, 1.0f);
    }
    double time = 0.0;
    for (auto _ : state)
    {
        time += kFrame;
        for (PlainWind& wind : winds)
            AdvancePlain(wind, time);
        benchmark::DoNotOptimize(winds.data());
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
}
BENCHMARK(BM_PlainWind_Advance);

// ---- The manager's frame -------------------------------------------------------------------------

// Eight spherical zones over a 100 x 100 grid of trees a unit apart, and the trees' boxes.
struct ZoneScene
{
    std::vector<GameObject*> gameObjects;
    std::vector<Vector3f> zonePositions;
    std::vector<AABB> boxes;
    float radius = 60.0f;
    float main = 0.5f;

    ZoneScene()
    {
        EnsureTerrainClassesForBenchmarks();
        for (int z = 0; z < kZones; ++z)
        {
            const Vector3f position(12.5f * float(z), 0.0f, 50.0f);
            Transform* transform =
                static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            transform->ResetToDefaults();
            GameObject* gameObject =
                static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            gameObject->AppendComponentPair(*transform);
            WindZone* zone =
                static_cast<WindZone*>(Object::CreateByFactory(&g_WindZoneClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            zone->ResetToDefaults();
            zone->m_Mode = kWindZoneModeSpherical;
            zone->m_Radius = radius;
            zone->m_WindMain = main;
            gameObject->AppendComponentPair(*zone);
            transform->AfterLoad(kAfterLoadFromSerializedFile);
            transform->SetPosition(position);
            gameObject->Activate();
            gameObjects.push_back(gameObject);
            zonePositions.push_back(position);
        }
        for (int i = 0; i < kWinds; ++i)
            boxes.push_back(AABB(Vector3f(float(i % 100), 0.0f, float(i / 100)), Vector3f(0.5f, 2.0f, 0.5f)));
    }
    ~ZoneScene()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectWithRules(gameObject, false);
    }

    // The plain sum of the zones at a box, as the spherical zones compute it.
    Vector3f Sum(const AABB& box) const
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        const Vector3f target(box.m_Center.x, box.m_Center.y + box.m_Extent.y / 2.0f, box.m_Center.z);
        for (const Vector3f& position : zonePositions)
        {
            const Vector3f low = box.GetMin();
            const Vector3f high = box.GetMax();
            const Vector3f nearest(std::fmax(low.x, std::fmin(position.x, high.x)), std::fmax(low.y, std::fmin(position.y, high.y)),
                                   std::fmax(low.z, std::fmin(position.z, high.z)));
            const float q = SqrMagnitude(nearest - position);
            if (!(1.0f - q / (radius * radius) > 0.0f))
                continue;
            const Vector3f d = NormalizeUnlessZero(target - position);
            sum = sum + d * main;
        }
        return sum;
    }
};

std::vector<WindInstanceState> ZeroedStates()
{
    std::vector<WindInstanceState> states(kWinds);
    for (WindInstanceState& s : states)
        ResetWindInstanceState(s);
    return states;
}

void AimPlain(SpeedTreeWind& wind, const Vector3f& v)
{
    const float length = Magnitude(v);
    if (length <= 1e-6f)
        wind.SetStrengthAndDirection(Vector4f(wind.GetTargetDirection().x, wind.GetTargetDirection().y,
                                              wind.GetTargetDirection().z, 0.0f));
    else
        wind.SetStrengthAndDirection(Vector4f(v.x / length, v.y / length, v.z / length, length));
}

void BM_SpeedTreeWindManager_Frame(benchmark::State& state)
{
    ZoneScene scene;
    SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
        Object::CreateByFactory(&g_SpeedTreeWindAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    FillCurves(asset->m_Wind);
    SpeedTreeWindManager manager;
    manager.AddWind(&asset->m_Wind);
    std::vector<WindInstanceState> states = ZeroedStates();
    std::vector<SpeedTreeLocalWind*> slots(kWinds, nullptr);
    float time = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kWinds; ++i)
        {
            const size_t t = static_cast<size_t>(i);
            benchmark::DoNotOptimize(manager.GetWindForTree(&states[t], &slots[t], &scene.boxes[t], asset));
        }
        time += kFrame;
        manager.Update(time);
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
    state.counters["localWinds"] = static_cast<double>(manager.GetLocalWindCount());
    for (SpeedTreeLocalWind* local : slots)
        manager.ReleaseLocalWind(local);
    manager.FreeMemory();
    DestroyObjectWithRules(asset, false);
}
BENCHMARK(BM_SpeedTreeWindManager_Frame);

void BM_PlainLocalWinds_Frame(benchmark::State& state)
{
    ZoneScene scene;
    SpeedTreeWind shared;
    FillCurves(shared);
    std::vector<SpeedTreeWind> winds(kWinds, shared);
    std::vector<WindInstanceState> states = ZeroedStates();
    float time = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kWinds; ++i)
        {
            const size_t t = static_cast<size_t>(i);
            benchmark::DoNotOptimize(scene.Sum(scene.boxes[t]));
            if (states[t].values[0] != time)
            {
                states[t].values[0] = time;
                winds[t].AccumulateClocks(states[t]);
            }
        }
        time += kFrame;
        for (int i = 0; i < kWinds; ++i)
        {
            const size_t t = static_cast<size_t>(i);
            AimPlain(winds[t], scene.Sum(scene.boxes[t]));
            winds[t].Advance(true, time);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWinds);
}
BENCHMARK(BM_PlainLocalWinds_Frame);
} // namespace
