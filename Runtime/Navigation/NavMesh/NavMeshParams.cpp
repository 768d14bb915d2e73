#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

#include <cmath>

namespace
{
// Written as its float bits: the tolerance the stored assets were compared with.
constexpr float kNavMeshParamsTolerance = 1e-5f;

bool NavMeshParamsValueMatches(float a, float b)
{
    // A NaN difference fails the comparison below.
    return std::fabs(a - b) <= kNavMeshParamsTolerance;
}
} // namespace

bool NavMeshParams::IsCompatible(const NavMeshParams& a, const NavMeshParams& b)
{
    return NavMeshParamsValueMatches(a.tileSize, b.tileSize) &&
           NavMeshParamsValueMatches(a.walkableHeight, b.walkableHeight) &&
           NavMeshParamsValueMatches(a.walkableRadius, b.walkableRadius) &&
           NavMeshParamsValueMatches(a.walkableClimb, b.walkableClimb);
}
