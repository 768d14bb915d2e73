#include "Runtime/Physics2D/PrimitiveColliders2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

constinit ClassRecord g_BoxCollider2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                    kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_CircleCollider2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                       kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_CapsuleCollider2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace PrimitiveColliders2DDetail
{
constexpr float kMinimumSize = 0.0001f;
constexpr float kMaximumRadius = 1000000.0f;
constexpr float kSizeTolerance = 1e-5f;
constexpr float kRadiusTolerance = 1e-6f;
// A capsule thinner than twice this radius builds nothing.
constexpr float kMinimumCapsuleRadiusSquared = 6.25e-6f;
// Where a capsule's long side is not longer than its short one, its centres stay this far apart.
constexpr float kDegenerateCapsuleGap = 1e-4f;

// The larger of the value and the minimum; NaN gives the minimum.
float AtLeastMinimumSize(float value)
{
    return value > kMinimumSize ? value : kMinimumSize;
}

// The consistency rule of box and capsule sizes.
Vector2f RepairedSize(const Vector2f& size)
{
    if (IsNonFinite2D(size.x) || IsNonFinite2D(size.y))
        return Vector2f(1.0f, 1.0f);
    return Vector2f(size.x < kMinimumSize ? kMinimumSize : size.x, size.y < kMinimumSize ? kMinimumSize : size.y);
}

float ClampRadius(float radius)
{
    if (!(radius > kMinimumSize))
        return kMinimumSize;
    return radius > kMaximumRadius ? kMaximumRadius : radius;
}

// A unit axis and its length; an axis shorter than the float epsilon keeps its raw vector and
// counts as length 0.
void NormaliseAxis(b2Vec2& axis, float& length)
{
    length = axis.Length();
    if (length < b2_epsilon)
    {
        length = 0.0f;
        return;
    }
    axis *= 1.0f / length;
}

b2Vec2 ToSolver(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}
// Version-1 colliders stored their offset as "m_Center"; a non-finite one reads as the origin.
template<class TransferFunction>
void TransferVersion1Center(TransferFunction& transfer, Vector2f& offset)
{
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            transfer.Transfer(offset, "m_Center");
            if (IsNonFinite2D(offset.x) || IsNonFinite2D(offset.y))
                offset = Vector2f(0.0f, 0.0f);
        }
    }
}
} // namespace PrimitiveColliders2DDetail

using namespace PrimitiveColliders2DDetail;

// ---- Box --------------------------------------------------------------------------------------------

BoxCollider2D::BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode), m_Size(1.0f, 1.0f) {}

const ClassRecord* BoxCollider2D::GetClassRecord() const
{
    return &g_BoxCollider2DClassRecord;
}

void BoxCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
{
    m_Offset = Vector2f(center.x, center.y);
    m_Size = Vector2f(2.0f * extent.x, 2.0f * extent.y);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = RepairedSize(m_Size);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TransferVersion1Center(transfer, m_Offset);
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D);

void BoxCollider2D::SetSize(const Vector2f& size)
{
    if (SqrMagnitude(size - m_Size) <= kSizeTolerance * kSizeTolerance)
        return;
    m_Size = Vector2f(AtLeastMinimumSize(size.x), AtLeastMinimumSize(size.y));
    RecreateCollider(true, nullptr);
}

void BoxCollider2D::CreateShapes(Rigidbody2D* ignoredBody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(ignoredBody, body, matrix);
    const float hx = m_Size.x * 0.5f;
    const float hy = m_Size.y * 0.5f;
    const Vector2f corners[4] = {
        ApplyMatrix(matrix, m_Offset.x - hx, m_Offset.y - hy),
        ApplyMatrix(matrix, m_Offset.x + hx, m_Offset.y - hy),
        ApplyMatrix(matrix, m_Offset.x + hx, m_Offset.y + hy),
        ApplyMatrix(matrix, m_Offset.x - hx, m_Offset.y + hy),
    };
    if (!IsValidSolverPolygon(corners, 4))
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    const b2Vec2 points[4] = {ToSolver(corners[0]), ToSolver(corners[1]), ToSolver(corners[2]), ToSolver(corners[3])};
    b2PolygonShape shape;
    shape.Set(points, 4);
    shape.m_radius = b2GetSkinRadius();
    b2FixtureDef def;
    FillFixtureDefaults(def, shape);
    CreateFixtures(matrix, def, body, nullptr);
}

void BoxCollider2D::ApplyPolygon2D(const Polygon2D& polygon)
{
    // An empty polygon has no rectangle: size and offset stay.
    if (polygon.GetTotalPointCount() == 0)
        return;
    Vector2f lower(INFINITY, INFINITY);
    Vector2f upper(-INFINITY, -INFINITY);
    for (int32_t p = 0; p < polygon.GetPathCount(); ++p)
    {
        for (const Vector2f& point : polygon.GetPath(p))
        {
            lower = Vector2f(fminf(lower.x, point.x), fminf(lower.y, point.y));
            upper = Vector2f(fmaxf(upper.x, point.x), fmaxf(upper.y, point.y));
        }
    }
    SetOffset((lower + upper) * 0.5f);
    const Vector2f size = upper - lower;
    if (SqrMagnitude(size - m_Size) > kSizeTolerance * kSizeTolerance)
    {
        m_Size = Vector2f(AtLeastMinimumSize(size.x), AtLeastMinimumSize(size.y));
        RecreateCollider(true, nullptr);
    }
}

// ---- Circle -----------------------------------------------------------------------------------------

CircleCollider2D::CircleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f)
{
}

const ClassRecord* CircleCollider2D::GetClassRecord() const
{
    return &g_CircleCollider2DClassRecord;
}

void CircleCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Radius = 0.5f;
}

void CircleCollider2D::ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
{
    m_Offset = Vector2f(center.x, center.y);
    m_Radius = ClampRadius(extent.x > extent.y ? extent.x : extent.y);
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = m_Radius < kMinimumSize ? kMinimumSize : (m_Radius > kMaximumRadius ? kMaximumRadius : m_Radius);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TransferVersion1Center(transfer, m_Offset);
    transfer.Transfer(m_Radius, "m_Radius");
}

IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D);

void CircleCollider2D::SetRadius(float radius)
{
    if (fabsf(radius - m_Radius) <= kRadiusTolerance)
        return;
    m_Radius = ClampRadius(radius);
    if (GetShapeCount() > 0)
        RecreateCollider(true, nullptr);
}

void CircleCollider2D::CreateShapes(Rigidbody2D* ignoredBody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(ignoredBody, body, matrix);
    // The lossy scale, not the matrix: a circle stays a circle under non-uniform scale.
    const Vector3f scale = GetTransform()->GetLossyScale();
    const float largest = fmaxf(fabsf(scale.x), fabsf(scale.y));
    b2CircleShape shape;
    shape.m_p = ToSolver(ApplyMatrix(matrix, m_Offset.x, m_Offset.y));
    shape.m_radius = ClampRadius(largest * m_Radius);
    b2FixtureDef def;
    FillFixtureDefaults(def, shape);
    CreateFixtures(matrix, def, body, nullptr);
}

// ---- Capsule ----------------------------------------------------------------------------------------

CapsuleCollider2D::CapsuleCollider2D(MemoryLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(0.5f, 1.0f), m_Direction(kDirectionVertical)
{
}

const ClassRecord* CapsuleCollider2D::GetClassRecord() const
{
    return &g_CapsuleCollider2DClassRecord;
}

void CapsuleCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kDirectionVertical;
}

void CapsuleCollider2D::ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
{
    m_Offset = Vector2f(center.x, center.y);
    m_Size = Vector2f(2.0f * extent.x, 2.0f * extent.y);
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = RepairedSize(m_Size);
    if (m_Direction != kDirectionVertical && m_Direction != kDirectionHorizontal)
        m_Direction = kDirectionVertical;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Direction, "m_Direction");
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D);

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    if (SqrMagnitude(size - m_Size) <= kSizeTolerance * kSizeTolerance)
        return;
    m_Size = Vector2f(AtLeastMinimumSize(size.x), AtLeastMinimumSize(size.y));
    RecreateCollider(true, nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateCollider(true, nullptr);
}

void CapsuleCollider2D::CreateShapes(Rigidbody2D* ignoredBody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(ignoredBody, body, matrix);
    const float hx = m_Size.x * 0.5f;
    const float hy = m_Size.y * 0.5f;
    const b2Vec2 left = ToSolver(ApplyMatrix(matrix, m_Offset.x - hx, m_Offset.y));
    const b2Vec2 right = ToSolver(ApplyMatrix(matrix, m_Offset.x + hx, m_Offset.y));
    const b2Vec2 bottom = ToSolver(ApplyMatrix(matrix, m_Offset.x, m_Offset.y - hy));
    const b2Vec2 top = ToSolver(ApplyMatrix(matrix, m_Offset.x, m_Offset.y + hy));
    b2Vec2 across = right - left;
    b2Vec2 along = top - bottom;
    float width;
    float height;
    NormaliseAxis(across, width);
    NormaliseAxis(along, height);

    float radius;
    b2Vec2 first;
    b2Vec2 second;
    if (m_Direction == kDirectionVertical)
    {
        radius = width * 0.5f;
        const float inset = height > width ? radius : (height - kDegenerateCapsuleGap) * 0.5f;
        first = bottom + inset * along;
        second = top - inset * along;
    }
    else
    {
        radius = height * 0.5f;
        const float inset = width > height ? radius : (width - kDegenerateCapsuleGap) * 0.5f;
        first = left + inset * across;
        second = right - inset * across;
    }
    if (radius * radius < kMinimumCapsuleRadiusSquared)
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    b2CapsuleShape shape;
    shape.Set(radius, first, second);
    b2FixtureDef def;
    FillFixtureDefaults(def, shape);
    CreateFixtures(matrix, def, body, nullptr);
}
