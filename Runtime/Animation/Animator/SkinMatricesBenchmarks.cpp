// The skin matrices of 256 bones: the computation itself and the skin-matrix job around it (an
// Animator's evaluated pose fetched, the request's mesh reference dropped and the request freed),
// each beside glm doing the same 256 products T × pose × bindPose. Each must stay within 1.2 times
// the anchor.
// goal BM_SkinMatrices256Bones <= 1.2 x BM_Glm256BoneProducts
// goal BM_SkinMatricesJob256Bones <= 1.2 x BM_Glm256BoneProducts

#include "Runtime/Animation/Animator/SkinMatrices.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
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

const bool g_SkinJobBenchClasses = (BenchObjectModule::AddBenchClassRegistration(&RegisterAvatarClass),
                                    BenchObjectModule::AddBenchClassRegistration(&RegisterAnimatorClass), true);

// A stripped Animator of a 256-node avatar whose evaluated pose is the fixture's, and mesh data
// holding the fixture's bind poses.
struct JobFixture
{
    JobFixture()
    {
        (void)g_SkinJobBenchClasses;
        AnimatorBenchStartup::StartObjectModuleOnce();
        GameObject* gameObject = static_cast<GameObject*>(
            Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->ResetToDefaults();
        std::string error;
        AddComponent(*gameObject, 4, nullptr, &error);
        animator = static_cast<Animator*>(AddComponent(*gameObject, 95, nullptr, &error));
        avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        RuntimeAllocator& allocator = avatar->GetAllocator();
        Skeleton* skeleton = AllocSkeleton(kBoneCount, 0, allocator);
        for (int32_t n = 0; n < kBoneCount; ++n)
        {
            skeleton->m_Node[n].m_ParentId = n - 1;
            skeleton->m_ID[n] = uint32_t(n);
        }
        SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
        SkeletonPose* defaultPose = AllocSkeletonPose(*skeleton, allocator);
        avatar->SetAvatarConstant(
            CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, nullptr, -1, IdentityXform(), allocator), 1024);
        animator->SetAvatar(avatar);
        std::vector<Quaternionf> rotations(kBoneCount, skin.rootRotation);
        animator->SetEvaluatedPose(skin.pose.data(), rotations.data(), kBoneCount);
        mesh = new SharedMeshData();
        mesh->m_BindPose.assign(skin.bind.begin(), skin.bind.end());
    }
    SkinFixture skin;
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
    SharedMeshData* mesh = nullptr;
};

// The engine path: the job as the skinned mesh renderer runs it, its request made and freed.
void BM_SkinMatricesJob256Bones(benchmark::State& state)
{
    static JobFixture* fixture = new JobFixture();
    JobFixture& f = *fixture;
    for (auto _ : state)
    {
        void* storage = NewWithLabel(sizeof(BoneMatrixRequest), kMemTempJobAlloc, 16, __FILE__, __LINE__);
        f.mesh->AddRef();
        SkinMatricesJob(new (storage) BoneMatrixRequest{f.animator, f.skin.bones.data(), 0, kBoneCount, f.mesh, 0,
                                                        f.skin.output.data()});
        benchmark::DoNotOptimize(f.skin.output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkinMatricesJob256Bones);
} // namespace SkinMatricesBenchmarksDetail
