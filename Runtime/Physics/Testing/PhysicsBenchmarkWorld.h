#pragma once
// The object model with the physics classes, the kit objects and a physics manager in its slot,
// made once per benchmark program: every physics benchmark file of the program starts it, in any
// order, and the first one makes it.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

// Set when the object model was already started by something else (without the physics manager)
// before the first call: registering the core classes again would number every one of them twice.
inline bool& PhysicsBenchmarkWorldFoundAnotherStart()
{
    static bool found = false;
    return found;
}

inline constexpr const char* kPhysicsWorldStartedTwice =
    "another start of the object model came before the physics world: its classes would be registered twice";

// A program whose benchmarks need classes above physics registers them through registerMore
// (before the numbering) and runs their class initialisation through initializeMore (before the
// message handlers are resolved).
// Returns false when another start of the object model came first; a row then fails instead of
// timing a world registered twice.
inline bool StartPhysicsBenchmarkWorldOnce(void (*registerMore)(TypeRegistry&) = nullptr, void (*initializeMore)() = nullptr)
{
    static bool started = false;
    if (started)
        return !PhysicsBenchmarkWorldFoundAnotherStart();
    started = true;
    if (GetPhysicsManager() != nullptr)
        return true;
    if (GetTypeRegistry() != nullptr)
    {
        PhysicsBenchmarkWorldFoundAnotherStart() = true;
        return false;
    }
    ExecuteRuntimeInitializations();
    Transform::InstallClassHooks();
    // The collision mesh benchmarks make meshes.
    InstallMeshAssetClassHooks();
    RegisterCoreClasses();
    RegisterPhysicsClasses(*GetTypeRegistry());
    if (registerMore != nullptr)
        registerMore(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Transform::InitializeClass();
    Collider::InitializeClass();
    Rigidbody::InitializeClass();
    if (initializeMore != nullptr)
        initializeMore();
    table.ResolveHandlers();
    CreatePhysicsKitCallbacks();
    PhysicsManager::InitializeClass();
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::CreateByFactory(&g_PhysicsManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    manager->ResetToDefaults();
    SetGlobalManager(kPhysicsManagerSlot, manager);
    return true;
}
