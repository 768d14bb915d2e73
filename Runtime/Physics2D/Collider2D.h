#pragma once
// Collider2D (class 53): the abstract base of the 2D colliders. It owns the solver fixtures of its
// game object's 2D geometry and hangs them on the right body: the Rigidbody2D on the game object or
// its nearest active ancestor, else the world's static ground body. Geometry is never edited in
// place: a change of shape, offset, trigger flag, attaching body or collider-to-body pose destroys
// the fixtures and builds them again; friction, bounciness and density are updated in place. A
// kind supplies only its shapes (CreateShapes).
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class Effector2D;
class Polygon2D;
class Rigidbody2D;
class Transform;
struct RaycastHit2D;
template<class T>
class dynamic_array;
struct b2FixtureDef;

enum Collider2DErrorState : int32_t
{
    kCollider2DNoError = 0,
    // The kind built no shape from its data.
    kCollider2DNoShape = 1,
    // A polygon decomposition dropped at least one piece.
    kCollider2DPartialShape = 2,
};

class Collider2D : public Behaviour
{
public:
    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override;
    const ClassRecord* GetClassRecord() const override;
    // Handlers of "OnTransformChanged", "OnLayersChanged", "OnSetPolygon2D", "OnDidAddComponent"
    // and "OnDidRemoveComponent".
    static void InitializeClass();

    // After the behaviour's: a load, a script-made component or an animated change rebuilds.
    void AfterLoad(int32_t mode) override;
    // Density into 0 .. 1e6, a non-finite offset back to (0, 0).
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The second reset step, when code adds the collider: with a renderer on the game object whose
    // local box is not empty, the kind fits itself to that box (ResetFromRenderer); the fixtures
    // are not rebuilt here, since the component is built after its reset.
    void PostReset() override;
    void Deactivate(int mode) override;
    // "m_Density", "m_Material", "m_IsTrigger", "m_UsedByEffector", an alignment, "m_Offset".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The kind's shapes, handed to CreateFixtures with the body FindBodyAndPose gives.
    virtual void CreateShapes(Rigidbody2D* ignoredBody) = 0;
    // The box, edge and polygon kinds fit themselves to the polygon.
    virtual void ApplyPolygon2D(const Polygon2D& polygon) { (void)polygon; }
    // The renderer's local box (centre and extent in the game object's space), given only when it
    // is not empty.
    virtual void ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
    {
        (void)center;
        (void)extent;
    }

    // ---- Settings -----------------------------------------------------------------------------
    // Only on a dynamic auto-mass body: else the warning and nothing changes.
    void SetDensity(float density);
    float GetDensity() const { return m_Density; }
    void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    // The effector of the own game object whose contacts this collider reports: the first one
    // when the collider loads on an active game object, an effector added since, none once an
    // effector is removed.
    Effector2D* GetEffector() const { return m_Effector; }
    void SetEffector(Effector2D* effector) { m_Effector = effector; }
    // Changes of at most 1e-5 are ignored; others rebuild.
    void SetOffset(const Vector2f& offset);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetSharedMaterial(int32_t materialInstanceID);
    int32_t GetSharedMaterial() const { return m_Material.instanceID; }
    // The material's values into every fixture.
    void UpdateMaterial();
    // The own material, the attached body's, the settings' default, else 0.4 and 0.
    void GetMaterialProperties(float& friction, float& bounciness) const;
    // The first fixture's values when there are fixtures, else the material's.
    float GetFriction() const;
    float GetBounciness() const;

    // ---- Bodies and fixtures ------------------------------------------------------------------
    // The first fixture's body's Rigidbody2D; else, with search, the own or the nearest
    // ancestor's (activity not tested).
    Rigidbody2D* FindAttachedRigidbody(bool search) const;
    // The first fixture's body, or null.
    b2Body* GetBody() const;
    int32_t GetShapeCount() const { return static_cast<int32_t>(m_Fixtures.size()); }
    const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    int32_t GetErrorState() const { return m_ErrorState; }
    const Matrix4x4f& GetStoredColliderToBodyMatrix() const { return m_ColliderToBody; }
    const Vector3f& GetStoredBodyScale() const { return m_BodyScale; }
    // World box of the fixtures: centre (with the Transform's z) and extent (z 0); without
    // fixtures the Transform's position and no extent.
    void GetBounds(Vector3f& center, Vector3f& extent) const;
    bool OverlapPoint(const Vector2f& point) const;
    // The ray from the world position of the offset point, this collider never among its hits and
    // the colliders containing the origin always reported; at most capacity hits, 0 for none.
    int32_t Raycast(const Vector2f& direction, float distance, int32_t layerMask, float minDepth, float maxDepth,
                    RaycastHit2D* results, int32_t capacity);
    // This collider's shapes moved along the direction against the layers its own layer collides
    // with; with ignoreSiblings no collider on its body is hit. 0 for capacity 0 or no fixtures.
    int32_t Cast(const Vector2f& direction, float distance, bool ignoreSiblings, RaycastHit2D* results,
                 int32_t capacity);
    // The same, every hit appended to the list.
    int32_t CastAll(const Vector2f& direction, float distance, bool ignoreSiblings,
                    dynamic_array<RaycastHit2D>& results);

    // The body the fixtures go to and the matrix from the collider's local space into it.
    void FindBodyAndPose(Rigidbody2D* ignoredBody, b2Body*& body, Matrix4x4f& colliderToBody) const;
    // One fixture of def (shapes null) or one per shape; only when active and enabled. A locked
    // world yields no fixture and none is listed.
    void CreateFixtures(const Matrix4x4f& colliderToBody, b2FixtureDef& def, b2Body* body,
                        const std::vector<const b2Shape*>* shapes);
    void DestroyFixtures(bool keepContactState);
    void RecreateCollider(bool keepContactState, Rigidbody2D* ignoredBody);
    // Every fixture re-filtered, the body woken.
    void RefreshContacts();
    void WakeTouchingBodies();
    // The reaction to "OnTransformChanged" (1 position, 2 rotation, 8 scale, 0x40 parent).
    void TransformChanged(uint32_t changeMask);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    Transform* GetTransform() const;
    // Active game object and enabled collider.
    bool IsLive() const;
    void SetErrorState(int32_t state) { m_ErrorState = state; }
    // The matrix applied to a local point (z 0).
    static Vector2f ApplyMatrix(const Matrix4x4f& m, float x, float y);
    // Shared by the kinds: a fixture definition with the base's defaults.
    static void FillFixtureDefaults(b2FixtureDef& def, const b2Shape& shape);

    float m_Density;
    PhysicsMaterial2DReference m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    Vector2f m_Offset;

private:
    void Rebuild();
    void StoreBodyScale(b2Body* body);

    int32_t m_ErrorState;
    Effector2D* m_Effector;
    std::vector<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ColliderToBody;
    Vector3f m_BodyScale;
};

// Non-finite: exponent bits all ones.
bool IsNonFinite2D(float value);
// The points pass what the solver's polygon set-up accepts.
bool IsValidSolverPolygon(const Vector2f* points, int32_t count);

// g_Collider2DClassRecord lives with the object model's records, since messages name it.
