// goal BM_CloneHierarchy <= 1.5 x BM_CreateAndResetHierarchy

#include "Runtime/BaseClasses/Cloning/CloneObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <new>
#include <vector>

namespace
{
enum : int32_t { kCloneBenchDataClassID = 90030 };
ClassRecord g_CloneBenchDataRecord = {};

// A component with some streamed state and a reference to another object of the hierarchy.
class CloneBenchData : public Component
{
public:
    CloneBenchData(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_CloneBenchDataRecord; }
    void ResetToDefaults() override
    {
        target = 0;
        for (int32_t& word : state)
            word = 0;
    }
    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override { Transfer(transfer); }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        RemapComponentGameObjectLink(transfer, m_GameObject);
        transfer.TransferReference(target);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.TransferReference(target);
        for (int32_t& word : state)
            transfer.Transfer(word, "state");
    }

    int32_t target = 0;
    int32_t state[16] = {};
};

// The object module with real transforms and the benchmark's component class, once per program.
void StartCloneBenchmarkModule()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    // The transform classes' factories and callbacks, as the engine's registration installs them.
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    RegisterCoreClasses();
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<CloneBenchData>, "CloneBenchData", "",
                                    kCloneBenchDataClassID, 96, kClassRecordUnnumbered, 0, false, false, false, false,
                                    false, &g_CloneBenchDataRecord, nullptr, nullptr, nullptr});
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    table.ResolveHandlers();
    Transform::InitializeClass();
}

// One game object of the hierarchy: a Transform and a data component, made by the factories and
// reset as code-made objects are.
GameObject* NewBenchNode(Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->ResetToDefaults();
    Transform* transform = static_cast<Transform*>(
        Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    transform->ResetToDefaults();
    gameObject->AppendComponentPair(*transform);
    CloneBenchData* data = static_cast<CloneBenchData*>(
        Object::CreateByFactory(&g_CloneBenchDataRecord, 0, kMemBaseObject, kCreateAndRegister));
    data->ResetToDefaults();
    gameObject->AppendComponentPair(*data);
    if (parent != nullptr)
        TransformTestFixtures::Link(*parent, *transform);
    return gameObject;
}

Transform* BenchTransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.GetTransformComponent());
}

// 100 objects: a root with four branches of seven leaves (33 game objects with a Transform and a
// data component each) and a second data component on the root.
enum { kCloneBenchObjectCount = 100 };
GameObject* BuildBenchHierarchy(std::vector<GameObject*>& all)
{
    all.clear();
    GameObject* root = NewBenchNode(nullptr);
    all.push_back(root);
    for (int branch = 0; branch < 4; ++branch)
    {
        GameObject* parent = NewBenchNode(BenchTransformOf(*root));
        all.push_back(parent);
        for (int leaf = 0; leaf < 7; ++leaf)
            all.push_back(NewBenchNode(BenchTransformOf(*parent)));
    }
    CloneBenchData* extra = static_cast<CloneBenchData*>(
        Object::CreateByFactory(&g_CloneBenchDataRecord, 0, kMemBaseObject, kCreateAndRegister));
    extra->ResetToDefaults();
    root->AppendComponentPair(*extra);
    // Each node's data refers to its parent's game object.
    for (GameObject* gameObject : all)
    {
        Transform* parent = BenchTransformOf(*gameObject)->GetParent();
        static_cast<CloneBenchData*>(gameObject->GetComponentAtIndex(1))->target =
            parent != nullptr ? parent->GetGameObject()->GetInstanceID() : 0;
    }
    BenchTransformOf(*root)->BuildHierarchy();
    return root;
}

void BM_CloneHierarchy(benchmark::State& state)
{
    StartCloneBenchmarkModule();
    std::vector<GameObject*> all;
    GameObject* source = BuildBenchHierarchy(all);
    for (auto _ : state)
    {
        Object* clone = DuplicateObject(*source);
        benchmark::DoNotOptimize(clone);
        DestroyObjectWithRules(clone, false);
    }
    state.SetItemsProcessed(state.iterations() * kCloneBenchObjectCount);
    DestroyObjectWithRules(source, false);
}
BENCHMARK(BM_CloneHierarchy)->Iterations(1000);

// The anchor: the same objects made by their factories, reset, linked, given a hierarchy block and
// awakened, without streaming or remapping.
void BM_CreateAndResetHierarchy(benchmark::State& state)
{
    StartCloneBenchmarkModule();
    std::vector<GameObject*> all;
    for (auto _ : state)
    {
        GameObject* root = BuildBenchHierarchy(all);
        for (GameObject* gameObject : all)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                gameObject->GetComponentAtIndex(i)->AfterLoad(kAfterLoadCreatedByCode);
            gameObject->AfterLoad(kAfterLoadCreatedByCode);
        }
        benchmark::DoNotOptimize(root);
        DestroyObjectWithRules(root, false);
    }
    state.SetItemsProcessed(state.iterations() * kCloneBenchObjectCount);
}
BENCHMARK(BM_CreateAndResetHierarchy)->Iterations(1000);
}
