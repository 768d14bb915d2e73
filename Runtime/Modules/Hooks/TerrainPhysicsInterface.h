#pragma once
// The terrain physics module's interface (GetTerrainPhysicsInterface in ModuleInterfaces.h; null
// while no such module runs), declared in the hooks so that the terrain module, which links no
// physics, gives the terrain game objects it makes their collider. Main thread.

class Component;
class GameObject;
class Object;

class TerrainPhysicsInterface
{
public:
    // Adds a "TerrainCollider" to the game object and, for terrain data (not null), gives the
    // collider that data; answers the new component, null when none could be added.
    virtual Component* AddTerrainCollider(GameObject& gameObject, Object* terrainData) = 0;

protected:
    ~TerrainPhysicsInterface() = default;
};
