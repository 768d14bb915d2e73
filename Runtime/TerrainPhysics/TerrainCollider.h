#pragma once
// TerrainCollider (class 154): the collider of a terrain. Its one kit shape is a height field over
// the heightmap of its TerrainData, placed at the game object's position and never turned or
// scaled with the Transform. With tree colliders on, the trees painted on the data become static
// actors, one per cell of a grid over the terrain, carrying copies of the box, sphere and capsule
// colliders at the root of each tree prototype's prefab. The collider sits in its heightmap's
// collider list while its shape exists, so that height edits rebuild it.
//
// Main thread only.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Utilities/dynamic_array.h"

class TerrainData;

class TerrainCollider : public Collider
{
public:
    TerrainCollider(MemoryLabel label, ObjectCreationMode mode);
    ~TerrainCollider() override;
    // The "OnTerrainChanged" handler and the former name of "m_EnableTreeColliders".
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;

    // The Collider fields (no "m_IsTrigger"), alignment, "m_TerrainData", "m_EnableTreeColliders".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // Leaves the heightmap's collider list before the base lets the shape go.
    void WillDestroyComponent() override;

    bool SupportsIsTrigger() const override { return false; }
    // Only warns when asked for a trigger: a terrain collider is always solid.
    void SetIsTrigger(bool trigger) override;
    // Releases everything, then builds the height-field shape and, with tree colliders on, the tree
    // actors; no shape without terrain data, an active game object, the collider enabled and the
    // height field.
    void CreateShape(Rigidbody* ignoredBody) override;
    // The Transform's scale never reaches a terrain collider.
    void ScaleChanged() override {}
    // The height-field shape with its actor, every tree actor, and the heightmap link.
    void ReleaseShape() override;
    void TransformChanged(uint32_t flags) override;
    // The height-field actor and every tree actor to the game object's position, unturned.
    void UpdateStaticActorPose() override;
    PhysicsKit::KitPose GetGlobalPose(const Transform& transform) const override;

    // The TerrainData of m_TerrainData, loaded when needed; null for none.
    TerrainData* GetTerrainData() const;
    int32_t GetTerrainDataReference() const { return m_TerrainData; }
    // Nothing for the current id; else stores it and builds the shape (no rigid body).
    void SetTerrainData(int32_t terrainDataInstanceID);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    // Stored only: the next build takes it.
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }
    // 1 / the terrain data's size per axis, written by each shape build; (1, 1, 1) before the first.
    const Vector3f& GetReciprocalTerrainSize() const { return m_ReciprocalTerrainSize; }
    // "OnTerrainChanged": 256 (the data goes away) releases the shapes; other flags do nothing.
    void OnTerrainChanged(int flags);

    // One slot per grid cell; null where no tree fell.
    const dynamic_array<PhysicsKit::KitRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    bool IsLinkedToHeightmap() const { return m_HeightmapNode.previous != nullptr; }

private:
    void CreateTreeColliders();
    void ReleaseTreeActors();
    void LinkToHeightmap(Heightmap& heightmap);
    void UnlinkFromHeightmap();

    int32_t m_TerrainData;
    bool m_EnableTreeColliders;
    // Ray hits on the terrain turn into texture coordinates through it.
    Vector3f m_ReciprocalTerrainSize;
    TerrainColliderNode m_HeightmapNode;
    dynamic_array<PhysicsKit::KitRigidStatic*> m_TreeActors;
};

extern ClassRecord g_TerrainColliderClassRecord;

// Messages of the terrain collider, kept together: tools match them as written.
namespace TerrainColliderMessages
{
extern const char* const kNoLongerTriggers;
extern const char* const kUnsupportedTreeCollider;
extern const char* const kTreeActorFailed;
extern const char* const kTreeShapeFailed;
} // namespace TerrainColliderMessages
