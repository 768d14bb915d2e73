#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"

NavMeshPathData::NavMeshPathData() : m_TimeStamp(0), m_Status(kPathInvalid), m_Polygons(kMemDynamicArray)
{
}

bool NavMeshPathData::ReservePolygons(size_t count)
{
    const size_t rounded = (count + kPolygonReserveStep - 1) / kPolygonReserveStep * kPolygonReserveStep;
    return m_Polygons.reserve(rounded);
}
