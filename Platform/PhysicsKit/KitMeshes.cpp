// Cooked meshes: convex hulls computed from points (at most 256 vertices, or reduced and grown by
// the skin width when inflation is asked for) and triangle meshes with 16-bit indices and a remap
// table, written in the kit's own tagged formats and read back into mesh objects. A triangle mesh
// builds its solver tree when it is made, which every shape made from it shares at its own scale.
// Bytes read back are outside data: only the kit's tags
// and version pass, and every count is read against the bytes that are there.
#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
constexpr uint32_t kCookedVersion = 1;
constexpr char kConvexTag[4] = {'Z', 'C', 'V', 'X'};
constexpr char kTriangleTag[4] = {'Z', 'T', 'R', 'I'};
constexpr uint32_t kMaxHullVertices = 256;
constexpr uint32_t kMaxTriangleVertices = 65536;
// Reads of counted runs go in steps, so that a count past the bytes never allocates for it.
constexpr uint32_t kReadStep = 4096;

bool WriteAll(KitOutputStream& stream, const void* data, uint32_t bytes)
{
    return stream.write(data, bytes) == bytes;
}

bool WriteWord(KitOutputStream& stream, uint32_t value)
{
    return WriteAll(stream, &value, sizeof(value));
}

bool ReadAll(KitInputStream& stream, void* data, uint32_t bytes)
{
    return stream.read(data, bytes) == bytes;
}

bool ReadWord(KitInputStream& stream, uint32_t& value)
{
    return ReadAll(stream, &value, sizeof(value));
}

bool ReadHeader(KitInputStream& stream, const char (&tag)[4])
{
    char read[4];
    uint32_t version = 0;
    return ReadAll(stream, read, 4) && std::memcmp(read, tag, 4) == 0 && ReadWord(stream, version) &&
           version == kCookedVersion;
}

// count elements of T, step by step; false as soon as the stream runs out.
template<class T>
bool ReadRun(KitInputStream& stream, uint64_t count, btAlignedObjectArray<T>& out)
{
    out.clear();
    for (uint64_t done = 0; done < count;)
    {
        const uint32_t step = count - done < kReadStep ? uint32_t(count - done) : kReadStep;
        const int start = out.size();
        out.resize(start + int(step));
        if (!ReadAll(stream, &out[start], step * uint32_t(sizeof(T))))
            return false;
        done += step;
    }
    return true;
}

const Vector3f& PointAt(const KitBoundedData& points, uint32_t i)
{
    return *reinterpret_cast<const Vector3f*>(static_cast<const char*>(points.data) + size_t(i) * points.stride);
}

bool PointsUsable(const KitBoundedData& points)
{
    if (points.data == nullptr || points.count == 0 || points.stride < sizeof(Vector3f))
        return false;
    for (uint32_t i = 0; i < points.count; ++i)
    {
        if (!IsFinite(PointAt(points, i)))
            return false;
    }
    return true;
}

// The owner's reference and the shapes': the mesh goes when the owner has released it and the
// last shape made from it is gone.
class MeshUses
{
public:
    uint32_t Count() const { return m_Shapes + (m_Released ? 0u : 1u); }
    void AddShape() { ++m_Shapes; }
    // True when this was the last use.
    bool RemoveShape()
    {
        --m_Shapes;
        return m_Shapes == 0 && m_Released;
    }
    // True when no shape holds the mesh; false for a second release too, which changes nothing.
    bool ReleaseOwner()
    {
        if (m_Released)
            return false;
        m_Released = true;
        return m_Shapes == 0;
    }

private:
    uint32_t m_Shapes = 0;
    bool m_Released = false;
};

class ConvexMeshImpl final : public KitConvexMesh, public KitAllocated
{
public:
    explicit ConvexMeshImpl(SdkImpl& sdk) : m_Sdk(sdk)
    {
        Mutex::AutoLock meshes(m_Sdk.m_MeshesLock);
        m_Sdk.m_ConvexMeshes.push_back(this);
    }
    void release() override
    {
        if (m_Uses.ReleaseOwner())
            Destroy();
    }
    uint32_t getNbVertices() const override { return uint32_t(m_Vertices.size()); }
    const Vector3f* getVertices() const override { return m_Vertices.size() > 0 ? &m_Vertices[0] : nullptr; }
    uint32_t getReferenceCount() const override { return m_Uses.Count(); }

    void Destroy()
    {
        {
            Mutex::AutoLock meshes(m_Sdk.m_MeshesLock);
            m_Sdk.m_ConvexMeshes.remove(this);
        }
        delete this;
    }

    SdkImpl& m_Sdk;
    MeshUses m_Uses;
    btAlignedObjectArray<Vector3f> m_Vertices;

private:
    ~ConvexMeshImpl() override = default;
};

class TriangleMeshImpl final : public KitTriangleMesh, public KitAllocated
{
public:
    explicit TriangleMeshImpl(SdkImpl& sdk) : m_Sdk(sdk)
    {
        Mutex::AutoLock meshes(m_Sdk.m_MeshesLock);
        m_Sdk.m_TriangleMeshes.push_back(this);
    }
    void release() override
    {
        if (m_Uses.ReleaseOwner())
            Destroy();
    }
    uint32_t getReferenceCount() const override { return m_Uses.Count(); }
    void Destroy()
    {
        {
            Mutex::AutoLock meshes(m_Sdk.m_MeshesLock);
            m_Sdk.m_TriangleMeshes.remove(this);
        }
        delete this;
    }
    uint32_t getNbVertices() const override { return uint32_t(m_Vertices.size()); }
    const Vector3f* getVertices() const override { return m_Vertices.size() > 0 ? &m_Vertices[0] : nullptr; }
    uint32_t getNbTriangles() const override { return uint32_t(m_Indices.size() / 3); }
    const uint16_t* getTriangles() const override { return m_Indices.size() > 0 ? &m_Indices[0] : nullptr; }
    const uint32_t* getTrianglesRemap() const override { return m_Remap.size() > 0 ? &m_Remap[0] : nullptr; }

    // The solver's view of the arrays and its tree over them.
    void BuildTree()
    {
        btIndexedMesh part;
        part.m_numTriangles = int(m_Indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(&m_Indices[0]);
        part.m_triangleIndexStride = 3 * int(sizeof(uint16_t));
        part.m_numVertices = m_Vertices.size();
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(&m_Vertices[0]);
        part.m_vertexStride = int(sizeof(Vector3f));
        part.m_indexType = PHY_SHORT;
        part.m_vertexType = PHY_FLOAT;
        m_Array = new btTriangleIndexVertexArray();
        m_Array->addIndexedMesh(part, PHY_SHORT);
        m_Shape = new btBvhTriangleMeshShape(m_Array, true, true);
    }

    SdkImpl& m_Sdk;
    MeshUses m_Uses;
    btAlignedObjectArray<Vector3f> m_Vertices;
    btAlignedObjectArray<uint16_t> m_Indices;
    btAlignedObjectArray<uint32_t> m_Remap;
    btTriangleIndexVertexArray* m_Array = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;

private:
    ~TriangleMeshImpl() override
    {
        delete m_Shape;
        delete m_Array;
    }
};

// The hull of the points; false for points that span no volume.
bool ComputeHull(const btAlignedObjectArray<btVector3>& points, btAlignedObjectArray<btVector3>& hull)
{
    btConvexHullComputer computer;
    computer.compute(&points[0].getX(), int(sizeof(btVector3)), points.size(), 0.0f, 0.0f);
    hull.clear();
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull.push_back(computer.vertices[i]);
    return hull.size() >= 4 && computer.faces.size() >= 4;
}
// A hull's margin lies outside its points: kept thin, so that the hull touches where it was cooked.
constexpr float kHullMargin = 0.001f;

ConvexMeshImpl& ConvexOf(const KitGeometry& geometry)
{
    return *static_cast<ConvexMeshImpl*>(static_cast<const KitConvexMeshGeometry&>(geometry).convexMesh);
}

TriangleMeshImpl& TrianglesOf(const KitGeometry& geometry)
{
    return *static_cast<TriangleMeshImpl*>(static_cast<const KitTriangleMeshGeometry&>(geometry).triangleMesh);
}

// The hull's points at the geometry's scale, and the hull the solver computes over them.
bool ScaledHull(const KitConvexMeshGeometry& geometry, btConvexHullComputer& hull)
{
    const ConvexMeshImpl& mesh = ConvexOf(geometry);
    btAlignedObjectArray<btVector3> points;
    const btVector3 scale = ToBt(geometry.scale.scale);
    for (int i = 0; i < mesh.m_Vertices.size(); ++i)
        points.push_back(ToBt(mesh.m_Vertices[i]) * scale);
    if (points.size() < 4)
        return false;
    hull.compute(&points[0].getX(), int(sizeof(btVector3)), points.size(), 0.0f, 0.0f);
    return hull.faces.size() >= 4;
}
} // namespace

bool IsValidMeshGeometry(const KitGeometry& geometry)
{
    if (geometry.getType() == kGeometryConvexMesh)
        return static_cast<const KitConvexMeshGeometry&>(geometry).isValid();
    if (geometry.getType() == kGeometryTriangleMesh)
        return static_cast<const KitTriangleMeshGeometry&>(geometry).isValid();
    return false;
}

btCollisionShape* CreateMeshSolverShape(const KitGeometry& geometry)
{
    if (geometry.getType() == kGeometryConvexMesh)
    {
        const KitConvexMeshGeometry& convex = static_cast<const KitConvexMeshGeometry&>(geometry);
        const ConvexMeshImpl& mesh = ConvexOf(geometry);
        if (mesh.m_Vertices.size() == 0)
            return nullptr;
        btConvexHullShape* hull = new btConvexHullShape(&mesh.m_Vertices[0].x, mesh.m_Vertices.size(), int(sizeof(Vector3f)));
        // The margin first: the scaling recomputes the cached bounds, which take it in.
        hull->setMargin(kHullMargin);
        hull->setLocalScaling(ToBt(convex.scale.scale));
        return hull;
    }
    if (geometry.getType() == kGeometryTriangleMesh)
    {
        const KitTriangleMeshGeometry& triangles = static_cast<const KitTriangleMeshGeometry&>(geometry);
        TriangleMeshImpl& mesh = TrianglesOf(geometry);
        if (mesh.m_Shape == nullptr)
            return nullptr;
        // The scaled view holds the shared tree without owning it.
        return new btScaledBvhTriangleMeshShape(mesh.m_Shape, ToBt(triangles.scale.scale));
    }
    return nullptr;
}

void AddMeshUser(const KitGeometry& geometry)
{
    if (geometry.getType() == kGeometryConvexMesh)
        ConvexOf(geometry).m_Uses.AddShape();
    else if (geometry.getType() == kGeometryTriangleMesh)
        TrianglesOf(geometry).m_Uses.AddShape();
}

void RemoveMeshUser(const KitGeometry& geometry)
{
    if (geometry.getType() == kGeometryConvexMesh)
    {
        ConvexMeshImpl& mesh = ConvexOf(geometry);
        if (mesh.m_Uses.RemoveShape())
            mesh.Destroy();
    }
    else if (geometry.getType() == kGeometryTriangleMesh)
    {
        TriangleMeshImpl& mesh = TrianglesOf(geometry);
        if (mesh.m_Uses.RemoveShape())
            mesh.Destroy();
    }
}

float ConvexMeshVolume(const KitConvexMeshGeometry& geometry)
{
    btConvexHullComputer hull;
    if (!ScaledHull(geometry, hull))
        return 0.0f;
    // Each face fanned from its first vertex, each triangle closed to the origin into a signed
    // tetrahedron: their sum is the volume whatever the hull's position.
    float sixTimesVolume = 0.0f;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        while (edge->getTargetVertex() != first->getSourceVertex())
        {
            const btVector3& b = hull.vertices[edge->getSourceVertex()];
            const btVector3& c = hull.vertices[edge->getTargetVertex()];
            sixTimesVolume += a.dot(b.cross(c));
            edge = edge->getNextEdgeOfFace();
        }
    }
    return std::fabs(sixTimesVolume) / 6.0f;
}

Vector3f ConvexMeshHalfExtents(const KitConvexMeshGeometry& geometry)
{
    const ConvexMeshImpl& mesh = ConvexOf(geometry);
    btVector3 extent(0.0f, 0.0f, 0.0f);
    const btVector3 scale = ToBt(geometry.scale.scale);
    for (int i = 0; i < mesh.m_Vertices.size(); ++i)
        extent.setMax((ToBt(mesh.m_Vertices[i]) * scale).absolute());
    return FromBt(extent);
}

bool CookConvexMesh(const KitConvexMeshDesc& desc, const KitCookingParams& params, KitOutputStream& stream)
{
    if (!PointsUsable(desc.points))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "cookConvexMesh: the points are not valid");
        return false;
    }
    btAlignedObjectArray<btVector3> points;
    for (uint32_t i = 0; i < desc.points.count; ++i)
        points.push_back(ToBt(PointAt(desc.points, i)));
    btAlignedObjectArray<btVector3> hull;
    if (!ComputeHull(points, hull))
        return false;
    const uint32_t limit = desc.vertexLimit < kMaxHullVertices && desc.vertexLimit >= 4 ? desc.vertexLimit : kMaxHullVertices;
    if (uint32_t(hull.size()) > limit)
    {
        // Too many vertices: only an inflated hull may stand in, a reduced one grown by the skin.
        if ((desc.flags & kConvexInflateConvex) == 0 || !(params.skinWidth > 0.0f))
            return false;
        btConvexHullShape full(&hull[0].getX(), hull.size(), int(sizeof(btVector3)));
        full.setMargin(0.0f);
        btShapeHull reducer(&full);
        if (!reducer.buildHull(0.0f) || reducer.numVertices() < 4)
            return false;
        btVector3 centre(0, 0, 0);
        for (int i = 0; i < reducer.numVertices(); ++i)
            centre += reducer.getVertexPointer()[i];
        centre /= btScalar(reducer.numVertices());
        btAlignedObjectArray<btVector3> grown;
        for (int i = 0; i < reducer.numVertices(); ++i)
        {
            const btVector3 v = reducer.getVertexPointer()[i];
            const btVector3 out = v - centre;
            grown.push_back(out.length2() > 0.0f ? v + out.normalized() * params.skinWidth : v);
        }
        if (!ComputeHull(grown, hull) || uint32_t(hull.size()) > limit)
            return false;
    }
    if (!WriteAll(stream, kConvexTag, 4) || !WriteWord(stream, kCookedVersion) || !WriteWord(stream, uint32_t(hull.size())))
        return false;
    for (int i = 0; i < hull.size(); ++i)
    {
        const Vector3f v = FromBt(hull[i]);
        if (!WriteAll(stream, &v, sizeof(v)))
            return false;
    }
    return true;
}

bool CookTriangleMesh(const KitTriangleMeshDesc& desc, const KitCookingParams& params, KitOutputStream& stream)
{
    (void)params;
    const uint32_t triangles = desc.triangles.count;
    if (!PointsUsable(desc.points) || desc.points.count > kMaxTriangleVertices || (desc.flags & kMesh16BitIndices) == 0 ||
        triangles == 0 || desc.triangles.data == nullptr || desc.triangles.stride < 3 * sizeof(uint16_t))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "cookTriangleMesh: the description is not valid");
        return false;
    }
    btAlignedObjectArray<uint16_t> indices;
    indices.resize(int(3 * triangles));
    for (uint32_t t = 0; t < triangles; ++t)
    {
        const uint16_t* triangle =
            reinterpret_cast<const uint16_t*>(static_cast<const char*>(desc.triangles.data) + size_t(t) * desc.triangles.stride);
        for (int k = 0; k < 3; ++k)
        {
            if (triangle[k] >= desc.points.count)
            {
                ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                            "cookTriangleMesh: triangle %u reaches past the %u points", t, desc.points.count);
                return false;
            }
        }
        const bool flip = (desc.flags & kMeshFlipNormals) != 0;
        indices[int(3 * t)] = triangle[0];
        indices[int(3 * t + 1)] = flip ? triangle[2] : triangle[1];
        indices[int(3 * t + 2)] = flip ? triangle[1] : triangle[2];
    }
    if (!WriteAll(stream, kTriangleTag, 4) || !WriteWord(stream, kCookedVersion) ||
        !WriteWord(stream, desc.points.count) || !WriteWord(stream, triangles))
        return false;
    for (uint32_t i = 0; i < desc.points.count; ++i)
    {
        const Vector3f& v = PointAt(desc.points, i);
        if (!WriteAll(stream, &v, sizeof(v)))
            return false;
    }
    if (!WriteAll(stream, &indices[0], uint32_t(indices.size()) * uint32_t(sizeof(uint16_t))))
        return false;
    // Triangles keep their order: each maps to its own index.
    for (uint32_t t = 0; t < triangles; ++t)
    {
        if (!WriteWord(stream, t))
            return false;
    }
    return true;
}

KitConvexMesh* SdkImpl::createConvexMesh(KitInputStream& stream)
{
    uint32_t count = 0;
    if (!ReadHeader(stream, kConvexTag) || !ReadWord(stream, count) || count < 4 || count > kMaxHullVertices)
        return nullptr;
    ConvexMeshImpl* mesh = new ConvexMeshImpl(*this);
    if (!ReadRun(stream, count, mesh->m_Vertices))
    {
        mesh->release();
        return nullptr;
    }
    for (int i = 0; i < mesh->m_Vertices.size(); ++i)
    {
        if (!IsFinite(mesh->m_Vertices[i]))
        {
            mesh->release();
            return nullptr;
        }
    }
    return mesh;
}

KitTriangleMesh* SdkImpl::createTriangleMesh(KitInputStream& stream)
{
    uint32_t vertices = 0;
    uint32_t triangles = 0;
    if (!ReadHeader(stream, kTriangleTag) || !ReadWord(stream, vertices) || !ReadWord(stream, triangles) ||
        vertices == 0 || vertices > kMaxTriangleVertices || triangles == 0)
        return nullptr;
    TriangleMeshImpl* mesh = new TriangleMeshImpl(*this);
    bool valid = ReadRun(stream, vertices, mesh->m_Vertices) && ReadRun(stream, 3 * uint64_t(triangles), mesh->m_Indices) &&
                 ReadRun(stream, triangles, mesh->m_Remap);
    for (int i = 0; valid && i < mesh->m_Vertices.size(); ++i)
        valid = IsFinite(mesh->m_Vertices[i]);
    for (int i = 0; valid && i < mesh->m_Indices.size(); ++i)
        valid = mesh->m_Indices[i] < vertices;
    if (!valid)
    {
        mesh->release();
        return nullptr;
    }
    mesh->BuildTree();
    return mesh;
}
} // namespace Detail
} // namespace PhysicsKit
