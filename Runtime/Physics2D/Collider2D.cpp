#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace Collider2DDetail
{
// Every text the colliders print.
const char* const kCollider2DSource = "Runtime/Physics2D/Collider2D";
const char* const kDensityNeedsAutoMass =
    "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";

constexpr float kMaximumDensity = 1000000.0f;
// Changes of the offset and of the collider-to-body pose up to this are ignored.
constexpr float kPoseTolerance = 1e-5f;
// A contact the one-way platform effector lets pass keeps this flag; waking ignores it.
constexpr uint32_t kKeptDisabledContactFlag = 0x40;
// Transform change kinds.
constexpr uint32_t kChangePosition = 1;
constexpr uint32_t kChangeRotation = 2;
constexpr uint32_t kChangeScale = 8;
constexpr uint32_t kChangeParent = 0x40;

Transform* TransformOfObject(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

Rigidbody2D* RigidbodyOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->FindComponentOfType(g_Rigidbody2DClassRecord))
                                 : nullptr;
}

// The body of a Rigidbody2D that may carry fixtures: not the ignored one, active, with a body.
Rigidbody2D* QualifyingRigidbody(const GameObject* gameObject, const Rigidbody2D* ignoredBody)
{
    Rigidbody2D* rigidbody = RigidbodyOf(gameObject);
    if (rigidbody == nullptr || rigidbody == ignoredBody || !gameObject->IsActive() || rigidbody->GetBody() == nullptr)
        return nullptr;
    return rigidbody;
}

void WakeSolverBody(b2Body& body)
{
    if (body.GetType() == b2_staticBody)
    {
        body.m_flags &= static_cast<uint16_t>(~b2Body::e_awakeFlag);
        body.m_sleepTime = 0.0f;
        body.m_linearVelocity.SetZero();
        body.m_angularVelocity = 0.0f;
        body.m_force.SetZero();
        body.m_torque = 0.0f;
        return;
    }
    if (!body.IsAwake())
    {
        body.m_flags |= b2Body::e_awakeFlag;
        body.m_sleepTime = 0.0f;
    }
}

bool TransformMessagesEnabled()
{
    PhysicsManager2D* manager = IsPhysics2DModuleInitialized() ? GetPhysicsManager2D() : nullptr;
    return manager == nullptr || manager->GetColliderTransformMessages();
}

void HandleColliderTransformChanged(Object* receiver, int, MessageData* data)
{
    const uint32_t mask = data != nullptr ? static_cast<uint32_t>(data->GetInt()) : (kChangePosition | kChangeRotation);
    static_cast<Collider2D*>(receiver)->TransformChanged(mask);
}

void HandleColliderLayersChanged(Object* receiver, int, MessageData*)
{
    static_cast<Collider2D*>(receiver)->RefreshContacts();
}

void HandleSetPolygon2D(Object* receiver, int, MessageData* data)
{
    if (data == nullptr || data->GetPointer<Polygon2D>() == nullptr)
        return;
    static_cast<Collider2D*>(receiver)->ApplyPolygon2D(*data->GetPointer<Polygon2D>());
}
bool IsEffector(const Object* object)
{
    return object != nullptr && object->GetClassRecord()->IsDerivedFrom(g_Effector2DClassRecord);
}

void HandleDidAddComponent(Object* receiver, int, MessageData* data)
{
    Component* added = data != nullptr ? data->GetPointer<Component>() : nullptr;
    if (IsEffector(added))
        static_cast<Collider2D*>(receiver)->SetEffector(static_cast<Effector2D*>(added));
}

void HandleDidRemoveComponent(Object* receiver, int, MessageData* data)
{
    Component* removed = data != nullptr ? data->GetPointer<Component>() : nullptr;
    if (IsEffector(removed))
        static_cast<Collider2D*>(receiver)->SetEffector(nullptr);
}

void ForgetIgnoredPairs(const Collider2D& collider)
{
    if (Physics2DInterface* manager = GetPhysics2DInterface())
        static_cast<PhysicsManager2D*>(manager)->RemoveIgnoredPairsOfCollider(collider);
}
} // namespace Collider2DDetail

using namespace Collider2DDetail;

bool IsNonFinite2D(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false), m_Offset(0.0f, 0.0f),
      m_ErrorState(kCollider2DNoError), m_Effector(nullptr), m_BodyScale(0.0f, 0.0f, 0.0f)
{
    m_ColliderToBody.MakeIdentity();
}

// A destroyed collider, even one destroyed while inactive, must leave no pair behind: the pair
// table hashes its colliders' instance ids.
Collider2D::~Collider2D()
{
    ForgetIgnoredPairs(*this);
    Physics2DForgetColliderContacts(*this);
}

const ClassRecord* Collider2D::GetClassRecord() const
{
    return &g_Collider2DClassRecord;
}

void Collider2D::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_Collider2DClassRecord, kOnTransformChanged, &HandleColliderTransformChanged,
                           kOnTransformChanged.parameterType);
    table.RegisterCallback(g_Collider2DClassRecord, kOnLayersChanged, &HandleColliderLayersChanged, nullptr);
    table.RegisterCallback(g_Collider2DClassRecord, kOnSetPolygon2D, &HandleSetPolygon2D, kOnSetPolygon2D.parameterType);
    table.RegisterCallback(g_Collider2DClassRecord, kOnDidAddComponent, &HandleDidAddComponent,
                           &g_ComponentClassRecord);
    table.RegisterCallback(g_Collider2DClassRecord, kOnDidRemoveComponent, &HandleDidRemoveComponent,
                           &g_ComponentClassRecord);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

IMPLEMENT_OBJECT_SERIALIZE(Collider2D);

void Collider2D::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    PhysicsMaterial2DReference material = m_Material;
    transfer.Transfer(material, "m_Material");
    if (transfer.IsWritingBack())
        m_Material = material;
}

void Collider2D::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_Density = 1.0f;
    m_Material.instanceID = 0;
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::PostReset()
{
    Behaviour::PostReset();
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    if (gameObject != nullptr && GetRendererLocalAABB(*gameObject, bounds))
        ResetFromRenderer(bounds.m_Center, bounds.m_Extent);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Density = m_Density < 0.0f ? 0.0f : (m_Density > kMaximumDensity ? kMaximumDensity : m_Density);
    if (IsNonFinite2D(m_Offset.x) || IsNonFinite2D(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

Transform* Collider2D::GetTransform() const
{
    return TransformOfObject(GetGameObject());
}

bool Collider2D::IsLive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void Collider2D::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_Effector = static_cast<Effector2D*>(gameObject->FindComponentOfType(g_Effector2DClassRecord));
    if (mode == 0 || (mode & (kAfterLoadCreatedByCode | kAfterLoadAnimatedProperty)) != 0)
    {
        WakeTouchingBodies();
        if (GetEnabled())
        {
            DestroyFixtures(true);
            CreateShapes(nullptr);
        }
        else
        {
            DestroyFixtures(false);
        }
        if (Rigidbody2D* rigidbody = FindAttachedRigidbody(false))
            rigidbody->WakeBody();
    }
}

void Collider2D::AddToManager()
{
    if (m_Fixtures.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

void Collider2D::Deactivate(int mode)
{
    RemoveFromManagerIfAdded(mode);
    DestroyFixtures(false);
    ForgetIgnoredPairs(*this);
    Behaviour::Deactivate(mode);
}

// ---- Bodies and fixtures --------------------------------------------------------------------------

void Collider2D::FindBodyAndPose(Rigidbody2D* ignoredBody, b2Body*& body, Matrix4x4f& colliderToBody) const
{
    Transform* transform = GetTransform();
    Rigidbody2D* rigidbody = QualifyingRigidbody(GetGameObject(), ignoredBody);
    for (Transform* node = transform != nullptr ? transform->GetParent() : nullptr; rigidbody == nullptr && node != nullptr;
         node = node->GetParent())
        rigidbody = QualifyingRigidbody(node->GetGameObject(), ignoredBody);

    const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f().MakeIdentity();
    if (rigidbody == nullptr)
    {
        body = GetPhysics2DGroundBody();
        colliderToBody = localToWorld;
        return;
    }
    body = rigidbody->GetBody();
    Transform* bodyTransform = TransformOfObject(rigidbody->GetGameObject());
    Vector3f position;
    Quaternionf rotation;
    bodyTransform->GetPositionAndRotation(position, rotation);
    const float angle = Physics2DAngleOf(rotation) * 0.5f;
    // The body frame turns about z only: the rigidbody's tilt about other axes stays in the matrix.
    const Quaternionf aboutZ(0.0f, 0.0f, sinf(angle), cosf(angle));
    Matrix4x4f bodyToWorldInverse;
    bodyToWorldInverse.MakeTRInverse(position, aboutZ);
    MultiplyMatrices4x4(bodyToWorldInverse, localToWorld, colliderToBody);
}

void Collider2D::StoreBodyScale(b2Body* body)
{
    Rigidbody2D* owner = body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
    Transform* transform = owner != nullptr ? TransformOfObject(owner->GetGameObject()) : nullptr;
    m_BodyScale = transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

void Collider2D::CreateFixtures(const Matrix4x4f& colliderToBody, b2FixtureDef& def, b2Body* body,
                                const std::vector<const b2Shape*>* shapes)
{
    if (!IsLive() || body == nullptr)
        return;
    GetMaterialProperties(def.friction, def.restitution);
    Rigidbody2D* owner = static_cast<Rigidbody2D*>(body->GetUserData());
    def.density = owner != nullptr && owner->GetUseAutoMass() && owner->GetBodyType() == kBodyTypeDynamic ? m_Density : 1.0f;
    def.userData = this;
    def.isSensor = m_IsTrigger;
    // A locked world (inside its step) yields no fixture: nothing empty enters the list.
    if (shapes != nullptr)
    {
        for (const b2Shape* shape : *shapes)
        {
            b2FixtureDef copy = def;
            copy.shape = shape;
            if (b2Fixture* fixture = body->CreateFixture(&copy, false))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (b2Fixture* fixture = body->CreateFixture(&def, true))
    {
        m_Fixtures.push_back(fixture);
    }
    body->ResetMassData();
    m_ColliderToBody = colliderToBody;
    StoreBodyScale(body);
}

void Collider2D::DestroyFixtures(bool keepContactState)
{
    if (!m_Fixtures.empty())
    {
        // Marked before the fixtures go, so that the ends their destruction reports neither exit
        // nor drop a touch that the rebuilt shapes may take up again.
        Physics2DSetColliderContactState(*this, keepContactState ? kContactStateChanged : kContactStateNone);
        b2Body* body = m_Fixtures.front()->GetBody();
        for (b2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Fixtures.clear();
        m_Fixtures.shrink_to_fit();
    }
    m_ErrorState = kCollider2DNoError;
    m_ColliderToBody.MakeIdentity();
}

void Collider2D::RecreateCollider(bool keepContactState, Rigidbody2D* ignoredBody)
{
    WakeTouchingBodies();
    const bool live = IsLive();
    if (keepContactState)
    {
        if (live)
        {
            DestroyFixtures(true);
            CreateShapes(ignoredBody);
        }
        else
        {
            DestroyFixtures(false);
        }
        return;
    }
    DestroyFixtures(false);
    if (live)
        CreateShapes(ignoredBody);
}

void Collider2D::Rebuild()
{
    WakeTouchingBodies();
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        DestroyFixtures(true);
        CreateShapes(nullptr);
    }
    else
    {
        DestroyFixtures(false);
    }
}

b2Body* Collider2D::GetBody() const
{
    if (m_Fixtures.empty())
        return nullptr;
    b2Fixture* first = m_Fixtures.front();
    return first->m_body;
}

Rigidbody2D* Collider2D::FindAttachedRigidbody(bool search) const
{
    if (b2Body* body = GetBody())
        return static_cast<Rigidbody2D*>(body->GetUserData());
    if (!search)
        return nullptr;
    for (Transform* node = GetTransform(); node != nullptr; node = node->GetParent())
    {
        if (Rigidbody2D* rigidbody = RigidbodyOf(node->GetGameObject()))
            return rigidbody;
    }
    return RigidbodyOf(GetGameObject());
}

void Collider2D::RefreshContacts()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (b2Body* body = GetBody())
        body->SetAwake(body->GetType() != b2_staticBody);
}

void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetBody();
    if (body == nullptr)
        return;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_flags & kKeptDisabledContactFlag) != 0)
            continue;
        WakeSolverBody(*contact->GetFixtureA()->GetBody());
        WakeSolverBody(*contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::TransformChanged(uint32_t changeMask)
{
    if (!IsAddedToManager() || !TransformMessagesEnabled())
        return;
    if ((changeMask & kChangeParent) != 0)
    {
        b2Body* body = GetBody();
        const Rigidbody2D* attached = body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
        if (attached != FindRigidbody2DInParents(GetGameObject(), nullptr))
        {
            Rebuild();
            return;
        }
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(nullptr, body, matrix);
    Rigidbody2D* owner = body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
    Transform* ownerTransform = owner != nullptr ? TransformOfObject(owner->GetGameObject()) : nullptr;
    const Vector3f scale = ownerTransform != nullptr ? ownerTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f scaleChange = scale - m_BodyScale;
    bool same = Dot(scaleChange, scaleChange) <= kPoseTolerance * kPoseTolerance;
    for (int i = 0; same && i < 16; ++i)
        same = fabsf(matrix[i] - m_ColliderToBody[i]) <= kPoseTolerance;
    if (same)
        return;
    if ((changeMask & (kChangeScale | kChangePosition | kChangeRotation)) != 0)
        Rebuild();
}

// ---- Settings -------------------------------------------------------------------------------------

void Collider2D::SetDensity(float density)
{
    b2Body* body = GetBody();
    Rigidbody2D* owner = body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
    if (owner == nullptr || !owner->GetUseAutoMass() || owner->GetBodyType() != kBodyTypeDynamic)
    {
        EmitLogMessage(kDensityNeedsAutoMass, 0, kCollider2DSource, 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    m_Density = density < 0.0f ? 0.0f : (density > kMaximumDensity ? kMaximumDensity : density);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->m_density = m_Density;
    body->ResetMassData();
    body->SetAwake(body->GetType() != b2_staticBody);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    Rebuild();
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const Vector2f change = offset - m_Offset;
    if (SqrMagnitude(change) <= kPoseTolerance * kPoseTolerance)
        return;
    m_Offset = offset;
    Rebuild();
}

void Collider2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material.instanceID = materialInstanceID;
    UpdateMaterial();
}

void Collider2D::UpdateMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction;
    float bounciness;
    GetMaterialProperties(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->m_friction = friction;
        fixture->m_restitution = bounciness;
    }
}

void Collider2D::GetMaterialProperties(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material.instanceID != 0 ? PhysicsMaterial2D::FromInstanceID(m_Material.instanceID) : nullptr;
    if (material == nullptr)
    {
        const Rigidbody2D* rigidbody = FindAttachedRigidbody(true);
        const int32_t id = rigidbody != nullptr ? rigidbody->GetSharedMaterial() : 0;
        material = id != 0 ? PhysicsMaterial2D::FromInstanceID(id) : nullptr;
    }
    if (material == nullptr)
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        const int32_t id = settings != nullptr ? settings->GetDefaultMaterialInstanceID() : 0;
        material = id != 0 ? PhysicsMaterial2D::FromInstanceID(id) : nullptr;
    }
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

float Collider2D::GetFriction() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures.front()->m_friction;
    float friction;
    float bounciness;
    GetMaterialProperties(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures.front()->m_restitution;
    float friction;
    float bounciness;
    GetMaterialProperties(friction, bounciness);
    return bounciness;
}

void Collider2D::GetBounds(Vector3f& center, Vector3f& extent) const
{
    Transform* transform = GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Fixtures.empty())
    {
        center = position;
        extent = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const b2Transform& xf = m_Fixtures.front()->GetBody()->GetTransform();
    b2Vec2 lower(b2_maxFloat, b2_maxFloat);
    b2Vec2 upper(-b2_maxFloat, -b2_maxFloat);
    for (b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, xf, child, true);
            lower = b2Min(lower, box.lowerBound);
            upper = b2Max(upper, box.upperBound);
        }
    }
    center = Vector3f((lower.x + upper.x) * 0.5f, (lower.y + upper.y) * 0.5f, position.z);
    extent = Vector3f((upper.x - lower.x) * 0.5f, (upper.y - lower.y) * 0.5f, 0.0f);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (b2Fixture* fixture : m_Fixtures)
    {
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

Vector2f Collider2D::ApplyMatrix(const Matrix4x4f& m, float x, float y)
{
    return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3));
}

void Collider2D::FillFixtureDefaults(b2FixtureDef& def, const b2Shape& shape)
{
    def.shape = &shape;
    def.userData = nullptr;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.filter = b2Filter();
}

// ---- Polygon validity ---------------------------------------------------------------------------

bool IsValidSolverPolygon(const Vector2f* points, int32_t count)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 solverPoints[b2_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i)
        solverPoints[i] = b2Vec2(points[i].x, points[i].y);
    return b2PolygonShape::Validate(solverPoints, count);
}
