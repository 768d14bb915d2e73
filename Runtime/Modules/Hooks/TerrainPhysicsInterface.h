#pragma once
// The terrain physics module's interface (GetTerrainPhysicsInterface in ModuleInterfaces.h; null
// while no such module runs), declared in the hooks so that the terrain module, which links no
// physics, gives the terrain game objects it makes their collider. Main thread.

class Component;
class GameObject;
class Object;
struct Vector3f;

class TerrainPhysicsInterface
{
public:
    // Adds a "TerrainCollider" to the game object and, for terrain data (not null), gives the
    // collider that data; answers the new component, null when none could be added.
    virtual Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) = 0;
    // For a TerrainCollider, the reciprocal of its terrain data's size as of its last shape build,
    // (1, 1, 1) before one; false (reciprocal untouched) for any other component.
    virtual bool GetReciprocalTerrainSize(const Component& collider, Vector3f& reciprocal)
    {
        (void)collider, (void)reciprocal;
        return false;
    }

protected:
    ~TerrainPhysicsInterface() = default;
};
