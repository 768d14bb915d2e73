#include "Runtime/Physics2D/Physics2DScriptRecords.h"

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstring>

namespace
{
// A field the managed class lacks (offset -1) is left as the runtime zeroed it.
template<class T>
void WriteRecordValue(void* record, int32_t offset, const T& value)
{
    if (offset >= 0)
        memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(T));
}

void WriteRecordReference(void* record, int32_t offset, ScriptingObjectPtr value)
{
    if (offset >= 0)
        ScriptingStoreReference(static_cast<uint8_t*>(record) + offset, value);
}
} // namespace

ScriptingObjectPtr BuildCollision2D(const ContactReport2D& report)
{
    Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    if (classes == nullptr || classes->collision2D == nullptr)
        return nullptr;
    const Physics2DManagedLayout& layout = classes->layout;

    // The report's normal points from A to B and its velocity is B's relative to A's: each side
    // receives them turned to point from the other side towards itself, so side A's are negated.
    const bool receiverIsA = report.perspective != 0;
    Rigidbody2D* otherBody = receiverIsA ? report.rigidbodyB : report.rigidbodyA;
    Collider2D* otherCollider = receiverIsA ? report.colliderB : report.colliderA;
    Collider2D* receivingCollider = receiverIsA ? report.colliderA : report.colliderB;
    const float sign = receiverIsA ? -1.0f : 1.0f;
    ScriptingObjectPtr otherBodyWrapper = GetManagedWrapper(otherBody);
    ScriptingObjectPtr otherColliderWrapper = GetManagedWrapper(otherCollider);
    ScriptingObjectPtr receivingColliderWrapper = GetManagedWrapper(receivingCollider);
    const Vector2f relativeVelocity(sign * report.relativeVelocity.x, sign * report.relativeVelocity.y);
    const Vector2f normal(sign * report.normal.x, sign * report.normal.y);

    ScriptingArrayPtr contacts = nullptr;
    if (classes->contactPoint2D != nullptr)
    {
        const int32_t count = report.pointCount < 0 ? 0 : (report.pointCount > 2 ? 2 : report.pointCount);
        contacts = CreateScriptingArray(classes->contactPoint2D, layout.contactPointSize, static_cast<uintptr_t>(count));
        for (int32_t i = 0; contacts != nullptr && i < count; ++i)
        {
            void* element = GetScriptingArrayElementPtr(contacts, static_cast<uintptr_t>(i),
                                                        static_cast<size_t>(layout.contactPointSize));
            WriteRecordValue(element, layout.contactPoint, report.points[i]);
            WriteRecordValue(element, layout.contactNormal, normal);
            WriteRecordReference(element, layout.contactCollider, otherColliderWrapper);
            WriteRecordReference(element, layout.contactOtherCollider, receivingColliderWrapper);
        }
    }

    ScriptingObjectPtr collision = ScriptingObjectNew(classes->collision2D);
    if (collision == nullptr)
        return nullptr;
    WriteRecordReference(collision, layout.collisionRigidbody, otherBodyWrapper);
    WriteRecordReference(collision, layout.collisionCollider, otherColliderWrapper);
    WriteRecordReference(collision, layout.collisionContacts, contacts);
    WriteRecordValue(collision, layout.collisionRelativeVelocity, relativeVelocity);
    WriteRecordValue(collision, layout.collisionEnabled, static_cast<uint8_t>(report.enabled != 0 ? 1 : 0));
    return collision;
}

ScriptingObjectPtr RaycastHit2DToManaged(RaycastHit2D* hit)
{
    ScriptingObjectPtr wrapper = GetManagedWrapper(hit->collider);
    // The record's last word now holds a managed reference: the slot may lie in managed memory.
    ScriptingStoreReference(&hit->collider, wrapper);
    return wrapper;
}

bool WriteRaycastHit2DToManaged(void* record, const RaycastHit2D& hit)
{
    Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr)
        return false;
    const Physics2DManagedLayout& layout = classes->layout;
    // The wrapper is made before anything is stored: it may start a collection, and the record
    // may lie in managed memory, whose reference slot must never hold a native pointer.
    ScriptingObjectPtr wrapper = GetManagedWrapper(hit.collider);
    WriteRecordValue(record, layout.hitCentroid, hit.centroid);
    WriteRecordValue(record, layout.hitPoint, hit.point);
    WriteRecordValue(record, layout.hitNormal, hit.normal);
    WriteRecordValue(record, layout.hitDistance, hit.distance);
    WriteRecordValue(record, layout.hitFraction, hit.fraction);
    WriteRecordReference(record, layout.hitCollider, wrapper);
    return true;
}

ScriptingArrayPtr ConvertRaycastHits2D(const RaycastHit2D* hits, int32_t count)
{
    Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    if (classes == nullptr || classes->raycastHit2D == nullptr || count < 0)
        return nullptr;
    const size_t elementSize = static_cast<size_t>(classes->layout.raycastHitSize);
    ScriptingArrayPtr array =
        CreateScriptingArray(classes->raycastHit2D, classes->layout.raycastHitSize, static_cast<uintptr_t>(count));
    for (int32_t i = 0; array != nullptr && i < count; ++i)
        WriteRaycastHit2DToManaged(GetScriptingArrayElementPtr(array, static_cast<uintptr_t>(i), elementSize), hits[i]);
    return array;
}
