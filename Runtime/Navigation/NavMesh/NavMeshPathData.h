#pragma once
// The native path record behind a script's NavMeshPath: the polygon corridor a path calculation
// found, stamped with the mesh's change counter so that a changed connection shows. The navigation
// runtime fills it and adds the fields its queries need. Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class NavMeshPathData
{
public:
    enum : int32_t
    {
        kPathComplete = 0,
        kPathPartial = 1,
        kPathInvalid = 2,
    };
    enum
    {
        kPolygonReserveStep = 32,
    };

    // Stamp 0, status invalid, no polygons (label "DynamicArray").
    NavMeshPathData();
    // The polygon buffer is freed when the record owns it.
    ~NavMeshPathData() {}

    // Grows the polygon capacity to the next multiple of 32 at or above count when it holds less
    // (a buffer the array does not own is then copied into one of its own); never shrinks. False
    // when memory cannot be had.
    bool ReservePolygons(size_t count);

    uint32_t m_TimeStamp;
    int32_t m_Status;
    dynamic_array<NavMeshPolyRef> m_Polygons;
    // The source snapped to the mesh; the target snapped, or for a partial path the point of the
    // last polygon nearest to it. Unset until a calculation fills them.
    Vector3f m_Start;
    Vector3f m_End;
};
