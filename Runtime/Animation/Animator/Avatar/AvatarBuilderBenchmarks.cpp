// A generic avatar build over a hierarchy of 1,000 transforms, beside a plain walk of the same
// hierarchy that makes what the build must make from it: the path texts, their CRC-32s and the name
// table, the parent indices and the local position, rotation and scale of every transform. The
// build must stay within 2 times the walk.
// goal BM_AvatarBuilderGeneric1000Transforms <= 2 x BM_PlainWalkBuilding1000Paths

#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace AvatarBuilderBenchmarksDetail
{
constexpr int32_t kTransformCount = 1000;
// Four children a node: a bushy tree a few levels deep, as character rigs and props are.
constexpr int32_t kChildrenPerNode = 4;

const bool g_AvatarBuilderBenchClasses = (BenchObjectModule::AddBenchClassRegistration(&RegisterAvatarClass), true);

Transform* NewNode(const std::string& name, Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->ResetToDefaults();
    gameObject->SetName(name.c_str());
    std::string error;
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, 4, nullptr, &error));
    if (parent != nullptr)
        transform->SetParent(parent, KeepLocalPose);
    return transform;
}

// The hierarchy, made once for the program; node i's parent is node (i - 1) / 4.
Transform* Hierarchy()
{
    static Transform* root = nullptr;
    if (root != nullptr)
        return root;
    (void)g_AvatarBuilderBenchClasses;
    AnimatorBenchStartup::StartObjectModuleOnce();
    BuildCrcTable();
    std::vector<Transform*> nodes;
    for (int32_t i = 0; i < kTransformCount; ++i)
    {
        Transform* node = NewNode("Node" + std::to_string(i), i == 0 ? nullptr : nodes[size_t((i - 1) / kChildrenPerNode)]);
        node->SetLocalPosition(Vector3f(0.01f * float(i), 1.0f, -0.5f));
        node->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        nodes.push_back(node);
    }
    root = nodes[0];
    return root;
}

void BM_AvatarBuilderGeneric1000Transforms(benchmark::State& state)
{
    Transform* root = Hierarchy();
    Avatar* avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const HumanDescription description;
    for (auto _ : state)
    {
        const std::string error =
            AvatarBuilder::BuildAvatar(*avatar, *root->GetGameObject(), description, AvatarBuilder::kGeneric, 0);
        benchmark::DoNotOptimize(error.data());
        benchmark::DoNotOptimize(avatar->GetAvatarConstant());
    }
    if (avatar->GetAvatarConstant() == nullptr)
        state.SkipWithError("the build failed");
    DestroyObjectNow(avatar);
}
BENCHMARK(BM_AvatarBuilderGeneric1000Transforms);

struct PlainBuild
{
    std::vector<std::string> paths;
    std::vector<uint32_t> ids;
    std::vector<int32_t> parents;
    std::vector<xform> locals;
    std::map<uint32_t, std::string> names;
};

void Walk(Transform& transform, const std::string& path, int32_t parent, PlainBuild& out)
{
    const int32_t index = static_cast<int32_t>(out.paths.size());
    const uint32_t id = path.empty() ? 0u : Crc32Finish(Crc32Update(Crc32Init(), path.data(), path.size()));
    out.paths.push_back(path);
    out.ids.push_back(id);
    out.parents.push_back(parent);
    out.names.emplace(id, path);
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    xform x;
    x.t = float3(t.x, t.y, t.z, 0.0f);
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3(s.x, s.y, s.z, 0.0f);
    out.locals.push_back(x);
    for (Transform* child : transform.GetChildren())
    {
        const std::string childName = child->GetName();
        Walk(*child, path.empty() ? childName : path + "/" + childName, index, out);
    }
}

// The anchor: one walk that makes the same texts, ids, table, parents and local poses.
void BM_PlainWalkBuilding1000Paths(benchmark::State& state)
{
    Transform* root = Hierarchy();
    for (auto _ : state)
    {
        PlainBuild build;
        Walk(*root, std::string(), -1, build);
        benchmark::DoNotOptimize(build.locals.data());
        benchmark::DoNotOptimize(build.names.size());
    }
}
BENCHMARK(BM_PlainWalkBuilding1000Paths);
} // namespace AvatarBuilderBenchmarksDetail
