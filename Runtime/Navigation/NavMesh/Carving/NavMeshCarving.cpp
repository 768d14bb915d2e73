#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarving.h"

#include <cmath>

namespace
{
Vector3f LerpPoint(const Vector3f& from, const Vector3f& to, float s)
{
    const float r = 1.0f - s;
    return Vector3f(r * from.x + s * to.x, r * from.y + s * to.y, r * from.z + s * to.z);
}

bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a;
    const Vector3f v = c - a;
    const float cx = u.y * v.z - u.z * v.y;
    const float cy = u.z * v.x - u.x * v.z;
    const float cz = u.x * v.y - u.y * v.x;
    return cx * cx + cy * cy + cz * cz == 0.0f;
}

void AppendTriangle(NavMeshCarvePieceList& output, dynamic_array<Vector3f>& triangle, const Vector3f& a, const Vector3f& b,
                    const Vector3f& c)
{
    triangle[0] = a;
    triangle[1] = b;
    triangle[2] = c;
    output.push_back(triangle);
}

bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Cut by one hull's planes: clip, subtract, merge, then the polygon's slot goes and its pieces
// are appended. Shared by both passes; listed says whether the source must be in the hull's list.
struct CarvePassStorage
{
    CarvePassStorage() : pieces(kMemTempAlloc), outer(kMemTempAlloc), clipped(kMemTempAlloc), scratch(kMemTempAlloc), edgeTags(kMemTempAlloc)
    {
        pieces.reserve(12);
        outer.reserve(NavMeshCarvePoly::kMaxVertices);
        clipped.reserve(32);
        scratch.reserve(32);
        edgeTags.reserve(32);
    }

    NavMeshCarvePieceList pieces;
    dynamic_array<Vector3f> outer;
    dynamic_array<Vector3f> clipped;
    dynamic_array<Vector3f> scratch;
    dynamic_array<uint16_t> edgeTags;
};

bool IsListed(const dynamic_array<int32_t>& polygons, int32_t source)
{
    for (int32_t polygon : polygons)
    {
        if (polygon == source)
            return true;
    }
    return false;
}

bool CarveByPlanes(NavMeshCarveMesh& mesh, const dynamic_array<Vector4f>& planes, const dynamic_array<int32_t>* listed,
                   CarvePassStorage& storage)
{
    bool result = false;
    const size_t count = mesh.polys.size();
    size_t removed = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t source = mesh.sourcePolys[i];
        if (listed != nullptr && !IsListed(*listed, source))
            continue;
        mesh.GetPolygonPositions(mesh.polys[i], storage.clipped);
        ClipPolygonToHull(mesh, storage.clipped, planes, storage.scratch, storage.edgeTags);
        if (storage.clipped.empty())
            continue;
        mesh.GetPolygonPositions(mesh.polys[i], storage.outer);
        SubtractHullFromPolygon(mesh, storage.pieces, storage.outer, storage.clipped, storage.scratch, storage.edgeTags, planes);
        MergePieces(mesh, storage.pieces);

        // Slots below removed hold polygons that also live further on; they go at the end.
        if (removed != i)
        {
            mesh.polys[i] = mesh.polys[removed];
            mesh.sourcePolys[i] = mesh.sourcePolys[removed];
        }
        ++removed;
        result = true;
        for (const NavMeshCarvePiece& piece : storage.pieces)
            mesh.AddPolygonFromPositions(piece.data(), static_cast<int>(piece.size()), source, 1);
    }
    if (removed > 0)
    {
        mesh.polys.erase(mesh.polys.begin(), mesh.polys.begin() + removed);
        mesh.sourcePolys.erase(mesh.sourcePolys.begin(), mesh.sourcePolys.begin() + removed);
    }
    return result;
}
} // namespace

void ClipPolygonToHull(const NavMeshCarveMesh& mesh, dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes,
                       dynamic_array<Vector3f>& scratch, dynamic_array<uint16_t>& edgeTags)
{
    const float tolerance = mesh.GetTolerance();
    // A convex polygon gains at most one vertex per plane.
    const size_t capacity = polygon.size() + planes.size();
    dynamic_array<float> distances(kMemTempAlloc);
    dynamic_array<uint16_t> tags(kMemTempAlloc);
    distances.reserve(capacity);
    tags.reserve(capacity);
    if (scratch.capacity() < capacity)
        scratch.reserve(capacity);
    if (polygon.capacity() < capacity)
        polygon.reserve(capacity);

    edgeTags.resize_uninitialized(polygon.size());
    for (size_t k = 0; k < polygon.size(); ++k)
        edgeTags[k] = static_cast<uint16_t>(k);

    for (size_t p = 0; p < planes.size(); ++p)
    {
        const size_t n = polygon.size();
        distances.resize_uninitialized(n);
        float smallest = INFINITY, largest = -INFINITY;
        for (size_t k = 0; k < n; ++k)
        {
            float d = NavMeshCarvePlaneDistance(planes[p], polygon[k]);
            if (std::fabs(d) < tolerance)
                d = 0.0f;
            distances[k] = d;
            smallest = d < smallest ? d : smallest;
            largest = d > largest ? d : largest;
        }
        if (largest < 0.0f)
            continue;
        if (smallest > 0.0f)
        {
            polygon.clear();
            edgeTags.clear();
            return;
        }
        if (n == 1)
            continue;

        const uint16_t planeTag = static_cast<uint16_t>(kNavMeshCarvePlaneTag + p);
        scratch.clear();
        tags.clear();
        for (size_t k = 0, prev = n - 1; k < n; prev = k++)
        {
            const float dPrev = distances[prev], dCur = distances[k];
            if (dCur < 0.0f && dPrev > 0.0f)
            {
                const float s = -dCur / (dPrev - dCur);
                scratch.push_back(LerpPoint(polygon[k], polygon[prev], s));
                tags.push_back(planeTag);
            }
            else if (dCur > 0.0f && dPrev < 0.0f)
            {
                const float s = -dPrev / (dCur - dPrev);
                scratch.push_back(LerpPoint(polygon[prev], polygon[k], s));
                tags.push_back(edgeTags[k]);
            }
            if (dCur <= 0.0f)
            {
                scratch.push_back(polygon[k]);
                tags.push_back(dPrev > 0.0f && dCur == 0.0f ? planeTag : edgeTags[k]);
            }
        }
        edgeTags.assign(tags.begin(), tags.end());
        polygon.assign(scratch.begin(), scratch.end());
    }
}

void SubtractHullFromPolygon(const NavMeshCarveMesh& mesh, NavMeshCarvePieceList& output, const dynamic_array<Vector3f>& polygon,
                             const dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& scratch,
                             const dynamic_array<uint16_t>& edgeTags, const dynamic_array<Vector4f>& planes)
{
    output.clear();
    scratch.resize_uninitialized(3);
    const int n = static_cast<int>(polygon.size());
    const int m = static_cast<int>(clipped.size());
    if (m == 0 || n == 0)
        return;
    const float tolerance = mesh.GetTolerance();

    dynamic_array<uint8_t> covered(n, kMemTempAlloc);
    dynamic_array<int32_t> capEnd(m, -1, kMemTempAlloc);    // A: apex of the cap on the edge ending at clipped[k]
    dynamic_array<int32_t> capStart(m, -1, kMemTempAlloc);  // B: apex of the cap on the edge starting there
    for (int k = 0; k < m; ++k)
    {
        if (edgeTags[k] < kNavMeshCarvePlaneTag)
            covered[edgeTags[k]] = 1;
    }

    if (m == 1)
    {
        for (int j = 1; j <= n; ++j)
        {
            const Vector3f& a = clipped[0];
            const Vector3f& b = polygon[j - 1];
            const Vector3f& c = polygon[j % n];
            if (!IsDegenerateTriangle(a, b, c))
                AppendTriangle(output, scratch, a, b, c);
        }
        return;
    }

    for (int k = 0; k < m; ++k)
    {
        if (edgeTags[k] < kNavMeshCarvePlaneTag)
            continue;
        const Vector4f& plane = planes[edgeTags[k] - kNavMeshCarvePlaneTag];
        int farthest = -1;
        float farthestDistance = tolerance;
        for (int j = 0; j < n; ++j)
        {
            const float d = NavMeshCarvePlaneDistance(plane, polygon[j]);
            if (d > farthestDistance)
            {
                farthestDistance = d;
                farthest = j;
            }
        }
        if (farthest == -1)
            continue;
        const int previous = k == 0 ? m - 1 : k - 1;
        capEnd[k] = farthest;
        capStart[previous] = farthest;
        if (!IsDegenerateTriangle(clipped[k], clipped[previous], polygon[farthest]))
            AppendTriangle(output, scratch, clipped[k], clipped[previous], polygon[farthest]);
    }

    for (int k = 0; k < m; ++k)
    {
        if (capEnd[k] != -1 && capEnd[k] != capStart[k])
        {
            for (int a = capEnd[k];;)
            {
                const int b = (a + 1) % n;
                if (covered[b] != 0 || IsDegenerateTriangle(clipped[k], polygon[a], polygon[b]))
                    break;
                AppendTriangle(output, scratch, clipped[k], polygon[a], polygon[b]);
                covered[b] = 1;
                if (b == capStart[k])
                    break;
                a = b;
            }
        }
        if (capStart[k] != -1 && capStart[k] != capEnd[k])
        {
            for (int a = capStart[k];;)
            {
                const int b = a == 0 ? n - 1 : a - 1;
                if (covered[a] != 0 || IsDegenerateTriangle(clipped[k], polygon[b], polygon[a]))
                    break;
                AppendTriangle(output, scratch, clipped[k], polygon[b], polygon[a]);
                covered[a] = 1;
                if (b == capEnd[k])
                    break;
                a = b;
            }
        }
    }
}

bool MergeConvexPolygons(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b)
{
    out.clear();
    const int na = static_cast<int>(a.size());
    const int nb = static_cast<int>(b.size());
    if (na <= 2 || nb <= 2 || na + nb - 2 > NavMeshCarvePoly::kMaxVertices)
        return false;

    int ia = -1, ib = -1;
    for (int i = 0; i < na && ia == -1; ++i)
    {
        for (int j = 0; j < nb; ++j)
        {
            if (SamePosition(a[i], b[(j + 1) % nb]) && SamePosition(a[(i + 1) % na], b[j]))
            {
                ia = i;
                ib = j;
                break;
            }
        }
    }
    if (ia == -1)
        return false;

    const Vector3f& aPrev = a[(ia + na - 1) % na];
    const Vector3f& aNext = a[(ia + 1) % na];
    const Vector3f& aNextNext = a[(ia + 2) % na];
    const Vector3f& bPrev = b[(ib + nb - 1) % nb];
    if (!(NavMeshCarveTurn(aPrev, a[ia], b[(ib + 2) % nb]) > 0.0f))
        return false;
    if (!((aNextNext.z - aNext.z) * (bPrev.x - aNext.x) - (aNextNext.x - aNext.x) * (bPrev.z - aNext.z) > 0.0f))
        return false;

    for (int k = 1; k < na; ++k)
        out.push_back(a[(ia + k) % na]);
    for (int k = 1; k < nb; ++k)
        out.push_back(b[(ib + k) % nb]);

    const int n = static_cast<int>(out.size());
    for (int k = 0; k < n; ++k)
    {
        if (!(NavMeshCarveTurn(out[(k + n - 1) % n], out[k], out[(k + 1) % n]) > 0.01f))
            return false;
    }
    return true;
}

void MergePieces(const NavMeshCarveMesh&, NavMeshCarvePieceList& pieces)
{
    dynamic_array<Vector3f> current(kMemTempAlloc);
    dynamic_array<Vector3f> merged(kMemTempAlloc);
    current.reserve(NavMeshCarvePoly::kMaxVertices);
    merged.reserve(NavMeshCarvePoly::kMaxVertices);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        current.assign(pieces[i].begin(), pieces[i].end());
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (MergeConvexPolygons(merged, current, pieces[j]))
            {
                current.swap(merged);
                pieces.erase(pieces.begin() + j);
            }
        }
        pieces[i].assign(current.begin(), current.end());
    }
}

void MergePolygonsBySource(NavMeshCarveMesh& mesh)
{
    dynamic_array<Vector3f> current(kMemTempAlloc);
    dynamic_array<Vector3f> other(kMemTempAlloc);
    dynamic_array<Vector3f> merged(kMemTempAlloc);
    current.reserve(NavMeshCarvePoly::kMaxVertices);
    other.reserve(NavMeshCarvePoly::kMaxVertices);
    merged.reserve(NavMeshCarvePoly::kMaxVertices);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        mesh.GetPolygonPositions(mesh.polys[i], current);
        for (size_t k = mesh.polys.size() - 1; k > i; --k)
        {
            if (mesh.sourcePolys[k] == mesh.sourcePolys[i])
            {
                mesh.GetPolygonPositions(mesh.polys[k], other);
                if (MergeConvexPolygons(merged, current, other))
                {
                    current.swap(merged);
                    mesh.polys.erase(mesh.polys.begin() + k);
                    mesh.sourcePolys.erase(mesh.sourcePolys.begin() + k);
                }
            }
            if (current.size() == NavMeshCarvePoly::kMaxVertices)
                break;
        }
        mesh.polys[i] = mesh.MakePolygonFromPositions(current.data(), static_cast<int>(current.size()), 1);
    }
}

bool CarveMeshByHulls(NavMeshCarveMesh& mesh, const dynamic_array<NavMeshCarveHull>& hulls)
{
    CarvePassStorage storage;
    bool result = false;
    for (const NavMeshCarveHull& hull : hulls)
        result |= CarveByPlanes(mesh, hull.planes, &hull.polygons, storage);
    return result;
}

bool CarveMeshByPlaneSets(NavMeshCarveMesh& mesh, const dynamic_array<dynamic_array<Vector4f>>& planeSets)
{
    CarvePassStorage storage;
    bool result = false;
    for (const dynamic_array<Vector4f>& planes : planeSets)
        result |= CarveByPlanes(mesh, planes, nullptr, storage);
    return result;
}
