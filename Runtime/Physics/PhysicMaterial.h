#pragma once
// PhysicMaterial (class 134): how a collider's surface behaves in contact. It owns one kit material,
// made when it is loaded or created and kept equal to its values, which the shapes of the
// colliders that name it reference, so that a change reaches them through the kit alone. The
// scene's default material also copies its values into the kit's first material, which shapes
// without a material of their own use. Kit work on the main thread only.

#include "Runtime/BaseClasses/NamedObject.h"

#include <cstdint>

namespace PhysicsKit
{
class KitMaterial;
}

class PhysicMaterial : public NamedObject
{
public:
    PhysicMaterial(MemoryLabel label, ObjectCreationMode mode);
    // Leaves the kit material alone: PrepareForDestruction released it.
    ~PhysicMaterial() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // Reads data that stores "bouncyness" into "bounciness".
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;
    // "m_Name", "dynamicFriction", "staticFriction", "bounciness", "frictionCombine",
    // "bounceCombine", stored as read (no consistency check).
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // Makes the kit material when there is none (an error when the kit refuses one), applies the
    // values to it and refreshes the kit's first material when this is the default material.
    void AfterLoad(int32_t mode) override;
    void PrepareForDestruction() override;
    void ReleasePxMaterial();

    // A null target means the own kit material; nothing happens when that is null too. Negative or
    // NaN frictions (possible only from files) reach the kit as 0, the restitution clamped to 0..1.
    void ApplyToPxMaterial(PhysicsKit::KitMaterial* target) const;
    bool IsDefaultMaterial() const;
    void ApplyToDefaultPxMaterial() const;
    void RefreshDefaultPxMaterial() const;

    float GetDynamicFriction() const { return dynamicFriction; }
    float GetStaticFriction() const { return staticFriction; }
    float GetBounciness() const { return bounciness; }
    // In script numbering (1 and 2 exchanged; stored values outside 0..3 read 0).
    int32_t GetFrictionCombine() const;
    int32_t GetBounceCombine() const;
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    void SetFrictionCombine(int32_t scriptValue);
    void SetBounceCombine(int32_t scriptValue);

    // The owner's own copy of the source: the source itself when it already is that copy, else a
    // new material named after the source (or "Default (Instance)" without one) plus " (Instance)".
    static PhysicMaterial* GetOrCreateInstance(PhysicMaterial* source, Object* owner);
    // A script's new material: reset, its kit material made, named.
    static PhysicMaterial* CreateDynamicsMaterial(const char* name);

    static int32_t ScriptToStoredCombine(int32_t scriptValue);
    static int32_t StoredToScriptCombine(int32_t storedValue);

    // The material's values, together and in this order: copying a material copies this block.
    int32_t frictionCombine = 0;
    int32_t bounceCombine = 0;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    PhysicsKit::KitMaterial* pxMaterial = nullptr;
    int32_t ownerInstanceID = 0;

    // Its node in the list of loaded materials, which world recreation and shutdown walk.
    PhysicMaterial* loadedNext = nullptr;
    PhysicMaterial* loadedPrevious = nullptr;
    bool loadedLinked = false;
};

// The kit material of the material with the instance id, or null (no such material, none made).
PhysicsKit::KitMaterial* FindKitMaterialOf(int32_t materialInstanceID);
class Collider;
// The collider's own copy of its material (made and given to it on first ask), or null.
PhysicMaterial* GetColliderOwnMaterial(Collider& collider);
// Every loaded material's kit material goes (before the kit's objects are released).
void ReleaseAllPhysicMaterials();
// Every loaded material makes its kit material again with its current values.
void RecreateAllPhysicMaterials();

extern ClassRecord g_PhysicMaterialClassRecord;
