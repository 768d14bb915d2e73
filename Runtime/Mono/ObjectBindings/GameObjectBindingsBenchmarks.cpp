// The GameObject fast path of GetComponent by managed type beside the native lookup it wraps, over a
// game object of 10 components whose last one is the one asked for: the binding adds reading the
// type's class and its engine class record and returning the cached wrapper.

// goal BM_GetComponentFastPath_TenComponents <= 1.5 x BM_GameObjectFindComponentOfType_TenComponents

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ObjectBindings/GameObjectBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kComponentCount = 10;

ClassRecord g_BenchFillerRecord = {};
ClassRecord g_BenchTargetRecord = {};

class BenchFiller : public Component
{
public:
    BenchFiller(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_BenchFillerRecord; }
};

class BenchTarget : public Component
{
public:
    BenchTarget(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_BenchTargetRecord; }
};

void RegisterGameObjectBenchClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<BenchFiller>, "BenchFiller", "", 90531,
                                              static_cast<int32_t>(sizeof(BenchFiller)), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_BenchFillerRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<BenchTarget>, "BenchTarget", "", 90532,
                                              static_cast<int32_t>(sizeof(BenchTarget)), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_BenchTargetRecord, nullptr, nullptr, nullptr});
}

const bool g_GameObjectBenchClassesAdded = BehaviourBenchEngine::AddBenchClassRegistration(&RegisterGameObjectBenchClasses);

struct BenchScene
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    ScriptingObjectPtr type = nullptr;
};

Component* NewComponent(const ClassRecord& record)
{
    Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
    return static_cast<Component*>(object);
}

// The program's engine and one game object: 9 fillers and the target last. The managed class
// Animator stands for the target's class (its user data is the target's record), and the target has
// its wrapper, as a component scripts have asked for before.
const BenchScene& SceneOnce()
{
    static const BenchScene scene = []() {
        BenchScene made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        MonoImage* engineImage = engine.ready ? engine.engineImage : nullptr;
        ScriptingClassPtr gameObjectClass =
            engineImage != nullptr ? ScriptingClassFromName(engineImage, "ZanthEngine", "GameObject") : nullptr;
        ScriptingClassPtr targetClass =
            engineImage != nullptr ? ScriptingClassFromName(engineImage, "ZanthEngine", "Animator") : nullptr;
        if (gameObjectClass != nullptr && targetClass != nullptr)
        {
            ScriptingClassSetUserData(targetClass, &g_BenchTargetRecord);
            made.gameObject = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            for (int i = 0; i + 1 < kComponentCount; ++i)
                made.gameObject->AppendComponentPair(*NewComponent(g_BenchFillerRecord));
            Component* target = NewComponent(g_BenchTargetRecord);
            made.gameObject->AppendComponentPair(*target);
            made.wrapper = CreateScriptingWrapperForObject(gameObjectClass, made.gameObject);
            CreateScriptingWrapperForObject(targetClass, target);
            made.type = ScriptingClassGetTypeObject(targetClass);
        }
        return made;
    }();
    return scene;
}

void BM_GetComponentFastPath_TenComponents(benchmark::State& state)
{
    const BenchScene& scene = SceneOnce();
    if (scene.wrapper == nullptr || scene.type == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    struct
    {
        ScriptingObjectPtr result;
        void* end;
    } slot = {nullptr, nullptr};
    for (auto _ : state)
    {
        GameObject_CUSTOM_GetComponentFastPath(scene.wrapper, scene.type, &slot.end);
        benchmark::DoNotOptimize(slot.result);
    }
    if (slot.result == nullptr)
        state.SkipWithError("the fast path found nothing");
}
BENCHMARK(BM_GetComponentFastPath_TenComponents);

void BM_GameObjectFindComponentOfType_TenComponents(benchmark::State& state)
{
    const BenchScene& scene = SceneOnce();
    if (scene.gameObject == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    GameObject* gameObject = scene.gameObject;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(gameObject);
        benchmark::DoNotOptimize(gameObject->FindComponentOfType(g_BenchTargetRecord));
    }
}
BENCHMARK(BM_GameObjectFindComponentOfType_TenComponents);
} // namespace
