#include "Runtime/Camera/Lighting/ProbeSetTetrahedralization.h"

void ProbeSetTetrahedralization::Clear()
{
    m_HullRays.free_memory();
    m_Tetrahedra.free_memory();
}
