#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainPhysicsInterface.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

// The generated registration of the binding area.
void InstallTerrainPhysicsScriptingBindings();

namespace
{
bool g_TerrainPhysicsModuleRegistered = false;

class TerrainPhysicsModuleInterface final : public TerrainPhysicsInterface
{
public:
    Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        Component* component = AddComponentByName(gameObject, "TerrainCollider", nullptr);
        if (component == nullptr || !component->IsDerivedFrom(g_TerrainColliderClassRecord))
            return component;
        if (terrainData != nullptr && terrainData->IsDerivedFrom(g_TerrainDataClassRecord))
            static_cast<TerrainCollider*>(component)->SetTerrainData(terrainData->GetInstanceID());
        return component;
    }

    bool GetReciprocalTerrainSize(const Component& collider, Vector3f& reciprocal) override
    {
        if (!collider.IsDerivedFrom(g_TerrainColliderClassRecord))
            return false;
        reciprocal = static_cast<const TerrainCollider&>(collider).GetReciprocalTerrainSize();
        return true;
    }
};

void RebuildTerrainColliderShape(Object& collider)
{
    if (collider.IsDerivedFrom(g_TerrainColliderClassRecord))
        static_cast<TerrainCollider&>(collider).CreateShape(nullptr);
}
} // namespace

void RegisterTerrainPhysicsModule()
{
    if (g_TerrainPhysicsModuleRegistered)
        return;
    g_TerrainPhysicsModuleRegistered = true;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(154) == nullptr)
        RegisterTerrainPhysicsClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterTerrainColliderBindings);
    callbacks.moduleInitialize.Register(&InitializeTerrainPhysicsModule);
    callbacks.moduleCleanup.Register(&CleanupTerrainPhysicsModule);
}

void RegisterTerrainPhysicsClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &ObjectFactory<TerrainCollider>, "TerrainCollider",
                                              "", 154, sizeof(TerrainCollider), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_TerrainColliderClassRecord,
                                              &TerrainCollider::InitializeClass, nullptr, nullptr});
}

void RegisterTerrainColliderBindings()
{
    InstallTerrainPhysicsScriptingBindings();
}

void InitializeTerrainPhysicsModule()
{
    if (GetTerrainPhysicsInterface() != nullptr)
        return;
    SetTerrainPhysicsInterface(ZANTH_NEW(TerrainPhysicsModuleInterface, kMemTerrainPhysics)());
    SetTerrainColliderShapeRebuild(&RebuildTerrainColliderShape);
}

void CleanupTerrainPhysicsModule()
{
    SetTerrainColliderShapeRebuild(nullptr);
    TerrainPhysicsInterface* module = GetTerrainPhysicsInterface();
    if (module == nullptr)
        return;
    ZANTH_DELETE(static_cast<TerrainPhysicsModuleInterface*>(module), kMemTerrainPhysics);
    SetTerrainPhysicsInterface(nullptr);
}
