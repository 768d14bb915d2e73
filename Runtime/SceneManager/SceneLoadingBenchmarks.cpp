// Loading a scene-like file end to end through the persistent object manager: 1,000 game objects in
// a three-level hierarchy (10 roots, 90 children, 900 grandchildren), each with its Transform and two
// components, written by the serialized-file writer into a folder of its own. Beside it, the anchor:
// opening the same file and reading the same records with the plain reader into one reused object per
// class.

// goal BM_PersistentManager_LoadSceneOfGameObjects <= 1.5 x BM_PersistentManager_LoadScenePlainReaderAnchor

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/SceneManager/Testing/SceneBenchEngine.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
enum : int32_t
{
    kSceneBenchComponentClassID = 30501,
    kSceneBenchRoots = 10,
    kSceneBenchChildrenPerRoot = 9,
    kSceneBenchGrandchildrenPerChild = 10,
    kSceneBenchGameObjects =
        kSceneBenchRoots * (1 + kSceneBenchChildrenPerRoot * (1 + kSceneBenchGrandchildrenPerChild)),
    // A game object, its transform and two components.
    kSceneBenchObjectsPerNode = 4,
    kSceneBenchObjects = kSceneBenchGameObjects * kSceneBenchObjectsPerNode,
};
static_assert(kSceneBenchGameObjects == 1000, "the scene holds 1,000 game objects");

ClassRecord g_SceneBenchComponentClassRecord = {};

// A component with a little state, as a renderer or a script holds: its game-object link, then a
// colour, a weight and flags.
class SceneBenchComponent : public Component
{
public:
    SceneBenchComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_SceneBenchComponentClassRecord; }
    void SerializeRead(StreamedBinaryReader& transfer) override
    {
        Component::SerializeRead(transfer);
        for (float& channel : m_Colour)
            transfer.Transfer(channel, "c");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Flags, "m_Flags");
    }

    float m_Colour[4] = {};
    float m_Weight = 0.0f;
    int32_t m_Flags = 0;
};

// The component's stored form, field for field as the class reads it.
struct SceneBenchStoredComponent
{
    StoredObjectReference gameObject;
    float colour[4] = {};
    float weight = 0.0f;
    int32_t flags = 0;

    static const char* GetTypeName() { return "SceneBenchComponent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        for (float& channel : colour)
            transfer.Transfer(channel, "c");
        transfer.Transfer(weight, "m_Weight");
        transfer.Transfer(flags, "m_Flags");
    }
};

// The benchmark's component class, registered with the scene benchmarks' engine.
void RegisterSceneBenchComponentClass()
{
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<SceneBenchComponent>, "SceneBenchComponent",
                                    "", kSceneBenchComponentClassID, 64, kClassRecordUnnumbered, 0, false, false, false,
                                    false, false, &g_SceneBenchComponentClassRecord, nullptr, nullptr, nullptr});
}

const bool g_SceneBenchComponentClassAdded =
    SceneBenchEngine::AddBenchClassRegistration(&RegisterSceneBenchComponentClass);

// Node n's objects: its game object, transform and two components, consecutive from 4n + 1.
int64_t SceneBenchGameObjectID(int32_t node)
{
    return int64_t(node) * kSceneBenchObjectsPerNode + 1;
}

// The nodes in file order, roots first, then their children, then the grandchildren; the parent of
// each (-1 for a root) and the children of each.
struct SceneBenchLayout
{
    std::vector<int32_t> parent;
    std::vector<std::vector<int32_t>> children;
};

SceneBenchLayout MakeSceneBenchLayout()
{
    SceneBenchLayout layout;
    layout.parent.assign(kSceneBenchGameObjects, -1);
    layout.children.resize(kSceneBenchGameObjects);
    int32_t next = kSceneBenchRoots;
    for (int32_t root = 0; root < kSceneBenchRoots; ++root)
    {
        for (int32_t c = 0; c < kSceneBenchChildrenPerRoot; ++c)
        {
            layout.parent[next] = root;
            layout.children[root].push_back(next++);
        }
    }
    for (int32_t child = kSceneBenchRoots; child < kSceneBenchRoots * (1 + kSceneBenchChildrenPerRoot); ++child)
    {
        for (int32_t g = 0; g < kSceneBenchGrandchildrenPerChild; ++g)
        {
            layout.parent[next] = child;
            layout.children[child].push_back(next++);
        }
    }
    return layout;
}

void RemoveSceneBenchFile(const std::string& path)
{
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

std::string WriteSceneBenchFile()
{
    const SceneBenchLayout layout = MakeSceneBenchLayout();
    SerializedFileWriter writer;
    // A player's scene: the records in the classes' own layout, read plainly.
    writer.SetTypeTreesEnabled(false);
    for (int32_t node = 0; node < kSceneBenchGameObjects; ++node)
    {
        const int64_t id = SceneBenchGameObjectID(node);
        StoredGameObject gameObject;
        for (int64_t component = id + 1; component < id + kSceneBenchObjectsPerNode; ++component)
            gameObject.components.push_back(StoredObjectReference{0, component});
        gameObject.name = ("Node " + std::to_string(node)).c_str();
        writer.AddObject(id, g_GameObjectClassRecord.classID, gameObject);

        StoredTransform transform;
        transform.gameObject.pathID = id;
        transform.position[0] = float(node % 7);
        transform.position[1] = float(node % 5);
        transform.position[2] = 0.25f * float(node);
        transform.rotation[1] = 0.6f;
        transform.rotation[3] = 0.8f;
        for (int32_t child : layout.children[node])
            transform.children.push_back(StoredObjectReference{0, SceneBenchGameObjectID(child) + 1});
        if (layout.parent[node] >= 0)
            transform.father.pathID = SceneBenchGameObjectID(layout.parent[node]) + 1;
        writer.AddObject(id + 1, g_TransformClassRecord.classID, transform);

        for (int64_t k = 0; k < 2; ++k)
        {
            SceneBenchStoredComponent component;
            component.gameObject.pathID = id;
            component.colour[0] = 0.5f;
            component.colour[3] = 1.0f;
            component.weight = float(node) + float(k);
            component.flags = node * 2 + int32_t(k);
            writer.AddObject(id + 2 + k, kSceneBenchComponentClassID, component);
        }
    }
    // In a folder of its own, as a game's data lies: opening a file looks for its resource image,
    // and a miss lists the file's folder to match the name's letter case.
    char pattern[] = "/tmp/zanth-scene-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return std::string();
    const std::string path = std::string(pattern) + "/level";
    if (writer.WriteToPath(path.c_str()))
        return path;
    RemoveSceneBenchFile(path);
    return std::string();
}

void BM_PersistentManager_LoadSceneOfGameObjects(benchmark::State& state)
{
    SceneBenchEngine::StartSceneBenchEngine();
    const std::string path = WriteSceneBenchFile();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (auto _ : state)
    {
        const bool loaded = manager.LoadFileSynchronously(path) == kLoadFileSucceeded;

        state.PauseTiming();
        const char* error = loaded ? nullptr : "the benchmark file did not load";
        ids.clear();
        manager.GetInstanceIDsOfFile(path, ids);
        if (error == nullptr && ids.size() != kSceneBenchObjects)
            error = "not every object was loaded";
        // The hierarchy must have been built: every root's transform holds its children.
        GameObject* roots[kSceneBenchRoots] = {};
        int32_t rootsWithChildren = 0;
        for (int32_t root = 0; root < kSceneBenchRoots; ++root)
        {
            Object* object = GetInstanceIDMap()->Find(manager.InstanceIDFromPathAndFileID(path, SceneBenchGameObjectID(root)));
            if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
                continue;
            roots[root] = static_cast<GameObject*>(object);
            Transform* transform = static_cast<Transform*>(roots[root]->GetTransformComponent());
            if (transform != nullptr && transform->GetChildrenCount() == size_t(kSceneBenchChildrenPerRoot))
                ++rootsWithChildren;
        }
        // Forgotten without being recorded as destroyed, so that the next load starts from scratch.
        for (int32_t instanceID : ids)
            manager.MakeObjectUnpersistent(instanceID, false);
        for (GameObject* root : roots)
        {
            if (root != nullptr)
                DestroyGameObjectHierarchy(*root);
        }
        if (error == nullptr && rootsWithChildren != kSceneBenchRoots)
            error = "the hierarchy was not built";
        // Whatever a failed load left outside the hierarchies.
        for (int32_t instanceID : ids)
            DestroyObjectByInstanceID(instanceID);
        manager.CloseAllFiles();
        manager.RemoveInstanceIDsOfPath(path);
        state.ResumeTiming();
        if (error != nullptr)
        {
            state.SkipWithError(error);
            break;
        }
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kSceneBenchObjects), benchmark::Counter::kIsIterationInvariantRate);
    RemoveSceneBenchFile(path);
}
BENCHMARK(BM_PersistentManager_LoadSceneOfGameObjects)->Unit(benchmark::kMillisecond);

void BM_PersistentManager_LoadScenePlainReaderAnchor(benchmark::State& state)
{
    SceneBenchEngine::StartSceneBenchEngine();
    const std::string path = WriteSceneBenchFile();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    // One reused object per class; the references they read name objects that are never loaded.
    Object* targets[3] = {
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister),
        Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister),
        Object::CreateByFactory(&g_SceneBenchComponentClassRecord, 0, kMemBaseObject, kCreateAndRegister),
    };
    for (Object* target : targets)
        target->ResetToDefaults();
    int64_t checksum = 0;
    for (auto _ : state)
    {
        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        if (file->Open(path.c_str(), ResourceImageGroup(), 7168, 0) != kSerializedFileOpenSuccess)
        {
            file->Release();
            state.SkipWithError("the benchmark file did not open");
            break;
        }
        for (const SerializedFile::ObjectRecord& record : file->GetObjects())
        {
            Object& target = *targets[(record.localID - 1) % kSceneBenchObjectsPerNode < 2
                                          ? (record.localID - 1) % kSceneBenchObjectsPerNode
                                          : 2];
            file->ReadObject(record.localID, kSerializedFileReadOnCallingThread, true, nullptr, nullptr, target);
        }
        checksum += static_cast<SceneBenchComponent*>(targets[2])->m_Flags;
        file->Release();
    }
    benchmark::DoNotOptimize(checksum);
    if (static_cast<SceneBenchComponent*>(targets[2])->m_Flags != kSceneBenchGameObjects * 2 - 1)
        state.SkipWithError("the records were not read");
    for (Object* target : targets)
        DestroyObjectNow(target);
    state.counters["objects/s"] =
        benchmark::Counter(double(kSceneBenchObjects), benchmark::Counter::kIsIterationInvariantRate);
    RemoveSceneBenchFile(path);
}
BENCHMARK(BM_PersistentManager_LoadScenePlainReaderAnchor)->Unit(benchmark::kMillisecond);
} // namespace
