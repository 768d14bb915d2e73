// Contour simplification: shrink-wrapping removal (an inward corner is cut off by joining its
// neighbours, an outward one removed by pushing both neighbours out along their normals until the
// new edge passes through it, always the cheapest by added area and never across another edge),
// the subset mode's farthest-point splitting, and the clipping of outer contours to their bounds.
#include "Runtime/Sprites/OutlineGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
float Cross(float ux, float uy, float wx, float wy)
{
    return ux * wy - uy * wx;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Within 10 units in the last place of the bit pattern.
bool BitsWithin(uint32_t bits, uint32_t target)
{
    return (bits > target ? bits - target : target - bits) <= 10u;
}

OutlineVertex Position(float x, float y)
{
    OutlineVertex vertex = {};
    vertex.x = x;
    vertex.y = y;
    return vertex;
}

bool SamePosition(const OutlineVertex& a, const OutlineVertex& b)
{
    return a.x == b.x && a.y == b.y;
}

// The clamped projection distance from p to the segment a-b.
float DistanceToSegment(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float px = p.x - a.x;
    const float py = p.y - a.y;
    const float along = px * dx + py * dy;
    if (along <= 0.0f)
        return sqrtf(px * px + py * py);
    const float squaredLength = dx * dx + dy * dy;
    if (along >= squaredLength)
    {
        const float qx = p.x - b.x;
        const float qy = p.y - b.y;
        return sqrtf(qx * qx + qy * qy);
    }
    const float t = along / squaredLength;
    const float qx = p.x - (a.x + t * dx);
    const float qy = p.y - (a.y + t * dy);
    return sqrtf(qx * qx + qy * qy);
}

struct SimplifySpan
{
    int32_t start;
    int32_t end;
    int32_t farthest;
    int32_t count;
};

bool FewerVertices(const SimplifySpan& a, const SimplifySpan& b)
{
    return a.count < b.count;
}

void PushSpan(dynamic_array<SimplifySpan>& heap, const dynamic_array<OutlineVertex>& points, int32_t start, int32_t end)
{
    SimplifySpan span = {start, end, -1, 0};
    FindFarthestFromChord(points, start, end, span.farthest, span.count);
    if (span.farthest < 0)
        return;
    heap.push_back(span);
    std::push_heap(heap.begin(), heap.end(), &FewerVertices);
}

void SelectSubset(OutlineContour& contour, int32_t target)
{
    const int32_t n = contour.Count();
    const int32_t a = contour.FindFarthestVertex(0);
    const int32_t b = contour.FindFarthestVertex(a);
    dynamic_array<SimplifySpan> heap(kMemTempAlloc);
    PushSpan(heap, contour.basePoints, a, b);
    PushSpan(heap, contour.basePoints, b, a);
    dynamic_array<uint8_t> keep(kMemTempAlloc);
    keep.resize(static_cast<size_t>(n));
    if (keep.size() != static_cast<size_t>(n))
        return;
    keep[static_cast<size_t>(a)] = 1;
    keep[static_cast<size_t>(b)] = 1;
    int32_t kept = 2;
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), &FewerVertices);
        const SimplifySpan span = heap.back();
        heap.pop_back();
        keep[static_cast<size_t>(span.farthest)] = 1;
        if (++kept == target)
            break;
        PushSpan(heap, contour.basePoints, span.start, span.farthest);
        PushSpan(heap, contour.basePoints, span.farthest, span.end);
    }
    contour.points.clear();
    for (int32_t i = 0; i < n; ++i)
        if (keep[static_cast<size_t>(i)] != 0)
            contour.points.push_back(contour.basePoints[static_cast<size_t>(i)]);
}
} // namespace

void OutlineContour::Simplify(float reduction, int32_t mode)
{
    points = basePoints;
    // A reduction that is no number (an empty automatic sum) removes nothing.
    if (!(reduction >= 0.0f))
        reduction = 0.0f;
    else if (reduction > 1.0f)
        reduction = 1.0f;
    const int32_t n = Count();
    if (n > 4)
    {
        int32_t target = static_cast<int32_t>(static_cast<float>(n) * (1.0f - reduction));
        if (mode == kOutlineSimplifyShrinkWrap)
        {
            if (target <= 4)
                target = 5;
            dirty.clear();
            for (int32_t i = 0; i < n; ++i)
                dirty.push_back(i);
            for (;;)
            {
                for (int32_t index : dirty)
                {
                    ComputeNormal(index);
                    ComputeCornerSide(index);
                }
                for (int32_t index : dirty)
                {
                    if (At(index).side > 0)
                        ComputeInwardCornerCost(index);
                    else
                        ComputeOutwardCornerCost(index);
                }
                dirty.clear();
                const int32_t before = Count();
                if (!RemoveCheapestVertex() || before <= target)
                    break;
            }
            dirty.clear();
        }
        else
        {
            if (target <= 3)
                target = 4;
            SelectSubset(*this, target);
        }
    }
    if (mode == kOutlineSimplifyShrinkWrap && kind == kOutlineKindOuter)
        for (int32_t side : {kOutlineClipMinX, kOutlineClipMaxX, kOutlineClipMinY, kOutlineClipMaxY})
            ClipToBounds(side);
}

void OutlineContour::ComputeCornerSide(int32_t i)
{
    if (Count() < 3)
        return;
    const OutlineVertex& p = At(i - 1);
    const OutlineVertex& v = At(i);
    const OutlineVertex& n = At(i + 1);
    const float cross = Cross(n.x - p.x, n.y - p.y, v.x - p.x, v.y - p.y);
    int32_t side = -1;
    if (cross > 0.0f)
        side = 1;
    else if (cross == 0.0f)
        side = (p.y != n.y && p.y < n.y) || (p.y == n.y && n.x < p.x) ? 1 : -1;
    At(i).side = side;
}

void OutlineContour::ComputeInwardCornerCost(int32_t i)
{
    if (Count() < 3)
        return;
    const OutlineVertex& p = At(i - 1);
    const OutlineVertex& v = At(i);
    const OutlineVertex& n = At(i + 1);
    const float cross = Cross(n.x - p.x, n.y - p.y, v.x - p.x, v.y - p.y);
    OutlineVertex& vertex = At(i);
    vertex.cost = cross >= 0.0f ? cross : -1.0f;
    vertex.offsetT = 0.0f;
}

void OutlineContour::ComputeOutwardCornerCost(int32_t i)
{
    if (Count() < 5)
        return;
    const OutlineVertex& p2 = At(i - 2);
    const OutlineVertex& p = At(i - 1);
    const OutlineVertex& v = At(i);
    const OutlineVertex& n = At(i + 1);
    const OutlineVertex& n2 = At(i + 2);
    OutlineVertex& vertex = At(i);
    vertex.cost = -1.0f;
    vertex.offsetT = 0.0f;

    const float d = p.normalX * n.normalX + p.normalY * n.normalY;
    const uint32_t bits = FloatBits(d);
    if (d < 0.0f || bits <= 10u || BitsWithin(bits, FloatBits(1.0f)))
        return;

    // The move t at which V lies on the line through P + t np and N + t nn.
    const float a = Cross(n.normalX, n.normalY, p.normalX, p.normalY);
    const float b = Cross(n.normalX - p.normalX, n.normalY - p.normalY, v.x - p.x, v.y - p.y) -
                    Cross(n.x - p.x, n.y - p.y, p.normalX, p.normalY);
    const float k = Cross(p.x - n.x, p.y - n.y, v.x - p.x, v.y - p.y);
    float root1 = 0.0f;
    float root2 = 0.0f;
    if (fabsf(a) < 1e-5f)
    {
        if (fabsf(b) <= 1e-5f)
            return;
        root1 = k / b;
        root2 = -1.0f;
    }
    else
    {
        const float s = b * b - 4.0f * a * k;
        if (s < 0.0f)
            return;
        const float root = sqrtf(s);
        root1 = (b + root) * (0.5f / a);
        root2 = (b - root) * (0.5f / a);
    }
    float t;
    if (root1 > 0.0f && root2 > 0.0f)
        t = root1 < root2 ? root1 : root2;
    else
    {
        t = root1 > root2 ? root1 : root2;
        if (t < 0.0f)
            return;
    }
    const float pmx = p.x + t * p.normalX;
    const float pmy = p.y + t * p.normalY;
    const float nmx = n.x + t * n.normalX;
    const float nmy = n.y + t * n.normalY;
    // The doubled signed areas of the four triangles the move sweeps.
    vertex.cost = Cross(pmx - p2.x, pmy - p2.y, p.x - p2.x, p.y - p2.y) + Cross(v.x - pmx, v.y - pmy, p.x - pmx, p.y - pmy) +
                  Cross(nmx - v.x, nmy - v.y, n.x - v.x, n.y - v.y) + Cross(n2.x - nmx, n2.y - nmy, n.x - nmx, n.y - nmy);
    vertex.offsetT = t;
}

bool OutlineContour::RemoveCheapestVertex()
{
    const int32_t n = Count();
    if (n <= 4)
        return false;
    for (int32_t attempts = 0;; ++attempts)
    {
        int32_t chosen = -1;
        float cheapest = 0.0f;
        for (int32_t index = 0; index < n; ++index)
        {
            const OutlineVertex& vertex = points[static_cast<size_t>(index)];
            if (vertex.cost < 0.0f)
                continue;
            const float total = vertex.cost + vertex.accumulatedCost;
            if (chosen < 0 || total < cheapest)
            {
                chosen = index;
                cheapest = total;
            }
        }
        if (chosen < 0)
            return false;
        const int32_t i = chosen;
        OutlineVertex& vertex = points[static_cast<size_t>(i)];
        const float cost = vertex.cost;
        bool accepted = false;
        if (vertex.side > 0)
        {
            if (!SegmentCrossesContour(At(i - 1), At(i + 1)))
            {
                accepted = true;
                At(i - 1).accumulatedCost += cost;
                At(i + 1).accumulatedCost += cost;
                dirty.push_back(Wrap(i - 1));
                dirty.push_back(Wrap(i + 1));
            }
        }
        else
        {
            const OutlineVertex& p = At(i - 1);
            const OutlineVertex& nn = At(i + 1);
            const OutlineVertex pm = Position(p.x + vertex.offsetT * p.normalX, p.y + vertex.offsetT * p.normalY);
            const OutlineVertex nm = Position(nn.x + vertex.offsetT * nn.normalX, nn.y + vertex.offsetT * nn.normalY);
            if (!SegmentCrossesContour(At(i - 2), pm) && !SegmentCrossesContour(pm, nm) &&
                !SegmentCrossesContour(nm, At(i + 2)))
            {
                accepted = true;
                OutlineVertex& previous = At(i - 1);
                OutlineVertex& next = At(i + 1);
                previous.x = pm.x;
                previous.y = pm.y;
                next.x = nm.x;
                next.y = nm.y;
                previous.accumulatedCost += cost;
                next.accumulatedCost += cost;
                for (int32_t offset : {-2, -1, 1, 2})
                    dirty.push_back(Wrap(i + offset));
            }
        }
        if (!accepted)
        {
            vertex.cost = -1.0f;
            if (attempts == n)
                return false;
            continue;
        }
        points.erase(points.begin() + i);
        for (int32_t& entry : dirty)
            if (entry > i)
                --entry;
        return true;
    }
}

bool OutlineContour::SegmentCrossesContour(const OutlineVertex& a, const OutlineVertex& b) const
{
    const int32_t n = Count();
    for (int32_t k = 0; k < n; ++k)
    {
        const OutlineVertex& e0 = points[static_cast<size_t>(k)];
        const OutlineVertex& e1 = points[static_cast<size_t>((k + 1) % n)];
        if (SamePosition(e0, a) || SamePosition(e1, b) || SamePosition(e0, b) || SamePosition(e1, a))
            continue;
        if (SegmentsIntersect(a, b, e0, e1))
            return true;
    }
    return false;
}

bool SegmentsIntersect(const OutlineVertex& a, const OutlineVertex& b, const OutlineVertex& c, const OutlineVertex& d)
{
    const float den = (d.y - c.y) * (b.x - a.x) - (d.x - c.x) * (b.y - a.y);
    const float na = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
    const float nb = (b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x);
    if (std::fabs(static_cast<double>(den)) < 1e-5)
        return false;
    const double ua = static_cast<double>(na) / den;
    const double ub = static_cast<double>(nb) / den;
    return ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0;
}

int32_t OutlineContour::FindFarthestVertex(int32_t from) const
{
    const int32_t n = Count();
    if (n == 0)
        return -1;
    const OutlineVertex& origin = At(from);
    int32_t farthest = -1;
    float largest = -1.0f;
    for (int32_t k = 0; k < n; ++k)
    {
        const OutlineVertex& p = points[static_cast<size_t>(k)];
        const float dx = p.x - origin.x;
        const float dy = p.y - origin.y;
        const float distance = sqrtf(dx * dx + dy * dy);
        if (distance >= largest)
        {
            largest = distance;
            farthest = k;
        }
    }
    return farthest;
}

void FindFarthestFromChord(const dynamic_array<OutlineVertex>& points, int32_t start, int32_t end, int32_t& farthest,
                           int32_t& count)
{
    farthest = -1;
    count = 0;
    const int32_t n = static_cast<int32_t>(points.size());
    if (n == 0 || start == end)
        return;
    const OutlineVertex& a = points[static_cast<size_t>(start)];
    const OutlineVertex& b = points[static_cast<size_t>(end)];
    float largest = -1.0f;
    for (int32_t k = start; k != end; k = (k + 1) % n)
    {
        const float distance = DistanceToSegment(points[static_cast<size_t>(k)], a, b);
        if (distance >= largest)
        {
            largest = distance;
            farthest = k;
        }
        ++count;
    }
}

void OutlineContour::ClipToBounds(int32_t side)
{
    const int32_t n = Count();
    if (n == 0)
        return;
    const auto inside = [this, side](const OutlineVertex& p) {
        switch (side)
        {
            case kOutlineClipMinX: return p.x >= minX;
            case kOutlineClipMaxX: return p.x <= maxX;
            case kOutlineClipMaxY: return p.y <= maxY;
            case kOutlineClipMinY: return p.y >= minY;
            default: return true;
        }
    };
    dynamic_array<OutlineVertex> clipped(points.get_memory_label());
    clipped.reserve(static_cast<size_t>(n) + 4);
    for (int32_t k = 0; k < n; ++k)
    {
        const OutlineVertex& current = points[static_cast<size_t>(k)];
        const OutlineVertex& next = points[static_cast<size_t>((k + 1) % n)];
        const bool currentInside = inside(current);
        const bool nextInside = inside(next);
        if (nextInside && currentInside)
            clipped.push_back(Position(next.x, next.y));
        else if (nextInside)
        {
            clipped.push_back(ClipEdgeIntersection(*this, next, current, side));
            clipped.push_back(Position(next.x, next.y));
        }
        else if (currentInside)
            clipped.push_back(ClipEdgeIntersection(*this, current, next, side));
    }
    points.swap(clipped);
}

OutlineVertex ClipEdgeIntersection(const OutlineContour& contour, const OutlineVertex& p1, const OutlineVertex& p2,
                                   int32_t side)
{
    const float slope = (p2.y - p1.y) / (p2.x - p1.x);
    const double intercept = static_cast<double>(p1.y) - static_cast<double>(slope) * p1.x;
    switch (side)
    {
        case kOutlineClipMinX:
        case kOutlineClipMaxX:
        {
            const double x = side == kOutlineClipMinX ? contour.minX : contour.maxX;
            return Position(static_cast<float>(x), static_cast<float>(static_cast<double>(slope) * x + intercept));
        }
        case kOutlineClipMaxY:
        case kOutlineClipMinY:
        {
            const double y = side == kOutlineClipMaxY ? contour.maxY : contour.minY;
            const double x = std::isinf(slope) || std::isnan(slope) ? static_cast<double>(p1.x) : (y - intercept) / slope;
            return Position(static_cast<float>(x), static_cast<float>(y));
        }
        default: return Position(0.0f, 0.0f);
    }
}
