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

btCollisionShape* HeightFieldImpl::CreateSolverShape(const KitHeightFieldGeometry& geometry) const
{
    // Columns are the solver's fast axis (its x), rows its y, heights its z.
    btHeightfieldTerrainShape* shape = new btHeightfieldTerrainShape(
        static_cast<int>(m_Columns), static_cast<int>(m_Rows), &m_Heights[0], 1.0f, static_cast<float>(m_MinHeight),
        static_cast<float>(m_MaxHeight), 2, PHY_SHORT, false);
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
// Tests each field triangle near the convex shape until one overlaps it.
struct TriangleOverlapTest : btTriangleCallback
{
    const btConvexShape* convex;
    btTransform convexInField;
    bool found = false;

    void processTriangle(btVector3* triangle, int, int) override
    {
        if (found)
            return;
        btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
        shape.setMargin(0.0f);
        btGjkEpaSolver2::sResults results;
        const btVector3 guess(0.0f, 0.0f, 1.0f);
        if (!btGjkEpaSolver2::Distance(convex, convexInField, &shape, btTransform::getIdentity(), guess, results))
            found = true;
        else
            found = results.distance <= convex->getMargin();
    }
};
} // namespace

bool ConvexHeightFieldOverlap(const btConvexShape& convex, const btTransform& convexPose,
                              const KitHeightFieldGeometry& field, const btTransform& fieldPose)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    btCollisionShape* solverShape = impl.CreateSolverShape(field);
    TriangleOverlapTest test;
    test.convex = &convex;
    test.convexInField = fieldPose.inverse() * convexPose;
    btVector3 minimum, maximum;
    convex.getAabb(test.convexInField, minimum, maximum);
    static_cast<btHeightfieldTerrainShape*>(solverShape)->processAllTriangles(&test, minimum, maximum);
    delete solverShape;
    return test.found;
}

KitBounds HeightFieldBounds(const KitHeightFieldGeometry& field, const KitPose& pose, float inflation)
{
    const HeightFieldImpl& impl = *static_cast<const HeightFieldImpl*>(field.heightField);
    const btVector3 localMinimum(0.0f, static_cast<float>(impl.m_MinHeight) * field.heightScale, 0.0f);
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
