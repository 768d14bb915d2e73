#pragma once
// For the joint benchmarks: the object model with the physics classes and a physics manager in
// its slot, made once per program whichever benchmark runs first.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

namespace JointBench
{
// PhysicsBenchmarks.cpp may have made the world already in the same program.
inline void StartJointWorldOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (GetPhysicsManager() != nullptr)
        return;
    ExecuteRuntimeInitializations();
    Transform::InstallClassHooks();
    RegisterCoreClasses();
    RegisterPhysicsClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Transform::InitializeClass();
    Collider::InitializeClass();
    Rigidbody::InitializeClass();
    table.ResolveHandlers();
    CreatePhysicsKitCallbacks();
    PhysicsManager::InitializeClass();
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::CreateByFactory(&g_PhysicsManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    manager->ResetToDefaults();
    SetGlobalManager(kPhysicsManagerSlot, manager);
}

} // namespace JointBench
