#include "Runtime/Navigation/NavigationRuntime.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <new>

namespace NavigationRuntimeDetail
{
constinit NavigationRuntime* g_NavigationRuntime = nullptr;
// Reused every frame: the write-back allocates only its two per-frame arrays.
constinit AgentUpdateSlice g_AgentSlices[NavigationRuntime::kMaxAgentJobs] = {};

void* AllocateNavigation(size_t size)
{
    return MallocWithLabel(size, 16, kMemAI, 0, __FILE__, __LINE__);
}
void FreeNavigation(void* block)
{
    FreeWithLabel(block, kMemAI);
}
void* AllocateNavigationTemporary(size_t size)
{
    return MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
}
void FreeNavigationTemporary(void* block)
{
    FreeWithLabel(block, kMemTempAlloc);
}
void* ReallocateNavigation(void* block, size_t size)
{
    return ReallocWithLabel(block, size, 16, kMemAI, 0, __FILE__, __LINE__);
}

void LogNavigationError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// The objects the mesh works with come from the navigation hooks, so that an exhausted hook fails
// their creation like the core's own.
template<class T>
T* NewNavigationObject()
{
    void* storage = NavAlloc(sizeof(T));
    return storage != nullptr ? new (storage) T() : nullptr;
}

template<class T>
void DeleteNavigationObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    NavFree(object);
    object = nullptr;
}

template<class T>
void RemoveBySwapWithLast(dynamic_array<T>& list, int32_t index)
{
    const int32_t last = static_cast<int32_t>(list.size()) - 1;
    if (index != last)
        list[index] = list[last];
    list.resize_uninitialized(last);
}

// The registration test of the two components that must not share a game object: the other one's
// first component, when it is registered.
template<class Other>
void WarnWhenAlsoRegistered(const Component& component, const ClassRecord& otherClass)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        return;
    const Other* other = static_cast<const Other*>(gameObject->FindComponentOfType(otherClass));
    if (other != nullptr && other->GetRegistrationHandle() != -1)
        EmitLogMessage(kAgentAndObstacleActiveMessage, 0, "", 0, kLogModeWarning, gameObject->GetInstanceID(), 0, 0);
}

// An agent crossing a connection an OffMeshLink made, by its place in the agent list.
struct AgentOnLink
{
    int32_t agent;
    uint32_t linkInstanceID;
};

const NavMeshTileHeader* HeaderOf(const dynamic_array<uint8_t>& bytes)
{
    if (bytes.size() < sizeof(NavMeshTileHeader))
        return nullptr;
    return reinterpret_cast<const NavMeshTileHeader*>(bytes.data());
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace NavigationRuntimeDetail

using namespace NavigationRuntimeDetail;

void NavMeshHit::SetInvalid()
{
    const float infinity = INFINITY;
    position = Vector3f(infinity, infinity, infinity);
    normal = Vector3f(0.0f, 0.0f, 0.0f);
    distance = infinity;
    mask = 0;
    hit = 0;
}

NavigationRuntime::NavigationRuntime()
    : m_QueryExtents(0.0f, 0.0f, 0.0f), m_AvoidancePredictionTime(2.0f), m_PathfindingIterationsPerFrame(100),
      m_Agents(kMemDynamicArray), m_Obstacles(kMemDynamicArray), m_OffMeshLinks(kMemDynamicArray), m_Crowd(nullptr), m_Carving(nullptr), m_NavMesh(nullptr), m_Query(nullptr),
      m_HeightQuery(nullptr), m_NextSurfaceID(0), m_Surfaces(kMemAI), m_Registrations(kMemDynamicArray),
      m_LastAgentJobCount(0)
{
    SetNavAllocationHooks(&AllocateNavigation, &FreeNavigation, &AllocateNavigationTemporary, &FreeNavigationTemporary,
                          &ReallocateNavigation);
}

NavigationRuntime::~NavigationRuntime()
{
    Cleanup();
    DestroyCrowd();
    DeleteNavigationObject(m_Carving);
    SetNavAllocationHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void NavigationRuntime::DestroyCrowd()
{
    DeleteNavigationObject(m_Crowd);
}

// --- creation ---

void NavigationRuntime::CreateNavMesh(NavMeshData* data)
{
    Cleanup();
    if (data->GetNavMeshTiles().empty())
        return;
    m_BakeParameters = data->GetNavMeshParams();
    m_QueryExtents = Vector3f(m_BakeParameters.walkableRadius, m_BakeParameters.walkableHeight,
                              m_BakeParameters.walkableRadius);

    m_NavMesh = AllocNavMesh();
    if (m_NavMesh == nullptr)
        return ReportCreateError(kCreateNavMeshOutOfMemoryReason);
    if (NavMeshStatusFailed(m_NavMesh->Init(m_BakeParameters)))
        return ReportCreateError(kCreateNavMeshInitializationReason);
    m_Query = NavMeshQuery::Create(m_NavMesh, kQueryNodeCount);
    if (m_Query == nullptr)
        return ReportCreateError(kCreateNavMeshQueryReason);
    m_HeightQuery = NewNavigationObject<HeightMeshQuery>();
    if (m_HeightQuery == nullptr)
        return ReportCreateError(kCreateNavMeshHeightQueryReason);
    m_HeightQuery->SetParameters(1.05f * m_BakeParameters.walkableClimb, m_BakeParameters.cellSize);
    if (!InitializeCrowd(m_BakeParameters.walkableRadius * 10.0f))
        return ReportCreateError(kCreateNavMeshCrowdReason);
    EnsureCarving();
    for (const ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshCreated();
}

bool NavigationRuntime::InitializeCrowd(float maxAgentRadius)
{
    if (m_Crowd == nullptr)
    {
        m_Crowd = NewNavigationObject<CrowdSimulator>();
        if (m_Crowd == nullptr)
            return false;
        // A crowd whose tables could not be made is discarded: kept, the next mesh would reuse it
        // without them.
        if (!m_Crowd->Init(kCrowdInitialCapacity))
        {
            DestroyCrowd();
            return false;
        }
        struct Sampling
        {
            uint8_t directionCount, ringCount, refineDepth;
        };
        const Sampling presets[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        const AvoidancePreset base = m_Crowd->GetAvoidancePreset(0);
        for (int32_t i = 0; i < 4; ++i)
        {
            AvoidancePreset preset = base;
            preset.directionCount = presets[i].directionCount;
            preset.ringCount = presets[i].ringCount;
            preset.refineDepth = presets[i].refineDepth;
            m_Crowd->SetAvoidancePreset(i + 1, preset);
        }
    }
    m_Crowd->SetLookAheadTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathIterationBudget(m_PathfindingIterationsPerFrame);
    return m_Crowd->AttachMesh(m_NavMesh, m_HeightQuery, maxAgentRadius, kQueryNodeCount);
}

void NavigationRuntime::ReportCreateError(const char* reason)
{
    if (reason != nullptr)
        LogNavigationError(FormatString(kCreateNavMeshFailedFormat, reason).c_str());
    else
        LogNavigationError(kCreateNavMeshFailedMessage);
    Cleanup();
}

void NavigationRuntime::Cleanup()
{
    ReleaseRegistered();
    DestroyNavMesh(m_NavMesh);
    m_NavMesh = nullptr;
    NavMeshQuery::Destroy(m_Query);
    m_Query = nullptr;
    DeleteNavigationObject(m_HeightQuery);
    m_NextSurfaceID = 0;
    m_Surfaces.clear();
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

void NavigationRuntime::ReleaseRegistered()
{
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (const ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshCleanup();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->RemoveConnection();
}

bool NavigationRuntime::IsCompatible(const NavMeshData* data) const
{
    return NavMeshParams::IsCompatible(m_BakeParameters, data->GetNavMeshParams());
}

void NavigationRuntime::SetAreaCost(int32_t area, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->SetAreaCost(area, cost);
}

// --- loading ---

int32_t NavigationRuntime::LoadNavMeshData(NavMeshData* data)
{
    if (m_NavMesh == nullptr)
    {
        CreateNavMesh(data);
        if (m_NavMesh == nullptr)
            return 0;
    }
    else if (!IsCompatible(data))
    {
        LogNavigationError(kIncompatibleNavMeshMessage);
        return 0;
    }
    const int32_t id = LoadSurface(data);
    if (id != 0)
    {
        for (size_t i = 0; i < m_Agents.size(); ++i)
            m_Agents[i]->OnNavMeshLoaded();
    }
    else if (m_Surfaces.empty())
    {
        Cleanup();
    }
    return id;
}

int32_t NavigationRuntime::LoadSurface(NavMeshData* data)
{
    // Carving jobs read the surfaces until they are applied; a scene loading in that window must
    // not change them under the jobs.
    if (m_Carving != nullptr)
        m_Carving->ApplyCarving(*this);

    if (m_NextSurfaceID == 0)
        m_NextSurfaceID = 1;
    const int32_t id = m_NextSurfaceID++;

    NavMeshSurfaceRecord record;
    record.id = id;
    record.data = data;
    record.tiles.set_memory_label(kMemAI);
    record.connections.set_memory_label(kMemAI);

    const dynamic_array<NavMeshTileData>& tiles = data->GetNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
        if (bytes.empty())
            continue;
        NavMeshPolyRef tileRef = 0;
        const NavMeshStatus status = m_NavMesh->AddTile(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), 0, id,
                                                        &tileRef);
        if (NavMeshStatusFailed(status))
        {
            if ((status & (kNavMeshWrongMagic | kNavMeshWrongVersion)) != 0)
                LogNavigationError(kNavMeshWrongFormatMessage);
            else if ((status & kNavMeshOutOfMemory) != 0)
                LogNavigationError(kNavMeshTileOutOfMemoryMessage);
            else
                LogNavigationError(FormatString(kNavMeshTileFailedFormat, static_cast<int>(i), status).c_str());
            // The tiles added before the failing one belong to no surface: nothing else would
            // remove them before the mesh is emptied.
            RemoveTilesOfFailedSurface(id, record);
            return 0;
        }
        const NavMeshTileHeader* header = HeaderOf(bytes);
        record.tiles.push_back(NavMeshSurfaceRecord::TileCoordinate{header->x, header->y});
    }

    m_HeightQuery->AddSurface(id, &data->GetHeightMeshes(), &data->GetHeightmaps(), data->GetName());

    for (const AutoOffMeshLinkData& link : data->GetOffMeshLinks())
    {
        NavMeshOffMeshConnectionParams params;
        params.startPos = link.m_Start;
        params.endPos = link.m_End;
        params.width = link.m_Radius;
        params.costOverride = -1.0f;
        params.direction = link.m_LinkDirection;
        params.flags = 1u << (link.m_Area & 31);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.userId = 0;
        const NavMeshPolyRef ref = m_NavMesh->AddOffMeshConnection(params);
        if (ref != 0)
            record.connections.push_back(ref);
    }

    m_Surfaces.push_back(std::move(record));
    if (m_Carving != nullptr)
        m_Carving->AddPendingSurface(id);
    return id;
}

void NavigationRuntime::RemoveTilesOfFailedSurface(int32_t surfaceID, const NavMeshSurfaceRecord& added)
{
    for (const NavMeshSurfaceRecord::TileCoordinate& tile : added.tiles)
    {
        const NavMeshPolyRef ref = m_NavMesh->FindTileRef(surfaceID, tile.x, tile.y);
        if (ref != 0)
            m_NavMesh->RemoveTile(ref, nullptr, nullptr);
    }
}

void NavigationRuntime::UnloadSurface(int32_t surfaceID)
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarving(*this);
    size_t index = 0;
    while (index < m_Surfaces.size() && m_Surfaces[index].id != surfaceID)
        ++index;
    if (index == m_Surfaces.size())
        return;
    NavMeshSurfaceRecord& record = m_Surfaces[index];
    m_HeightQuery->RemoveSurface(surfaceID);
    for (const NavMeshSurfaceRecord::TileCoordinate& tile : record.tiles)
    {
        const NavMeshPolyRef ref = m_NavMesh->FindTileRef(surfaceID, tile.x, tile.y);
        if (ref != 0)
            m_NavMesh->RemoveTile(ref, nullptr, nullptr);
    }
    for (NavMeshPolyRef connection : record.connections)
        m_NavMesh->RemoveOffMeshConnection(connection);
    m_Surfaces.erase(m_Surfaces.begin() + index);
    if (m_Surfaces.empty())
        Cleanup();
}

// --- registrations ---

bool NavigationRuntime::IsNamedByRegistration(const NavMeshData* data) const
{
    for (const NavMeshDataRegistration& registration : m_Registrations)
    {
        if (registration.data == data)
            return true;
    }
    return false;
}

void NavigationRuntime::RemoveRegistrationsOfOwner(int32_t owner)
{
    int32_t i = 0;
    while (i < static_cast<int32_t>(m_Registrations.size()))
    {
        if (m_Registrations[i].owner == owner)
            RemoveBySwapWithLast(m_Registrations, i);
        else
            ++i;
    }
}

void NavigationRuntime::AddNavMeshData(int32_t owner, NavMeshData* data)
{
    if (data == nullptr)
        return;
    if (!IsNamedByRegistration(data))
        LoadNavMeshData(data);
    m_Registrations.push_back(NavMeshDataRegistration{owner, data});
}

void NavigationRuntime::RemoveNavMeshData(NavMeshData* data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const NavMeshSurfaceRecord& record : m_Surfaces)
    {
        if (record.data == data)
            ids.push_back(record.id);
    }
    for (int32_t id : ids)
        UnloadSurface(id);
    // Only the registrations naming this asset go: dropping everything their owners registered
    // would let the owners' other assets outlive their scenes, since the unused-asset sweep keeps
    // live surfaces.
    int32_t i = 0;
    while (i < static_cast<int32_t>(m_Registrations.size()))
    {
        if (m_Registrations[i].data == data)
            RemoveBySwapWithLast(m_Registrations, i);
        else
            ++i;
    }
}

void NavigationRuntime::RemoveNavMeshDataForOwner(int32_t owner)
{
    dynamic_array<NavMeshData*> named(kMemTempAlloc);
    for (const NavMeshDataRegistration& registration : m_Registrations)
    {
        if (registration.owner == owner)
            named.push_back(registration.data);
    }
    RemoveRegistrationsOfOwner(owner);
    for (NavMeshData* data : named)
    {
        if (!IsNamedByRegistration(data))
            RemoveNavMeshData(data);
    }
}

int32_t NavigationRuntime::GetSurfaceDataInstanceID(int32_t index) const
{
    return m_Surfaces[index].data->GetInstanceID();
}

const NavMeshSurfaceRecord* NavigationRuntime::FindSurface(int32_t surfaceID) const
{
    for (const NavMeshSurfaceRecord& record : m_Surfaces)
    {
        if (record.id == surfaceID)
            return &record;
    }
    return nullptr;
}

// --- tile services ---

const dynamic_array<uint8_t>* NavigationRuntime::FindBakedTile(int32_t surfaceID, int32_t x, int32_t y) const
{
    const NavMeshSurfaceRecord* record = FindSurface(surfaceID);
    if (record == nullptr)
        return nullptr;
    for (const NavMeshTileData& tile : record->data->GetNavMeshTiles())
    {
        const NavMeshTileHeader* header = HeaderOf(tile.m_MeshData);
        if (header != nullptr && header->x == x && header->y == y)
            return &tile.m_MeshData;
    }
    return nullptr;
}

void NavigationRuntime::RemoveTileAt(int32_t surfaceID, int32_t x, int32_t y)
{
    if (m_NavMesh == nullptr)
        return;
    const NavMeshPolyRef ref = m_NavMesh->FindTileRef(surfaceID, x, y);
    if (ref != 0)
        m_NavMesh->RemoveTile(ref, nullptr, nullptr);
}

void NavigationRuntime::RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y)
{
    const dynamic_array<uint8_t>* baked = FindBakedTile(surfaceID, x, y);
    if (baked == nullptr || m_NavMesh == nullptr)
        return;
    const NavMeshTile* live = m_NavMesh->GetTileAt(surfaceID, x, y);
    if (live != nullptr)
    {
        if (live->data == baked->data())
            return;
        m_NavMesh->RemoveTile(m_NavMesh->EncodeTileRef(live), nullptr, nullptr);
    }
    m_NavMesh->AddTile(const_cast<uint8_t*>(baked->data()), static_cast<int32_t>(baked->size()), 0, surfaceID, nullptr);
}

void NavigationRuntime::AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceID)
{
    if (m_NavMesh == nullptr || NavMeshStatusFailed(m_NavMesh->AddTile(data, size, kNavMeshTileFreeData, surfaceID, nullptr)))
        NavFree(data);
}

void NavigationRuntime::CollectTileBounds(dynamic_array<TileBounds>& bounds) const
{
    size_t total = 0;
    for (const NavMeshSurfaceRecord& record : m_Surfaces)
        total += record.data->GetNavMeshTiles().size();
    if (bounds.capacity() < total)
        bounds.reserve(total);
    for (const NavMeshSurfaceRecord& record : m_Surfaces)
    {
        for (const NavMeshTileData& tile : record.data->GetNavMeshTiles())
        {
            const NavMeshTileHeader* header = HeaderOf(tile.m_MeshData);
            if (header == nullptr)
                continue;
            bounds.push_back(TileBounds{Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]),
                                        Vector3f(header->bmax[0], header->bmax[1], header->bmax[2]), header->x, header->y,
                                        record.id});
        }
    }
}

// --- component registration ---

void NavigationRuntime::RegisterAgent(NavMeshAgent* agent, int32_t& handle)
{
    m_Agents.push_back(agent);
    handle = static_cast<int32_t>(m_Agents.size()) - 1;
    WarnWhenAlsoRegistered<NavMeshObstacle>(*agent, g_NavMeshObstacleClassRecord);
}

void NavigationRuntime::UnregisterAgent(int32_t& handle)
{
    RemoveBySwapWithLast(m_Agents, handle);
    if (handle < static_cast<int32_t>(m_Agents.size()))
        m_Agents[handle]->SetRegistrationHandle(handle);
    handle = -1;
}

void NavigationRuntime::RegisterObstacle(NavMeshObstacle* obstacle, int32_t& handle)
{
    m_Obstacles.push_back(ObstacleEntry{obstacle, -1, -1});
    handle = static_cast<int32_t>(m_Obstacles.size()) - 1;
    WarnWhenAlsoRegistered<NavMeshAgent>(*obstacle, g_NavMeshAgentClassRecord);
}

void NavigationRuntime::UnregisterObstacle(int32_t& handle)
{
    ObstacleEntry& entry = m_Obstacles[handle];
    if (entry.carveHandle != -1)
        m_Carving->RemoveObstacle(entry.carveHandle);
    if (entry.crowdObstacleHandle != -1)
        m_Crowd->RemoveObstacle(entry.crowdObstacleHandle);
    RemoveBySwapWithLast(m_Obstacles, handle);
    if (handle < static_cast<int32_t>(m_Obstacles.size()))
        m_Obstacles[handle].obstacle->SetRegistrationHandle(handle);
    handle = -1;
}

void NavigationRuntime::RegisterOffMeshLink(OffMeshLink* link, int32_t& handle)
{
    m_OffMeshLinks.push_back(link);
    handle = static_cast<int32_t>(m_OffMeshLinks.size()) - 1;
}

void NavigationRuntime::UnregisterOffMeshLink(int32_t& handle)
{
    RemoveBySwapWithLast(m_OffMeshLinks, handle);
    if (handle < static_cast<int32_t>(m_OffMeshLinks.size()))
        m_OffMeshLinks[handle]->SetRegistrationHandle(handle);
    handle = -1;
}

// --- settings ---

void NavigationRuntime::SetAvoidancePredictionTime(float seconds)
{
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->SetLookAheadTime(m_AvoidancePredictionTime);
}

void NavigationRuntime::SetPathfindingIterationsPerFrame(int32_t iterations)
{
    m_PathfindingIterationsPerFrame = iterations > 0 ? iterations : 0;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathIterationBudget(m_PathfindingIterationsPerFrame);
}

// --- per-frame passes ---

void NavigationRuntime::EnsureCarving()
{
    if (m_Carving == nullptr)
        m_Carving = NewNavigationObject<NavMeshCarvingManager>();
}

void NavigationRuntime::ApplyCarvingResults()
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarving(*this);
}

void NavigationRuntime::UpdateCarving()
{
    if (m_Carving == nullptr)
        return;
    m_Carving->UpdateCarving(*this);
    m_Carving->ScheduleCarving();
    if (!GetPlayingFlag())
        m_Carving->ApplyCarving(*this);
}

void NavigationRuntime::UpdateObstaclesAndCarving()
{
    UpdateObstacles();
    UpdateCarving();
}

void NavigationRuntime::UpdateObstacles()
{
    for (ObstacleEntry& entry : m_Obstacles)
        UpdateObstacle(entry);
}

void NavigationRuntime::UpdateObstacle(ObstacleEntry& entry)
{
    NavMeshObstacle& obstacle = *entry.obstacle;
    obstacle.UpdateCarveState();
    const Vector3f extents = obstacle.GetWorldExtents();
    Vector3f center;
    Vector3f axes[3];
    obstacle.GetWorldCenterAndAxes(center, axes);
    // Centre and extents are stored as scripts give them; a NaN or infinity would reach the
    // neighbour grid and the carved tile ranges, so such an obstacle stands nowhere until it is
    // finite again.
    if (!IsFiniteVector(center) || !IsFiniteVector(extents))
    {
        if (m_Carving != nullptr && entry.carveHandle != -1)
            m_Carving->RemoveObstacle(entry.carveHandle);
        if (m_Crowd != nullptr && entry.crowdObstacleHandle != -1)
            m_Crowd->RemoveObstacle(entry.crowdObstacleHandle);
        return;
    }
    const bool carves = obstacle.GetCarving() && !obstacle.IsMoving();
    if (m_Carving != nullptr)
    {
        if (carves && entry.carveHandle == -1)
            m_Carving->AddObstacle(&obstacle, entry.carveHandle);
        else if (!carves && entry.carveHandle != -1)
            m_Carving->RemoveObstacle(entry.carveHandle);
    }
    if (m_Crowd == nullptr)
        return;
    if (carves)
    {
        if (entry.crowdObstacleHandle != -1)
            m_Crowd->RemoveObstacle(entry.crowdObstacleHandle);
        return;
    }
    if (entry.crowdObstacleHandle == -1 && !m_Crowd->AddObstacle(entry.crowdObstacleHandle))
        return;
    m_Crowd->SetObstacleMotion(entry.crowdObstacleHandle, center, obstacle.GetVelocity());
    if (obstacle.GetShape() == kObstacleShapeCapsule)
        m_Crowd->SetObstacleCapsule(entry.crowdObstacleHandle, extents, axes[0], axes[1], axes[2]);
    else
        m_Crowd->SetObstacleBox(entry.crowdObstacleHandle, extents, axes[0], axes[1], axes[2]);
}

void NavigationRuntime::UpdateOffMeshLinks()
{
    if (GetPlayingFlag())
    {
        for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
            m_OffMeshLinks[i]->UpdateIfNeeded();
    }
    else
    {
        for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
            m_OffMeshLinks[i]->UpdatePositions();
    }
}

void NavigationRuntime::Update()
{
    if (m_Query == nullptr)
        return;
    ApplyCarvingResults();

    // A link whose ends moved gets a new connection: the agents crossing its old one are noted
    // first and handed the new one after the links' step.
    dynamic_array<AgentOnLink> crossing(kMemTempAlloc);
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const NavMeshPolyRef ref = m_Agents[i]->GetCurrentOffMeshLinkRef();
        uint32_t owner = 0;
        if (ref != 0 && NavMeshStatusSucceeded(m_NavMesh->GetOffMeshConnectionUserId(ref, &owner)) && owner != 0)
            crossing.push_back(AgentOnLink{static_cast<int32_t>(i), owner});
    }
    if (!m_OffMeshLinks.empty())
        UpdateOffMeshLinks();
    for (const AgentOnLink& record : crossing)
    {
        Object* object = Object::FindByInstanceID(static_cast<int32_t>(record.linkInstanceID));
        if (object == nullptr)
            object = ReadObjectByInstanceID(static_cast<int32_t>(record.linkInstanceID));
        if (object == nullptr || !object->IsDerivedFrom(g_OffMeshLinkClassRecord))
            continue;
        const NavMeshPolyRef current = static_cast<OffMeshLink*>(object)->GetConnectionRef();
        if (current != 0)
            m_Agents[record.agent]->SetCurrentOffMeshLinkRef(current);
    }
    UpdateAgents();
}

const AgentUpdateSlice& NavigationRuntime::GetAgentSlice(int32_t index) const
{
    return g_AgentSlices[index];
}

void NavigationRuntime::UpdateAgents()
{
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (dt == 0.0f)
        return;
    const int32_t count = static_cast<int32_t>(m_Agents.size());
    if (count == 0)
        return;
    m_Crowd->Update(dt);

    dynamic_array<Transform*> transforms(kMemTempAlloc);
    dynamic_array<int32_t> changeFlags(kMemTempAlloc);
    transforms.resize(count, nullptr);
    changeFlags.resize(count, 0);

    int32_t jobCount = count / kAgentsPerJob + 1;
    if (jobCount > kMaxAgentJobs)
        jobCount = kMaxAgentJobs;
    // Agents of one hierarchy flag the hierarchy's shared change words, so a slice never ends
    // between two neighbours of one hierarchy: its end moves past them. Independent agents keep the
    // even split.
    int32_t first = 0;
    int32_t evenFirst = 0;
    for (int32_t i = 0; i < jobCount; ++i)
    {
        const int32_t share = (count - evenFirst) / (jobCount - i);
        evenFirst += share;
        int32_t end = evenFirst > first ? evenFirst : first;
        if (i == jobCount - 1)
            end = count;
        while (end > first && end < count && m_Agents[end]->GetTransformHierarchy() == m_Agents[end - 1]->GetTransformHierarchy())
            ++end;
        g_AgentSlices[i] = AgentUpdateSlice{m_Agents.data() + first, transforms.data() + first, changeFlags.data() + first,
                                            end - first, dt};
        first = end;
    }
    m_LastAgentJobCount = jobCount;

    if (HasJobWorkerPool())
    {
        JobToken token;
        EnqueueJobForEach(token, &AgentUpdateJob, g_AgentSlices, static_cast<uint32_t>(jobCount), nullptr, 1);
        WaitJobToken(token);
    }
    else
    {
        for (int32_t i = 0; i < jobCount; ++i)
            AgentUpdateJob(g_AgentSlices, static_cast<uint32_t>(i));
    }

    // The agents' own handler would push the written positions straight back into the crowd.
    MessageTable& messages = GetMessageTable();
    const uint32_t typeIndex = g_NavMeshAgentClassRecord.runtimeTypeIndex;
    const bool delivered = messages.IsMessageHandled(typeIndex, kOnTransformChanged.messageIndex);
    messages.SetMessageHandled(typeIndex, kOnTransformChanged.messageIndex, false);
    for (int32_t i = 0; i < count; ++i)
    {
        if (changeFlags[i] != 0)
            transforms[i]->QueueChangeNotification(static_cast<uint32_t>(changeFlags[i]));
    }
    messages.SetMessageHandled(typeIndex, kOnTransformChanged.messageIndex, delivered);
}

void AgentUpdateJob(void* slices, uint32_t index)
{
    const AgentUpdateSlice& slice = static_cast<const AgentUpdateSlice*>(slices)[index];
    for (int32_t i = 0; i < slice.count; ++i)
        slice.changeFlags[i] = slice.agents[i]->WriteBackTransform(slice.deltaTime, &slice.transforms[i]);
}

// --- the global object ---

void CreateNavigationRuntime()
{
    if (g_NavigationRuntime != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(NavigationRuntime), kMemAI, 16, __FILE__, __LINE__);
    g_NavigationRuntime = new (storage) NavigationRuntime();
    SetPlayerLoopHook(kNavigationUpdatePosition, &NavigationUpdateHook);
    SetPlayerLoopHook(kNavigationObstacleUpdatePosition, &NavigationObstacleUpdateHook);
}

NavigationRuntime* GetNavigationRuntime()
{
    return g_NavigationRuntime;
}

void DestroyNavigationRuntime()
{
    if (g_NavigationRuntime == nullptr)
        return;
    if (GetPlayerLoopHook(kNavigationUpdatePosition) == &NavigationUpdateHook)
        SetPlayerLoopHook(kNavigationUpdatePosition, nullptr);
    if (GetPlayerLoopHook(kNavigationObstacleUpdatePosition) == &NavigationObstacleUpdateHook)
        SetPlayerLoopHook(kNavigationObstacleUpdatePosition, nullptr);
    g_NavigationRuntime->~NavigationRuntime();
    FreeWithLabel(g_NavigationRuntime, kMemAI);
    g_NavigationRuntime = nullptr;
}

void NavigationUpdateHook()
{
    g_NavigationRuntime->Update();
}

void NavigationObstacleUpdateHook()
{
    g_NavigationRuntime->UpdateObstaclesAndCarving();
}
