#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/NavigationRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// An agent standing beside a tile reaches this far into it: its radius times 1.415.
const float kTileReach = 1.415f;

NavMeshCarveBox TileBoxOf(const TileBounds& tile, float walkableRadius, float walkableHeight)
{
    const float r = kTileReach * walkableRadius;
    return NavMeshCarveBox{Vector3f(tile.bmin.x - r, tile.bmin.y, tile.bmin.z - r),
                           Vector3f(tile.bmax.x + r, tile.bmax.y + walkableHeight, tile.bmax.z + r)};
}

bool AnyOverlaps(const dynamic_array<NavMeshCarveBox>& boxes, const NavMeshCarveBox& box)
{
    for (const NavMeshCarveBox& other : boxes)
    {
        if (other.Overlaps(box))
            return true;
    }
    return false;
}
} // namespace

NavMeshCarveBox NavMeshCarveBox::Empty()
{
    return NavMeshCarveBox{Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY)};
}

bool NavMeshCarveBox::Overlaps(const NavMeshCarveBox& other) const
{
    return MinMaxAABBIntersects(min, max, other.min, other.max);
}

NavMeshCarvingManager::NavMeshCarvingManager()
    : m_Records(kMemDynamicArray), m_FreeIndices(kMemDynamicArray), m_DirtyBounds(kMemDynamicArray), m_PendingSurfaces(kMemDynamicArray),
      m_Inputs(kMemDynamicArray), m_Outputs(kMemDynamicArray), m_JobData{0, nullptr, nullptr}
{
}

NavMeshCarvingManager::~NavMeshCarvingManager()
{
    WaitJobToken(m_JobToken);
    ClearInputs();
}

void NavMeshCarvingManager::AddObstacle(NavMeshObstacle* obstacle, int32_t& handle)
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        index = static_cast<int32_t>(m_Records.size());
        NavMeshCarveRecord& fresh = m_Records.emplace_back();
        fresh.rememberedBounds = NavMeshCarveBox::Empty();
    }
    NavMeshCarveRecord& record = m_Records[index];
    record.obstacle = obstacle;
    record.seenCounter = -1;
    std::memset(&record.shape, 0, sizeof(record.shape));
    handle = index;
}

void NavMeshCarvingManager::RemoveObstacle(int32_t& handle)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Records.size() || m_Records[handle].obstacle == nullptr)
    {
        handle = -1;
        return;
    }
    NavMeshCarveRecord& record = m_Records[handle];
    record.obstacle = nullptr;
    m_DirtyBounds.push_back(record.rememberedBounds);
    m_FreeIndices.push_back(handle);
    handle = -1;
}

void NavMeshCarvingManager::AddPendingSurface(int32_t surfaceID)
{
    int32_t* place = std::lower_bound(m_PendingSurfaces.begin(), m_PendingSurfaces.end(), surfaceID);
    if (place != m_PendingSurfaces.end() && *place == surfaceID)
        return;
    m_PendingSurfaces.insert(place, &surfaceID, &surfaceID + 1);
}

int32_t NavMeshCarvingManager::GetObstacleCount() const
{
    int32_t count = 0;
    for (const NavMeshCarveRecord& record : m_Records)
        count += record.obstacle != nullptr ? 1 : 0;
    return count;
}

void NavMeshCarvingManager::AppendRecordShapes(const NavMeshCarveBox& tileBox, dynamic_array<NavMeshCarveShape>& shapes) const
{
    for (const NavMeshCarveRecord& record : m_Records)
    {
        if (record.obstacle != nullptr && record.rememberedBounds.Overlaps(tileBox))
            shapes.push_back(record.shape);
    }
}

int NavMeshCarvingManager::CollectTileShapes(const NavMeshCarveBox& tileBox, const dynamic_array<NavMeshCarveBox>& newBounds,
                                             dynamic_array<NavMeshCarveShape>& shapes) const
{
    const bool mustRebuild = AnyOverlaps(m_DirtyBounds, tileBox);
    if (!mustRebuild && !AnyOverlaps(newBounds, tileBox))
        return kNoShapeRebuild;
    const size_t before = shapes.size();
    AppendRecordShapes(tileBox, shapes);
    if (shapes.size() > before)
        return kShapesAppended;
    return mustRebuild ? kRebuildWithoutShapes : kNoShapeRebuild;
}

void NavMeshCarvingManager::UpdateCarving(const NavigationRuntime& runtime)
{
    // The jobs of a batch not applied yet read the inputs: the new work waits for the next update,
    // its records and dirty places untouched.
    if (!m_Inputs.empty())
        return;
    if (GetObstacleCount() == 0 && m_DirtyBounds.empty())
        return;

    dynamic_array<NavMeshCarveBox> newBounds(kMemTempAlloc);
    for (NavMeshCarveRecord& record : m_Records)
    {
        if (record.obstacle == nullptr)
            continue;
        const int32_t counter = static_cast<int32_t>(record.obstacle->GetCarveVersion());
        if (counter == record.seenCounter)
            continue;
        record.seenCounter = counter;
        m_DirtyBounds.push_back(record.rememberedBounds);
        record.obstacle->GetCarveShape(record.shape);
        record.rememberedBounds = NavMeshCarveBox{record.shape.boundsMin, record.shape.boundsMax};
        newBounds.push_back(record.rememberedBounds);
    }
    if (newBounds.empty() && m_DirtyBounds.empty() && m_PendingSurfaces.empty())
        return;

    dynamic_array<TileBounds> tiles(kMemTempAlloc);
    runtime.CollectTileBounds(tiles);
    const NavMeshParams& params = runtime.GetBakeParameters();
    dynamic_array<NavMeshCarveShape> shapes(kMemAI);
    for (const TileBounds& tile : tiles)
    {
        const NavMeshCarveBox tileBox = TileBoxOf(tile, params.walkableRadius, params.walkableHeight);
        shapes.clear();
        bool makeInput;
        if (std::binary_search(m_PendingSurfaces.begin(), m_PendingSurfaces.end(), tile.surfaceID))
        {
            AppendRecordShapes(tileBox, shapes);
            makeInput = !shapes.empty();
        }
        else
            makeInput = CollectTileShapes(tileBox, newBounds, shapes) != kNoShapeRebuild;
        if (!makeInput)
            continue;
        NavMeshCarveTileInput& input = m_Inputs.emplace_back();
        input.surfaceID = tile.surfaceID;
        input.tileX = tile.x;
        input.tileY = tile.y;
        input.shapes.set_memory_label(kMemAI);
        input.shapes.reserve(shapes.size());
        input.shapes.assign(shapes.begin(), shapes.end());
    }
    m_Outputs.resize(m_Inputs.size());
    m_PendingSurfaces.clear();
    m_DirtyBounds.clear();
}

void NavMeshCarvingManager::ScheduleCarving()
{
    // An obstacle pass that comes again before the apply would run the batch a second time, over
    // the first run's blobs (and, with workers, beside its jobs).
    if (m_Inputs.empty() || m_BatchScheduled)
        return;
    m_BatchScheduled = true;
    m_JobData.tileCount = static_cast<int32_t>(m_Inputs.size());
    m_JobData.inputs = m_Inputs.data();
    m_JobData.outputs = m_Outputs.data();
    // Without workers (tools, tests) the tiles are rebuilt here, in the same order.
    if (!HasJobWorkerPool())
    {
        for (uint32_t i = 0; i < static_cast<uint32_t>(m_Inputs.size()); ++i)
            NavMeshCarveTileJob(&m_JobData, i);
        return;
    }
    EnqueueJobForEach(m_JobToken, NavMeshCarveTileJob, &m_JobData, static_cast<uint32_t>(m_Inputs.size()), nullptr, 1);
}

void NavMeshCarvingManager::ApplyCarving(NavigationRuntime& runtime)
{
    if (m_JobToken.HasGroup())
        WaitJobToken(m_JobToken);
    for (size_t i = 0; i < m_Inputs.size() && i < m_Outputs.size(); ++i)
    {
        const NavMeshCarveTileInput& input = m_Inputs[i];
        NavMeshCarveTileOutput& output = m_Outputs[i];
        if (output.status == kNavMeshCarveNothingCarved)
        {
            runtime.RestoreBakedTile(input.surfaceID, input.tileX, input.tileY);
            continue;
        }
        runtime.RemoveTileAt(input.surfaceID, input.tileX, input.tileY);
        if (output.status == kNavMeshCarveRebuilt && output.data != nullptr && output.dataSize > 0)
            runtime.AddCarvedTile(output.data, output.dataSize, input.surfaceID);
        output.data = nullptr;
    }
    ClearInputs();
}

void NavMeshCarvingManager::ClearInputs()
{
    for (NavMeshCarveTileInput& input : m_Inputs)
        input.shapes.free_memory();
    // Blobs the apply step did not hand on (a batch that never was applied).
    for (NavMeshCarveTileOutput& output : m_Outputs)
        NavFree(output.data);
    m_Inputs.clear();
    m_Outputs.free_memory();
    m_BatchScheduled = false;
}

void NavMeshCarveTileJob(void* jobData, unsigned index)
{
    const NavMeshCarveJobData& batch = *static_cast<const NavMeshCarveJobData*>(jobData);
    NavMeshCarveTileInput& input = batch.inputs[index];
    NavMeshCarveTileOutput& output = batch.outputs[index];
    output.data = nullptr;
    output.dataSize = 0;
    output.status = kNavMeshCarveSourceInvalid;
    const NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return;
    const NavMeshParams& params = runtime->GetBakeParameters();
    const dynamic_array<uint8_t>* baked = runtime->FindBakedTile(input.surfaceID, input.tileX, input.tileY);
    if (baked == nullptr)
        return;
    std::sort(input.shapes.begin(), input.shapes.end(), CompareCarveShapes);
    output.status = RebuildCarvedTile(&output.data, &output.dataSize, baked->data(), static_cast<int32_t>(baked->size()),
                                      static_cast<int32_t>(input.shapes.size()), input.shapes.data(), params.walkableHeight,
                                      params.walkableRadius, params.tileSize);
}
