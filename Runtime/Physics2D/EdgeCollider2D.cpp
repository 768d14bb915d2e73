#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Polygon2D.h"

#include <vector>

constinit ClassRecord g_EdgeCollider2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace EdgeCollider2DDetail
{
// Consecutive points closer than this (squared) are one point to the solver.
constexpr float kEdgeWeldDistanceSquared = 5.025e-5f;
// A renderer narrower than this in x gives the unit segment.
constexpr float kEdgeMinimumRendererExtent = 5.025e-5f;
// Transformed points up to this many stay on the stack.
constexpr int32_t kEdgeStackPoints = 240;

Vector2f FinitePoint(const Vector2f& point)
{
    return IsNonFinite2D(point.x) || IsNonFinite2D(point.y) ? Vector2f(0.0f, 0.0f) : point;
}
} // namespace EdgeCollider2DDetail

using namespace EdgeCollider2DDetail;

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemDynamicArray)
{
    SetDefaultPoints();
}

const ClassRecord* EdgeCollider2D::GetClassRecord() const
{
    return &g_EdgeCollider2DClassRecord;
}

void EdgeCollider2D::SetDefaultPoints()
{
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    SetDefaultPoints();
}

void EdgeCollider2D::ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
{
    if (extent.x < kEdgeMinimumRendererExtent)
    {
        SetDefaultPoints();
        return;
    }
    const Vector2f points[2] = {Vector2f(center.x - extent.x, center.y), Vector2f(center.x + extent.x, center.y)};
    SetPoints(points, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    for (Vector2f& point : m_Points)
        point = FinitePoint(point);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D);

bool EdgeCollider2D::SetPoints(const Vector2f* points, int32_t count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.clear();
    for (int32_t i = 0; i < count; ++i)
        m_Points.push_back(FinitePoint(points[i]));
    RecreateCollider(true, nullptr);
    return true;
}

void EdgeCollider2D::ApplyPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() < 1 || polygon.GetPath(0).size() < 2)
        return;
    const Polygon2DPath& path = polygon.GetPath(0);
    SetPoints(path.data(), static_cast<int32_t>(path.size()));
}

void EdgeCollider2D::CreateShapes(Rigidbody2D* ignoredBody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    const int32_t count = GetPointCount();
    if (count < 2)
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(ignoredBody, body, matrix);

    // Most edges are short: their points stay on the stack.
    b2Vec2 stackPoints[kEdgeStackPoints];
    std::vector<b2Vec2> heapPoints;
    b2Vec2* kept = stackPoints;
    if (count > kEdgeStackPoints)
    {
        heapPoints.resize(static_cast<size_t>(count));
        kept = heapPoints.data();
    }
    int32_t keptCount = 0;
    for (const Vector2f& point : m_Points)
    {
        const Vector2f placed = ApplyMatrix(matrix, point.x + m_Offset.x, point.y + m_Offset.y);
        const b2Vec2 solverPoint(placed.x, placed.y);
        if (keptCount > 0 && b2DistanceSquared(solverPoint, kept[keptCount - 1]) <= kEdgeWeldDistanceSquared)
            continue;
        kept[keptCount++] = solverPoint;
    }
    if (keptCount < 2)
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    b2ChainShape chain;
    chain.CreateChain(kept, keptCount);
    const std::vector<const b2Shape*> shapes = {&chain};
    b2FixtureDef def;
    FillFixtureDefaults(def, chain);
    CreateFixtures(matrix, def, body, &shapes);
}
