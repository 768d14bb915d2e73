#include "Platform/Tess2/Tess2.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <new>

namespace
{
void* DefaultAllocate(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemGeometry, 0, __FILE__, __LINE__);
}

void* DefaultReallocate(void*, void* block, size_t size)
{
    return ReallocWithLabel(block, size, 16, kMemGeometry, 0, __FILE__, __LINE__);
}

void DefaultFree(void*, void* block)
{
    FreeWithLabel(block, kMemGeometry);
}

const TessAllocator kDefaultAllocator = {&DefaultAllocate, &DefaultReallocate, &DefaultFree, nullptr};
} // namespace

// The tessellator's own types live in a named namespace: the tessellator's fields use them, and a
// type with external linkage may not hold members of an anonymous one.
namespace Tess2Detail
{
// A growable array of plain values in the tessellator's own memory.
template<class T>
struct TessArray
{
    T* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

template<class T>
bool Reserve(const TessAllocator& allocator, TessArray<T>& array, size_t count)
{
    if (count <= array.capacity)
        return true;
    size_t capacity = array.capacity < 16 ? 16 : array.capacity * 2;
    while (capacity < count)
        capacity *= 2;
    void* grown = array.data == nullptr ? allocator.allocate(allocator.userData, capacity * sizeof(T))
                                        : allocator.reallocate(allocator.userData, array.data, capacity * sizeof(T));
    if (grown == nullptr)
        return false;
    array.data = static_cast<T*>(grown);
    array.capacity = capacity;
    return true;
}

template<class T>
bool Append(const TessAllocator& allocator, TessArray<T>& array, const T& value)
{
    if (!Reserve(allocator, array, array.size + 1))
        return false;
    array.data[array.size++] = value;
    return true;
}

template<class T>
void Release(const TessAllocator& allocator, TessArray<T>& array)
{
    if (array.data != nullptr)
        allocator.free(allocator.userData, array.data);
    array = TessArray<T>();
}

// One contour as added: its first point in the coordinate array and its point count.
struct TessContour
{
    size_t firstPoint;
    size_t pointCount;
};

// One undirected edge of a triangle, for finding the triangle across it.
struct TessTriangleEdge
{
    int32_t low;
    int32_t high;
    int32_t triangle;
};
} // namespace Tess2Detail

using namespace Tess2Detail;

struct TessTesselator
{
    TessAllocator allocator;
    // Added contours: x, y, 0 per point in double precision, as the tessellation reads them in place
    // until the polygon ends.
    TessArray<double> points;
    TessArray<TessContour> contours;
    // A contour of another size than 2 floats, or one that could not be stored: the next
    // tessellation fails.
    bool contourRefused = false;

    // Working state of one tessellation. Source vertices are the added points followed by the
    // crossings the tessellation made; triangles hold source vertex numbers, three each.
    TessArray<double> crossings;
    TessArray<int32_t> triangleSources;
    bool failed = false;

    TessArray<float> vertices;
    TessArray<int32_t> elements;
    int elementCount = 0;
};

namespace
{
// The tessellation's vertex data carries source vertex numbers, shifted by one so that none is null.
void* SourceToData(size_t source)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(source) + 1);
}

int32_t DataToSource(void* data)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(data) - 1);
}

// With an edge-flag callback installed every primitive arrives as separate triangles.
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnEnd(void*) {}

void GLAPIENTRY OnVertex(void* vertexData, void* polygonData)
{
    TessTesselator& tess = *static_cast<TessTesselator*>(polygonData);
    if (!Append(tess.allocator, tess.triangleSources, DataToSource(vertexData)))
        tess.failed = true;
}

void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* polygonData)
{
    TessTesselator& tess = *static_cast<TessTesselator*>(polygonData);
    const size_t source = tess.points.size / 3 + tess.crossings.size / 2;
    if (!Reserve(tess.allocator, tess.crossings, tess.crossings.size + 2))
    {
        tess.failed = true;
        *outData = SourceToData(0);
        return;
    }
    tess.crossings.data[tess.crossings.size++] = coords[0];
    tess.crossings.data[tess.crossings.size++] = coords[1];
    *outData = SourceToData(source);
}

void GLAPIENTRY OnError(GLenum, void* polygonData)
{
    static_cast<TessTesselator*>(polygonData)->failed = true;
}

void SourcePosition(const TessTesselator& tess, int32_t source, double& x, double& y)
{
    const size_t added = tess.points.size / 3;
    if (static_cast<size_t>(source) < added)
    {
        x = tess.points.data[source * 3];
        y = tess.points.data[source * 3 + 1];
        return;
    }
    const size_t crossing = static_cast<size_t>(source) - added;
    x = tess.crossings.data[crossing * 2];
    y = tess.crossings.data[crossing * 2 + 1];
}

double Cross(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool AllFinite(const TessTesselator& tess)
{
    for (size_t i = 0; i < tess.points.size; ++i)
        if (!std::isfinite(tess.points.data[i]))
            return false;
    return true;
}

// Runs the tessellation over the added contours; the triangles' source vertices go into
// triangleSources. False on any failure.
bool Triangulate(TessTesselator& tess, int windingRule)
{
    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return false;
    typedef _GLUfuncptr Callback;
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&OnEnd));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE,
                    windingRule == TESS_WINDING_NONZERO ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(glu, &tess);
    for (size_t c = 0; c < tess.contours.size; ++c)
    {
        const TessContour& contour = tess.contours.data[c];
        gluTessBeginContour(glu);
        for (size_t p = 0; p < contour.pointCount; ++p)
        {
            const size_t source = contour.firstPoint + p;
            gluTessVertex(glu, tess.points.data + source * 3, SourceToData(source));
        }
        gluTessEndContour(glu);
    }
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    return !tess.failed && tess.triangleSources.size % 3 == 0;
}

// A convex polygon of the merge, counter-clockwise; merged is the polygon it went into, or -1.
struct TessPolygon
{
    int32_t vertices[kTessMaxPolySize];
    int32_t count;
    int32_t merged;
};

int32_t FindPolygon(TessPolygon* polygons, int32_t index)
{
    int32_t root = index;
    while (polygons[root].merged >= 0)
        root = polygons[root].merged;
    while (polygons[index].merged >= 0)
    {
        const int32_t next = polygons[index].merged;
        polygons[index].merged = root;
        index = next;
    }
    return root;
}

int32_t PositionOf(const TessPolygon& polygon, int32_t vertex)
{
    for (int32_t i = 0; i < polygon.count; ++i)
        if (polygon.vertices[i] == vertex)
            return i;
    return -1;
}

bool IsConvex(const float* vertices, const int32_t* polygon, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const float* a = vertices + polygon[i] * 2;
        const float* b = vertices + polygon[(i + 1) % count] * 2;
        const float* c = vertices + polygon[(i + 2) % count] * 2;
        if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) < 0.0)
            return false;
    }
    return true;
}

// Joins the polygons on either side of the edge low-high when the union stays convex and within
// the size; true when it did.
bool TryMerge(TessPolygon& into, const TessPolygon& other, int32_t low, int32_t high, int polySize,
              const float* vertices)
{
    // The shared edge runs a -> b in `into` and b -> a in `other` (both counter-clockwise).
    int32_t a = low;
    int32_t b = high;
    int32_t at = PositionOf(into, a);
    if (at < 0 || into.vertices[(at + 1) % into.count] != b)
    {
        a = high;
        b = low;
        at = PositionOf(into, a);
    }
    const int32_t otherAt = PositionOf(other, b);
    if (at < 0 || into.vertices[(at + 1) % into.count] != b || otherAt < 0 ||
        other.vertices[(otherAt + 1) % other.count] != a)
        return false;
    const int32_t count = into.count + other.count - 2;
    if (count > polySize)
        return false;
    int32_t joined[2 * kTessMaxPolySize];
    int32_t n = 0;
    // Around `into` from b back to a, then around `other` past a up to the vertex before b.
    for (int32_t i = 0; i < into.count; ++i)
        joined[n++] = into.vertices[(at + 1 + i) % into.count];
    for (int32_t i = 2; i < other.count; ++i)
        joined[n++] = other.vertices[(otherAt + i) % other.count];
    if (!IsConvex(vertices, joined, count))
        return false;
    memcpy(into.vertices, joined, sizeof(int32_t) * static_cast<size_t>(count));
    into.count = count;
    return true;
}

void SortEdges(TessTriangleEdge* edges, size_t count, TessTriangleEdge* scratch)
{
    // Bottom-up merge sort by (low, high): stable and without recursion.
    for (size_t width = 1; width < count; width *= 2)
    {
        for (size_t start = 0; start < count; start += 2 * width)
        {
            const size_t middle = start + width < count ? start + width : count;
            const size_t end = start + 2 * width < count ? start + 2 * width : count;
            size_t left = start;
            size_t right = middle;
            size_t out = start;
            while (left < middle && right < end)
            {
                const TessTriangleEdge& l = edges[left];
                const TessTriangleEdge& r = edges[right];
                const bool takeRight = r.low < l.low || (r.low == l.low && r.high < l.high);
                scratch[out++] = takeRight ? edges[right++] : edges[left++];
            }
            while (left < middle)
                scratch[out++] = edges[left++];
            while (right < end)
                scratch[out++] = edges[right++];
        }
        memcpy(edges, scratch, sizeof(TessTriangleEdge) * count);
    }
}

// The triangles into elements of polySize slots, merged into larger convex polygons where allowed.
bool BuildElements(TessTesselator& tess, const int32_t* triangles, size_t triangleCount, int polySize)
{
    const TessAllocator& allocator = tess.allocator;
    TessArray<TessPolygon> polygons;
    TessArray<TessTriangleEdge> edges;
    TessArray<TessTriangleEdge> scratch;
    bool built = Reserve(allocator, polygons, triangleCount);
    if (built && polySize > 3)
        built = Reserve(allocator, edges, triangleCount * 3) && Reserve(allocator, scratch, triangleCount * 3);
    if (built)
    {
        for (size_t t = 0; t < triangleCount; ++t)
        {
            TessPolygon& polygon = polygons.data[polygons.size++];
            polygon.count = 3;
            polygon.merged = -1;
            for (int k = 0; k < 3; ++k)
                polygon.vertices[k] = triangles[t * 3 + k];
        }
        if (polySize > 3)
        {
            for (size_t t = 0; t < triangleCount; ++t)
                for (int k = 0; k < 3; ++k)
                {
                    const int32_t u = triangles[t * 3 + k];
                    const int32_t v = triangles[t * 3 + (k + 1) % 3];
                    edges.data[edges.size++] = TessTriangleEdge{u < v ? u : v, u < v ? v : u, static_cast<int32_t>(t)};
                }
            SortEdges(edges.data, edges.size, scratch.data);
            for (size_t e = 0; e + 1 < edges.size; ++e)
            {
                const TessTriangleEdge& first = edges.data[e];
                const TessTriangleEdge& second = edges.data[e + 1];
                if (first.low != second.low || first.high != second.high)
                    continue;
                const int32_t p = FindPolygon(polygons.data, first.triangle);
                const int32_t q = FindPolygon(polygons.data, second.triangle);
                if (p != q && TryMerge(polygons.data[p], polygons.data[q], first.low, first.high, polySize,
                                       tess.vertices.data))
                    polygons.data[q].merged = p;
                ++e;
            }
        }
        size_t elementCount = 0;
        for (size_t i = 0; i < polygons.size; ++i)
            elementCount += polygons.data[i].merged < 0 ? 1 : 0;
        built = Reserve(allocator, tess.elements, elementCount * static_cast<size_t>(polySize));
        if (built)
        {
            for (size_t i = 0; i < polygons.size; ++i)
            {
                const TessPolygon& polygon = polygons.data[i];
                if (polygon.merged >= 0)
                    continue;
                for (int k = 0; k < polySize; ++k)
                    tess.elements.data[tess.elements.size++] = k < polygon.count ? polygon.vertices[k] : TESS_UNDEF;
            }
            tess.elementCount = static_cast<int>(elementCount);
        }
    }
    Release(allocator, polygons);
    Release(allocator, edges);
    Release(allocator, scratch);
    return built;
}

// Output vertices for the triangles' sources, each source once, in first use; the triangles turned
// counter-clockwise, degenerate ones dropped; then the elements.
bool BuildOutput(TessTesselator& tess, int polySize)
{
    const TessAllocator& allocator = tess.allocator;
    const size_t sourceCount = tess.points.size / 3 + tess.crossings.size / 2;
    TessArray<int32_t> outputOf;
    TessArray<int32_t> triangles;
    bool built = Reserve(allocator, outputOf, sourceCount) && Reserve(allocator, triangles, tess.triangleSources.size);
    if (built)
    {
        for (size_t s = 0; s < sourceCount; ++s)
            outputOf.data[s] = -1;
        for (size_t t = 0; built && t + 2 < tess.triangleSources.size; t += 3)
        {
            const int32_t* sources = tess.triangleSources.data + t;
            double x[3], y[3];
            for (int k = 0; k < 3; ++k)
                SourcePosition(tess, sources[k], x[k], y[k]);
            const double area = Cross(x[0], y[0], x[1], y[1], x[2], y[2]);
            if (area == 0.0)
                continue;
            const int order[3] = {0, area > 0.0 ? 1 : 2, area > 0.0 ? 2 : 1};
            for (int k = 0; k < 3 && built; ++k)
            {
                const int32_t source = sources[order[k]];
                if (outputOf.data[source] < 0)
                {
                    outputOf.data[source] = static_cast<int32_t>(tess.vertices.size / 2);
                    built = Reserve(allocator, tess.vertices, tess.vertices.size + 2);
                    if (built)
                    {
                        tess.vertices.data[tess.vertices.size++] = static_cast<float>(x[order[k]]);
                        tess.vertices.data[tess.vertices.size++] = static_cast<float>(y[order[k]]);
                    }
                }
                triangles.data[triangles.size++] = outputOf.data[source];
            }
        }
    }
    if (built)
        built = BuildElements(tess, triangles.data, triangles.size / 3, polySize);
    Release(allocator, outputOf);
    Release(allocator, triangles);
    return built;
}

void ClearOutput(TessTesselator& tess)
{
    tess.vertices.size = 0;
    tess.elements.size = 0;
    tess.elementCount = 0;
}
} // namespace

TessTesselator* tessNewTess(const TessAllocator* allocator)
{
    const TessAllocator& chosen = allocator != nullptr ? *allocator : kDefaultAllocator;
    void* memory = chosen.allocate(chosen.userData, sizeof(TessTesselator));
    if (memory == nullptr)
        return nullptr;
    TessTesselator* tess = new (memory) TessTesselator();
    tess->allocator = chosen;
    return tess;
}

void tessDeleteTess(TessTesselator* tess)
{
    if (tess == nullptr)
        return;
    const TessAllocator allocator = tess->allocator;
    Release(allocator, tess->points);
    Release(allocator, tess->contours);
    Release(allocator, tess->crossings);
    Release(allocator, tess->triangleSources);
    Release(allocator, tess->vertices);
    Release(allocator, tess->elements);
    tess->~TessTesselator();
    allocator.free(allocator.userData, tess);
}

void tessAddContour(TessTesselator* tess, int size, const void* positions, int stride, int count)
{
    if (tess == nullptr || count < 3 || positions == nullptr)
        return;
    if (size != 2 || stride < static_cast<int>(2 * sizeof(float)))
    {
        tess->contourRefused = true;
        return;
    }
    const size_t points = static_cast<size_t>(count);
    if (!Reserve(tess->allocator, tess->points, tess->points.size + points * 3) ||
        !Append(tess->allocator, tess->contours, TessContour{tess->points.size / 3, points}))
    {
        tess->contourRefused = true;
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(positions);
    for (size_t p = 0; p < points; ++p)
    {
        float xy[2];
        memcpy(xy, bytes + p * static_cast<size_t>(stride), sizeof(xy));
        tess->points.data[tess->points.size++] = xy[0];
        tess->points.data[tess->points.size++] = xy[1];
        tess->points.data[tess->points.size++] = 0.0;
    }
}

int tessTesselate(TessTesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const float* normal)
{
    (void)normal;
    if (tess == nullptr)
        return 0;
    ClearOutput(*tess);
    tess->crossings.size = 0;
    tess->triangleSources.size = 0;
    tess->failed = false;
    const bool accepted = (windingRule == TESS_WINDING_NONZERO || windingRule == TESS_WINDING_ODD) &&
                          elementType == TESS_POLYGONS && polySize >= kTessMinPolySize &&
                          polySize <= kTessMaxPolySize && vertexSize == 2 && !tess->contourRefused && AllFinite(*tess);
    bool done = accepted;
    if (done && tess->contours.size != 0)
        done = Triangulate(*tess, windingRule) && BuildOutput(*tess, polySize);
    if (!done)
        ClearOutput(*tess);
    // Every tessellation starts from the contours added after the last one.
    tess->points.size = 0;
    tess->contours.size = 0;
    tess->contourRefused = false;
    return done ? 1 : 0;
}

int tessGetElementCount(const TessTesselator* tess)
{
    return tess != nullptr ? tess->elementCount : 0;
}

const int32_t* tessGetElements(const TessTesselator* tess)
{
    return tess != nullptr ? tess->elements.data : nullptr;
}

const float* tessGetVertices(const TessTesselator* tess)
{
    return tess != nullptr ? tess->vertices.data : nullptr;
}
