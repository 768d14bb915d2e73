// Rebuilding 64 dirty tiles (each 4 x 4 quads with a raised detail vertex in each, under eight
// carving boxes) through the carving manager's UpdateCarving, ScheduleCarving and ApplyCarving on
// N = min(4, hardware threads) job workers beside the same 64 RebuildCarvedTile calls in one loop,
// each tile put in the live mesh in place of the old one as ApplyCarving does (goal: at least
// 0.8 N times faster). The replacing is the manager's serial share: it may only touch the mesh once
// the whole batch is done. The carve tiles are loaded for each run of a row and unloaded after it,
// as a scene's load and unload would, so rows after these find only the meshes they load.

// goal BM_CarveTiles_ManagerOnWorkers <= 1.5 x BM_CarveTiles_RebuildLoop

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace NavigationBench
{
struct World;
World& GetWorld();
} // namespace NavigationBench

namespace
{
constexpr int kCarveTilesPerSide = 8;
constexpr int kCarveTiles = kCarveTilesPerSide * kCarveTilesPerSide;
constexpr int kBoxesPerTile = 8;
// Beside the shared world's ground tile, on the same 64-unit grid.
constexpr int32_t kFirstTileX = 2;
constexpr float kCarveTileSize = 64.0f;

constexpr char kCarveTilesRefused[] = "the navigation runtime refused the carve tiles";

struct CarveWorld
{
    NavMeshData* asset = nullptr;
    // 0 while the tiles are not loaded.
    int32_t surfaceID = 0;
    std::vector<NavMeshObstacle*> obstacles;
    std::vector<int32_t> handles;
    int workers = 0;
};

// The asset and its boxes, made once; the tiles are loaded by CarveSurfaceScope.
CarveWorld& GetCarveWorld()
{
    static CarveWorld world;
    if (world.asset != nullptr)
        return world;
    NavigationBench::GetWorld();
    NavigationRuntime& runtime = *GetNavigationRuntime();
    world.workers = int(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    if (!HasJobWorkerPool())
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", world.workers);
    world.workers = int(GetJobWorkerCount());

    world.asset = static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    world.asset->EditNavMeshParams() = runtime.GetBakeParameters();
    for (int32_t y = 0; y < kCarveTilesPerSide; ++y)
    {
        for (int32_t x = 0; x < kCarveTilesPerSide; ++x)
        {
            NavMeshQuadGridOptions grid;
            grid.tileX = kFirstTileX + x;
            grid.tileY = y;
            grid.quadsX = 4;
            grid.quadsZ = 4;
            grid.quadSize = kCarveTileSize / 4.0f;
            grid.centreHeight = [](float, float) { return 0.2f; };
            grid.origin = Vector3f(float(grid.tileX) * kCarveTileSize, 0.0f, float(y) * kCarveTileSize);
            const std::vector<uint8_t> blob = WriteNavMeshTile(BuildNavMeshQuadGridTile(grid));
            NavMeshTileData tile;
            tile.m_MeshData.assign(blob.begin(), blob.end());
            world.asset->EditNavMeshTiles().push_back(tile);
            for (int b = 0; b < kBoxesPerTile; ++b)
            {
                GameObject* gameObject = CreateGameObjectWithComponents("CarveBox", "Transform", nullptr);
                Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
                transform->SetPosition(grid.origin + Vector3f(5.0f + 7.0f * float(b), 0.5f, 6.0f + 13.0f * float(b % 4)));
                NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponentByName(*gameObject, "NavMeshObstacle", nullptr));
                obstacle->SetExtents(Vector3f(2.0f, 0.5f, 1.5f));
                // Kept out of the runtime's own obstacle pass: the records are the benchmark's.
                obstacle->SetEnabled(false);
                world.obstacles.push_back(obstacle);
            }
        }
    }
    world.handles.resize(world.obstacles.size(), -1);
    return world;
}

void RunCarving(NavigationRuntime& runtime)
{
    NavMeshCarvingManager& carving = *runtime.GetCarvingManager();
    carving.UpdateCarving(runtime);
    carving.ScheduleCarving();
    carving.ApplyCarving(runtime);
}

// The carve tiles in the live mesh and their boxes in the carving manager, carved once, for one run
// of a row. Left loaded, the tiles would stay in every later row's mesh (the triangulation rows
// would count their vertices) and the runtime would refuse any mesh baked with other settings.
class CarveSurfaceScope
{
public:
    explicit CarveSurfaceScope(CarveWorld& world)
        : m_World(world)
    {
        NavigationRuntime& runtime = *GetNavigationRuntime();
        m_World.surfaceID = runtime.LoadNavMeshData(m_World.asset);
        if (m_World.surfaceID == 0)
            return;
        NavMeshCarvingManager& carving = *runtime.GetCarvingManager();
        for (size_t i = 0; i < m_World.obstacles.size(); ++i)
            carving.AddObstacle(m_World.obstacles[i], m_World.handles[i]);
        // The first update takes every shape.
        RunCarving(runtime);
    }
    ~CarveSurfaceScope()
    {
        if (m_World.surfaceID == 0)
            return;
        NavigationRuntime& runtime = *GetNavigationRuntime();
        NavMeshCarvingManager& carving = *runtime.GetCarvingManager();
        for (int32_t& handle : m_World.handles)
            carving.RemoveObstacle(handle);
        // The places the boxes left are rebuilt now, while their tiles are still loaded: kept for
        // later, they would be carved on whatever mesh the next row loads.
        RunCarving(runtime);
        runtime.UnloadSurface(m_World.surfaceID);
        m_World.surfaceID = 0;
    }
    CarveSurfaceScope(const CarveSurfaceScope&) = delete;
    CarveSurfaceScope& operator=(const CarveSurfaceScope&) = delete;

    bool IsLoaded() const { return m_World.surfaceID != 0; }

private:
    CarveWorld& m_World;
};

void BM_CarveTiles_ManagerOnWorkers(benchmark::State& state)
{
    CarveWorld& world = GetCarveWorld();
    const CarveSurfaceScope carveTiles(world);
    if (!carveTiles.IsLoaded())
    {
        state.SkipWithError(kCarveTilesRefused);
        return;
    }
    NavigationRuntime& runtime = *GetNavigationRuntime();
    NavMeshCarvingManager& carving = *runtime.GetCarvingManager();
    for (auto _ : state)
    {
        carving.AddPendingSurface(world.surfaceID);
        carving.UpdateCarving(runtime);
        carving.ScheduleCarving();
        carving.ApplyCarving(runtime);
    }
    state.counters["workers"] = world.workers;
    state.SetItemsProcessed(state.iterations() * kCarveTiles);
}

void BM_CarveTiles_RebuildLoop(benchmark::State& state)
{
    CarveWorld& world = GetCarveWorld();
    const CarveSurfaceScope carveTiles(world);
    if (!carveTiles.IsLoaded())
    {
        state.SkipWithError(kCarveTilesRefused);
        return;
    }
    const NavMeshParams& params = GetNavigationRuntime()->GetBakeParameters();
    std::vector<std::vector<NavMeshCarveShape>> shapes(kCarveTiles);
    for (int t = 0; t < kCarveTiles; ++t)
    {
        for (int b = 0; b < kBoxesPerTile; ++b)
        {
            NavMeshCarveShape shape;
            world.obstacles[size_t(t * kBoxesPerTile + b)]->GetCarveShape(shape);
            shapes[t].push_back(shape);
        }
    }
    NavigationRuntime& runtime = *GetNavigationRuntime();
    const dynamic_array<NavMeshTileData>& tiles = world.asset->GetNavMeshTiles();
    for (auto _ : state)
    {
        for (int t = 0; t < kCarveTiles; ++t)
        {
            std::vector<NavMeshCarveShape> sorted = shapes[t];
            std::sort(sorted.begin(), sorted.end(), CompareCarveShapes);
            uint8_t* blob = nullptr;
            int32_t size = 0;
            const dynamic_array<uint8_t>& baked = tiles[size_t(t)].m_MeshData;
            const int32_t status = RebuildCarvedTile(&blob, &size, baked.data(), int32_t(baked.size()), int32_t(sorted.size()),
                                                     sorted.data(), params.walkableHeight, params.walkableRadius, params.tileSize);
            const int32_t tileX = kFirstTileX + t % kCarveTilesPerSide;
            const int32_t tileY = t / kCarveTilesPerSide;
            runtime.RemoveTileAt(world.surfaceID, tileX, tileY);
            if (status == kNavMeshCarveRebuilt && blob != nullptr)
                runtime.AddCarvedTile(blob, size, world.surfaceID);
            else
                NavFree(blob);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCarveTiles);
}
} // namespace

BENCHMARK(BM_CarveTiles_ManagerOnWorkers)->UseRealTime();
BENCHMARK(BM_CarveTiles_RebuildLoop)->UseRealTime();
