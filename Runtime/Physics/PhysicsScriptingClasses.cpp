#include "Runtime/Physics/PhysicsScriptingClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include <new>

namespace PhysicsScriptingClassesDetail
{
constinit PhysicsScriptingClasses* g_Classes = nullptr;
// The refill is registered once: a record emptied outside a reload and filled again by a later use
// must not add a second pair, whose second fill would lose the first record at every reload.
constinit bool g_RefillRegistered = false;

constexpr const char kAssembly[] = "ZanthEngine.dll";
constexpr const char kNamespace[] = "ZanthEngine";

int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldByName(klass, name) : nullptr;
    return field != nullptr ? static_cast<int32_t>(ScriptingFieldGetOffset(field)) : -1;
}
} // namespace PhysicsScriptingClassesDetail

PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    using namespace PhysicsScriptingClassesDetail;
    if (g_Classes == nullptr)
    {
        InitPhysicsScriptingClasses();
        if (!g_RefillRegistered)
        {
            g_RefillRegistered = true;
            RegisterInitCleanupCallbacks(&InitPhysicsScriptingClasses, &CleanupPhysicsScriptingClasses);
        }
    }
    return *g_Classes;
}

void InitPhysicsScriptingClasses()
{
    using namespace PhysicsScriptingClassesDetail;
    void* memory = NewWithLabel(sizeof(PhysicsScriptingClasses), kMemScriptManager, 16, __FILE__, __LINE__);
    g_Classes = new (memory) PhysicsScriptingClasses();
    PhysicsScriptingClasses& classes = *g_Classes;
    classes.collision = GetManagedClassChecked(kAssembly, kNamespace, "Collision");
    classes.contactPoint = LookupManagedClass(kAssembly, kNamespace, "ContactPoint");
    classes.controllerColliderHit = GetManagedClassChecked(kAssembly, kNamespace, "ControllerColliderHit");
    classes.raycast = GetManagedMethodChecked(kAssembly, kNamespace, "Physics", "Raycast");
    classes.raycastAll = GetManagedMethodChecked(kAssembly, kNamespace, "Physics", "RaycastAll");
    classes.raycastHit = LookupManagedClass(kAssembly, kNamespace, "RaycastHit");
    classes.collider = LookupManagedClass(kAssembly, kNamespace, "Collider");
    classes.raycastHitElementSize =
        classes.raycastHit != nullptr ? ScriptingClassArrayElementSize(classes.raycastHit) : 0;
    ControllerColliderHitLayout& layout = classes.controllerColliderHitLayout;
    ScriptingClassPtr hit = classes.controllerColliderHit;
    layout.controller = FieldOffset(hit, "m_Controller");
    layout.collider = FieldOffset(hit, "m_Collider");
    layout.point = FieldOffset(hit, "m_Point");
    layout.normal = FieldOffset(hit, "m_Normal");
    layout.moveDirection = FieldOffset(hit, "m_MoveDirection");
    layout.moveLength = FieldOffset(hit, "m_MoveLength");
    layout.push = FieldOffset(hit, "m_Push");
    CollisionLayout& collision = classes.collisionLayout;
    collision.impulse = FieldOffset(classes.collision, "m_Impulse");
    collision.relativeVelocity = FieldOffset(classes.collision, "m_RelativeVelocity");
    collision.rigidbody = FieldOffset(classes.collision, "m_Rigidbody");
    collision.collider = FieldOffset(classes.collision, "m_Collider");
    collision.contacts = FieldOffset(classes.collision, "m_Contacts");
    classes.contactPointElementSize =
        classes.contactPoint != nullptr ? ScriptingClassArrayElementSize(classes.contactPoint) : 0;
}

void CleanupPhysicsScriptingClasses()
{
    using namespace PhysicsScriptingClassesDetail;
    if (g_Classes == nullptr)
        return;
    DeleteWithLabel(g_Classes, kMemScriptManager);
    g_Classes = nullptr;
}

bool HasPhysicsScriptingClasses()
{
    return PhysicsScriptingClassesDetail::g_Classes != nullptr;
}
