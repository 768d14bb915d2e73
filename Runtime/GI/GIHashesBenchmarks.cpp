// The material hash of a 40-property material beside its bare work: 40 SpookyHash128 calls into
// one array, a sort and a final hash (goal: within 1.3 times it).

// goal BM_ComputeMaterialHash40 <= 1.3 x BM_FortySpookyHashesSortedAndHashed

#include "Runtime/GI/GIHashes.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kHashBenchProperties = 40;

std::string HashBenchName(int i)
{
    return "_GIBenchProperty" + std::to_string(i);
}

// 14 textures, 13 floats and 13 colours; only the saved properties are read.
struct FortyPropertyMaterial
{
    Material material{kMemBaseObject, kCreateUnregistered};

    FortyPropertyMaterial()
    {
        InitializeFastPropertyNames();
        SavedMaterialProperties& saved = material.GetSavedProperties();
        for (int i = 0; i < kHashBenchProperties; ++i)
        {
            const int32_t name = PropertyNameToIndex(HashBenchName(i).c_str());
            const float v = static_cast<float>(i) * 0.125f;
            if (i % 3 == 0)
            {
                ZanthTexEnv env;
                env.m_Scale = Vector2f(1.0f + v, 1.0f);
                env.m_Offset = Vector2f(v, 0.0f);
                saved.m_TexEnvs.Insert(name, env);
            }
            else if (i % 3 == 1)
                saved.m_Floats.Insert(name, v);
            else
                saved.m_Colors.Insert(name, ColorRGBA(v, 0.5f, 0.25f, 1.0f));
        }
        material.SetShaderKeywordString("_EMISSION _NORMALMAP");
    }
};

void BM_ComputeMaterialHash40(benchmark::State& state)
{
    FortyPropertyMaterial made;
    for (auto _ : state)
    {
        Hash128 h = ComputeMaterialHash(&made.material);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_ComputeMaterialHash40);

// The same name texts and 16-byte values hashed one by one into an array, sorted, then hashed once.
void BM_FortySpookyHashesSortedAndHashed(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> buffers;
    for (int i = 0; i < kHashBenchProperties; ++i)
    {
        const std::string name = HashBenchName(i);
        std::vector<uint8_t> bytes(name.begin(), name.end());
        bytes.resize(bytes.size() + 16, uint8_t(i));
        buffers.push_back(bytes);
    }
    std::vector<Hash128> hashes(kHashBenchProperties);
    for (auto _ : state)
    {
        for (int i = 0; i < kHashBenchProperties; ++i)
        {
            uint64_t a = 0, b = 0;
            SpookyHash128(buffers[i].data(), buffers[i].size(), a, b);
            hashes[i] = Hash128(a, b);
        }
        std::sort(hashes.begin(), hashes.end());
        uint64_t a = 0, b = 0;
        SpookyHash128(hashes.data(), hashes.size() * sizeof(Hash128), a, b);
        const uint32_t flags = 0;
        SpookyHash128(&flags, sizeof(flags), a, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_FortySpookyHashesSortedAndHashed);
} // namespace
