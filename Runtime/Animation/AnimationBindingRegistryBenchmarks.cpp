// Binding one class's fields: 10,000 registry binds of float fields (component look-up, table
// found in its slot, lower-bound search, bound record filled) beside the bare component look-up
// plus std::lower_bound over the same sorted hashes. The registry must stay within 2 times the
// anchor.
// goal BM_AnimationBindingRegistry_Bind <= 2 x BM_ComponentLookupAndLowerBound

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kFieldCount = 32;
constexpr int kBindsPerIteration = 10000;
constexpr int32_t kBenchFieldsClassID = 1998;

class BenchFields : public Component
{
public:
    BenchFields(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override;
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", "BenchFields", this, 0);
        for (int i = 0; i < kFieldCount; ++i)
            transfer.Transfer(m_Values[i], FieldName(i));
        transfer.EndField();
    }
    static const char* FieldName(int i)
    {
        static char names[kFieldCount][16];
        if (names[i][0] == '\0')
            snprintf(names[i], sizeof(names[i]), "m_Value%d", i);
        return names[i];
    }
    float m_Values[kFieldCount] = {};
};

ClassRecord g_BenchFieldsRecord = {};
const ClassRecord* BenchFields::GetClassRecord() const
{
    return &g_BenchFieldsRecord;
}

void RegisterBenchFields(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<BenchFields>, "BenchFields", "",
                                              kBenchFieldsClassID, static_cast<int32_t>(sizeof(BenchFields)),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_BenchFieldsRecord, nullptr, nullptr, nullptr});
}
const bool g_BenchFieldsRegistered = BenchObjectModule::AddBenchClassRegistration(&RegisterBenchFields);

struct BindScene
{
    BindScene()
    {
        Transform::InstallClassHooks();
        BenchObjectModule::StartObjectModuleOnce();
        BuildCrcTable();
        gameObject = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        transform = static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*transform);
        fields = static_cast<BenchFields*>(Object::CreateByFactory(&g_BenchFieldsRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*fields);
        for (int i = 0; i < kFieldCount; ++i)
        {
            GenericBinding binding;
            MakeGenericBinding(*GetAnimationBindingRegistry(), "", kBenchFieldsClassID, 0, BenchFields::FieldName(i), false, binding);
            bindings.push_back(binding);
            hashes.push_back(binding.attribute);
        }
        std::sort(hashes.begin(), hashes.end());
    }
    GameObject* gameObject;
    Transform* transform;
    BenchFields* fields;
    std::vector<GenericBinding> bindings;
    std::vector<uint32_t> hashes;
};

BindScene& Scene()
{
    static BindScene scene;
    return scene;
}

void BM_AnimationBindingRegistry_Bind(benchmark::State& state)
{
    BindScene& scene = Scene();
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int i = 0; i < kBindsPerIteration; ++i)
        {
            BoundProperty bound;
            sum += registry.Bind(scene.bindings[static_cast<size_t>(i % kFieldCount)], *scene.transform, bound);
            benchmark::DoNotOptimize(bound.valuePointer);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AnimationBindingRegistry_Bind);

void BM_ComponentLookupAndLowerBound(benchmark::State& state)
{
    BindScene& scene = Scene();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int i = 0; i < kBindsPerIteration; ++i)
        {
            const uint32_t hash = scene.bindings[static_cast<size_t>(i % kFieldCount)].attribute;
            Component* component = GetComponentByClassOrScript(*scene.transform->GetGameObject(), kBenchFieldsClassID, nullptr);
            const auto found = std::lower_bound(scene.hashes.begin(), scene.hashes.end(), hash);
            sum += reinterpret_cast<uintptr_t>(component) + static_cast<uintptr_t>(found - scene.hashes.begin());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ComponentLookupAndLowerBound);
} // namespace
