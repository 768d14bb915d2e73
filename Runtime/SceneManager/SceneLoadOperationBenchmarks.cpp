// Scene loading beside its anchors, over a level file of 10,000 game objects with a transform each:
// - the whole pipeline (LoadSceneByNameOrIndex, then WaitForAllOperations: the loading thread reads,
//   the main thread registers, wakes and finishes the scene) beside LoadFileSynchronously of the same
//   file, which reads, registers and wakes the same objects on the calling thread;
// - a background load at loading priority 0, frame by frame: the longest UpdateLoading step
//   ("longest_step_ms", against the 2 ms budget) and the summed integration time
//   ("integration_ms"), beside one loop over the same objects' after-load calls.

// goal BM_SceneLoad_LoadSceneByNameOrIndexAndWait <= 1.5 x BM_SceneLoad_LoadFileSynchronouslyAndWake
// goal BM_SceneLoad_BackgroundLoadAtLowestPriority <= 1.5 x BM_SceneLoad_OneLoopOverTheObjects

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneLoadOperation.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/SceneManager/Testing/SceneBenchEngine.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>

namespace
{
const int32_t kLoadOperationBenchGameObjects = 10000;
const char* const kLoadOperationBenchLevel = "level0";

// Game object i at local id 2i - 1, its transform at 2i: every object a root.
std::string WriteBenchLevel()
{
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(false);
    for (int32_t i = 1; i <= kLoadOperationBenchGameObjects; ++i)
    {
        StoredGameObject gameObject;
        gameObject.components.push_back(StoredObjectReference{0, 2 * i});
        gameObject.name = "Bench";
        writer.AddObject(2 * i - 1, g_GameObjectClassRecord.classID, gameObject);
        StoredTransform transform;
        transform.gameObject.pathID = 2 * i - 1;
        transform.position[0] = static_cast<float>(i);
        writer.AddObject(2 * i, g_TransformClassRecord.classID, transform);
    }
    // The level goes in a folder of its own, in /dev/shm where there is one: for each absent
    // resource companion the loader's letter-case resolution reads every folder of the path, and
    // /tmp, shared with every other program (tens of thousands of entries on a busy machine), made
    // that reading a quarter of the measured load, growing with whatever else lay there.
    for (const char* parent : {"/dev/shm", "/tmp"})
    {
        std::string folder = std::string(parent) + "/zanth-scene-bench-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            continue;
        const std::string path = folder + "/" + kLoadOperationBenchLevel;
        if (writer.WriteToPath(path.c_str()))
            return path;
        rmdir(folder.c_str());
    }
    return std::string();
}

// The level and its folder go when the program ends, so that runs leave nothing behind.
void RemoveBenchLevel(const std::string& path)
{
    if (path.empty())
        return;
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

struct LoadOperationBench
{
    ~LoadOperationBench() { RemoveBenchLevel(levelPath); }

    std::string levelPath;
    RuntimeSceneManager* scenes = nullptr;
};

// The engine as the player starts it, once for the program, with one build scene.
LoadOperationBench& StartLoadOperationBench()
{
    static LoadOperationBench bench;
    if (bench.scenes != nullptr)
        return bench;
    SceneBenchEngine::StartSceneBenchEngine();
    BindManagerSlotClasses();
    BuildSettings* build = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    build->scenes.push_back(InlineString("Assets/Bench/Field.zanth"));
    build->RebuildSceneFileNames();
    SetGlobalManager(kBuildSettingsSlot, build);
    bench.levelPath = WriteBenchLevel();
    GetPersistentObjectManager()->SetPathRemap(kLoadOperationBenchLevel, bench.levelPath);
    bench.scenes = ZANTH_NEW(RuntimeSceneManager, kMemDefault)();
    SetRuntimeSceneManager(bench.scenes);
    bench.scenes->CreateAndActivateScene();
    return bench;
}

void DestroyLoadedGameObjects()
{
    dynamic_array<int32_t> gameObjects(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_GameObjectClassRecord, gameObjects, false);
    for (int32_t instanceID : gameObjects)
    {
        if (Object* object = GetInstanceIDMap()->Find(instanceID))
            DestroyObjectWithRules(object, false);
    }
}

// Unloads every scene but the first, with its objects.
void UnloadAddedScenes(LoadOperationBench& bench)
{
    while (bench.scenes->GetLoadedScenes().size() > 1)
        bench.scenes->UnloadScene(*bench.scenes->GetLoadedScenes().back());
    DestroyLoadedGameObjects();
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    manager.CloseAllFiles();
}

// Objects loaded as persistent ones are recorded as destroyed in their file: the file's record of
// them goes with the stream, so that the next load reads them again.
void ForgetSynchronousLoad(PersistentObjectManager& manager)
{
    DestroyLoadedGameObjects();
    manager.UnloadStream(kLoadOperationBenchLevel, true);
    manager.RemoveInstanceIDsOfPath(kLoadOperationBenchLevel);
}

void BM_SceneLoad_LoadSceneByNameOrIndexAndWait(benchmark::State& state)
{
    LoadOperationBench& bench = StartLoadOperationBench();
    if (bench.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    for (auto _ : state)
    {
        AsyncOperation* load = bench.scenes->LoadSceneByNameOrIndex("Field", -1, kSceneLoadAdd, false);
        GetPreloadManager().WaitForAllOperations();
        benchmark::DoNotOptimize(load);
        state.PauseTiming();
        if (load != nullptr)
            load->Release();
        UnloadAddedScenes(bench);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoadOperationBenchGameObjects * 2);
}
BENCHMARK(BM_SceneLoad_LoadSceneByNameOrIndexAndWait)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneLoad_LoadFileSynchronouslyAndWake(benchmark::State& state)
{
    LoadOperationBench& bench = StartLoadOperationBench();
    if (bench.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    for (auto _ : state)
    {
        const LoadFileResult result = manager.LoadFileSynchronously(kLoadOperationBenchLevel);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        ForgetSynchronousLoad(manager);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoadOperationBenchGameObjects * 2);
}
BENCHMARK(BM_SceneLoad_LoadFileSynchronouslyAndWake)->Unit(benchmark::kMillisecond)->UseRealTime();

double ThreadCpuMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest completion the preload manager reported, in milliseconds.
double g_LongestCompleteMs = 0.0;

void RecordSceneLoadTimings(float, float completeMs, float, float, const char*)
{
    g_LongestCompleteMs = std::max(g_LongestCompleteMs, static_cast<double>(completeMs));
}

// Frames of UpdateLoading at priority 0 until the scene is done; the timed part is the frames'
// UpdateLoading calls only, the waits between frames are not counted. Besides the wall-clock
// figures, the longest step in the main thread's CPU time ("longest_step_cpu_ms", which other work
// on the machine does not stretch) and the longest completion the operation reported
// ("complete_ms"): the step that completes the scene wakes every object at once.
void BM_SceneLoad_BackgroundLoadAtLowestPriority(benchmark::State& state)
{
    LoadOperationBench& bench = StartLoadOperationBench();
    if (bench.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    PreloadManager& preload = GetPreloadManager();
    GetSceneLoadTimingCallbacks().Register(&RecordSceneLoadTimings);
    g_LongestCompleteMs = 0.0;
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    double integrationMs = 0.0;
    for (auto _ : state)
    {
        preload.SetLoadingPriority(0);
        AsyncOperation* load = bench.scenes->LoadSceneByNameOrIndex("Field", -1, kSceneLoadAdd, false);
        double summed = 0.0;
        while (load != nullptr && !load->IsDone())
        {
            const int64_t start = LoadingClockNanoseconds();
            const double cpuStart = ThreadCpuMilliseconds();
            preload.UpdateLoading();
            longestCpuMs = std::max(longestCpuMs, ThreadCpuMilliseconds() - cpuStart);
            const double stepMs = static_cast<double>(LoadingClockNanoseconds() - start) / 1e6;
            longestMs = std::max(longestMs, stepMs);
            summed += stepMs;
            state.PauseTiming();
            ThreadSleep(0.001);
            state.ResumeTiming();
        }
        integrationMs += summed;
        state.PauseTiming();
        if (load != nullptr)
            load->Release();
        UnloadAddedScenes(bench);
        state.ResumeTiming();
    }
    preload.SetLoadingPriority(PreloadManager::kDefaultLoadingPriority);
    GetSceneLoadTimingCallbacks().Unregister(&RecordSceneLoadTimings);
    state.counters["longest_step_ms"] = longestMs;
    state.counters["longest_step_cpu_ms"] = longestCpuMs;
    state.counters["complete_ms"] = g_LongestCompleteMs;
    state.counters["integration_ms"] = integrationMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SceneLoad_BackgroundLoadAtLowestPriority)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the summed integration: one loop over the same objects, read and registered
// beforehand, running each one's after-load call.
void BM_SceneLoad_OneLoopOverTheObjects(benchmark::State& state)
{
    LoadOperationBench& bench = StartLoadOperationBench();
    if (bench.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    PersistentObjectManager& manager = *GetPersistentObjectManager();
    manager.LoadFileSynchronously(kLoadOperationBenchLevel);
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfType(&g_GameObjectClassRecord, objects, true);
    CollectObjectsOfType(&g_TransformClassRecord, objects, true);
    for (auto _ : state)
    {
        for (Object* object : objects)
            object->AfterLoad(kAfterLoadFromSerializedFile);
        benchmark::ClobberMemory();
    }
    ForgetSynchronousLoad(manager);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}
BENCHMARK(BM_SceneLoad_OneLoopOverTheObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
