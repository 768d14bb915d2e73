#pragma once
// The outline generator: the alpha of a block of RGBA32 pixels becomes closed polygonal contours,
// one around every opaque region and, when asked, one around every hole in one. The pixels are
// thresholded into a bit mask and grown; contours are followed along the corner points of the grown
// mask, filtered, oriented (opaque side on the left: outer contours counter-clockwise, holes
// clockwise, x right and y up), reduced to their significant corners, pushed outward, simplified to
// the requested detail and snapped to whole corner coordinates.
//
// Coordinates are in the corner frame of the w x h block: pixel (x, y) covers [x, x+1] x [y, y+1],
// and row 0 is the block's first row.
//
// A generator is made for one Generate call on one thread and read by its caller (the sprite
// outline, its tessellation and the paths handed out); different generators share nothing.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A packed bit grid: the bit of cell (x, y) is bit x + y * width, in 32-bit words. Bits of the last
// word past the cell count are always clear.
class OutlineGrid
{
public:
    explicit OutlineGrid(MemoryLabel label = kMemDefault) : m_Bits(label) {}

    // The (width + 1) x (height + 1) corner grid of the pixels: a pixel is set when its alpha (byte 3)
    // is above alphaThreshold, then every pixel within dilation city-block steps of a set one (no
    // growth for 0, or when the distances cannot be allocated); every set pixel sets its four
    // corners. False, with an empty grid, when the grid cannot be allocated.
    bool Build(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, int dilation);
    // A cleared grid of the size; false when it cannot be allocated.
    bool Resize(int width, int height);
    // The same size and bits as the other grid; false (and empty) when it cannot be allocated.
    bool CopyFrom(const OutlineGrid& other);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    bool Get(int x, int y) const
    {
        const uint32_t bit = static_cast<uint32_t>(x + y * m_Width);
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    void Set(int x, int y) { Word(x, y) |= Mask(x, y); }
    void Clear(int x, int y) { Word(x, y) &= ~Mask(x, y); }
    void Toggle(int x, int y) { Word(x, y) ^= Mask(x, y); }
    // The first set bit at or after the bit number, in bit order; -1 when none.
    int64_t FindFirstSet(int64_t from) const;

private:
    uint32_t& Word(int x, int y) { return m_Bits[static_cast<uint32_t>(x + y * m_Width) >> 5]; }
    uint32_t Mask(int x, int y) const { return 1u << (static_cast<uint32_t>(x + y * m_Width) & 31); }

    int m_Width = 0;
    int m_Height = 0;
    dynamic_array<uint32_t> m_Bits;
};

// One vertex of a contour; eight 32-bit fields.
struct OutlineVertex
{
    float x;
    float y;
    // The unit outward bisector of the two edges; zero when undefined.
    float normalX;
    float normalY;
    // +1 an inward corner, -1 an outward corner (simplification).
    int32_t side;
    // The summed cost of the neighbours removed next to this vertex.
    float accumulatedCost;
    // The cost of removing this vertex; -1: it may not be removed.
    float cost;
    // The outward move of the neighbours that removing this vertex needs.
    float offsetT;
};
static_assert(sizeof(OutlineVertex) == 32, "a contour vertex is eight 32-bit fields");

enum : int32_t
{
    kOutlineKindOuter = '+',
    kOutlineKindHole = '-',
};

// Simplification modes: shrink-wrapping removal keeps everything that was enclosed; any other value
// keeps a subset of the traced vertices chosen by farthest-point splitting.
enum : int32_t
{
    kOutlineSimplifyShrinkWrap = 1,
    kOutlineSimplifySubset = 0,
};

// The clipping sides of ClipToBounds: keep x >= minX, x <= maxX, y <= maxY, y >= minY.
enum : int32_t
{
    kOutlineClipMinX = 1,
    kOutlineClipMaxX = 2,
    kOutlineClipMaxY = 4,
    kOutlineClipMinY = 8,
};

struct OutlineContour
{
    explicit OutlineContour(MemoryLabel label = kMemDefault) : points(label), basePoints(label), dirty(label) {}

    // The working outline, a closed loop; vertex indices are taken modulo its size.
    dynamic_array<OutlineVertex> points;
    // The pixel block's size (not the corner grid's).
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = kOutlineKindOuter;
    // The absolute traced area, in corner units squared.
    float area = 0.0f;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    // The outline as traced and reduced; every simplification starts again from it.
    dynamic_array<OutlineVertex> basePoints;
    // Vertex indices awaiting re-evaluation (empty between simplifications).
    dynamic_array<int32_t> dirty;

    int32_t Count() const { return static_cast<int32_t>(points.size()); }
    OutlineVertex& At(int32_t index) { return points[static_cast<size_t>(Wrap(index))]; }
    const OutlineVertex& At(int32_t index) const { return points[static_cast<size_t>(Wrap(index))]; }
    int32_t Wrap(int32_t index) const
    {
        const int32_t n = Count();
        const int32_t r = index % n;
        return r < 0 ? r + n : r;
    }

    // Vertex i's normal from its edges; nothing on contours of fewer than 3 vertices.
    void ComputeNormal(int32_t i);
    // The bounds from the points, each clamped into [0, width] or [0, height]; without points
    // (width, height, 0, 0).
    void UpdateBounds();
    void SetSize(int32_t blockWidth, int32_t blockHeight);

    // Brings the points from the base points down to about (1 - reduction) of their count (see
    // ContourSimplification.cpp); outer contours of the shrink-wrapping mode are then clipped to
    // their bounds.
    void Simplify(float reduction, int32_t mode);
    // One removal of the shrink-wrapping mode; false when none could be made.
    bool RemoveCheapestVertex();
    void ComputeCornerSide(int32_t i);
    void ComputeInwardCornerCost(int32_t i);
    void ComputeOutwardCornerCost(int32_t i);
    bool SegmentCrossesContour(const OutlineVertex& a, const OutlineVertex& b) const;
    // Subset mode: the last vertex farthest from vertex `from`; -1 for an empty contour.
    int32_t FindFarthestVertex(int32_t from) const;
    void ClipToBounds(int32_t side);
};

class OutlineGenerator
{
public:
    OutlineGenerator();

    // Fills the contour list from width x height RGBA32 pixels, row 0 first. reduction is the
    // fraction of vertices simplification removes (negative: chosen from the traced area);
    // alphaThreshold the alpha a pixel must pass; keepHoles keeps hole contours; dilation grows the
    // mask (0: none); offset the outward push in corner units; mode the simplification mode.
    void Generate(const uint8_t* pixels, int width, int height, float reduction, uint8_t alphaThreshold,
                  bool keepHoles, int dilation, float offset, int32_t mode);

    // One step of boundary following in the working grid: the first set neighbour of current after
    // the direction of previous, turning in the fixed neighbour order; false when none.
    bool FindNextBoundaryPoint(int previousX, int previousY, int currentX, int currentY, int& nextX, int& nextY) const;
    // Flips the traced region's cells in the working grid (holes inside it become set), then clears
    // the contour's own points.
    void EraseTracedRegion(const dynamic_array<OutlineVertex>& traced);

    dynamic_array<OutlineContour>& GetContours() { return m_Contours; }
    const dynamic_array<OutlineContour>& GetContours() const { return m_Contours; }
    OutlineGrid& GetWorkingGrid() { return m_WorkingGrid; }
    OutlineGrid& GetSourceGrid() { return m_SourceGrid; }

private:
    dynamic_array<OutlineContour> m_Contours;
    OutlineGrid m_SourceGrid;
    OutlineGrid m_WorkingGrid;
};

// Appends to kept the vertex indices that split the span first .. last (modulo the vertex count)
// where it deviates from its chord by more than half the chord's larger axis extent, ending with
// last. Deep splits go through a work stack of its own, never the thread's stack.
void SplitByDeviation(const OutlineContour& contour, dynamic_array<int32_t>& kept, int32_t first, int32_t last);
// Whether the segments a-b and c-d meet (ends included); parallel ones never do.
bool SegmentsIntersect(const OutlineVertex& a, const OutlineVertex& b, const OutlineVertex& c, const OutlineVertex& d);
// Subset mode: the last visited vertex farthest from the segment start-end, over start, start + 1,
// ... up to (not including) end; farthest -1 and count 0 when start equals end.
void FindFarthestFromChord(const dynamic_array<OutlineVertex>& points, int32_t start, int32_t end, int32_t& farthest,
                           int32_t& count);
// The point where the edge p1-p2 crosses the contour's bound of the side; (0, 0) for other sides.
OutlineVertex ClipEdgeIntersection(const OutlineContour& contour, const OutlineVertex& p1, const OutlineVertex& p2,
                                   int32_t side);
