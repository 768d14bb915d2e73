#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

constinit ClassRecord g_TerrainColliderClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace TerrainColliderMessages
{
const char* const kNoLongerTriggers = "TerrainColliders can no longer act as triggers since Zanth 5.0";
const char* const kUnsupportedTreeCollider = "TerrainCollider: %s is not supported on terrain at the moment.";
// The two texts differ in one letter; both are kept as written, since logs are matched on them.
const char* const kTreeActorFailed = "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
const char* const kTreeShapeFailed = "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";
} // namespace TerrainColliderMessages

namespace
{
using namespace PhysicsKit;

const char* const kTerrainColliderSource = "Runtime/TerrainPhysics/TerrainCollider";
const bool kDefaultEnableTreeColliders = true;
// Stored samples reach 32766 at the terrain's full height, not 32767.
const float kLargestStoredSample = 32766.0f;
// About 64 trees share one grid cell, and so one static actor.
const double kTreesPerCell = 64.0;
const double kCellRoundUp = 0.99999994;
const float kMinimumSphereRadius = 0.00001f;

void LogTerrainColliderMessage(const char* message, int32_t mode, int32_t context)
{
    EmitLogMessage(message, 0, kTerrainColliderSource, 0, mode, context, 0, 0);
}

void HandleTerrainChanged(Object* receiver, int, MessageData* data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(data != nullptr ? static_cast<int>(data->data) : 0);
}

Vector3f PositionOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// A prefab collider copied onto the tree actors: its kind, the collider, its shape's pose in the
// prefab root's space without scale, and its game object's layer.
struct TreeColliderRecord
{
    const Collider* collider;
    KitPose pose;
    uint32_t layer;
};

bool IsCopiedKind(const Collider& collider)
{
    const ClassRecord* kind = collider.GetClassRecord();
    return kind == &g_BoxColliderClassRecord || kind == &g_SphereColliderClassRecord ||
           kind == &g_CapsuleColliderClassRecord;
}

// The records of the prefab root's enabled, active box, sphere and capsule colliders; any other
// collider kind is reported and skipped. Children are not searched.
void CollectTreeColliders(GameObject& prefab, dynamic_array<TreeColliderRecord>& records)
{
    const Transform* root = static_cast<const Transform*>(prefab.GetTransformComponent());
    for (size_t i = 0; i < prefab.GetComponentCount(); ++i)
    {
        Component* component = prefab.GetComponentAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(g_ColliderClassRecord))
            continue;
        const Collider& collider = static_cast<const Collider&>(*component);
        const GameObject* owner = collider.GetGameObject();
        if (!collider.GetEnabled() || owner == nullptr || !owner->IsActive())
            continue;
        if (!IsCopiedKind(collider))
        {
            char text[256];
            snprintf(text, sizeof(text), TerrainColliderMessages::kUnsupportedTreeCollider,
                     collider.GetClassRecord()->className);
            LogTerrainColliderMessage(text, kLogModeWarning, prefab.GetInstanceID());
            continue;
        }
        TreeColliderRecord record;
        record.collider = &collider;
        // The pose is taken as computed even when it was reported as not finite.
        if (root != nullptr)
            collider.UpdateShapePose(*root, record.pose);
        record.layer = owner->GetLayer();
        records.push_back(record);
    }
}

Vector3f Product(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// The prefab collider's geometry under the tree's extra scale, by the collider's own scale rules.
KitGeometryHolder TreeGeometry(const Collider& collider, const Vector3f& extraScale)
{
    const GameObject* owner = collider.GetGameObject();
    const Transform* transform = owner != nullptr ? static_cast<const Transform*>(owner->GetTransformComponent()) : nullptr;
    const Vector3f scale = Product(transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f), extraScale);
    const ClassRecord* kind = collider.GetClassRecord();
    if (kind == &g_BoxColliderClassRecord)
    {
        const Vector3f half = Product(scale, static_cast<const BoxCollider&>(collider).GetSize()) * 0.5f;
        return KitGeometryHolder(KitBoxGeometry(Vector3f(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z))));
    }
    if (kind == &g_SphereColliderClassRecord)
    {
        const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        const float radius = std::fabs(static_cast<const SphereCollider&>(collider).GetRadius() * largest);
        return KitGeometryHolder(KitSphereGeometry(radius < kMinimumSphereRadius ? kMinimumSphereRadius : radius));
    }
    float radius = 0.0f;
    float cylinder = 0.0f;
    static_cast<const CapsuleCollider&>(collider).ComputeScaledShapeDimensions(extraScale, radius, cylinder);
    return KitGeometryHolder(KitCapsuleGeometry(radius, cylinder * 0.5f));
}

// A position component kept inside 0..1 (a non-finite one at 0), so that its cell stays on the grid.
float UnitClamp(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

int TreeGridSide(size_t treeCount)
{
    return static_cast<int>(std::sqrt(static_cast<double>(treeCount) / kTreesPerCell) + kCellRoundUp);
}

KitFilterData WithLayer(KitFilterData data, uint32_t layer)
{
    data.word0 = (data.word0 & ~0xFFu) | (layer & 0xFFu);
    return data;
}
} // namespace

TerrainCollider::TerrainCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_TerrainData(0), m_EnableTreeColliders(kDefaultEnableTreeColliders),
      m_ReciprocalTerrainSize(1.0f, 1.0f, 1.0f), m_TreeActors(label)
{
    m_HeightmapNode.owner = this;
}

TerrainCollider::~TerrainCollider()
{
    // The base destructor no longer reaches this class's release, which also lets the trees go.
    if (m_Shape != nullptr || !m_TreeActors.empty())
        ReleaseShape();
    UnlinkFromHeightmap();
}

void TerrainCollider::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_TerrainColliderClassRecord, kOnTerrainChanged, &HandleTerrainChanged,
                                       kOnTerrainChanged.parameterType);
    RegisterRenamedField("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
}

const ClassRecord* TerrainCollider::GetClassRecord() const
{
    return &g_TerrainColliderClassRecord;
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Align();
    TerrainDataReference data = {m_TerrainData};
    transfer.Transfer(data, "m_TerrainData");
    if constexpr (TransferFunction::kIsReading)
        m_TerrainData = data.instanceID;
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider);

void TerrainCollider::SerializeRemap(PPtrRemapper& transfer)
{
    Collider::SerializeRemap(transfer);
    TerrainDataReference data = {m_TerrainData};
    transfer.Transfer(data, "m_TerrainData");
    if (transfer.IsWritingBack())
        m_TerrainData = data.instanceID;
}

void TerrainCollider::WillDestroyComponent()
{
    UnlinkFromHeightmap();
    Collider::WillDestroyComponent();
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        LogTerrainColliderMessage(TerrainColliderMessages::kNoLongerTriggers, kLogModeWarning, GetInstanceID());
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    if (m_TerrainData == 0)
        return nullptr;
    Object* object = ResolveObjectReference(m_TerrainData);
    return object != nullptr && object->IsDerivedFrom(g_TerrainDataClassRecord) ? static_cast<TerrainData*>(object)
                                                                                : nullptr;
}

void TerrainCollider::SetTerrainData(int32_t terrainDataInstanceID)
{
    if (terrainDataInstanceID == m_TerrainData)
        return;
    m_TerrainData = terrainDataInstanceID;
    CreateShape(nullptr);
}

void TerrainCollider::OnTerrainChanged(int flags)
{
    if (flags == kTerrainChangedWillBeDestroyed)
        ReleaseShape();
}

PhysicsKit::KitPose TerrainCollider::GetGlobalPose(const Transform& transform) const
{
    return KitPose(transform.GetPosition(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

void TerrainCollider::CreateShape(Rigidbody* ignoredBody)
{
    ReleaseShape();
    TerrainData* data = GetTerrainData();
    GameObject* gameObject = GetGameObject();
    if (data == nullptr || gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    Heightmap& heightmap = data->m_Heightmap;
    PhysicsMeshShape* field = HeightmapGetPhysicsHeightfield(heightmap);
    if (field == nullptr)
        return;
    const Vector3f size = HeightmapGetSize(heightmap);
    m_ReciprocalTerrainSize = Vector3f(size.x != 0.0f ? 1.0f / size.x : 0.0f, size.y != 0.0f ? 1.0f / size.y : 0.0f,
                                       size.z != 0.0f ? 1.0f / size.z : 0.0f);
    // Rows run along the terrain's x axis and columns along its z axis.
    const KitHeightFieldGeometry geometry(static_cast<KitHeightField*>(field), heightmap.m_Scale.y / kLargestStoredSample,
                                          heightmap.m_Scale.x, heightmap.m_Scale.z);
    CreateShapeAndActor(geometry, ignoredBody);
    if (m_Shape == nullptr)
        return;
    LinkToHeightmap(heightmap);
    // The player always plays, so the trees always get their colliders.
    if (m_EnableTreeColliders)
        CreateTreeColliders();
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = GetTerrainData();
    KitSdk* sdk = GetPhysicsSDK();
    KitScene* scene = GetPhysicsScene();
    if (data == nullptr || sdk == nullptr || scene == nullptr || m_Shape == nullptr)
        return;
    const Vector3f size = HeightmapGetSize(data->m_Heightmap);
    const TreeDatabase& trees = data->m_TreeDatabase;

    const size_t prototypeCount = trees.m_TreePrototypes.size();
    dynamic_array<dynamic_array<TreeColliderRecord>> records(kMemTempAlloc);
    records.resize(prototypeCount, dynamic_array<TreeColliderRecord>(kMemTempAlloc));
    bool anyRecord = false;
    for (size_t p = 0; p < prototypeCount; ++p)
    {
        const int32_t prefabID = trees.m_TreePrototypes[p].prefab.instanceID;
        Object* prefab = prefabID != 0 ? ResolveObjectReference(prefabID) : nullptr;
        if (prefab == nullptr || !prefab->IsDerivedFrom(g_GameObjectClassRecord))
            continue;
        CollectTreeColliders(static_cast<GameObject&>(*prefab), records[p]);
        anyRecord = anyRecord || !records[p].empty();
    }
    if (!anyRecord)
        return;

    const dynamic_array<TreeInstance>& instances = trees.m_TreeInstances;
    const int side = TreeGridSide(instances.size());
    const int cellCount = side * side;
    m_TreeActors.resize(static_cast<size_t>(cellCount), nullptr);

    const KitPose actorPose(PositionOf(GetOwnTransform()), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    KitMaterial* material = KitMaterialOfShape();
    const uint8_t fieldFlags = m_Shape->getFlags();
    const float contactOffset = m_Shape->getContactOffset();
    const float restOffset = m_Shape->getRestOffset();
    const KitFilterData simulation = m_Shape->getSimulationFilterData();
    const KitFilterData query = m_Shape->getQueryFilterData();

    for (const TreeInstance& tree : instances)
    {
        const float x = UnitClamp(tree.position.x);
        const float y = UnitClamp(tree.position.y);
        const float z = UnitClamp(tree.position.z);
        const float cells = static_cast<float>(side);
        int cell = static_cast<int>(cells * z) * side + static_cast<int>(cells * x);
        cell = std::clamp(cell, 0, cellCount - 1);
        KitRigidStatic*& actor = m_TreeActors[static_cast<size_t>(cell)];
        if (actor == nullptr)
        {
            actor = sdk->createRigidStatic(actorPose);
            if (actor == nullptr)
            {
                LogTerrainColliderMessage(TerrainColliderMessages::kTreeActorFailed, kLogModeError, GetInstanceID());
                ReleaseTreeActors();
                return;
            }
            actor->userData = nullptr;
            scene->addActor(*actor);
        }
        if (tree.index < 0 || static_cast<size_t>(tree.index) >= prototypeCount || material == nullptr)
            continue;
        const Vector3f offset(size.x * x, size.y * y, size.z * z);
        const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreeColliderRecord& record : records[static_cast<size_t>(tree.index)])
        {
            const KitPose local(Vector3f(record.pose.p.x * scale.x + offset.x, record.pose.p.y * scale.y + offset.y,
                                         record.pose.p.z * scale.z + offset.z),
                                record.pose.q);
            const KitGeometryHolder geometry = TreeGeometry(*record.collider, scale);
            KitShape* shape =
                actor->createShape(geometry.any(), *material, kShapeSimulation | kShapeSceneQuery | kShapeVisualization);
            if (shape == nullptr)
            {
                LogTerrainColliderMessage(TerrainColliderMessages::kTreeShapeFailed, kLogModeError, 0);
                ReleaseTreeActors();
                return;
            }
            shape->setLocalPose(local);
            shape->setFlags(fieldFlags);
            shape->setContactOffset(contactOffset);
            shape->setRestOffset(restOffset);
            shape->userData = m_Shape->userData;
            shape->setSimulationFilterData(WithLayer(simulation, record.layer));
            shape->setQueryFilterData(WithLayer(query, record.layer));
        }
    }
}

void TerrainCollider::TransformChanged(uint32_t flags)
{
    Collider::TransformChanged(flags);
    if (m_Shape != nullptr)
        UpdateStaticActorPose();
}

void TerrainCollider::UpdateStaticActorPose()
{
    const KitPose pose(PositionOf(GetOwnTransform()), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    if (m_Shape != nullptr)
        m_Shape->getActor()->setGlobalPose(pose, true);
    for (KitRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

void TerrainCollider::ReleaseShape()
{
    Collider::ReleaseShape();
    ReleaseTreeActors();
    UnlinkFromHeightmap();
}

void TerrainCollider::ReleaseTreeActors()
{
    for (KitRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.free_memory();
}

void TerrainCollider::LinkToHeightmap(Heightmap& heightmap)
{
    TerrainColliderNode& head = heightmap.m_Colliders;
    if (head.next == &m_HeightmapNode)
        return;
    UnlinkFromHeightmap();
    m_HeightmapNode.previous = &head;
    m_HeightmapNode.next = head.next;
    head.next->previous = &m_HeightmapNode;
    head.next = &m_HeightmapNode;
}

void TerrainCollider::UnlinkFromHeightmap()
{
    // A heightmap that went first has already cut its nodes loose.
    if (m_HeightmapNode.previous != nullptr && m_HeightmapNode.next != nullptr)
    {
        m_HeightmapNode.previous->next = m_HeightmapNode.next;
        m_HeightmapNode.next->previous = m_HeightmapNode.previous;
    }
    m_HeightmapNode.previous = nullptr;
    m_HeightmapNode.next = nullptr;
}
