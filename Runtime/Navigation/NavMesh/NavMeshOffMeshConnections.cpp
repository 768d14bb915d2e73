#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshSlotTable.h"

#include <cmath>
#include <cstring>

namespace
{
// References keep 16 bits for the connection index.
const int32_t kNavMeshMaxConnections = 1 << 16;
} // namespace

NavMeshPolyRef NavMesh::AddOffMeshConnection(const NavMeshOffMeshConnectionParams& params)
{
    if (m_TileCount == 0 || params.area >= kNavMeshAreaCount)
        return 0;
    int32_t index;
    if (!TakeConnectionSlot(&index))
        return 0;
    NavMeshOffMeshConnection& connection = m_Connections[index];
    const uint32_t salt = connection.salt;
    memset(&connection, 0, sizeof(connection));
    connection.salt = salt;
    connection.next = m_FirstActiveConnection;
    m_FirstActiveConnection = index;

    connection.startPos = params.startPos;
    connection.endPos = params.endPos;
    connection.width = params.width;
    connection.costOverride = params.costOverride;
    connection.direction = params.direction;
    connection.flags = params.flags;
    connection.area = params.area;
    connection.linkType = params.linkType;
    connection.userId = params.userId;
    connection.firstLink = -1;

    ConnectOffMeshConnection(index);
    BumpChangeCounter();
    return EncodeConnectionRef(salt, uint32_t(index));
}

NavMeshStatus NavMesh::RemoveOffMeshConnection(NavMeshPolyRef ref)
{
    const int32_t index = DecodeConnectionIndex(ref);
    if (index < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Unlinked from the active list first: a slot that is not on it is not a live connection.
    int32_t* at = &m_FirstActiveConnection;
    while (*at >= 0 && *at != index)
        at = &m_Connections[*at].next;
    if (*at < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *at = m_Connections[index].next;

    RemovePartnersAndFreeConnectionLinks(index);
    NavMeshOffMeshConnection& connection = m_Connections[index];
    connection.salt = NextNavMeshSalt(connection.salt);
    connection.next = m_NextFreeConnection;
    m_NextFreeConnection = index;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

void NavMesh::RemoveAllOffMeshConnections()
{
    while (m_FirstActiveConnection >= 0)
    {
        const int32_t index = m_FirstActiveConnection;
        m_FirstActiveConnection = m_Connections[index].next;
        RemovePartnersAndFreeConnectionLinks(index);
        NavMeshOffMeshConnection& connection = m_Connections[index];
        connection.salt = NextNavMeshSalt(connection.salt);
        connection.next = m_NextFreeConnection;
        m_NextFreeConnection = index;
    }
}

const NavMeshOffMeshConnection* NavMesh::GetOffMeshConnection(NavMeshPolyRef ref) const
{
    const int32_t index = DecodeConnectionIndex(ref);
    return index >= 0 ? &m_Connections[index] : nullptr;
}

NavMeshStatus NavMesh::SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost)
{
    const int32_t index = DecodeConnectionIndex(ref);
    if (index < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_Connections[index].costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionUserData(NavMeshPolyRef ref, uint32_t flags)
{
    const int32_t index = DecodeConnectionIndex(ref);
    if (index < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_Connections[index].flags = flags;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshConnectionUserId(NavMeshPolyRef ref, uint32_t* userId) const
{
    const int32_t index = DecodeConnectionIndex(ref);
    if (index < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *userId = m_Connections[index].userId;
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshConnectionEndPoints(NavMeshPolyRef previousRef, NavMeshPolyRef connectionRef, Vector3f* start,
                                                     Vector3f* end) const
{
    const int32_t index = DecodeConnectionIndex(connectionRef);
    if (index < 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshOffMeshConnection& connection = m_Connections[index];
    for (int32_t l = connection.firstLink; l >= 0; l = m_Links[l].next)
    {
        if (m_Links[l].ref != previousRef)
            continue;
        if (m_Links[l].edge == 0)
        {
            *start = connection.startPos;
            *end = connection.endPos;
        }
        else
        {
            *start = connection.endPos;
            *end = connection.startPos;
        }
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

void NavMesh::RetryOffMeshConnections()
{
    for (int32_t index = m_FirstActiveConnection; index >= 0; index = m_Connections[index].next)
    {
        if (m_Connections[index].startPoly == 0 || m_Connections[index].endPoly == 0)
            ConnectOffMeshConnection(index);
    }
}

const NavMeshOffMeshConnection* NavMesh::GetFirstOffMeshConnection() const
{
    return m_FirstActiveConnection >= 0 ? &m_Connections[m_FirstActiveConnection] : nullptr;
}

const NavMeshOffMeshConnection* NavMesh::GetNextOffMeshConnection(const NavMeshOffMeshConnection* connection) const
{
    return connection->next >= 0 ? &m_Connections[connection->next] : nullptr;
}

int NavMesh::ClassifyOffMeshPoint(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax)
{
    return NavMeshGeometry::ClassifyPointOutsideBox(point, boxMin, boxMax);
}

int32_t NavMesh::DecodeConnectionIndex(NavMeshPolyRef ref) const
{
    if (ref == 0 || DecodeKind(ref) != kNavMeshPolyRefKindConnection || DecodeTileIndex(ref) != 0)
        return -1;
    const uint32_t index = DecodePolyIndex(ref);
    if (index >= uint32_t(m_ConnectionCapacity) || m_Connections[index].salt != DecodeSalt(ref))
        return -1;
    return int32_t(index);
}

bool NavMesh::TakeConnectionSlot(int32_t* index)
{
    if (m_NextFreeConnection < 0)
    {
        const int32_t oldCapacity = m_ConnectionCapacity;
        if (!GrowNavMeshSlotTable(reinterpret_cast<void**>(&m_Connections), &m_ConnectionCapacity, sizeof(NavMeshOffMeshConnection),
                                  kNavMeshMaxConnections))
            return false;
        for (int32_t i = oldCapacity; i < m_ConnectionCapacity; ++i)
        {
            memset(&m_Connections[i], 0, sizeof(NavMeshOffMeshConnection));
            m_Connections[i].salt = 1;
            m_Connections[i].firstLink = -1;
            m_Connections[i].next = i + 1 < m_ConnectionCapacity ? i + 1 : -1;
        }
        m_NextFreeConnection = oldCapacity;
    }
    *index = m_NextFreeConnection;
    m_NextFreeConnection = m_Connections[*index].next;
    return true;
}

void NavMesh::ConnectOffMeshConnection(int32_t index)
{
    const NavMeshPolyRef connectionRef = EncodeConnectionRef(m_Connections[index].salt, uint32_t(index));
    const float radius = m_Params.walkableRadius;
    const float climb = m_Params.walkableClimb;
    const Vector3f extents(radius, climb, radius);
    for (int end = 0; end < 2; ++end)
    {
        NavMeshOffMeshConnection& connection = m_Connections[index];
        NavMeshPolyRef& endPoly = end == 0 ? connection.startPoly : connection.endPoly;
        if (endPoly != 0)
            continue;
        const Vector3f position = end == 0 ? connection.startPos : connection.endPos;
        Vector3f nearest;
        const NavMeshPolyRef polyRef = FindNearestPolygonUnfiltered(position, extents, &nearest);
        if (polyRef == 0)
            continue;
        const float dx = nearest.x - position.x;
        const float dz = nearest.z - position.z;
        if (dx * dx + dz * dz > radius * radius || fabsf(nearest.y - position.y) > climb)
            continue;
        const NavMeshTile* tile;
        const NavMeshPoly* poly;
        if (NavMeshStatusFailed(GetTileAndPoly(polyRef, &tile, &poly)) || poly == nullptr)
            continue;
        (end == 0 ? connection.snappedStart : connection.snappedEnd) = nearest;
        endPoly = polyRef;

        // A link that cannot be had leaves the end recorded as connected, without the link.
        PushWholeEdgeLink(&m_Connections[index].firstLink, polyRef, uint8_t(end));
        if (end == 0 || (m_Connections[index].direction & kNavMeshOffMeshConnectionBidirectional) != 0)
            PushWholeEdgeLink(&m_Tiles[DecodeTileIndex(polyRef)].linkHeads[DecodePolyIndex(polyRef)], connectionRef, uint8_t(end));
    }
}

void NavMesh::DisconnectOffMeshConnections(int32_t tileIndex)
{
    for (int32_t index = m_FirstActiveConnection; index >= 0; index = m_Connections[index].next)
    {
        const NavMeshPolyRef connectionRef = EncodeConnectionRef(m_Connections[index].salt, uint32_t(index));
        for (int end = 0; end < 2; ++end)
        {
            NavMeshPolyRef& endPoly = end == 0 ? m_Connections[index].startPoly : m_Connections[index].endPoly;
            if (endPoly == 0 || DecodeKind(endPoly) != kNavMeshPolyRefKindPolygon || DecodeTileIndex(endPoly) != uint32_t(tileIndex))
                continue;
            const NavMeshPolyRef polyRef = endPoly;
            int32_t* at = &m_Connections[index].firstLink;
            while (*at >= 0)
            {
                const int32_t link = *at;
                if (m_Links[link].edge != end || m_Links[link].ref != polyRef)
                {
                    at = &m_Links[link].next;
                    continue;
                }
                *at = m_Links[link].next;
                FreeLink(link);
                RemoveLink(polyRef, connectionRef);
            }
            // Also when the end's link could not be had: a connected end has a live polygon.
            endPoly = 0;
        }
    }
}

void NavMesh::RemovePartnersAndFreeConnectionLinks(int32_t index)
{
    const NavMeshPolyRef connectionRef = EncodeConnectionRef(m_Connections[index].salt, uint32_t(index));
    int32_t link = m_Connections[index].firstLink;
    while (link >= 0)
    {
        const int32_t next = m_Links[link].next;
        RemoveLink(m_Links[link].ref, connectionRef);
        FreeLink(link);
        link = next;
    }
    m_Connections[index].firstLink = -1;
}

void NavMesh::BumpChangeCounter()
{
    ++m_ChangeCounter;
    if (m_ChangeCounter == 0)
        m_ChangeCounter = 1;
}
