#include "Platform/PhysicsKit/KitController.h"

#include <cmath>

namespace PhysicsKit
{
bool KitCapsuleControllerDesc::isValid() const
{
    if (type != kControllerShapeCapsule)
        return false;
    if (!(scaleCoeff >= 0.0f) || !(volumeGrowth >= 1.0f) || !(density >= 0.0f) || !(slopeLimit >= 0.0f))
        return false;
    if (!(stepOffset >= 0.0f) || !(contactOffset > 0.0f) || material == nullptr)
        return false;
    if (!(radius > 0.0f) || !(height > 0.0f))
        return false;
    // An infinite size or place would reach the sweeps as NaN once subtracted.
    if (!std::isfinite(radius) || !std::isfinite(height) || !std::isfinite(stepOffset) || !std::isfinite(contactOffset))
        return false;
    for (double coordinate : position)
        if (!std::isfinite(coordinate))
            return false;
    return stepOffset <= height + 2.0f * radius;
}
} // namespace PhysicsKit
