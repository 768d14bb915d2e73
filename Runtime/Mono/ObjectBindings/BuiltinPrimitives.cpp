#include "Runtime/Mono/ObjectBindings/BuiltinPrimitives.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstring>

namespace
{
enum ColliderSetUp
{
    kKeepAddedValues,
    kHeightTwo,
    kResetFromMesh,
};

struct PrimitiveKind
{
    const char* objectName;
    const char* colliderClass;
    const char* meshResource;
    ColliderSetUp setUp;
};

// By PrimitiveType value. The cylinder is fitted with a capsule, not with its own mesh.
const PrimitiveKind kPrimitiveKinds[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx", kKeepAddedValues},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx", kHeightTwo},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", kHeightTwo},
    {"Cube", "BoxCollider", "Cube.fbx", kResetFromMesh},
    {"Plane", "MeshCollider", "New-Plane.fbx", kResetFromMesh},
    {"Quad", "MeshCollider", "Quad.fbx", kResetFromMesh},
};
constexpr int kPrimitiveKindCount = sizeof(kPrimitiveKinds) / sizeof(kPrimitiveKinds[0]);
constexpr float kPrimitiveCapsuleHeight = 2.0f;

Component* FindComponentNamed(GameObject& gameObject, const char* className)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && strcmp(component->GetClassRecord()->className, className) == 0)
            return component;
    }
    return nullptr;
}

void SetUpCollider(GameObject& gameObject, const PrimitiveKind& kind)
{
    if (kind.setUp == kKeepAddedValues)
        return;
    Component* collider = FindComponentNamed(gameObject, kind.colliderClass);
    if (collider == nullptr)
        return;
    if (kind.setUp == kResetFromMesh)
    {
        ResetAndAfterLoad(*collider);
        return;
    }
    if (PhysicsInterface* physics = GetPhysicsInterface())
        physics->SetCapsuleHeight(*collider, kPrimitiveCapsuleHeight);
}
} // namespace

GameObject* CreatePrimitive(int type)
{
    if (type < 0 || type >= kPrimitiveKindCount)
        return nullptr;
    return CreatePrimitiveNamed(kPrimitiveKinds[type].objectName, type);
}

GameObject* CreatePrimitiveNamed(const char* name, int type)
{
    if (type < 0 || type >= kPrimitiveKindCount)
        return nullptr;
    const PrimitiveKind& kind = kPrimitiveKinds[type];
    GameObject* gameObject = CreateGameObjectWithComponents(name, "MeshFilter", kind.colliderClass, "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return nullptr;

    if (MeshFilter* filter = static_cast<MeshFilter*>(FindComponentNamed(*gameObject, "MeshFilter")))
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        Object* mesh = resources != nullptr ? resources->GetResource(&g_MeshClassRecord, kind.meshResource) : nullptr;
        if (mesh != nullptr)
            filter->SetSharedMesh(mesh->GetInstanceID());
    }
    SetUpCollider(*gameObject, kind);

    if (Renderer* renderer = static_cast<Renderer*>(FindComponentNamed(*gameObject, "MeshRenderer")))
    {
        const Material* material = GetBuiltinStandardMaterial();
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material != nullptr ? material->GetInstanceID() : 0, 0);
    }
    return gameObject;
}
