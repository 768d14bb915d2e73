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

// A program whose benchmarks need classes above physics registers them through registerMore
// (before the numbering) and runs their class initialisation through initializeMore (before the
// message handlers are resolved).
inline void StartPhysicsBenchmarkWorldOnce(void (*registerMore)(TypeRegistry&) = nullptr, void (*initializeMore)() = nullptr)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (GetPhysicsManager() != nullptr)
        return;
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
}
