// The agents' write-back of 1,000 agents on one worker (AgentUpdateJob over one slice) beside a
// loop that computes the same positions and headings and makes the same silent transform writes
// (goal: within 1.5 times); and 10,000 NavigationRuntime::Raycast calls beside the same snap, core
// ray and height calls made directly (goal: within 1.1 times); and the obstacle pass over 1,000
// moving obstacles beside a loop that reads the same transforms and writes the same crowd records
// (goal: within 1.5 times); and the path binding GetCornersNonAlloc on a 100-polygon path into a
// managed array beside the core's FindCorners into a native buffer (goal: within 1.2 times); and
// the mesh statics of scripts: NavMesh.TriangulateInternal of 64 x 64 quads beside the runtime's
// Triangulate with managed arrays of the same lengths filled from it (goal: within 1.3 times), then
// 100,000 NavMesh.SamplePosition calls from a script over the sample scene's mesh beside the same
// NavigationRuntime::SamplePosition calls (goal: within 1.3 times). The sample mesh replaces the
// ground only while a sample row runs, so the rows may run in any order.

// goal BM_AgentWriteBack_OneWorker <= 1.5 x BM_AgentWriteBack_DirectLoop
// goal BM_NavigationRaycast_Runtime <= 1.1 x BM_NavigationRaycast_CoreCalls
// goal BM_ObstaclePass_Runtime <= 1.5 x BM_ObstaclePass_DirectLoop
// goal BM_PathCorners_GetCornersNonAlloc <= 1.2 x BM_PathCorners_CoreFindCorners
// goal BM_Triangulation_TriangulateInternal <= 1.3 x BM_Triangulation_RuntimeIntoManagedArrays
// goal BM_SamplePosition_Script <= 1.3 x BM_SamplePosition_Runtime

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Navigation/Testing/NavigationBenchEngine.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"
#include "Tools/NavMeshDataWriter/SampleNavigation.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <cfloat>
#include <cmath>
#include <vector>

// The path binding's natives, as the generated tables declare them.
ScriptingObject* NavMesh_CUSTOM_TriangulateInternal();
void NavMeshPath_CUSTOM_NavMeshPath(ScriptingObject* self);
int32_t NavMeshPath_CUSTOM_GetCornersNonAlloc(ScriptingObject* self, ScriptingObject* results);

namespace NavigationBench
{
constexpr int kAgents = 1000;
constexpr int kRays = 10000;
constexpr int kObstacles = 1000;
constexpr float kStep = 1.0f / 30.0f;
constexpr float kGroundSize = 64.0f;
// The scene handles the ground and the sample mesh are registered under.
constexpr int32_t kGroundOwner = 1;
constexpr int32_t kSampleOwner = 2;

// Why a row fails rather than time a world it did not get.
constexpr char kGroundMissing[] = "the ground or one of its agents is missing from the navigation runtime";
constexpr char kSampleMeshRefused[] = "the navigation runtime refused the sample scene's mesh";
constexpr char kSamplesMissed[] = "SamplePosition missed points on the sample scene's mesh";

struct World
{
    NavigationRuntime* runtime = nullptr;
    NavMeshData* asset = nullptr;
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> transforms;
    std::vector<Vector3f> rayStarts;
    std::vector<Vector3f> rayEnds;
};

// Each agent moves in its own direction. A crowd record made again, when the ground comes back after
// another mesh, starts at rest. An agent left without a record is passed over here and reported by
// the next row that needs it.
void SetAgentMotion(World& world)
{
    CrowdSimulator& crowd = *world.runtime->GetCrowd();
    for (size_t i = 0; i < world.agents.size(); ++i)
    {
        const int32_t handle = world.agents[i]->GetAgentHandle();
        if (handle == -1)
            continue;
        const float angle = 0.37f * float(i);
        crowd.GetAgent(handle).velocity = Vector3f(sinf(angle), 0.0f, cosf(angle));
    }
}

bool IsSurfaceLoaded(const NavigationRuntime& runtime, const NavMeshData& asset)
{
    for (int32_t i = 0; i < runtime.GetSurfaceCount(); ++i)
    {
        if (runtime.GetSurfaceDataInstanceID(i) == asset.GetInstanceID())
            return true;
    }
    return false;
}

// The object model with the navigation classes, the runtime, one 64 x 64 ground of unit quads and
// 1,000 agents on it, each moving in its own direction; made once per program.
World& GetWorld()
{
    static World world;
    static bool started = false;
    if (started)
        return world;
    started = true;
    NavigationBenchEngine::StartNavigationBenchEngine();
    CreateNavigationRuntime();
    world.runtime = GetNavigationRuntime();

    NavMeshQuadGridOptions ground;
    ground.quadsX = 64;
    ground.quadsZ = 64;
    ground.quadSize = 1.0f;
    ground.buildTree = true;
    const std::vector<uint8_t> blob = WriteNavMeshTile(BuildNavMeshQuadGridTile(ground));
    world.asset =
        static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    NavMeshParams& params = world.asset->EditNavMeshParams();
    params.tileSize = kGroundSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.25f;
    params.walkableClimb = 0.4f;
    params.cellSize = 1.0f / 6.0f;
    NavMeshTileData tile;
    tile.m_MeshData.assign(blob.begin(), blob.end());
    world.asset->EditNavMeshTiles().push_back(tile);
    world.runtime->AddNavMeshData(kGroundOwner, world.asset);

    for (int i = 0; i < kAgents; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Agent", "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
        transform->SetPosition(Vector3f(1.0f + 2.0f * float(i % 31), 0.0f, 1.0f + 2.0f * float(i / 31)));
        NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponentByName(*gameObject, "NavMeshAgent", nullptr));
        agent->SetBaseOffset(0.5f);
        world.agents.push_back(agent);
        world.transforms.push_back(transform);
    }
    SetAgentMotion(world);
    for (int i = 0; i < kRays; ++i)
    {
        const float x = 0.5f + float((i * 37) % 63);
        const float z = 0.5f + float((i * 53) % 63);
        world.rayStarts.push_back(Vector3f(x, 0.2f, z));
        world.rayEnds.push_back(Vector3f(x + 7.0f * sinf(float(i)), 0.0f, z + 7.0f * cosf(float(i))));
    }
    return world;
}

// Marks the row failed when the ground did not come back whole after a row that replaced it: the
// queries would find nothing, and an agent without a crowd record would index the crowd with -1.
bool IsGroundInPlace(benchmark::State& state, const World& world)
{
    bool inPlace = IsSurfaceLoaded(*world.runtime, *world.asset);
    for (const NavMeshAgent* agent : world.agents)
        inPlace = inPlace && agent->GetAgentHandle() != -1;
    if (!inPlace)
        state.SkipWithError(kGroundMissing);
    return inPlace;
}

// Moves every crowd agent a little, the same way for both paths, so every write changes the pose.
void NudgeAgents(World& world, float offset)
{
    CrowdSimulator& crowd = *world.runtime->GetCrowd();
    for (NavMeshAgent* agent : world.agents)
        crowd.GetAgent(agent->GetAgentHandle()).position.x += offset;
}

void BM_AgentWriteBack_OneWorker(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    std::vector<Transform*> written(kAgents, nullptr);
    std::vector<int32_t> flags(kAgents, 0);
    AgentUpdateSlice slice{world.agents.data(), written.data(), flags.data(), kAgents, kStep};
    float offset = 0.01f;
    for (auto _ : state)
    {
        NudgeAgents(world, offset);
        offset = -offset;
        AgentUpdateJob(&slice, 0);
        benchmark::DoNotOptimize(flags.data());
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}

// The same reads, the same arithmetic and the same silent writes, straight from the crowd records.
void BM_AgentWriteBack_DirectLoop(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    CrowdSimulator& crowd = *world.runtime->GetCrowd();
    std::vector<float> yaw(kAgents, INFINITY);
    std::vector<int32_t> handles;
    std::vector<float> offsets;
    std::vector<float> angularSpeeds;
    for (NavMeshAgent* agent : world.agents)
    {
        handles.push_back(agent->GetAgentHandle());
        offsets.push_back(agent->GetBaseOffset());
        angularSpeeds.push_back(agent->GetAngularSpeed());
    }
    float offset = 0.01f;
    for (auto _ : state)
    {
        NudgeAgents(world, offset);
        offset = -offset;
        for (int i = 0; i < kAgents; ++i)
        {
            Transform& transform = *world.transforms[i];
            const CrowdAgentRecord& record = crowd.GetAgent(handles[i]);
            transform.SetPositionWithoutNotification(
                transform.ComputePositionForLocalOffset(record.position, Vector3f(0.0f, -offsets[i], 0.0f)));
            if (yaw[i] > FLT_MAX)
                yaw[i] = QuaternionToEuler(transform.GetRotation(), 4).y;
            const Vector3f& v = record.velocity;
            const float horizontalSq = v.x * v.x + v.z * v.z;
            if (horizontalSq > 0.001f)
            {
                float delta = atan2f(v.x, v.z) - yaw[i];
                delta = delta - floorf(delta / 6.2831855f) * 6.2831855f;
                if (delta > 3.1415927f)
                    delta -= 6.2831855f;
                const float rate = (angularSpeeds[i] / 360.0f) * 2.0f * 3.1415927f;
                float step = fminf(rate, (sqrtf(horizontalSq) + 1.0f) * fabsf(delta)) * kStep;
                step = fminf(step, fabsf(delta));
                yaw[i] += delta >= 0.0f ? step : -step;
            }
            transform.SetRotationWithoutNotification(Quaternionf(0.0f, sinf(yaw[i] * 0.5f), 0.0f, cosf(yaw[i] * 0.5f)));
        }
        benchmark::DoNotOptimize(yaw.data());
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}

void BM_NavigationRaycast_Runtime(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    const NavMeshQueryFilter filter;
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            NavMeshHit hit;
            hits += world.runtime->Raycast(hit, world.rayStarts[i], world.rayEnds[i], filter) ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// The snap, the core ray, the polygon height and the height query's step, without the runtime.
void BM_NavigationRaycast_CoreCalls(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    const NavMeshQueryFilter filter;
    const NavMeshQuery& query = *world.runtime->GetNavMeshQuery();
    const HeightMeshQuery& heights = *world.runtime->GetHeightMeshQuery();
    const Vector3f extents = world.runtime->GetQueryExtents();
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i)
        {
            NavMeshPolyRef start = 0;
            Vector3f snapped;
            query.FindNearestPolygon(world.rayStarts[i], extents, filter, &start, &snapped);
            NavMeshRaycastHit walk = {};
            query.Raycast(start, snapped, world.rayEnds[i], filter, &walk, nullptr, nullptr, 0);
            const Vector3f& end = world.rayEnds[i];
            Vector3f point(snapped.x * (1.0f - walk.t) + end.x * walk.t, snapped.y * (1.0f - walk.t) + end.y * walk.t,
                           snapped.z * (1.0f - walk.t) + end.z * walk.t);
            float height = 0.0f;
            if (NavMeshStatusSucceeded(query.GetPolygonHeight(walk.lastPoly, point, &height)))
                point.y = height;
            heights.SetPositionHeight(point);
            hits += walk.t < 1.0f ? 1 : 0;
            benchmark::DoNotOptimize(point);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

// 1,000 obstacles without carving over the ground, each with its own velocity; made on first use.
std::vector<NavMeshObstacle*>& GetObstacles()
{
    static std::vector<NavMeshObstacle*> obstacles;
    if (!obstacles.empty())
        return obstacles;
    GetWorld();
    for (int i = 0; i < kObstacles; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Obstacle", "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
        transform->SetPosition(Vector3f(2.0f + 2.0f * float(i % 30), 0.0f, 2.0f + 2.0f * float(i / 30)));
        NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponentByName(*gameObject, "NavMeshObstacle", nullptr));
        obstacle->SetShape(i % 2 == 0 ? kObstacleShapeBox : kObstacleShapeCapsule);
        const float angle = 0.61f * float(i);
        obstacle->SetVelocity(Vector3f(sinf(angle), 0.0f, cosf(angle)));
        obstacles.push_back(obstacle);
    }
    // The first pass gives every obstacle its crowd record.
    GetNavigationRuntime()->UpdateObstacles();
    return obstacles;
}

// Moves every obstacle a little outside the timing, back and forth, the same way for both paths, so
// that every pass sees them move.
void NudgeObstacles(benchmark::State& state, std::vector<NavMeshObstacle*>& obstacles, float& offset)
{
    state.PauseTiming();
    for (NavMeshObstacle* obstacle : obstacles)
    {
        Transform& transform = *static_cast<Transform*>(obstacle->GetGameObject()->GetTransformComponent());
        const Vector3f p = transform.GetPosition();
        transform.SetPosition(Vector3f(p.x + offset, p.y, p.z));
    }
    offset = -offset;
    state.ResumeTiming();
}

void BM_ObstaclePass_Runtime(benchmark::State& state)
{
    std::vector<NavMeshObstacle*>& obstacles = GetObstacles();
    NavigationRuntime& runtime = *GetNavigationRuntime();
    float offset = 0.01f;
    for (auto _ : state)
    {
        NudgeObstacles(state, obstacles, offset);
        runtime.UpdateObstacles();
    }
    state.SetItemsProcessed(state.iterations() * kObstacles);
}

// The same transform reads and crowd writes, without the movement tracking or the entry list.
void BM_ObstaclePass_DirectLoop(benchmark::State& state)
{
    std::vector<NavMeshObstacle*>& obstacles = GetObstacles();
    NavigationRuntime& runtime = *GetNavigationRuntime();
    CrowdSimulator& crowd = *runtime.GetCrowd();
    std::vector<int32_t> handles;
    for (size_t i = 0; i < runtime.GetObstacleCount(); ++i)
        handles.push_back(runtime.GetObstacleEntry(i).crowdObstacleHandle);
    float offset = 0.01f;
    for (auto _ : state)
    {
        NudgeObstacles(state, obstacles, offset);
        for (size_t i = 0; i < handles.size(); ++i)
        {
            const NavMeshObstacle& obstacle = *runtime.GetObstacleEntry(i).obstacle;
            const Vector3f extents = obstacle.GetWorldExtents();
            Vector3f center;
            Vector3f axes[3];
            obstacle.GetWorldCenterAndAxes(center, axes);
            crowd.SetObstacleMotion(handles[i], center, obstacle.GetVelocity());
            if (obstacle.GetShape() == kObstacleShapeCapsule)
                crowd.SetObstacleCapsule(handles[i], extents, axes[0], axes[1], axes[2]);
            else
                crowd.SetObstacleBox(handles[i], extents, axes[0], axes[1], axes[2]);
        }
        benchmark::DoNotOptimize(crowd.GetObstacle(handles[0]));
    }
    state.SetItemsProcessed(state.iterations() * kObstacles);
}

// The scripting runtime with the engine assembly bound and the navigation area installed; once.
bool StartScripting()
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    started = 0;
    if (!HasFileSystem())
        CreateFileSystem();
    const std::string folder = MonoTestDataFolder();
    const char* arguments[] = {"NavigationBenchmarks"};
    if (!LoadMonoRuntimeLibrary({folder + "/Managed", folder + "/Mono"}, folder + "/Mono/etc", folder + "/Mono", 1, arguments))
        return false;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* assembly = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (folder + "/Managed/ZanthEngine.dll").c_str());
    if (assembly == nullptr || !BindScriptingEngineAssembly(runtime.mono_assembly_get_image(assembly)))
        return false;
    RegisterNavigationBindings();
    started = 1;
    return true;
}

// A path across 37 columns and 64 rows of the ground's unit quads: 100 polygons, each turn a corner.
void CornerPath(NavMeshPathData& path)
{
    World& world = GetWorld();
    world.runtime->CalculatePolygonPath(path, Vector3f(0.5f, 0.0f, 0.5f), Vector3f(36.5f, 0.0f, 63.5f), NavMeshQueryFilter());
}

constexpr int kCornerSlots = 102;

void BM_PathCorners_GetCornersNonAlloc(benchmark::State& state)
{
    if (!IsGroundInPlace(state, GetWorld()))
        return;
    if (!StartScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    // Both stay on this stack, where the collector sees them.
    ScriptingObjectPtr path = ScriptingObjectNew(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine.AI", "NavMeshPath"));
    NavMeshPath_CUSTOM_NavMeshPath(path);
    ScriptingObjectPtr corners = CreateScriptingArray(GetCoreManagedClasses().vector3, int32_t(sizeof(Vector3f)), kCornerSlots);
    NavMeshPathData* record = nullptr;
    std::memcpy(&record, reinterpret_cast<char*>(path) + GetScriptingObjectLayout().headerSize, sizeof(record));
    CornerPath(*record);
    int32_t count = 0;
    for (auto _ : state)
    {
        count = NavMeshPath_CUSTOM_GetCornersNonAlloc(path, corners);
        benchmark::DoNotOptimize(count);
    }
    state.counters["polygons"] = double(record->m_Polygons.size());
    state.counters["corners"] = double(count);
}

void BM_PathCorners_CoreFindCorners(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    NavMeshPathData path;
    CornerPath(path);
    const NavMeshQuery& query = *world.runtime->GetNavMeshQuery();
    std::vector<Vector3f> corners(kCornerSlots);
    int count = 0;
    for (auto _ : state)
    {
        query.FindCorners(path.m_Start, path.m_End, path.m_Polygons.data(), int(path.m_Polygons.size()), corners.data(),
                          nullptr, nullptr, &count, kCornerSlots);
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["polygons"] = double(path.m_Polygons.size());
    state.counters["corners"] = double(count);
}

ScriptingClassPtr Int32Class()
{
    return ScriptingFindClass("mscorlib.dll", "System", "Int32");
}

template<class T>
void FillManagedArray(ScriptingClassPtr elementClass, const dynamic_array<T>& values)
{
    ScriptingObjectPtr array = CreateScriptingArray(elementClass, int32_t(sizeof(T)), uintptr_t(values.size()));
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    benchmark::DoNotOptimize(array);
}

void BM_Triangulation_TriangulateInternal(benchmark::State& state)
{
    if (!IsGroundInPlace(state, GetWorld()))
        return;
    if (!StartScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NavMesh_CUSTOM_TriangulateInternal());
}

void BM_Triangulation_RuntimeIntoManagedArrays(benchmark::State& state)
{
    World& world = GetWorld();
    if (!IsGroundInPlace(state, world))
        return;
    if (!StartScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    const ScriptingClassPtr vector3 = GetCoreManagedClasses().vector3;
    const ScriptingClassPtr int32 = Int32Class();
    size_t vertices = 0;
    for (auto _ : state)
    {
        NavMeshTriangulationData data;
        world.runtime->Triangulate(data);
        FillManagedArray(vector3, data.vertices);
        FillManagedArray(int32, data.indices);
        FillManagedArray(int32, data.areas);
        vertices = data.vertices.size();
    }
    state.counters["vertices"] = double(vertices);
}

constexpr int kSamples = 100000;

NavMeshData* MakeSampleAsset()
{
    NavMeshData* asset =
        static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    asset->EditNavMeshParams() = SampleNavMeshParams();
    for (const std::vector<uint8_t>& blob : SampleNavMeshTileBlobs())
    {
        NavMeshTileData tile;
        tile.m_MeshData.assign(blob.begin(), blob.end());
        asset->EditNavMeshTiles().push_back(tile);
    }
    return asset;
}

void SetAgentsEnabled(World& world, bool enabled)
{
    for (NavMeshAgent* agent : world.agents)
        agent->SetEnabled(enabled);
}

// The sample scene's four 8 x 8 tiles in place of the ground for one run of a row, as a scene
// change would swap them: the two were baked with different settings, so they cannot be loaded
// together. The ground's agents sit out the run, as they would in an unloaded scene: left in, each
// load would try to place every one of them on the sample mesh. The ground, its agents and their
// motion come back when the run ends, so that every other row finds the world it finds alone.
class SampleMeshScope
{
public:
    SampleMeshScope()
        : m_World(GetWorld())
    {
        static NavMeshData* const s_Asset = MakeSampleAsset();
        m_GroundWasLoaded = IsSurfaceLoaded(*m_World.runtime, *m_World.asset);
        SetAgentsEnabled(m_World, false);
        m_World.runtime->RemoveNavMeshDataForOwner(kGroundOwner);
        m_World.runtime->AddNavMeshData(kSampleOwner, s_Asset);
        m_Loaded = IsSurfaceLoaded(*m_World.runtime, *s_Asset);
    }
    ~SampleMeshScope()
    {
        m_World.runtime->RemoveNavMeshDataForOwner(kSampleOwner);
        if (m_GroundWasLoaded)
            m_World.runtime->AddNavMeshData(kGroundOwner, m_World.asset);
        SetAgentsEnabled(m_World, true);
        SetAgentMotion(m_World);
    }
    SampleMeshScope(const SampleMeshScope&) = delete;
    SampleMeshScope& operator=(const SampleMeshScope&) = delete;

    bool IsLoaded() const { return m_Loaded; }

private:
    World& m_World;
    bool m_GroundWasLoaded = false;
    bool m_Loaded = false;
};

void BM_SamplePosition_Script(benchmark::State& state)
{
    const SampleMeshScope sampleMesh;
    if (!sampleMesh.IsLoaded())
    {
        state.SkipWithError(kSampleMeshRefused);
        return;
    }
    if (!StartScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    const std::string scripts = MonoTestDataFolder() + "/Managed/NavigationBindingScripts.dll";
    MonoAssembly* assembly = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), scripts.c_str());
    ScriptingClassPtr loops = assembly != nullptr ? runtime.mono_class_from_name(runtime.mono_assembly_get_image(assembly), "ZanthTests",
                                                                                 "NavigationBenchmarkLoops")
                                                  : nullptr;
    if (loops == nullptr)
    {
        state.SkipWithError("the benchmark scripts did not load");
        return;
    }
    const ScriptingMethod sampleMany = ScriptingFindMethod(loops, "SampleMany", 1);
    int32_t found = 0;
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(sampleMany);
        call.arguments.AddInt(kSamples);
        ScriptingObjectPtr exception = nullptr;
        found = call.InvokeInt(exception);
    }
    state.counters["found"] = double(found);
    // Every sampled point lies within reach of the mesh: fewer hits mean the queries ran on other data.
    if (found != kSamples)
        state.SkipWithError(kSamplesMissed);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_SamplePosition_Runtime(benchmark::State& state)
{
    const SampleMeshScope sampleMesh;
    if (!sampleMesh.IsLoaded())
    {
        state.SkipWithError(kSampleMeshRefused);
        return;
    }
    const NavigationRuntime& runtime = *GetWorld().runtime;
    int32_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < kSamples; ++i)
        {
            const Vector3f point(-7.5f + float((i * 37) % 16), 0.0f, -7.5f + float((i * 53) % 16));
            NavMeshQueryFilter filter;
            NavMeshHit hit;
            if (runtime.SamplePosition(hit, point, filter, 5.0f))
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    if (found != kSamples)
        state.SkipWithError(kSamplesMissed);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK(BM_AgentWriteBack_OneWorker);
BENCHMARK(BM_AgentWriteBack_DirectLoop);
BENCHMARK(BM_NavigationRaycast_Runtime);
BENCHMARK(BM_NavigationRaycast_CoreCalls);
BENCHMARK(BM_ObstaclePass_Runtime);
BENCHMARK(BM_ObstaclePass_DirectLoop);
BENCHMARK(BM_PathCorners_GetCornersNonAlloc);
BENCHMARK(BM_PathCorners_CoreFindCorners);
BENCHMARK(BM_Triangulation_TriangulateInternal);
BENCHMARK(BM_Triangulation_RuntimeIntoManagedArrays);
BENCHMARK(BM_SamplePosition_Script);
BENCHMARK(BM_SamplePosition_Runtime);
} // namespace NavigationBench
