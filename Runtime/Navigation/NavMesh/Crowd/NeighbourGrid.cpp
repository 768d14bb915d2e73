#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"

#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

#include <cmath>
#include <new>

NeighbourGrid* CreateNeighbourGrid()
{
    void* block = NavAlloc(sizeof(NeighbourGrid));
    return block != nullptr ? new (block) NeighbourGrid() : nullptr;
}

void DestroyNeighbourGrid(NeighbourGrid* grid)
{
    if (grid == nullptr)
        return;
    grid->~NeighbourGrid();
    NavFree(grid);
}

NeighbourGrid::NeighbourGrid()
    : m_InverseCellWidth(1.0f), m_InverseCellDepth(1.0f), m_Items(nullptr), m_ItemCount(0), m_ItemCapacity(0),
      m_Buckets(nullptr), m_BucketCount(0)
{
    ResetCellRange();
}

NeighbourGrid::~NeighbourGrid()
{
    Release();
}

void NeighbourGrid::Release()
{
    NavFree(m_Buckets);
    NavFree(m_Items);
    m_Buckets = nullptr;
    m_Items = nullptr;
}

bool NeighbourGrid::Setup(int32_t maxItems)
{
    const int32_t n = maxItems < kMaxItems ? (maxItems > 0 ? maxItems : 0) : int32_t(kMaxItems);
    uint32_t buckets = uint32_t(n > 0 ? n - 1 : 0);
    buckets |= buckets >> 1;
    buckets |= buckets >> 2;
    buckets |= buckets >> 4;
    buckets |= buckets >> 8;
    buckets |= buckets >> 16;
    buckets += 1;

    m_ItemCount = 0;
    m_ItemCapacity = 0;
    m_BucketCount = 0;
    void* grownBuckets = NavRealloc(m_Buckets, size_t(buckets) * sizeof(uint16_t));
    if (grownBuckets == nullptr)
        return false;
    m_Buckets = static_cast<uint16_t*>(grownBuckets);
    void* grownItems = NavRealloc(m_Items, size_t(n > 0 ? n : 1) * sizeof(NeighbourGridItem));
    if (grownItems == nullptr)
        return false;
    m_Items = static_cast<NeighbourGridItem*>(grownItems);

    m_ItemCapacity = n;
    m_BucketCount = int32_t(buckets);
    Reset(1.0f, 1.0f);
    return true;
}

void NeighbourGrid::Reset(float cellWidth, float cellDepth)
{
    ResetKeepCells();
    m_InverseCellWidth = 1.0f / cellWidth;
    m_InverseCellDepth = 1.0f / cellDepth;
}

void NeighbourGrid::ResetKeepCells()
{
    for (int32_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kEndOfChain;
    m_ItemCount = 0;
    ResetCellRange();
}

void NeighbourGrid::ResetCellRange()
{
    m_MinCellX = 65535;
    m_MinCellY = 65535;
    m_MaxCellX = -65535;
    m_MaxCellY = -65535;
}

int32_t NeighbourGrid::CellOf(float scaled)
{
    const float cell = std::floor(scaled);
    // Written so that a NaN takes the lowest cell instead of an undefined conversion.
    if (!(cell >= float(kMinCell)))
        return kMinCell;
    if (cell > float(kMaxCell))
        return kMaxCell;
    return int32_t(cell);
}

uint32_t NeighbourGrid::BucketOf(int32_t x, int32_t y, int32_t bucketCount)
{
    return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & uint32_t(bucketCount - 1);
}

void NeighbourGrid::Insert(uint16_t id, float minX, float minY, float maxX, float maxY)
{
    const int32_t x0 = CellOf(minX * m_InverseCellWidth);
    const int32_t y0 = CellOf(minY * m_InverseCellDepth);
    const int32_t x1 = CellOf(maxX * m_InverseCellWidth);
    const int32_t y1 = CellOf(maxY * m_InverseCellDepth);
    m_MinCellX = x0 < m_MinCellX ? x0 : m_MinCellX;
    m_MinCellY = y0 < m_MinCellY ? y0 : m_MinCellY;
    m_MaxCellX = x1 > m_MaxCellX ? x1 : m_MaxCellX;
    m_MaxCellY = y1 > m_MaxCellY ? y1 : m_MaxCellY;

    for (int32_t y = y0; y <= y1; ++y)
    {
        for (int32_t x = x0; x <= x1; ++x)
        {
            if (m_ItemCount >= m_ItemCapacity)
                return;
            const uint32_t bucket = BucketOf(x, y, m_BucketCount);
            NeighbourGridItem& item = m_Items[m_ItemCount];
            item.id = id;
            item.next = m_Buckets[bucket];
            item.cellX = int16_t(x);
            item.cellY = int16_t(y);
            m_Buckets[bucket] = uint16_t(m_ItemCount);
            ++m_ItemCount;
        }
    }
}

bool NeighbourGrid::GatherCell(int32_t x, int32_t y, uint16_t* ids, int32_t* count, int32_t maxIds) const
{
    const int16_t cellX = int16_t(x);
    const int16_t cellY = int16_t(y);
    for (uint16_t index = m_Buckets[BucketOf(x, y, m_BucketCount)]; index != kEndOfChain; index = m_Items[index].next)
    {
        const NeighbourGridItem& item = m_Items[index];
        if (item.cellX != cellX || item.cellY != cellY)
            continue;
        bool known = false;
        for (int32_t i = 0; i < *count && !known; ++i)
            known = ids[i] == item.id;
        if (known)
            continue;
        ids[(*count)++] = item.id;
        if (*count >= maxIds)
            return false;
    }
    return true;
}

int32_t NeighbourGrid::Gather(float minX, float minY, float maxX, float maxY, uint16_t* ids, int32_t maxIds) const
{
    if (m_BucketCount == 0 || maxIds < 1)
        return 0;
    int32_t x0 = CellOf(minX * m_InverseCellWidth);
    int32_t y0 = CellOf(minY * m_InverseCellDepth);
    int32_t x1 = CellOf(maxX * m_InverseCellWidth);
    int32_t y1 = CellOf(maxY * m_InverseCellDepth);
    x0 = x0 > m_MinCellX ? x0 : m_MinCellX;
    y0 = y0 > m_MinCellY ? y0 : m_MinCellY;
    x1 = x1 < m_MaxCellX ? x1 : m_MaxCellX;
    y1 = y1 < m_MaxCellY ? y1 : m_MaxCellY;
    if (x0 > x1 || y0 > y1)
        return 0;

    int32_t count = 0;
    if (x0 == x1 && y0 == y1)
    {
        // An id enters a cell once, so one cell needs no duplicate test.
        const int16_t cellX = int16_t(x0);
        const int16_t cellY = int16_t(y0);
        for (uint16_t index = m_Buckets[BucketOf(x0, y0, m_BucketCount)]; index != kEndOfChain && count < maxIds;
             index = m_Items[index].next)
        {
            const NeighbourGridItem& item = m_Items[index];
            if (item.cellX == cellX && item.cellY == cellY)
                ids[count++] = item.id;
        }
        return count;
    }

    // The square spiral around the centre cell, ring by ring: ring k runs up x = k from y = 1 - k,
    // left along y = k, down x = -k and right along y = -k, the order the turning rule gives. Only
    // each side's stretch inside the box is walked, so a box that is long and thin (or a ring far
    // outside the box's short side) costs its own cells and not the whole square.
    const int32_t cx = (x0 + x1) / 2;
    const int32_t cy = (y0 + y1) / 2;
    const int32_t w = (x1 - x0 + 1) | 1;
    const int32_t h = (y1 - y0 + 1) | 1;
    const int32_t rings = ((w > h ? w : h) - 1) / 2;
    const int32_t lowX = x0 - cx, highX = x1 - cx, lowY = y0 - cy, highY = y1 - cy;
    if (lowX <= 0 && 0 <= highX && lowY <= 0 && 0 <= highY && !GatherCell(cx, cy, ids, &count, maxIds))
        return count;
    for (int32_t k = 1; k <= rings; ++k)
    {
        if (k <= highX)
        {
            const int32_t from = 1 - k > lowY ? 1 - k : lowY, to = k < highY ? k : highY;
            for (int32_t dy = from; dy <= to; ++dy)
                if (!GatherCell(cx + k, cy + dy, ids, &count, maxIds))
                    return count;
        }
        if (k <= highY)
        {
            const int32_t from = k - 1 < highX ? k - 1 : highX, to = -k > lowX ? -k : lowX;
            for (int32_t dx = from; dx >= to; --dx)
                if (!GatherCell(cx + dx, cy + k, ids, &count, maxIds))
                    return count;
        }
        if (-k >= lowX)
        {
            const int32_t from = k - 1 < highY ? k - 1 : highY, to = -k > lowY ? -k : lowY;
            for (int32_t dy = from; dy >= to; --dy)
                if (!GatherCell(cx - k, cy + dy, ids, &count, maxIds))
                    return count;
        }
        if (-k >= lowY)
        {
            const int32_t from = 1 - k > lowX ? 1 - k : lowX, to = k < highX ? k : highX;
            for (int32_t dx = from; dx <= to; ++dx)
                if (!GatherCell(cx + dx, cy - k, ids, &count, maxIds))
                    return count;
        }
    }
    return count;
}

void NeighbourGrid::CellDimensions(float* width, float* depth) const
{
    *width = 1.0f / m_InverseCellWidth;
    *depth = 1.0f / m_InverseCellDepth;
}

void NeighbourGrid::OccupiedCells(int32_t* minCellX, int32_t* minCellY, int32_t* maxCellX, int32_t* maxCellY) const
{
    *minCellX = m_MinCellX;
    *minCellY = m_MinCellY;
    *maxCellX = m_MaxCellX;
    *maxCellY = m_MaxCellY;
}

int32_t NeighbourGrid::CountInCell(int32_t x, int32_t y) const
{
    if (m_BucketCount == 0)
        return 0;
    int32_t count = 0;
    for (uint16_t index = m_Buckets[BucketOf(x, y, m_BucketCount)]; index != kEndOfChain; index = m_Items[index].next)
        count += (m_Items[index].cellX == int16_t(x) && m_Items[index].cellY == int16_t(y)) ? 1 : 0;
    return count;
}
