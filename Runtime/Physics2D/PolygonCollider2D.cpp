#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Platform/Tess2/Tess2.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"

#include <cmath>

constinit ClassRecord g_PolygonCollider2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace PolygonCollider2DDetail
{
// Consecutive points closer than this (squared) are one vertex.
constexpr float kPolygonWeldDistanceSquared = 6.25e-6f;
// A path reaching farther than this (squared, about 1e6 from the body origin) is dropped whole.
constexpr float kPolygonMaximumSquaredReach = 1e12f;
constexpr int32_t kPolygonPieceSize = 8;
constexpr int32_t kPolygonDefaultSides = 5;
constexpr float kSpriteOutlineDetail = 0.25f;
constexpr uint8_t kSpriteOutlineAlphaTolerance = 200;

// Like the edge collider: a short path's points stay on the stack.
constexpr int32_t kPolygonStackPoints = 240;

struct TessellatorOwner
{
    TessTesselator* tess;
    ~TessellatorOwner()
    {
        if (tess != nullptr)
            tessDeleteTess(tess);
    }
};

// Transforms, welds and adds one path; false when it is dropped.
bool AddPath(TessTesselator& tess, const Polygon2DPath& path, const Vector2f& offset, const Matrix4x4f& m)
{
    const int32_t count = static_cast<int32_t>(path.size());
    Vector2f stackPoints[kPolygonStackPoints];
    std::vector<Vector2f> heapPoints;
    Vector2f* kept = stackPoints;
    if (count > kPolygonStackPoints)
    {
        heapPoints.resize(static_cast<size_t>(count));
        kept = heapPoints.data();
    }
    int32_t keptCount = 0;
    for (const Vector2f& point : path)
    {
        const Vector3f placed = m.MultiplyPoint3(Vector3f(point.x + offset.x, point.y + offset.y, 0.0f));
        if (IsNonFinite2D(placed.x) || IsNonFinite2D(placed.y) || IsNonFinite2D(placed.z) ||
            placed.x * placed.x + placed.y * placed.y + placed.z * placed.z > kPolygonMaximumSquaredReach)
            return false;
        const Vector2f flat(placed.x, placed.y);
        if (keptCount > 0)
        {
            const Vector2f step = flat - kept[keptCount - 1];
            if (step.x * step.x + step.y * step.y <= kPolygonWeldDistanceSquared)
                continue;
        }
        kept[keptCount++] = flat;
    }
    if (keptCount < 3)
        return false;
    tessAddContour(&tess, 2, kept, static_cast<int>(sizeof(Vector2f)), keptCount);
    return true;
}
} // namespace PolygonCollider2DDetail

using namespace PolygonCollider2DDetail;

PolygonCollider2D::PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    m_Points.SetPathCount(0);
}

const ClassRecord* PolygonCollider2D::GetClassRecord() const
{
    return &g_PolygonCollider2DClassRecord;
}

void PolygonCollider2D::InitializeClass()
{
    RegisterRenamedField("PolygonCollider2D", "m_Poly", "m_Points");
}

void PolygonCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::PostReset()
{
    Collider2D::PostReset();
    if (m_Points.GetPathCount() == 0)
        CreatePrimitive(kPolygonDefaultSides, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

bool PolygonCollider2D::ResetFromSprite()
{
    GameObject* gameObject = GetGameObject();
    const SpriteRenderer* renderer =
        gameObject != nullptr ? static_cast<const SpriteRenderer*>(gameObject->FindComponentOfType(g_SpriteRendererClassRecord))
                              : nullptr;
    const int32_t spriteID = renderer != nullptr ? renderer->GetSprite() : 0;
    Object* object = spriteID != 0 ? Object::FindByInstanceID(spriteID) : nullptr;
    if (object == nullptr && spriteID != 0)
        object = ReadObjectByInstanceID(spriteID);
    if (object == nullptr || !object->IsDerivedFrom(g_SpriteClassRecord))
        return false;
    // The sprite's opaque pixels, traced coarsely with their holes.
    m_Points.GenerateFromSprite(*static_cast<Sprite*>(object), Vector2f(0.0f, 0.0f), kSpriteOutlineDetail,
                                kSpriteOutlineAlphaTolerance, true);
    return m_Points.GetPathCount() > 0;
}

void PolygonCollider2D::ResetFromRenderer(const Vector3f& center, const Vector3f& extent)
{
    if (ResetFromSprite())
        return;
    float size = fmaxf(extent.x, extent.y);
    if (!(size > 0.0f))
        size = 1.0f;
    CreatePrimitive(kPolygonDefaultSides, Vector2f(size, size), Vector2f(center.x, center.y), false);
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.ZeroNonFinitePoints();
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points");
}

IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D);

void PolygonCollider2D::OnPathsChanged()
{
    m_Points.ZeroNonFinitePoints();
    RecreateCollider(true, nullptr);
}

void PolygonCollider2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool apply)
{
    m_Points.GenerateEllipse(sides, scale, offset);
    if (apply)
        OnPathsChanged();
}

void PolygonCollider2D::ApplyPolygon2D(const Polygon2D& polygon)
{
    // Nothing to copy from: the outline stays as it is, as the edge collider does.
    if (polygon.GetPathCount() < 1)
        return;
    m_Points.SetPath(0, polygon.GetPath(0));
    OnPathsChanged();
}

bool PolygonCollider2D::Decompose(const Matrix4x4f& colliderToBody, std::vector<b2PolygonShape>& pieces)
{
    TessellatorOwner owner{tessNewTess(nullptr)};
    if (owner.tess == nullptr)
        return false;
    bool added = false;
    for (int32_t i = 0; i < m_Points.GetPathCount(); ++i)
    {
        const Polygon2DPath& path = m_Points.GetPath(i);
        if (path.size() >= 3)
            added = AddPath(*owner.tess, path, m_Offset, colliderToBody) || added;
    }
    if (!added || !tessTesselate(owner.tess, TESS_WINDING_ODD, TESS_POLYGONS, kPolygonPieceSize, 2, nullptr))
        return false;
    const int32_t elementCount = tessGetElementCount(owner.tess);
    const int32_t* elements = tessGetElements(owner.tess);
    const float* vertices = tessGetVertices(owner.tess);
    for (int32_t e = 0; e < elementCount; ++e)
    {
        Vector2f collected[kPolygonPieceSize];
        int32_t count = 0;
        for (int32_t k = 0; k < kPolygonPieceSize; ++k)
        {
            const int32_t index = elements[e * kPolygonPieceSize + k];
            if (index == TESS_UNDEF)
                break;
            const Vector2f vertex(vertices[index * 2], vertices[index * 2 + 1]);
            if (count > 0)
            {
                const Vector2f step = vertex - collected[count - 1];
                if (step.x * step.x + step.y * step.y <= kPolygonWeldDistanceSquared)
                    continue;
            }
            collected[count++] = vertex;
        }
        if (count < 3 || !IsValidSolverPolygon(collected, count))
        {
            SetErrorState(kCollider2DPartialShape);
            continue;
        }
        b2Vec2 solverPoints[kPolygonPieceSize];
        for (int32_t k = 0; k < count; ++k)
            solverPoints[k] = b2Vec2(collected[k].x, collected[k].y);
        pieces.emplace_back();
        pieces.back().Set(solverPoints, count);
    }
    return !pieces.empty();
}

void PolygonCollider2D::CreateShapes(Rigidbody2D* ignoredBody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (m_Points.GetPathCount() < 1 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndPose(ignoredBody, body, matrix);
    std::vector<b2PolygonShape> pieces;
    if (!Decompose(matrix, pieces))
    {
        SetErrorState(kCollider2DNoShape);
        return;
    }
    std::vector<const b2Shape*> shapes;
    shapes.reserve(pieces.size());
    for (const b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef def;
    FillFixtureDefaults(def, pieces.front());
    CreateFixtures(matrix, def, body, &shapes);
}
