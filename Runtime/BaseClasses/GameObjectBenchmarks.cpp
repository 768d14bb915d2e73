// goal BM_GameObject_DeliverMessage/1 <= 1.5 x BM_VirtualCallPerComponent/1
// goal BM_GameObject_DeliverMessage/3 <= 1.5 x BM_VirtualCallPerComponent/3
// goal BM_GameObject_DeliverMessage/10 <= 1.5 x BM_VirtualCallPerComponent/10
// goal BM_GameObject_FindComponentOfType <= 1.5 x BM_PlainArrayScan

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

namespace
{
// A component standing in for an engine class; the virtual operation is the anchor's way of
// delivering: every component is called and decides itself whether it cares.
class BenchComponent : public Component
{
public:
    BenchComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    virtual void ReceiveMessage(int messageID, MessageData* data)
    {
        (void)messageID;
        (void)data;
    }
    int received = 0;
    // Engine components hold a few hundred bytes of state.
    char state[256] = {};
};

template<ClassRecord* Record, bool kHandles>
class BenchComponentOf : public BenchComponent
{
public:
    BenchComponentOf(MemoryLabel label, ObjectCreationMode mode) : BenchComponent(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return Record; }
    void ReceiveMessage(int messageID, MessageData* data) override
    {
        if constexpr (kHandles)
        {
            (void)messageID;
            (void)data;
            ++received;
        }
        else
            BenchComponent::ReceiveMessage(messageID, data);
    }
};

typedef BenchComponentOf<&g_TransformClassRecord, false> BenchTransform;
typedef BenchComponentOf<&g_MeshFilterClassRecord, false> BenchMeshFilter;
typedef BenchComponentOf<&g_LODGroupClassRecord, false> BenchLODGroup;
typedef BenchComponentOf<&g_MeshRendererClassRecord, true> BenchMeshRenderer;

void CountLayerChange(Object* receiver, int, MessageData*)
{
    ++static_cast<BenchComponent*>(receiver)->received;
}

// The object module, once for the program, with one class handling "OnLayersChanged" natively.
void StartObjectModuleOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    BenchObjectModule::StartObjectModuleOnce();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    table.RegisterCallback(g_MeshRendererClassRecord, kOnLayersChanged, &CountLayerChange, nullptr);
    table.ResolveHandlers();
}

template<class T>
T* NewBenchObject()
{
    void* storage = NewWithLabel(sizeof(T), kMemBaseObject, 16, __FILE__, __LINE__);
    T* object = new (storage) T(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(object);
    return object;
}

// 10,000 receiving components, one in ten of a class that handles the message (a mesh renderer;
// the others are transforms, mesh filters and LOD groups), on game objects of `perGameObject`
// components each. As in a loaded scene, the components are made apart from their game objects
// and from each other (here in one shuffled pass after the game objects) and carry a few hundred
// bytes of state, so that reaching a component means reaching memory of its own.
struct Scene
{
    enum { kComponentCount = 10000 };
    std::vector<GameObject*> gameObjects;
    int handlersPerDelivery = 0;

    explicit Scene(size_t perGameObject)
    {
        StartObjectModuleOnce();
        std::mt19937 random(2024);
        const size_t gameObjectCount = kComponentCount / perGameObject;
        std::vector<size_t> order(gameObjectCount);
        for (size_t i = 0; i < gameObjectCount; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        gameObjects.resize(gameObjectCount);
        for (size_t i : order)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            gameObject->ResetToDefaults();
            gameObjects[i] = gameObject;
        }

        const size_t componentCount = gameObjectCount * perGameObject;
        std::vector<size_t> componentOrder(componentCount);
        for (size_t i = 0; i < componentCount; ++i)
            componentOrder[i] = i;
        std::shuffle(componentOrder.begin(), componentOrder.end(), random);
        std::vector<Component*> components(componentCount);
        for (size_t c : componentOrder)
        {
            if (c % 10 == 9)
            {
                components[c] = NewBenchObject<BenchMeshRenderer>();
                ++handlersPerDelivery;
            }
            else if (c % 3 == 0)
                components[c] = NewBenchObject<BenchTransform>();
            else if (c % 3 == 1)
                components[c] = NewBenchObject<BenchMeshFilter>();
            else
                components[c] = NewBenchObject<BenchLODGroup>();
        }
        for (size_t c = 0; c < componentCount; ++c)
            gameObjects[c / perGameObject]->AddComponentInternal(*components[c]);
    }
    ~Scene()
    {
        for (GameObject* gameObject : gameObjects)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                DestroyObjectNow(gameObject->GetComponentAtIndex(i));
            DestroyObjectNow(gameObject);
        }
    }

    int TotalReceived() const
    {
        int total = 0;
        for (GameObject* gameObject : gameObjects)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                total += static_cast<BenchComponent*>(gameObject->GetComponentAtIndex(i))->received;
        }
        return total;
    }
};

// The argument is the number of components per game object.
void BM_GameObject_DeliverMessage(benchmark::State& state)
{
    Scene scene(static_cast<size_t>(state.range(0)));
    MessageData data;
    for (auto _ : state)
    {
        for (GameObject* gameObject : scene.gameObjects)
            gameObject->DeliverMessage(kOnLayersChanged, data);
    }
    if (scene.TotalReceived() != static_cast<int>(state.iterations()) * scene.handlersPerDelivery)
        state.SkipWithError("the message did not reach exactly the handling components");
    state.SetItemsProcessed(state.iterations() * Scene::kComponentCount);
}
BENCHMARK(BM_GameObject_DeliverMessage)->Arg(1)->Arg(3)->Arg(10);

// The anchor: one virtual call per component.
void BM_VirtualCallPerComponent(benchmark::State& state)
{
    Scene scene(static_cast<size_t>(state.range(0)));
    MessageData data;
    const int messageID = kOnLayersChanged.messageIndex;
    for (auto _ : state)
    {
        for (GameObject* gameObject : scene.gameObjects)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                static_cast<BenchComponent*>(gameObject->GetComponentAtIndex(i))->ReceiveMessage(messageID, &data);
        }
    }
    if (scene.TotalReceived() != static_cast<int>(state.iterations()) * scene.handlersPerDelivery)
        state.SkipWithError("the message did not reach exactly the handling components");
    state.SetItemsProcessed(state.iterations() * Scene::kComponentCount);
}
BENCHMARK(BM_VirtualCallPerComponent)->Arg(1)->Arg(3)->Arg(10);

// FindComponentOfType over game objects of eight components, looking for the class at the given
// position (8: a class that is not there).
struct LookupScene
{
    std::vector<GameObject*> gameObjects;
    // The anchor's data: the same pairs copied into one plain array, eight per game object.
    std::vector<ComponentPair> pairs;

    LookupScene()
    {
        StartObjectModuleOnce();
        for (int g = 0; g < 1000; ++g)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            gameObject->ResetToDefaults();
            for (int i = 0; i < 7; ++i)
                gameObject->AddComponentInternal(*NewBenchObject<BenchMeshFilter>());
            gameObject->AddComponentInternal(*NewBenchObject<BenchTransform>());
            gameObjects.push_back(gameObject);
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = gameObject->GetComponentAtIndex(i);
                pairs.push_back(ComponentPair{component->GetRuntimeTypeIndex(), component});
            }
        }
    }
    ~LookupScene()
    {
        for (GameObject* gameObject : gameObjects)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                DestroyObjectNow(gameObject->GetComponentAtIndex(i));
            DestroyObjectNow(gameObject);
        }
    }
};

void BM_GameObject_FindComponentOfType(benchmark::State& state)
{
    LookupScene scene;
    for (auto _ : state)
    {
        for (GameObject* gameObject : scene.gameObjects)
            benchmark::DoNotOptimize(gameObject->FindComponentOfType(g_TransformClassRecord));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.gameObjects.size()));
}
BENCHMARK(BM_GameObject_FindComponentOfType);

// The anchor: the same search as an exact match over a plain array of the same pairs.
void BM_PlainArrayScan(benchmark::State& state)
{
    LookupScene scene;
    const uint32_t wanted = g_TransformClassRecord.runtimeTypeIndex;
    const size_t perGameObject = 8;
    for (auto _ : state)
    {
        for (size_t g = 0; g < scene.gameObjects.size(); ++g)
        {
            const ComponentPair* first = scene.pairs.data() + g * perGameObject;
            Component* found = nullptr;
            for (size_t i = 0; i < perGameObject; ++i)
            {
                if (first[i].typeIndex == wanted)
                {
                    found = first[i].component;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.gameObjects.size()));
}
BENCHMARK(BM_PlainArrayScan);
}
