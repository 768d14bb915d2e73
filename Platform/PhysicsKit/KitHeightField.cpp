// Height fields: the samples, the solver's terrain shape over them, and the exact overlap of a
// convex geometry with the field's triangles.
#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>

namespace PhysicsKit
{
bool KitHeightFieldDesc::isValid() const
{
    return nbRows > 0 && nbColumns > 0 && samples != nullptr && IsFinite(thickness);
}

bool KitHeightFieldGeometry::isValid() const
{
    return heightField != nullptr && IsFinite(heightScale) && IsFinite(rowScale) && IsFinite(columnScale) &&
           heightScale > 0.0f && rowScale >= 1e-4f && columnScale >= 1e-4f;
}

namespace Detail
{
HeightFieldImpl::HeightFieldImpl(SdkImpl& sdk, const KitHeightFieldDesc& desc)
    : m_Sdk(sdk), m_Rows(desc.nbRows), m_Columns(desc.nbColumns), m_Thickness(desc.thickness)
{
    const int count = static_cast<int>(m_Rows * m_Columns);
    m_Heights.resize(count);
    m_Materials.resize(count);
    for (int i = 0; i < count; ++i)
    {
        m_Heights[i] = desc.samples[i].height;
        m_Materials[i] = desc.samples[i].materialIndex;
    }
    MeasureRange();
}

void HeightFieldImpl::MeasureRange()
{
    m_MinHeight = m_Heights[0];
    m_MaxHeight = m_Heights[0];
    for (int i = 1; i < m_Heights.size(); ++i)
    {
        m_MinHeight = m_Heights[i] < m_MinHeight ? m_Heights[i] : m_MinHeight;
        m_MaxHeight = m_Heights[i] > m_MaxHeight ? m_Heights[i] : m_MaxHeight;
    }
}

void HeightFieldImpl::release()
{
    if (m_Released)
        return;
    m_Released = true;
    if (m_Users.size() == 0)
    {
        m_Sdk.m_HeightFields.remove(this);
        delete this;
    }
}

void HeightFieldImpl::RemoveUser(ShapeImpl& shape)
{
    m_Users.remove(&shape);
    if (m_Released && m_Users.size() == 0)
    {
        m_Sdk.m_HeightFields.remove(this);
        delete this;
    }
}

int16_t HeightFieldImpl::getSampleHeight(uint32_t row, uint32_t column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return 0;
    return m_Heights[static_cast<int>(row * m_Columns + column)];
}

uint8_t HeightFieldImpl::getSampleMaterial(uint32_t row, uint32_t column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return 0;
    return m_Materials[static_cast<int>(row * m_Columns + column)];
}

bool HeightFieldImpl::modifySamples(uint32_t startRow, uint32_t startColumn, const KitHeightFieldDesc& desc)
{
    if (!desc.isValid() || startRow >= m_Rows || startColumn >= m_Columns || desc.nbRows > m_Rows - startRow ||
        desc.nbColumns > m_Columns - startColumn)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                    "KitHeightField::modifySamples: the rectangle is not valid or reaches past the field");
        return false;
    }
    for (uint32_t r = 0; r < desc.nbRows; ++r)
    {
        for (uint32_t c = 0; c < desc.nbColumns; ++c)
        {
            const KitHeightFieldSample& sample = desc.samples[r * desc.nbColumns + c];
            const int index = static_cast<int>((startRow + r) * m_Columns + startColumn + c);
            m_Heights[index] = sample.height;
            m_Materials[index] = sample.materialIndex;
        }
    }
    MeasureRange();
    // The solver shapes were made for the old height range: each user makes its own again, which
    // also moves its bounds and starts its pairs over.
    for (int i = 0; i < m_Users.size(); ++i)
    {
        ShapeImpl& shape = *m_Users[i];
        const KitGeometryHolder geometry = shape.m_Geometry;
        shape.RemakeCollisionShape(geometry.any());
    }
    return true;
}

namespace
{
// The solver's flag that turns its cells' split to the (r, c)-(r + 1, c + 1) diagonal.
constexpr bool kSplitAlongRowAndColumn = true;

// The solver's terrain shape with the solid below its surface: its bounds reach that far down, so
// bodies sunk into the solid still meet it in the broad phase. Its cells are split along the
// diagonal from sample (r, c) to (r + 1, c + 1), as the terrain samples and draws its heights: the
// solver's own split runs along the other diagonal, and on rugged ground the two surfaces lie up to
// half a cell's height step apart. The solver's x is the column, so its flipped edge is ours.
class SolidHeightFieldShape final : public btHeightfieldTerrainShape
{
public:
    SolidHeightFieldShape(int columns, int rows, const int16_t* heights, float minimum, float maximum, float depth)
        : btHeightfieldTerrainShape(columns, rows, heights, 1.0f, minimum, maximum, 2, PHY_SHORT, kSplitAlongRowAndColumn),
          m_Depth(depth)
    {
    }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btHeightfieldTerrainShape::getAabb(t, aabbMin, aabbMax);
        // The solver's z is the field's up.
        const btVector3 down = t.getBasis().getColumn(2) * -m_Depth;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (down[axis] < 0.0f)
                aabbMin[axis] += down[axis];
            else
                aabbMax[axis] += down[axis];
        }
    }

private:
    float m_Depth;
};
} // namespace

float HeightFieldImpl::SolidDepth() const
{
    return m_Thickness < 0.0f ? -m_Thickness : 0.0f;
}

btCollisionShape* HeightFieldImpl::CreateSolverShape(const KitHeightFieldGeometry& geometry) const
{
    // Columns are the solver's fast axis (its x), rows its y, heights its z.
    btHeightfieldTerrainShape* shape =
        new SolidHeightFieldShape(static_cast<int>(m_Columns), static_cast<int>(m_Rows), &m_Heights[0],
                                  static_cast<float>(m_MinHeight), static_cast<float>(m_MaxHeight),
                                  SolidDepth());
    shape->setLocalScaling(btVector3(geometry.columnScale, geometry.rowScale, geometry.heightScale));
    return shape;
}

btTransform HeightFieldImpl::SolverFrame(const KitHeightFieldGeometry& geometry) const
{
    // Solver x, y, z are the field's z, x, y: a rotation, so the solver's triangles keep their
    // facing. The solver centres the shape on its bounds.
    const btMatrix3x3 basis(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    const btVector3 centre(0.5f * static_cast<float>(m_Rows - 1) * geometry.rowScale,
                           0.5f * (static_cast<float>(m_MinHeight) + static_cast<float>(m_MaxHeight)) *
                               geometry.heightScale,
                           0.5f * static_cast<float>(m_Columns - 1) * geometry.columnScale);
    return btTransform(basis, centre);
}

namespace
{
// Tests each triangle near the convex shape until one overlaps it.
struct TriangleOverlapTest : btTriangleCallback
{
    const btConvexShape* convex;
    btTransform convexInShape;
    bool found = false;

    void processTriangle(btVector3* triangle, int, int) override
    {
        if (found)
            return;
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        shape.setMargin(0.0f);
        // The solver's distance takes shapes within a tenth of a millimetre for touching: a box,
        // with no margin to stand for that, is held to its exact faces.
        FlatSolid box, face;
        const btVector3 origin = convexInShape.getOrigin();
        if (MakeFlatSolid(*convex, convexInShape, origin, box) &&
            MakeFlatSolid(shape, btTransform::getIdentity(), origin, face))
        {
            found = FlatSolidsOverlap(box, face);
            return;
        }
        btGjkEpaSolver2::sResults results;
        const btVector3 guess(0.0f, 0.0f, 1.0f);
        if (!btGjkEpaSolver2::Distance(convex, convexInShape, &shape, btTransform::getIdentity(), guess, results))
            found = true;
        else
            found = results.distance <= convex->getMargin();
    }
};


// The solver's axes x, y, z are the field's z, x, y (SolverFrame); only the centre moves them.
inline btVector3 SolverToFieldAxes(const btVector3& v)
{
    return btVector3(v.y(), v.z(), v.x());
}
inline btVector3 FieldToSolverAxes(const btVector3& v)
{
    return btVector3(v.z(), v.x(), v.y());
}

// The nearest triangle a ray meets, with its upward normal and its face index. The ray is given in
// the solver's space, where the triangles arrive, so that only the hits found are carried back
// into the field's space.
struct TriangleRayTest : btTriangleCallback
{
    // Where the solver's origin lies in the field's space.
    btVector3 solverCentre;
    btVector3 origin;
    btVector3 direction;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    uint32_t cellsPerRow = 0;
    bool bothSides = false;
    float best = 0.0f;
    bool found = false;
    btVector3 normal;
    uint32_t faceIndex = 0xFFFFFFFFu;
    float u = 0.0f;
    float v = 0.0f;

    void processTriangle(btVector3* triangle, int, int) override
    {
        const btVector3& a = triangle[0];
        const btVector3 edge1 = triangle[1] - a;
        const btVector3 edge2 = triangle[2] - a;
        const btVector3 p = direction.cross(edge2);
        const float determinant = edge1.dot(p);
        if (std::fabs(determinant) < 1e-12f)
            return;
        const float inverse = 1.0f / determinant;
        const btVector3 s = origin - a;
        const float baryU = s.dot(p) * inverse;
        if (baryU < 0.0f || baryU > 1.0f)
            return;
        const btVector3 q = s.cross(edge1);
        const float baryV = direction.dot(q) * inverse;
        if (baryV < 0.0f || baryU + baryV > 1.0f)
            return;
        const float t = edge2.dot(q) * inverse;
        if (t < 0.0f || (found && t >= best))
            return;
        // The surface faces up whatever the triangle's winding; a ray from below meets its back.
        btVector3 up = SolverToFieldAxes(edge1.cross(edge2));
        if (up.y() < 0.0f)
            up = -up;
        if (!bothSides && up.dot(SolverToFieldAxes(direction)) > 0.0f)
            return;
        found = true;
        best = t;
        normal = up.normalized();
        u = baryU;
        v = baryV;
        // Two triangles per cell, cells row by row; whichever way the cell is split, its second
        // triangle is the one nearer the cell's next column.
        const btVector3 centre = SolverToFieldAxes((a + triangle[1] + triangle[2]) * (1.0f / 3.0f)) + solverCentre;
        const float rowPosition = centre.x() / rowScale;
        const float columnPosition = centre.z() / columnScale;
        const uint32_t row = static_cast<uint32_t>(std::floor(rowPosition));
        const uint32_t column = static_cast<uint32_t>(std::floor(columnPosition));
        const bool second = columnPosition - std::floor(columnPosition) > 0.5f;
        faceIndex = 2u * (row * cellsPerRow + column) + (second ? 1u : 0u);
    }
};
} // namespace

bool ClipRayToBox(const btVector3& origin, const btVector3& direction, const btVector3& minimum,
                  const btVector3& maximum, float reach, float& enter, float& leave)
{
    enter = 0.0f;
    leave = reach;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(direction[axis]) < 1e-12f)
        {
            if (origin[axis] < minimum[axis] || origin[axis] > maximum[axis])
                return false;
            continue;
        }
        float near = (minimum[axis] - origin[axis]) / direction[axis];
        float far = (maximum[axis] - origin[axis]) / direction[axis];
        if (near > far)
        {
            const float swap = near;
            near = far;
            far = swap;
        }
        enter = near > enter ? near : enter;
        leave = far < leave ? far : leave;
        if (enter > leave)
            return false;
    }
    return true;
}

bool RayHeightField(const KitHeightFieldGeometry& field, const Vector3f& origin, const Vector3f& direction,
                    float maxDistance, bool bothSides, HeightFieldRayHit& hit, const btCollisionShape* solverShape)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    const btVector3 from = ToBt(origin);
    const btVector3 along = ToBt(direction);
    // Only the stretch of the ray over the field's surface range can meet a triangle; it also keeps
    // the solver's walk over the cells short for rays of unbounded length.
    const float pad = 1e-3f * (field.rowScale + field.columnScale);
    const btVector3 minimum(-pad, static_cast<float>(impl.m_MinHeight) * field.heightScale - pad, -pad);
    const btVector3 maximum(static_cast<float>(impl.m_Rows - 1) * field.rowScale + pad,
                            static_cast<float>(impl.m_MaxHeight) * field.heightScale + pad,
                            static_cast<float>(impl.m_Columns - 1) * field.columnScale + pad);
    float enter = 0.0f, leave = 0.0f;
    if (!ClipRayToBox(from, along, minimum, maximum, maxDistance, enter, leave))
        return false;
    // A shape's own solver shape serves when given; a bare geometry gets one for the ray.
    btCollisionShape* ownShape = solverShape == nullptr ? impl.CreateSolverShape(field) : nullptr;
    const btCollisionShape* walked = ownShape != nullptr ? ownShape : solverShape;
    const btVector3 centre = impl.SolverFrame(field).getOrigin();
    TriangleRayTest test;
    test.solverCentre = centre;
    test.origin = FieldToSolverAxes(from - centre);
    test.direction = FieldToSolverAxes(along);
    test.rowScale = field.rowScale;
    test.columnScale = field.columnScale;
    test.cellsPerRow = impl.m_Columns - 1;
    test.bothSides = bothSides;
    // The solver's walk takes a point on the field's far row or column edge for the cell beyond
    // it, which does not exist, and visits nothing: the walk's ends are held just inside those
    // edges. Only the walk moves; the triangles are met by the ray itself.
    const btVector3 inside(static_cast<float>(impl.m_Rows - 1) * field.rowScale * (1.0f - 1e-6f), 0.0f,
                           static_cast<float>(impl.m_Columns - 1) * field.columnScale * (1.0f - 1e-6f));
    const auto walkPoint = [&](float distance) {
        btVector3 point = from + along * distance;
        point.setX(point.x() < inside.x() ? point.x() : inside.x());
        point.setZ(point.z() < inside.z() ? point.z() : inside.z());
        return FieldToSolverAxes(point - centre);
    };
    static_cast<const btHeightfieldTerrainShape*>(walked)->performRaycast(&test, walkPoint(enter), walkPoint(leave));
    delete ownShape;
    if (!test.found || test.best > maxDistance)
        return false;
    hit.distance = test.best;
    hit.normal = FromBt(test.normal);
    hit.faceIndex = test.faceIndex;
    hit.u = test.u;
    hit.v = test.v;
    return true;
}

bool HeightFieldSurfaceAt(const KitHeightFieldGeometry& field, float x, float z, float& height, Vector3f& normal,
                          const btCollisionShape* solverShape)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    const float top = static_cast<float>(impl.m_MaxHeight) * field.heightScale + 1.0f;
    const float span = top - static_cast<float>(impl.m_MinHeight) * field.heightScale + 1.0f;
    HeightFieldRayHit hit;
    if (!RayHeightField(field, Vector3f(x, top, z), Vector3f(0.0f, -1.0f, 0.0f), span, false, hit, solverShape))
        return false;
    height = top - hit.distance;
    normal = hit.normal;
    return true;
}

bool ConvexBelowHeightField(const btConvexShape& convex, const btTransform& convexPose,
                            const KitHeightFieldGeometry& field, const btTransform& fieldPose, btVector3& surfacePoint,
                            btVector3& deepestPoint, btVector3& up, float& depth, const btCollisionShape* solverShape)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    const float solid = impl.SolidDepth();
    if (!(solid > 0.0f))
        return false;
    const btTransform fieldFrame = fieldPose * impl.SolverFrame(field).inverse();
    const btTransform convexInField = fieldFrame.inverse() * convexPose;
    // The convex's lowest point, margin included.
    const btVector3 downInConvex = convexInField.getBasis().transpose() * btVector3(0.0f, -1.0f, 0.0f);
    const btVector3 lowest = convexInField * convex.localGetSupportingVertex(downInConvex);
    // Above the highest sample nothing lies under the surface: bodies resting on the field stop here.
    if (lowest.y() >= static_cast<float>(impl.m_MaxHeight) * field.heightScale)
        return false;
    float height = 0.0f;
    Vector3f normal;
    if (!HeightFieldSurfaceAt(field, lowest.x(), lowest.z(), height, normal, solverShape))
        return false;
    depth = height - lowest.y();
    if (!(depth > 0.0f) || depth > solid)
        return false;
    surfacePoint = fieldFrame * btVector3(lowest.x(), height, lowest.z());
    deepestPoint = fieldFrame * lowest;
    up = fieldFrame.getBasis().getColumn(1);
    return true;
}

bool ConvexOverlapsTriangles(const btConvexShape& convex, const btTransform& convexInShape, const btConcaveShape& triangles)
{
    TriangleOverlapTest test;
    test.convex = &convex;
    test.convexInShape = convexInShape;
    btVector3 minimum, maximum;
    convex.getAabb(convexInShape, minimum, maximum);
    triangles.processAllTriangles(&test, minimum, maximum);
    return test.found;
}

bool ConvexHeightFieldOverlap(const btConvexShape& convex, const btTransform& convexPose,
                              const KitHeightFieldGeometry& field, const btTransform& fieldPose)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    btCollisionShape* solverShape = impl.CreateSolverShape(field);
    const bool touchesSurface =
        ConvexOverlapsTriangles(convex, fieldPose.inverse() * convexPose, *static_cast<btConcaveShape*>(solverShape));
    // Else wholly under the surface, yet within the solid beneath it.
    btVector3 surfacePoint, deepestPoint, up;
    float depth = 0.0f;
    const bool overlaps = touchesSurface || ConvexBelowHeightField(convex, convexPose, field, fieldPose, surfacePoint,
                                                               deepestPoint, up, depth, solverShape);
    delete solverShape;
    return overlaps;
}

KitBounds HeightFieldBounds(const KitHeightFieldGeometry& field, const KitPose& pose, float inflation)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    const btVector3 localMinimum(0.0f, static_cast<float>(impl.m_MinHeight) * field.heightScale - impl.SolidDepth(),
                                 0.0f);
    const btVector3 localMaximum(static_cast<float>(impl.m_Rows - 1) * field.rowScale,
                                 static_cast<float>(impl.m_MaxHeight) * field.heightScale,
                                 static_cast<float>(impl.m_Columns - 1) * field.columnScale);
    const btTransform transform = ToBt(pose);
    const btVector3 centre = transform * (0.5f * (localMinimum + localMaximum));
    const btVector3 half = transform.getBasis().absolute() * (0.5f * (localMaximum - localMinimum)) * inflation;
    KitBounds bounds;
    bounds.minimum = FromBt(centre - half);
    bounds.maximum = FromBt(centre + half);
    return bounds;
}

KitHeightField* SdkImpl::createHeightField(const KitHeightFieldDesc& desc)
{
    if (!m_HeightFieldsRegistered)
    {
        ReportError(kErrorInvalidOperation, __FILE__, __LINE__,
                    "createHeightField: height fields are not registered with the SDK");
        return nullptr;
    }
    if (!desc.isValid() || desc.nbRows < 2 || desc.nbColumns < 2 || desc.nbRows > 0x8000u ||
        desc.nbColumns > 0x8000u)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createHeightField: the description is not valid");
        return nullptr;
    }
    HeightFieldImpl* field = new HeightFieldImpl(*this, desc);
    m_HeightFields.push_back(field);
    return field;
}
} // namespace Detail
} // namespace PhysicsKit
