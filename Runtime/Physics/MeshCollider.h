#pragma once
// MeshCollider (class 64): a collision shape cut from a Mesh asset, its convex hull or its triangle
// mesh. A scale the kit can apply along the mesh's own axes uses the mesh's shared kit mesh at that
// scale; a mirrored or sheared scale, or an inflated hull, cooks a kit mesh for this collider with
// the scale baked into its vertices. Triangle meshes (concave) simulate only on statics and
// kinematic bodies and are never triggers; the refusals are queued for the next fixed step.
//
// Main thread only.

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Rigidbody.h"

class Mesh;
class PhysicsMeshShape;

class MeshCollider : public Collider
{
public:
    MeshCollider(MemoryLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;
    // Version 2: the Collider fields, "m_Convex", "m_InflateMesh", alignment, "m_SkinWidth",
    // "m_Mesh".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    // A new component takes its game object's MeshFilter mesh when it has none.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;

    void SetIsTrigger(bool trigger) override;
    void CreateShape(Rigidbody* ignoredBody) override;
    // Keeps the shape's geometry (with the scale warning) when no kit mesh can be had.
    void ScaleChanged() override;
    void ReleaseShape() override;
    // A collider left without a shape tries again on every transform change.
    void TransformChanged(uint32_t flags) override;

    // Instance id of the mesh; nothing happens when it is the shape's mesh and the mesh did not
    // change since.
    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMesh() const { return m_Mesh; }
    // Clearing it on a trigger is refused with an error.
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetInflateMesh(bool inflate);
    bool GetInflateMesh() const { return m_InflateMesh; }
    // Clamped to [1e-20, 3.4028233e38].
    void SetSkinWidth(float skinWidth);
    float GetSkinWidth() const { return m_SkinWidth; }

    // The kit mesh for the current mesh, settings and scale, with the per-axis scale the shape must
    // apply; null without a usable mesh or when cooking fails. A kit mesh cooked for this collider
    // before is released once a new one is had.
    PhysicsMeshShape* GetCollisionMesh(Vector3f& scale);
    // Whether the transform's scale can only be met by baking it into the vertices: a mirrored axis,
    // or shear between the scaled axes.
    bool NeedsBakedScale() const;
    // The mesh of m_Mesh, loaded when needed; null for none or a non-mesh.
    Mesh* ResolveMesh() const;

    bool UsesSharedPhysicsMesh() const { return usesSharedPhysicsMesh; }
    bool IsMeshDirty() const { return meshDirty; }
    bool IsRefusalQueued() const { return deferredReport.linked; }
    // Mesh messages.
    void MarkMeshDirty() { meshDirty = true; }

private:
    void Unlink();
    bool IsGameObjectActive() const;
    // The kit mesh the shape holds when it was cooked for this collider, else null.
    PhysicsMeshShape* OwnKitMeshOfShape() const;

    bool m_Convex;
    // The shape's kit mesh belongs to the mesh's cache, not to this collider.
    bool usesSharedPhysicsMesh;
    int32_t m_Mesh;
    // The mesh the current shape was built from.
    int32_t shapeMesh;
    MeshUserNode meshUserNode;
    RigidbodyColliderNode rigidbodyNode;
    DeferredMessageEntry deferredReport;
    bool meshDirty;
    bool m_InflateMesh;
    // The settings the current shape was built with.
    bool shapeInflate;
    float m_SkinWidth;
    float shapeSkinWidth;
};

extern ClassRecord g_MeshColliderClassRecord;
