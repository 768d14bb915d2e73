#pragma once
// Cloning: a deep copy of an engine object at run time. A plain object (an asset, a script object)
// becomes one new object of its class. A game object, or a component that belongs to one, is copied
// as the whole transform subtree rooted at that game object, every game object below it with all
// their components: the transforms are copied in one block inside the hierarchy storage, game
// objects get their own few fields copied directly, and every other object's data is streamed into
// an in-memory stream and read back into its copy. References between objects of the copied set are
// then redirected to the copies; references to anything outside keep pointing where they pointed.
// The clone is named with the suffix "(Clone)", optionally placed, and all copies are awakened
// together (after-load mode 4) with hide flags 0.
//
// Main thread only. The object mutex is held while the copies are created and registered, and only
// then: script set-up, streaming, remapping, naming, placing and awakening run without it.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class GameObject;
class Object;
class Transform;

// Pairs {source instance id, clone instance id} in creation order; once every copy exists, sorted
// by source id and searched by bisection.
class CloneRemapTable
{
public:
    struct Pair
    {
        int32_t source;
        int32_t clone;
    };

    CloneRemapTable();
    // Room for 64 pairs before the first one is added.
    void ReserveInitial();
    void Add(int32_t source, int32_t clone);
    void Sort();
    // The clone paired with the source id, or 0 when it is none of the copied set.
    int32_t FindClone(int32_t source) const;
    size_t size() const { return m_Pairs.size(); }
    const Pair& operator[](size_t index) const { return m_Pairs[index]; }

private:
    dynamic_array<Pair> m_Pairs;
};

// The entry points return the clone of the source (the copy of the object itself, or the matching
// game object or component of the copied subtree), or null when a copy could not be made.
Object* DuplicateObject(Object& source);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Under a parent: the clone becomes the parent's last child. With worldPositionStays the clone keeps
// the source's world pose (and a RectTransform its world rect), else the source's local pose applies
// under the new parent. The parent's game object receives "OnTransformChildrenChanged" once, after
// the clones are awake, also when the source has no transform to place under it.
Object* DuplicateObjectWithParent(Object& source, Transform& parent, bool worldPositionStays);
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position,
                                    const Quaternionf& rotation);
// As InstantiateObject without the awakening, for callers that do work of their own before
// AwakeClonedObjects.
Object* InstantiateObjectImpl(Object& source, Transform* parent, const Vector3f& position,
                              const Quaternionf& rotation, CloneRemapTable& table);
// Creates, copies and remaps; neither names nor awakens. A parent is ignored for an object without a
// transform. On a creation failure every copy made so far is destroyed and null is returned.
Object* CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table);
// Creation steps; the caller holds the object mutex. Null when a factory gave nothing.
GameObject* ProduceClonedGameObject(GameObject& source, CloneRemapTable& table);
// Copies the subtree of the transform as a new root hierarchy, or into the parent's hierarchy as its
// last child. False when a game object or component could not be created (the caller rolls back) or
// the parent's hierarchy could not make room.
bool CloneTransformHierarchy(Transform& source, Transform* parent, CloneRemapTable& table);
void AwakeClonedObjects(CloneRemapTable& table);
void CopyWorldPoseToClone(Object& source, Object& clone);
// The clone's name followed directly by "(Clone)".
void NameClonedObject(Object& clone);
