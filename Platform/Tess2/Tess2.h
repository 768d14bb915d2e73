#pragma once
// Tess2: the project's polygon tessellator. Closed 2D contours go in; triangles, or convex polygons
// of a bounded size, come out under a winding rule, with every output vertex shared by the elements
// that use it. The sprite outline mesher and the 2D polygon collider call it; this folder is the
// only code that reaches the library doing the work.
//
// A tessellator belongs to one thread at a time; separate tessellators share nothing and may run
// on different threads at once.
//
// What holds of the output: the union of the elements is the inside region without overlaps, every
// element is convex and counter-clockwise (x right, y up) with at most polySize vertices, a vertex
// used by several elements appears once, and a crossing of two contours becomes one new vertex.
// The order of elements and vertices is the layer's own.

#include <cstddef>
#include <cstdint>

// Where a tessellator takes its memory; null asks for the engine's memory manager (label Geometry).
struct TessAllocator
{
    void* (*allocate)(void* userData, size_t size);
    void* (*reallocate)(void* userData, void* block, size_t size);
    void (*free)(void* userData, void* block);
    void* userData;
};

// Under the non-zero rule clockwise contours inside counter-clockwise ones cut holes, and a hole
// traced in its outer contour's direction is not cut; under the odd rule every region covered an
// odd number of times is inside.
enum TessWindingRule
{
    TESS_WINDING_ODD = 0,
    TESS_WINDING_NONZERO = 1,
};

enum TessElementType
{
    TESS_POLYGONS = 0,
};

enum
{
    // Fills the unused slots of an element with fewer than polySize vertices.
    TESS_UNDEF = -1,
    // The sizes an element may have.
    kTessMinPolySize = 3,
    kTessMaxPolySize = 8,
};

struct TessTesselator;

// Null when the tessellator itself cannot be allocated.
TessTesselator* tessNewTess(const TessAllocator* allocator);
// Releases the tessellator and every array it handed out.
void tessDeleteTess(TessTesselator* tess);
// One closed contour of count points read from positions, stride bytes apart, each size floats
// (2: x, y). The points are copied. A contour of fewer than three points adds nothing.
void tessAddContour(TessTesselator* tess, int size, const void* positions, int stride, int count);
// Tessellates the contours added since the last tessellation (which then count as used up):
// windingRule TESS_WINDING_NONZERO or TESS_WINDING_ODD,
// elementType TESS_POLYGONS, polySize 3 to 8, vertexSize 2; the normal is ignored (the plane is
// always xy with normal (0, 0, 1)). 1 on success; 0, with no elements, for parameters outside those
// values, a contour of another size, a non-finite coordinate or a failure of the tessellation.
int tessTesselate(TessTesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const float* normal);
// The elements of the last tessellation: polySize int32 vertex indices each, TESS_UNDEF-padded.
int tessGetElementCount(const TessTesselator* tess);
const int32_t* tessGetElements(const TessTesselator* tess);
// Two floats per output vertex. Both arrays stay valid until the next tessTesselate or
// tessDeleteTess on the same tessellator.
const float* tessGetVertices(const TessTesselator* tess);
