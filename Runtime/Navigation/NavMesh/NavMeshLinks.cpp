#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshSlotTable.h"

#include <cmath>
#include <vector>

namespace
{
const int32_t kNavMeshMaxLinks = 1 << 30;

struct NavProfileBuildPoint
{
    Vector3f position;
    float t;
};

// A profile point seen along the border: its coordinate along the border, then its height.
struct NavProjectedPoint
{
    float u;
    float h;
};

bool NavSideRunsAlongZ(int side)
{
    return side == 0 || side == 4;
}

bool NavSideRunsAlongX(int side)
{
    return side == 2 || side == 6;
}

// Points along a +x or -x border vary in z, those along a +z or -z border in x; sorted by that
// coordinate.
int NavProjectProfile(const NavMeshEdgeProfile& profile, int side, NavProjectedPoint* out)
{
    const bool alongZ = NavSideRunsAlongZ(side);
    for (int i = 0; i < profile.count; ++i)
    {
        const NavProjectedPoint point = {alongZ ? profile.points[i].z : profile.points[i].x, profile.points[i].y};
        int at = i;
        while (at > 0 && out[at - 1].u > point.u)
        {
            out[at] = out[at - 1];
            --at;
        }
        out[at] = point;
    }
    return profile.count;
}

float NavProjectedHeightAt(const NavProjectedPoint& a, const NavProjectedPoint& b, float u)
{
    return a.h + (b.h - a.h) * (u - a.u) / (b.u - a.u);
}

// Two border segments meet when their common stretch (trimmed by 0.01 at both ends) is not empty
// and their heights cross over it or come within the tolerance at one of its ends.
bool NavProjectedSegmentsOverlap(const NavProjectedPoint& a0, const NavProjectedPoint& a1, const NavProjectedPoint& b0,
                                 const NavProjectedPoint& b1, float heightTolerance)
{
    const float kTrim = 0.01f;
    const float lo = (a0.u > b0.u ? a0.u : b0.u) + kTrim;
    const float hi = (a1.u < b1.u ? a1.u : b1.u) - kTrim;
    if (!(lo <= hi))
        return false;
    const float d0 = NavProjectedHeightAt(a0, a1, lo) - NavProjectedHeightAt(b0, b1, lo);
    const float d1 = NavProjectedHeightAt(a0, a1, hi) - NavProjectedHeightAt(b0, b1, hi);
    if (d0 * d1 < 0.0f)
        return true;
    return fabsf(d0) <= heightTolerance || fabsf(d1) <= heightTolerance;
}

bool NavProjectedProfilesOverlap(const NavProjectedPoint* a, int countA, const NavProjectedPoint* b, int countB, float heightTolerance)
{
    for (int i = 0; i + 1 < countA; ++i)
    {
        for (int j = 0; j + 1 < countB; ++j)
        {
            if (NavProjectedSegmentsOverlap(a[i], a[i + 1], b[j], b[j + 1], heightTolerance))
                return true;
        }
    }
    return false;
}

// A fraction of an edge as a link bound in 1/255; NaN counts as 0.
uint8_t NavLinkBound(float fraction)
{
    if (!(fraction > 0.0f))
        fraction = 0.0f;
    if (fraction > 1.0f)
        fraction = 1.0f;
    return uint8_t(fraction * 255.0f);
}

// Tile B's edges along one border, each profiled once, so that every edge of the tile beside it is
// matched against the same list instead of profiling B's edges again for each.
struct NavBorderEdge
{
    int32_t poly;
    float coordinate;
    int count;
    NavProjectedPoint points[NavMesh::kEdgeProfileMaxPoints];
};

struct NavBorderEdges
{
    NavMeshPolyRef base = 0;
    int side = 0;
    float heightTolerance = 0.0f;
    std::vector<NavBorderEdge> edges;
};

// False for the diagonal sides, which have no border plane, and for a missing tile.
bool CollectBorderEdges(const NavMesh& mesh, const NavMeshTile* tileB, int side, NavBorderEdges* out)
{
    out->edges.clear();
    if (!NavSideRunsAlongZ(side) && !NavSideRunsAlongX(side))
        return false;
    if (tileB == nullptr || tileB->header == nullptr)
        return false;
    out->base = mesh.EncodeTileRef(tileB);
    out->side = side;
    out->heightTolerance = 2.0f * (0.5f * mesh.GetParams().cellSize);
    const uint16_t wantedCode = uint16_t(kNavMeshPortalEdgeBit | side);
    NavMeshEdgeProfile profile;
    for (int32_t p = 0; p < tileB->header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tileB->polys[p];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.neis[k] != wantedCode)
                continue;
            NavBorderEdge& edge = out->edges.emplace_back();
            edge.poly = p;
            const Vector3f& first = tileB->verts[poly.verts[k]];
            edge.coordinate = NavSideRunsAlongZ(side) ? first.x : first.z;
            mesh.BuildEdgeProfile(tileB, p, k, &profile);
            edge.count = NavProjectProfile(profile, side, edge.points);
        }
    }
    return true;
}

// The first edge of each polygon (in polygon order) on the profiled edge's border plane whose
// profile meets it.
int MatchBorderEdges(const NavBorderEdges& border, const NavMeshEdgeProfile& profile, NavMeshPolyRef* refs, float* spans, int maxPolys)
{
    if (profile.count <= 1)
        return 0;
    NavProjectedPoint projectedA[NavMeshEdgeProfile::kMaxPoints];
    const int countA = NavProjectProfile(profile, border.side, projectedA);
    const float plane = NavSideRunsAlongZ(border.side) ? profile.firstVertex.x : profile.firstVertex.z;
    int found = 0;
    int32_t matchedPoly = -1;
    for (const NavBorderEdge& edge : border.edges)
    {
        if (found >= maxPolys)
            break;
        if (edge.poly == matchedPoly || !(fabsf(edge.coordinate - plane) <= 0.01f))
            continue;
        if (!NavProjectedProfilesOverlap(projectedA, countA, edge.points, edge.count, border.heightTolerance))
            continue;
        refs[found] = border.base | NavMeshPolyRef(edge.poly);
        const NavProjectedPoint& lastB = edge.points[edge.count - 1];
        spans[found * 2] = projectedA[0].u > edge.points[0].u ? projectedA[0].u : edge.points[0].u;
        spans[found * 2 + 1] = projectedA[countA - 1].u < lastB.u ? projectedA[countA - 1].u : lastB.u;
        matchedPoly = edge.poly;
        ++found;
    }
    return found;
}
} // namespace

int32_t NavMesh::AllocLink()
{
    if (m_NextFreeLink < 0)
    {
        const int32_t oldCapacity = m_LinkCapacity;
        if (!GrowNavMeshSlotTable(reinterpret_cast<void**>(&m_Links), &m_LinkCapacity, sizeof(NavMeshLink), kNavMeshMaxLinks))
            return -1;
        for (int32_t i = oldCapacity; i < m_LinkCapacity; ++i)
            m_Links[i].next = i + 1 < m_LinkCapacity ? i + 1 : -1;
        m_NextFreeLink = oldCapacity;
    }
    const int32_t index = m_NextFreeLink;
    m_NextFreeLink = m_Links[index].next;
    m_Links[index].next = -1;
    return index;
}

void NavMesh::PushWholeEdgeLink(int32_t* head, NavMeshPolyRef to, uint8_t edge)
{
    // The head lies in the tile or connection table, which link growth does not move.
    const int32_t index = AllocLink();
    if (index < 0)
        return;
    NavMeshLink& link = m_Links[index];
    link.ref = to;
    link.edge = edge;
    link.side = kNavMeshLinkInternalSide;
    link.bmin = 0;
    link.bmax = 0;
    link.next = *head;
    *head = index;
}

void NavMesh::FreeLink(int32_t index)
{
    m_Links[index].ref = 0;
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

int32_t* NavMesh::GetLinkHeadFor(NavMeshPolyRef ref)
{
    if (IsConnectionRef(ref))
    {
        const int32_t index = DecodeConnectionIndex(ref);
        return index >= 0 ? &m_Connections[index].firstLink : nullptr;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return nullptr;
    return &m_Tiles[DecodeTileIndex(ref)].linkHeads[DecodePolyIndex(ref)];
}

void NavMesh::ConnectIntLinks(int32_t tileIndex)
{
    const NavMeshPolyRef base = EncodeTileRef(&m_Tiles[tileIndex]);
    const int32_t polyCount = m_Tiles[tileIndex].header->polyCount;
    for (int32_t p = 0; p < polyCount; ++p)
    {
        const NavMeshPoly& poly = m_Tiles[tileIndex].polys[p];
        // From the last edge to the first, each put at the head: the list ends up in edge order.
        for (int k = poly.vertCount - 1; k >= 0; --k)
        {
            const uint16_t code = poly.neis[k];
            if (code == 0 || (code & kNavMeshPortalEdgeBit) != 0)
                continue;
            PushWholeEdgeLink(&m_Tiles[tileIndex].linkHeads[p], base | NavMeshPolyRef(code - 1), uint8_t(k));
        }
    }
}

void NavMesh::ConnectExtLinks(int32_t tileIndexA, int32_t tileIndexB, int side)
{
    const NavMeshTile& tileA = m_Tiles[tileIndexA];
    const NavMeshTile& tileB = m_Tiles[tileIndexB];
    if (tileA.surfaceId != tileB.surfaceId)
        return;
    NavMeshEdgeProfile profile;
    // Built on first use for each side of B that A's edges face.
    NavBorderEdges borders[8];
    bool collected[8] = {};
    for (int32_t p = 0; p < tileA.header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tileA.polys[p];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t code = poly.neis[k];
            if ((code & kNavMeshPortalEdgeBit) == 0)
                continue;
            const int edgeSide = code & 0xFF;
            if (side != -1 && edgeSide != side)
                continue;
            BuildEdgeProfile(&tileA, p, k, &profile);
            if (profile.count <= 1)
                continue;
            NavMeshPolyRef refs[kMaxBorderLinksPerEdge];
            float spans[kMaxBorderLinksPerEdge * 2];
            const int sideB = NavMeshOppositeSide(edgeSide);
            if (!collected[sideB])
            {
                collected[sideB] = true;
                CollectBorderEdges(*this, &tileB, sideB, &borders[sideB]);
            }
            const int matches = MatchBorderEdges(borders[sideB], profile, refs, spans, kMaxBorderLinksPerEdge);
            const Vector3f& v0 = profile.firstVertex;
            const Vector3f& v1 = profile.secondVertex;
            for (int m = 0; m < matches; ++m)
            {
                const int32_t index = AllocLink();
                if (index < 0)
                    continue;
                float f0 = 0.0f, f1 = 1.0f;
                const float extent = NavSideRunsAlongZ(edgeSide) ? v1.z - v0.z : v1.x - v0.x;
                const float start = NavSideRunsAlongZ(edgeSide) ? v0.z : v0.x;
                if (extent != 0.0f)
                {
                    f0 = (spans[m * 2] - start) / extent;
                    f1 = (spans[m * 2 + 1] - start) / extent;
                }
                if (f0 > f1)
                {
                    const float swap = f0;
                    f0 = f1;
                    f1 = swap;
                }
                NavMeshLink& link = m_Links[index];
                link.ref = refs[m];
                link.edge = uint8_t(k);
                link.side = uint8_t(edgeSide);
                link.bmin = NavLinkBound(f0);
                link.bmax = NavLinkBound(f1);
                link.next = tileA.linkHeads[p];
                tileA.linkHeads[p] = index;
            }
        }
    }
}

void NavMesh::BuildEdgeProfile(const NavMeshTile* tile, int poly, int edge, NavMeshEdgeProfile* profile, int maxPoints) const
{
    if (maxPoints < 2)
        maxPoints = 2;
    if (maxPoints > NavMeshEdgeProfile::kMaxPoints)
        maxPoints = NavMeshEdgeProfile::kMaxPoints;
    const NavMeshPoly& p = tile->polys[poly];
    const Vector3f& va = tile->verts[p.verts[edge]];
    const Vector3f& vb = tile->verts[p.verts[(edge + 1) % p.vertCount]];
    profile->firstVertex = va;
    profile->secondVertex = vb;

    NavProfileBuildPoint points[kEdgeProfileBuildPoints];
    int count = 2;
    points[0].position = va;
    points[0].t = 0.0f;
    points[1].position = vb;
    points[1].t = 1.0f;

    const float edgeX = vb.x - va.x;
    const float edgeZ = vb.z - va.z;
    const float edgeLength = sqrtf(edgeX * edgeX + edgeZ * edgeZ);
    const NavMeshDetailMesh& detail = tile->detailMeshes[poly];
    for (uint32_t m = 0; m < detail.vertCount; ++m)
    {
        const Vector3f& v = tile->detailVerts[detail.vertBase + m];
        float segmentT;
        if (!(NavMeshGeometry::SegmentDistanceSq2D(v, va, vb, &segmentT) < 1e-4f))
            continue;
        const float dx = v.x - va.x;
        const float dz = v.z - va.z;
        const float t = edgeLength > 0.0f ? sqrtf(dx * dx + dz * dz) / edgeLength : 0.0f;
        if (!(t >= 1e-4f && t <= 0.9999f) || count >= kEdgeProfileBuildPoints)
            continue;
        int at = 0;
        while (at < count && points[at].t < t)
            ++at;
        for (int i = count; i > at; --i)
            points[i] = points[i - 1];
        points[at].position = v;
        points[at].t = t;
        ++count;
    }

    // The inner point that bends the profile least goes first, until the profile fits.
    while (count > maxPoints)
    {
        int flattest = 1;
        float flattestDistance = 0.0f;
        for (int i = 1; i < count - 1; ++i)
        {
            float t;
            const float d = NavMeshGeometry::SegmentDistanceSq(points[i].position, points[i - 1].position, points[i + 1].position, &t);
            if (i == 1 || d < flattestDistance)
            {
                flattest = i;
                flattestDistance = d;
            }
        }
        for (int i = flattest; i < count - 1; ++i)
            points[i] = points[i + 1];
        --count;
    }

    profile->count = count;
    for (int i = 0; i < count; ++i)
        profile->points[i] = points[i].position;
}

int NavMesh::FindConnectingPolys(const NavMeshTile* tileB, const NavMeshEdgeProfile& profile, int side, NavMeshPolyRef* refs,
                                 float* spans, int maxPolys) const
{
    NavBorderEdges edges;
    if (!CollectBorderEdges(*this, tileB, side, &edges))
        return 0;
    return MatchBorderEdges(edges, profile, refs, spans, maxPolys);
}

void NavMesh::RemoveLink(NavMeshPolyRef from, NavMeshPolyRef to)
{
    int32_t* head = GetLinkHeadFor(from);
    if (head == nullptr)
        return;
    for (int32_t* at = head; *at >= 0; at = &m_Links[*at].next)
    {
        const int32_t index = *at;
        if (m_Links[index].ref != to)
            continue;
        *at = m_Links[index].next;
        if (IsConnectionRef(from))
        {
            NavMeshOffMeshConnection& connection = m_Connections[DecodeConnectionIndex(from)];
            if (m_Links[index].edge == 0)
                connection.startPoly = 0;
            else
                connection.endPoly = 0;
        }
        FreeLink(index);
        return;
    }
}

void NavMesh::UnconnectLinks(int32_t tileIndex)
{
    const NavMeshPolyRef base = EncodeTileRef(&m_Tiles[tileIndex]);
    const int32_t polyCount = m_Tiles[tileIndex].header->polyCount;
    for (int32_t p = 0; p < polyCount; ++p)
    {
        // The list is detached first, so that a link a polygon keeps to itself cannot be taken from
        // under the walk.
        int32_t index = m_Tiles[tileIndex].linkHeads[p];
        m_Tiles[tileIndex].linkHeads[p] = -1;
        const NavMeshPolyRef self = base | NavMeshPolyRef(p);
        while (index >= 0)
        {
            const int32_t next = m_Links[index].next;
            RemoveLink(m_Links[index].ref, self);
            FreeLink(index);
            index = next;
        }
    }
}
