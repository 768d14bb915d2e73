#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

constinit ClassRecord g_MeshColliderClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace MeshColliderDetail
{
const char* const kMeshColliderSource = "Runtime/Physics/MeshCollider";
const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* const kNotReadable =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
const char* const kScaleFailed = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
const char* const kConcaveOnDynamicBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zanth 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* const kConcaveAsTrigger =
    "Non-convex MeshCollider cannot be used as a trigger in Zanth 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";

const float kMinimumSkinWidth = 1e-20f;
// One step below the largest finite float (bits 0x7F7FFFFE).
const float kMaximumSkinWidth = 3.4028233e38f;
// Off-diagonal scale terms up to this much still count as a per-axis scale.
const float kShearTolerance = 0.01f;
const bool kDefaultConvex = false;
const bool kDefaultInflateMesh = false;
const float kDefaultSkinWidth = 0.01f;

void LogMeshColliderMessage(const char* message, int32_t mode, const MeshCollider& collider)
{
    EmitLogMessage(message, 0, kMeshColliderSource, 0, mode, collider.GetInstanceID(), 0, 0);
}

float ClampSkinWidth(float skinWidth)
{
    // A NaN goes to the floor: the cook must never see it.
    if (!(skinWidth >= kMinimumSkinWidth))
        return kMinimumSkinWidth;
    return skinWidth > kMaximumSkinWidth ? kMaximumSkinWidth : skinWidth;
}

void HandleMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->ReleaseShape();
}

void HandleMeshModified(Object* receiver, int, MessageData*)
{
    static_cast<MeshCollider*>(receiver)->MarkMeshDirty();
}

PhysicsMeshShape* SharedKitMesh(Mesh& mesh, bool convex)
{
    return convex ? mesh.GetConvexCollisionMesh() : mesh.GetTriangleCollisionMesh();
}
} // namespace MeshColliderDetail

using namespace MeshColliderDetail;

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(kDefaultConvex), usesSharedPhysicsMesh(false), m_Mesh(0), shapeMesh(0),
      meshDirty(true), m_InflateMesh(kDefaultInflateMesh), shapeInflate(false), m_SkinWidth(kDefaultSkinWidth),
      shapeSkinWidth(0.0f)
{
    meshUserNode.object = this;
    rigidbodyNode.owner = this;
    deferredReport.collider = this;
    deferredReport.warning = false;
}

MeshCollider::~MeshCollider()
{
    // The base destructor no longer reaches this class's release, which gives back a cooked mesh.
    if (m_Shape != nullptr)
        ReleaseShape();
    Unlink();
}

void MeshCollider::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_MeshColliderClassRecord, kOnDidModifyMeshDelete, &HandleMeshDeleted, nullptr);
    table.RegisterCallback(g_MeshColliderClassRecord, kOnDidModifyMesh, &HandleMeshModified, nullptr);
}

const ClassRecord* MeshCollider::GetClassRecord() const
{
    return &g_MeshColliderClassRecord;
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Collider::Transfer(transfer);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh");
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if constexpr (TransferFunction::kIsReading)
        m_Mesh = mesh.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(MeshCollider);

void MeshCollider::SerializeRemap(PPtrRemapper& transfer)
{
    Collider::SerializeRemap(transfer);
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if (transfer.IsWritingBack())
        m_Mesh = mesh.instanceID;
}

void MeshCollider::ResetToDefaults()
{
    Collider::ResetToDefaults();
    m_Convex = kDefaultConvex;
    m_InflateMesh = kDefaultInflateMesh;
    m_SkinWidth = kDefaultSkinWidth;
    meshDirty = true;
}

void MeshCollider::PostReset()
{
    Collider::PostReset();
    GameObject* gameObject = GetGameObject();
    const MeshFilter* filter =
        gameObject != nullptr ? static_cast<const MeshFilter*>(gameObject->FindComponentOfType(g_MeshFilterClassRecord))
                              : nullptr;
    if (filter == nullptr || m_Mesh != 0 || filter->GetMeshReference() == m_Mesh)
        return;
    m_Mesh = filter->GetMeshReference();
    if (IsGameObjectActive())
        CreateShape(nullptr);
}

void MeshCollider::AfterLoad(int32_t mode)
{
    if (m_Shape != nullptr)
    {
        const bool shapeIsConvex = m_Shape->getGeometryType() == PhysicsKit::kGeometryConvexMesh;
        if (shapeIsConvex != m_Convex)
            SetConvex(m_Convex);
        if (m_Shape != nullptr && (m_Mesh != shapeMesh || meshDirty) && IsGameObjectActive())
            CreateShape(nullptr);
    }
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
    if (m_Shape != nullptr && m_Convex && m_InflateMesh && m_SkinWidth != shapeSkinWidth && IsGameObjectActive())
        CreateShape(nullptr);
    Collider::AfterLoad(mode);
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

void MeshCollider::WillDestroyComponent()
{
    Unlink();
    Collider::WillDestroyComponent();
}

void MeshCollider::Unlink()
{
    meshUserNode.Unlink();
    rigidbodyNode.Unlink();
    WithdrawDeferredMessage(deferredReport);
}

bool MeshCollider::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void MeshCollider::SetSharedMesh(int32_t meshInstanceID)
{
    if (meshInstanceID == shapeMesh && !meshDirty)
        return;
    m_Mesh = meshInstanceID;
    if (IsGameObjectActive())
        CreateShape(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    if (!convex && m_IsTrigger)
    {
        LogMeshColliderMessage(kConcaveTrigger, kLogModeError, *this);
        return;
    }
    m_Convex = convex;
    if (IsGameObjectActive())
        CreateShape(nullptr);
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    if (m_Convex && inflate != shapeInflate && IsGameObjectActive())
        CreateShape(nullptr);
}

void MeshCollider::SetSkinWidth(float skinWidth)
{
    m_SkinWidth = ClampSkinWidth(skinWidth);
    if (m_Convex && m_InflateMesh && m_SkinWidth != shapeSkinWidth && IsGameObjectActive())
        CreateShape(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        LogMeshColliderMessage(kConcaveTrigger, kLogModeError, *this);
        return;
    }
    Collider::SetIsTrigger(trigger);
}

Mesh* MeshCollider::ResolveMesh() const
{
    if (m_Mesh == 0)
        return nullptr;
    Object* object = ResolveObjectReference(m_Mesh);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

bool MeshCollider::NeedsBakedScale() const
{
    const Transform* transform = GetOwnTransform();
    if (transform == nullptr || (transform->GetCombinedScaleFlags() & kCollisionMeshNonUniformScale) == 0)
        return false;
    const Matrix3x3f scale = transform->GetWorldScaleMatrix();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const float value = scale.Get(row, column);
            if (row == column ? value < 0.0f : std::fabs(value) > kShearTolerance)
                return true;
        }
    }
    return false;
}

PhysicsMeshShape* MeshCollider::OwnKitMeshOfShape() const
{
    if (m_Shape == nullptr || usesSharedPhysicsMesh)
        return nullptr;
    PhysicsKit::KitConvexMeshGeometry convex;
    if (m_Shape->getConvexMeshGeometry(convex))
        return convex.convexMesh;
    PhysicsKit::KitTriangleMeshGeometry triangles;
    if (m_Shape->getTriangleMeshGeometry(triangles))
        return triangles.triangleMesh;
    return nullptr;
}

PhysicsMeshShape* MeshCollider::GetCollisionMesh(Vector3f& scale)
{
    Mesh* mesh = ResolveMesh();
    const Transform* transform = GetOwnTransform();
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    if (m_InflateMesh)
        shapeSkinWidth = m_SkinWidth;
    PhysicsMeshShape* old = OwnKitMeshOfShape();
    const Matrix3x3f worldScale = transform->GetWorldScaleMatrix();
    PhysicsMeshShape* result = nullptr;
    // No run-time mesh state forces a cook per collider here, so only the settings and the scale do.
    if (m_InflateMesh || NeedsBakedScale())
    {
        if (!mesh->IsReadable())
        {
            LogMeshColliderMessage(kNotReadable, kLogModeError, *this);
            return nullptr;
        }
        PhysicsInterface* physics = GetPhysicsInterface();
        if (physics == nullptr)
            return nullptr;
        result = physics->CreateKitMeshFromMesh(*mesh, m_Convex, m_InflateMesh, Matrix4x4f(worldScale),
                                                transform->GetCombinedScaleFlags(), m_SkinWidth);
        // The flag follows the mesh the shape really holds: after a failed cook the shape may
        // still hold the mesh's shared one, which this collider must never release.
        if (result != nullptr)
            usesSharedPhysicsMesh = false;
        scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    else
    {
        scale = Vector3f(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2));
        // A flattened axis is refused here rather than by the shape, which would keep its old
        // geometry while the collider believed it changed.
        if (!PhysicsKit::KitMeshScale(scale).isValid())
            return nullptr;
        result = SharedKitMesh(*mesh, m_Convex);
        if (result != nullptr)
            usesSharedPhysicsMesh = true;
    }
    // Shapes hold their mesh through a use count: the old one lives on until the shape lets it go.
    if (result != nullptr && old != nullptr && old != result)
        old->release();
    return result;
}

void MeshCollider::CreateShape(Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    shapeMesh = m_Mesh;
    shapeInflate = m_InflateMesh;
    Vector3f scale;
    PhysicsMeshShape* kitMesh = GetCollisionMesh(scale);
    if (kitMesh == nullptr)
        return;
    Mesh* mesh = ResolveMesh();
    meshUserNode.Unlink();
    if (mesh != nullptr)
        mesh->AddUser(meshUserNode);
    WithdrawDeferredMessage(deferredReport);
    const PhysicsKit::KitMeshScale meshScale(scale);
    if (!m_Convex)
    {
        Rigidbody* body = FindAttachedRigidbody(ignoredBody);
        if (body != nullptr)
            body->AddNonConvexMeshCollider(rigidbodyNode);
        const char* refusal = body != nullptr && !body->IsKinematic() ? kConcaveOnDynamicBody
                              : m_IsTrigger                           ? kConcaveAsTrigger
                                                                      : nullptr;
        if (refusal != nullptr)
        {
            deferredReport.text = refusal;
            QueueDeferredMessage(deferredReport);
            // No shape will hold a mesh cooked for this refused collider.
            if (!usesSharedPhysicsMesh)
                kitMesh->release();
            meshDirty = false;
            return;
        }
        CreateShapeAndActor(
            PhysicsKit::KitTriangleMeshGeometry(static_cast<PhysicsKit::KitTriangleMesh*>(kitMesh), meshScale), ignoredBody);
    }
    else
    {
        CreateShapeAndActor(PhysicsKit::KitConvexMeshGeometry(static_cast<PhysicsKit::KitConvexMesh*>(kitMesh), meshScale),
                            ignoredBody);
    }
    // A cooked mesh the kit refused to make a shape of has no other holder.
    if (m_Shape == nullptr && !usesSharedPhysicsMesh)
        kitMesh->release();
    meshDirty = false;
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Vector3f scale;
    PhysicsMeshShape* kitMesh = GetCollisionMesh(scale);
    if (kitMesh == nullptr)
    {
        LogMeshColliderMessage(kScaleFailed, kLogModeWarning, *this);
        return;
    }
    const PhysicsKit::KitMeshScale meshScale(scale);
    PhysicsKit::KitConvexMeshGeometry convex;
    PhysicsKit::KitTriangleMeshGeometry triangles;
    if (m_Shape->getConvexMeshGeometry(convex))
    {
        convex.convexMesh = static_cast<PhysicsKit::KitConvexMesh*>(kitMesh);
        convex.scale = meshScale;
        m_Shape->setGeometry(convex);
    }
    else if (m_Shape->getTriangleMeshGeometry(triangles))
    {
        triangles.triangleMesh = static_cast<PhysicsKit::KitTriangleMesh*>(kitMesh);
        triangles.scale = meshScale;
        m_Shape->setGeometry(triangles);
    }
}

void MeshCollider::ReleaseShape()
{
    Unlink();
    PhysicsMeshShape* own = OwnKitMeshOfShape();
    Collider::ReleaseShape();
    if (own != nullptr)
        own->release();
    meshDirty = false;
}

void MeshCollider::TransformChanged(uint32_t flags)
{
    if (m_Shape == nullptr)
    {
        if (IsGameObjectActive() && m_Enabled)
            CreateShape(nullptr);
        return;
    }
    ApplyTransformChange(flags);
}
