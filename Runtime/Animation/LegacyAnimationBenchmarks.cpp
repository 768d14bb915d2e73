// Legacy animation. The frame update: UpdateLegacyAnimations over 100 components, each blending two
// enabled states (weights 0.5 and 0.5) into the positions of its 20 child transforms, beside a
// plain loop that evaluates both states' curves with EvaluateClamp, blends them by the same weights
// and writes and notifies the same transforms. The rebuild: RebuildBoundCurves of one component
// whose clip has 1,000 distinct keys (five per transform over 200 transforms), beside
// std::unordered_map insertion of the same keys plus the same Transform::Find and game-object
// look-ups. Each engine path must stay within 1.5 times its anchor.
// goal BM_UpdateLegacyAnimations <= 1.5 x BM_PlainBlendOfTwoStates
// goal BM_RebuildBoundCurves <= 1.5 x BM_UnorderedMapKeysWithLookups

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kUpdatedComponents = 100;
constexpr int kBoundTransforms = 20;
constexpr int kRebuildTransforms = 200;

const bool g_LegacyBenchClassesRegistered =
    (BenchObjectModule::AddBenchClassRegistration(&RegisterAnimationClipClasses),
     BenchObjectModule::AddBenchClassRegistration(&RegisterAnimationClass), true);

void StartLegacyAnimationOnce()
{
    Transform::InstallClassHooks();
    BenchObjectModule::StartObjectModuleOnce();
    BuildCrcTable();
    if (GetLegacyAnimationManager() == nullptr)
        Animation::InitializeClass();
}

Transform* NewNode(const char* name, Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->SetActive(true);
    std::string error;
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, 4, nullptr, &error));
    if (parent != nullptr && transform != nullptr)
        transform->SetParent(parent, static_cast<SetParentMode>(0));
    return transform;
}

std::string ChildName(int i)
{
    char name[16];
    snprintf(name, sizeof(name), "B%d", i);
    return name;
}

Vector3Curve MoveCurve(float to)
{
    Vector3Curve curve;
    curve.AddKey(Vector3Keyframe::Construct(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    curve.AddKey(Vector3Keyframe::Construct(1.0f, Vector3f(to, to * 0.5f, 0.0f)));
    return curve;
}

AnimationClip* NewClip(const char* name)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->m_WrapMode = kWrapModeLoop;
    return clip;
}

struct UpdateScene
{
    UpdateScene()
    {
        StartLegacyAnimationOnce();
        walk = NewClip("Walk");
        run = NewClip("Run");
        for (int i = 0; i < kBoundTransforms; ++i)
        {
            walk->AddPositionCurve(MoveCurve(1.0f + static_cast<float>(i)), ChildName(i).c_str());
            run->AddPositionCurve(MoveCurve(2.0f + static_cast<float>(i)), ChildName(i).c_str());
        }
        const int32_t clips[2] = {walk->GetInstanceID(), run->GetInstanceID()};
        for (int c = 0; c < kUpdatedComponents; ++c)
        {
            Transform* root = NewNode("Root", nullptr);
            std::vector<Transform*> children;
            for (int i = 0; i < kBoundTransforms; ++i)
                children.push_back(NewNode(ChildName(i).c_str(), root));
            std::string error;
            Animation* animation = static_cast<Animation*>(AddComponent(*root->GetGameObject(), 111, nullptr, &error));
            animation->SetClips(clips, 2);
            animation->EnsureStates();
            for (AnimationState* state : animation->GetStates())
            {
                state->SetEnabled(true);
                state->SetWeight(0.5f);
                state->SetTime(0.25f);
            }
            animations.push_back(animation);
            transforms.push_back(children);
        }
        // The first update binds; the measured ones only sample.
        UpdateLegacyAnimations(*GetLegacyAnimationManager());
    }
    AnimationClip* walk;
    AnimationClip* run;
    std::vector<Animation*> animations;
    std::vector<std::vector<Transform*>> transforms;
};

UpdateScene& Updates()
{
    static UpdateScene scene;
    return scene;
}

void BM_UpdateLegacyAnimations(benchmark::State& state)
{
    UpdateScene& scene = Updates();
    LegacyAnimationManager& manager = *GetLegacyAnimationManager();
    for (auto _ : state)
        UpdateLegacyAnimations(manager);
    for (Animation* animation : scene.animations)
        if (!animation->IsLinked() || animation->GetBoundCurves().size() != kBoundTransforms)
            state.SkipWithError("a component is not linked or not bound");
    benchmark::DoNotOptimize(scene.transforms[0][0]->GetLocalPosition().x);
}
BENCHMARK(BM_UpdateLegacyAnimations);

void BM_PlainBlendOfTwoStates(benchmark::State& state)
{
    UpdateScene& scene = Updates();
    for (auto _ : state)
    {
        for (size_t c = 0; c < scene.animations.size(); ++c)
        {
            const dynamic_array<AnimationState*>& states = scene.animations[c]->GetStates();
            const float wa = 0.5f, wb = 0.5f;
            const float ta = states[0]->GetWrappedTime(), tb = states[1]->GetWrappedTime();
            for (int i = 0; i < kBoundTransforms; ++i)
            {
                const Vector3f a = scene.walk->m_PositionCurves[static_cast<size_t>(i)].curve.EvaluateClamp(ta);
                const Vector3f b = scene.run->m_PositionCurves[static_cast<size_t>(i)].curve.EvaluateClamp(tb);
                scene.transforms[c][static_cast<size_t>(i)]->SetLocalPositionWithoutNotification(a * wa + b * wb);
            }
            for (Transform* transform : scene.transforms[c])
                transform->QueueChangeNotification(kLegacyPositionChanged);
        }
    }
    benchmark::DoNotOptimize(scene.transforms[0][0]->GetLocalPosition().x);
}
BENCHMARK(BM_PlainBlendOfTwoStates);

const char* const kRebuildAttributes[] = {"m_LocalRotation", "m_LocalEuler", "m_LocalPosition", "m_LocalScale", "m_IsActive"};

struct RebuildScene
{
    RebuildScene()
    {
        StartLegacyAnimationOnce();
        root = NewNode("Root", nullptr);
        AnimationClip* clip = NewClip("Everything");
        QuaternionCurve rotation;
        rotation.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0, 0, 0, 1)));
        AnimationCurve active;
        active.AddKey(Keyframe::Construct(0.0f, 1.0f));
        for (int i = 0; i < kRebuildTransforms; ++i)
        {
            const std::string name = ChildName(i);
            NewNode(name.c_str(), root);
            paths.push_back(name);
            clip->AddRotationCurve(rotation, name.c_str());
            clip->AddEulerCurve(MoveCurve(1.0f), name.c_str());
            clip->AddPositionCurve(MoveCurve(1.0f), name.c_str());
            clip->AddScaleCurve(MoveCurve(1.0f), name.c_str());
            clip->AddFloatCurve(active, name.c_str(), 1, "m_IsActive");
        }
        std::string error;
        animation = static_cast<Animation*>(AddComponent(*root->GetGameObject(), 111, nullptr, &error));
        const int32_t id = clip->GetInstanceID();
        animation->SetClips(&id, 1);
        animation->EnsureStates();
    }
    Transform* root;
    Animation* animation;
    std::vector<std::string> paths;
};

RebuildScene& Rebuilds()
{
    static RebuildScene scene;
    return scene;
}

void BM_RebuildBoundCurves(benchmark::State& state)
{
    RebuildScene& scene = Rebuilds();
    for (auto _ : state)
        scene.animation->RebuildBoundCurves();
    if (scene.animation->GetBoundCurves().size() != 5u * kRebuildTransforms)
        state.SkipWithError("not every key was bound");
}
BENCHMARK(BM_RebuildBoundCurves);

void BM_UnorderedMapKeysWithLookups(benchmark::State& state)
{
    RebuildScene& scene = Rebuilds();
    struct PathAttribute
    {
        const std::string* path;
        const char* attribute;
        bool operator==(const PathAttribute& other) const
        {
            return *path == *other.path && strcmp(attribute, other.attribute) == 0;
        }
    };
    struct PathAttributeHash
    {
        size_t operator()(const PathAttribute& key) const
        {
            return std::hash<std::string>()(*key.path) ^ std::hash<std::string_view>()(key.attribute);
        }
    };
    for (auto _ : state)
    {
        std::unordered_map<PathAttribute, int, PathAttributeHash> keys;
        keys.reserve(1024);
        uintptr_t sum = 0;
        for (const std::string& path : scene.paths)
            for (const char* attribute : kRebuildAttributes)
            {
                keys.emplace(PathAttribute{&path, attribute}, static_cast<int>(keys.size()));
                Transform* transform = scene.root->Find(path.c_str(), false);
                sum += reinterpret_cast<uintptr_t>(transform != nullptr ? transform->GetGameObject() : nullptr);
            }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(keys.size());
    }
}
BENCHMARK(BM_UnorderedMapKeysWithLookups);
} // namespace
