#include "Runtime/Physics2D/Physics2DScriptClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include <new>

namespace
{
constinit Physics2DScriptClasses* g_Physics2DScriptClasses = nullptr;

constexpr const char kPhysics2DEngineAssembly[] = "ZanthEngine.dll";
constexpr const char kPhysics2DEngineNamespace[] = "ZanthEngine";

// A value record's field offsets come from the runtime as if the record were boxed.
int32_t Physics2DFieldOffset(ScriptingClassPtr klass, const char* name, bool valueRecord)
{
    if (klass == nullptr)
        return -1;
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return -1;
    const int32_t offset = static_cast<int32_t>(ScriptingFieldGetOffset(field));
    return valueRecord ? offset - static_cast<int32_t>(GetScriptingObjectLayout().headerSize) : offset;
}

Physics2DManagedLayout ReadPhysics2DManagedLayout(const Physics2DScriptClasses& classes)
{
    Physics2DManagedLayout layout;
    ScriptingClassPtr collision = classes.collision2D;
    layout.collisionRigidbody = Physics2DFieldOffset(collision, "m_Rigidbody", false);
    layout.collisionCollider = Physics2DFieldOffset(collision, "m_Collider", false);
    layout.collisionContacts = Physics2DFieldOffset(collision, "m_Contacts", false);
    layout.collisionRelativeVelocity = Physics2DFieldOffset(collision, "m_RelativeVelocity", false);
    layout.collisionEnabled = Physics2DFieldOffset(collision, "m_Enabled", false);
    ScriptingClassPtr contact = classes.contactPoint2D;
    layout.contactPointSize = contact != nullptr ? ScriptingClassArrayElementSize(contact) : 0;
    layout.contactPoint = Physics2DFieldOffset(contact, "m_Point", true);
    layout.contactNormal = Physics2DFieldOffset(contact, "m_Normal", true);
    layout.contactCollider = Physics2DFieldOffset(contact, "m_Collider", true);
    layout.contactOtherCollider = Physics2DFieldOffset(contact, "m_OtherCollider", true);
    ScriptingClassPtr hit = classes.raycastHit2D;
    layout.raycastHitSize = hit != nullptr ? ScriptingClassArrayElementSize(hit) : 0;
    layout.hitCentroid = Physics2DFieldOffset(hit, "m_Centroid", true);
    layout.hitPoint = Physics2DFieldOffset(hit, "m_Point", true);
    layout.hitNormal = Physics2DFieldOffset(hit, "m_Normal", true);
    layout.hitDistance = Physics2DFieldOffset(hit, "m_Distance", true);
    layout.hitFraction = Physics2DFieldOffset(hit, "m_Fraction", true);
    layout.hitCollider = Physics2DFieldOffset(hit, "m_Collider", true);
    return layout;
}
} // namespace

Physics2DScriptClasses* GetPhysics2DScriptClasses()
{
    if (g_Physics2DScriptClasses == nullptr)
    {
        BuildPhysics2DScriptClasses();
        RegisterInitCleanupCallbacks(&BuildPhysics2DScriptClasses, &FreePhysics2DScriptClasses);
    }
    return g_Physics2DScriptClasses;
}

void BuildPhysics2DScriptClasses()
{
    void* memory = NewWithLabel(sizeof(Physics2DScriptClasses), kMemScriptManager, 16, __FILE__, __LINE__);
    g_Physics2DScriptClasses = new (memory) Physics2DScriptClasses();
    Physics2DScriptClasses& classes = *g_Physics2DScriptClasses;
    classes.collision2D = GetManagedClassChecked(kPhysics2DEngineAssembly, kPhysics2DEngineNamespace, "Collision2D");
    classes.contactPoint2D = LookupManagedClass(kPhysics2DEngineAssembly, kPhysics2DEngineNamespace, "ContactPoint2D");
    classes.raycast = GetManagedMethodChecked(kPhysics2DEngineAssembly, kPhysics2DEngineNamespace, "Physics2D", "Raycast");
    classes.getRayIntersectionAll =
        GetManagedMethodChecked(kPhysics2DEngineAssembly, kPhysics2DEngineNamespace, "Physics2D", "GetRayIntersectionAll");
    classes.raycastHit2D = LookupManagedClass(kPhysics2DEngineAssembly, kPhysics2DEngineNamespace, "RaycastHit2D");
    classes.layout = ReadPhysics2DManagedLayout(classes);
}

void FreePhysics2DScriptClasses()
{
    if (g_Physics2DScriptClasses == nullptr)
        return;
    DeleteWithLabel(g_Physics2DScriptClasses, kMemScriptManager);
    g_Physics2DScriptClasses = nullptr;
}
