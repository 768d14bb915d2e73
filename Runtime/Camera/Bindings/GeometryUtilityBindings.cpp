// The natives of the managed class GeometryUtility: frustum planes from a matrix, a box against an
// array of planes, and the box of transformed points. They run on the managed arrays' storage in
// place, without copying.
//
// Any thread a script runs on: nothing here touches engine state.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

namespace
{
enum
{
    kFrustumPlaneCount = 6,
};

const char* const kPlaneArrayTooShortMessage = "Planes array must be of length 6.";
const char* const kZeroSizedArrayMessage = "Zero-sized array is not allowed.";
} // namespace

void GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingObject* planes,
                                                                 const Matrix4x4f* worldToProjectionMatrix)
{
    // Six planes are written: a shorter array would take them past its end.
    if (planes == nullptr)
        RaiseArgumentNullException("planes");
    if (GetScriptingArraySize(planes) < kFrustumPlaneCount)
        RaiseArgumentException("%s", kPlaneArrayTooShortMessage);
    PlanesFromMatrix(*worldToProjectionMatrix, static_cast<Plane*>(GetScriptingArrayElementPtr(planes, 0, sizeof(Plane))));
}

bool GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(ScriptingObject* planes, const AABB* bounds)
{
    const uintptr_t count = planes != nullptr ? GetScriptingArraySize(planes) : 0;
    if (count == 0)
        return true;
    // Every plane is tested by index, so arrays past the width of a plane mask are honoured whole.
    const int tested = count > uintptr_t(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    return TestPlanesAABB(static_cast<const Plane*>(GetScriptingArrayElementPtr(planes, 0, sizeof(Plane))), tested, *bounds);
}

void GeometryUtility_CUSTOM_INTERNAL_CALL_CalculateBounds(ScriptingObject* positions, const Matrix4x4f* transform,
                                                          AABB* value)
{
    if (positions == nullptr)
        RaiseArgumentNullException("positions");
    const uintptr_t count = GetScriptingArraySize(positions);
    if (count == 0)
        RaiseArgumentException("%s", kZeroSizedArrayMessage);
    const int used = count > uintptr_t(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    *value = CalculateTransformedPointsAABB(
        *transform, static_cast<const Vector3f*>(GetScriptingArrayElementPtr(positions, 0, sizeof(Vector3f))), used);
}
