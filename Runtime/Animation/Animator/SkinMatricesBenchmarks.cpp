#include "Runtime/Animation/Animator/SkinMatrices.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace SkinMatricesBenchmarksDetail
{
constexpr int32_t kBoneCount = 256;

struct SkinFixture
{
    std::vector<Matrix4x4f> pose, bind, output;
    std::vector<uint16_t> bones;
    Quaternionf rootRotation;

    SkinFixture() : pose(kBoneCount), bind(kBoneCount), output(kBoneCount), bones(kBoneCount)
    {
        for (int32_t i = 0; i < kBoneCount; ++i)
        {
            const float a = 0.01f * float(i);
            const glm::quat q = glm::normalize(glm::quat(std::cos(a), std::sin(a), 0.5f * std::sin(2 * a), 0.1f));
            glm::mat4 m = glm::mat4_cast(q);
            m[3] = glm::vec4(float(i) * 0.1f, 1.0f, -0.5f * float(i % 7), 1.0f);
            std::memcpy(pose[size_t(i)].m_Data, glm::value_ptr(m), sizeof(float) * 16);
            glm::mat4 b = glm::mat4_cast(glm::normalize(glm::quat(1.0f, 0.0f, 0.02f * float(i % 5), 0.0f)));
            b[3] = glm::vec4(0.0f, -0.1f * float(i % 3), 0.2f, 1.0f);
            std::memcpy(bind[size_t(i)].m_Data, glm::value_ptr(b), sizeof(float) * 16);
            bones[size_t(i)] = uint16_t((i * 37) % kBoneCount);
        }
        const glm::quat root = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, -0.2f));
        rootRotation = Quaternionf(root.x, root.y, root.z, root.w);
    }
};

// The engine path: 256 bones relative to the root, each followed by its bind pose.
void BM_SkinMatrices256Bones(benchmark::State& state)
{
    SkinFixture f;
    const SkinMatricesInput input{f.pose.data(), f.rootRotation, 0, f.bones.data(), kBoneCount, f.bind.data(), false};
    for (auto _ : state)
    {
        ComputeSkinMatrices(input, f.output.data());
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkinMatrices256Bones);

// The anchor: glm doing the same 256 products T × pose × bindPose, with T built once.
void BM_Glm256BoneProducts(benchmark::State& state)
{
    SkinFixture f;
    for (auto _ : state)
    {
        const glm::quat q(f.rootRotation.w, f.rootRotation.x, f.rootRotation.y, f.rootRotation.z);
        glm::mat4 t = glm::mat4_cast(glm::conjugate(q));
        const glm::vec3 rootTranslation = glm::make_vec3(f.pose[0].m_Data + 12);
        t[3] = glm::vec4(-(glm::mat3(t) * rootTranslation), 1.0f);
        for (int32_t i = 0; i < kBoneCount; ++i)
        {
            const glm::mat4 p = glm::make_mat4(f.pose[f.bones[size_t(i)]].m_Data);
            const glm::mat4 b = glm::make_mat4(f.bind[size_t(i)].m_Data);
            const glm::mat4 m = t * p * b;
            std::memcpy(f.output[size_t(i)].m_Data, glm::value_ptr(m), sizeof(float) * 16);
        }
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Glm256BoneProducts);
} // namespace SkinMatricesBenchmarksDetail
