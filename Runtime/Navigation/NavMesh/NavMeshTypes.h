#pragma once
// The values every navigation routine passes around: polygon references, status words, the mesh
// parameters and the query filter. Light on purpose: the crowd, the carving pipeline and the
// navigation runtime include it everywhere.

#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"

#include <cstdint>

// A polygon or off-mesh connection, checkable after tiles come and go:
//   bits 0-15 polygon index (or connection index), bits 16-19 kind (0 polygon, 1 connection),
//   bits 20-47 tile slot index, bits 48-63 salt of the tile or connection slot.
// 0 is no reference. References are compared and stored, never interpreted by callers.
typedef uint64_t NavMeshPolyRef;

enum : uint32_t
{
    kNavMeshPolyRefKindPolygon = 0,
    kNavMeshPolyRefKindConnection = 1,
};

// Returned by every mesh and query operation: one of the three top bits, plus detail bits.
typedef uint32_t NavMeshStatus;

enum : uint32_t
{
    kNavMeshFailure = 0x80000000u,
    kNavMeshSuccess = 0x40000000u,
    kNavMeshInProgress = 0x20000000u,
    kNavMeshStatusDetailMask = 0x00FFFFFFu,

    kNavMeshWrongMagic = 0x1,
    kNavMeshWrongVersion = 0x2,
    kNavMeshOutOfMemory = 0x4,
    kNavMeshInvalidParam = 0x8,
    kNavMeshBufferTooSmall = 0x10,
    kNavMeshOutOfNodes = 0x20,
    kNavMeshPartialResult = 0x40,
};

inline bool NavMeshStatusFailed(NavMeshStatus status)
{
    return (status & kNavMeshFailure) != 0;
}
inline bool NavMeshStatusSucceeded(NavMeshStatus status)
{
    return (status & kNavMeshSuccess) != 0;
}
inline bool NavMeshStatusInProgress(NavMeshStatus status)
{
    return (status & kNavMeshInProgress) != 0;
}
inline bool NavMeshStatusDetail(NavMeshStatus status, uint32_t detail)
{
    return (status & detail) != 0;
}

// The five floats that configure a mesh, in stored order.
struct NavMeshParams
{
    float tileSize;        // edge of a square tile
    float walkableHeight;  // kept, not used by the mesh
    float walkableRadius;  // horizontal reach when an off-mesh connection end is snapped
    float walkableClimb;   // vertical reach of that snapping
    float cellSize;        // half of it is the height tolerance when border edges are matched
};

// What a query admits and what each area costs: 32 cost factors indexed by area, then the mask.
// A polygon or connection passes when its flags word shares a bit with the mask. The default
// admits everything at cost 1.
struct NavMeshQueryFilter
{
    float m_AreaCost[kNavMeshAreaCount];
    uint32_t m_IncludeFlags;

    NavMeshQueryFilter()
    {
        for (int i = 0; i < kNavMeshAreaCount; ++i)
            m_AreaCost[i] = 1.0f;
        m_IncludeFlags = 0xFFFFFFFFu;
    }

    bool PassFilter(uint32_t flags) const { return (flags & m_IncludeFlags) != 0; }
    // Areas are below 32 in every tile the mesh accepts; the mask keeps a stray index in the table.
    float GetAreaCost(int area) const { return m_AreaCost[area & (kNavMeshAreaCount - 1)]; }
    void SetAreaCost(int area, float cost) { m_AreaCost[area & (kNavMeshAreaCount - 1)] = cost; }
    uint32_t GetIncludeFlags() const { return m_IncludeFlags; }
    void SetIncludeFlags(uint32_t flags) { m_IncludeFlags = flags; }
};
