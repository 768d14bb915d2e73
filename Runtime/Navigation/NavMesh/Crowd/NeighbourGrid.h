#pragma once
// The crowd's spatial hash of square ground-plane cells (world x and z; called x and y here). The
// crowd update empties and refills it every frame with each active agent and obstacle under a
// 16-bit id and the box it may sweep during the avoidance horizon; the neighbour jobs then ask it
// for the distinct ids whose cells overlap a box, nearest cells first.
//
// Filled on the main thread; Gather changes nothing, so any number of jobs may query at once.
// Storage comes from the navigation hooks and is taken only by Setup.

#include <cstdint>

struct NeighbourGridItem
{
    uint16_t id;
    uint16_t next;  // next item of the same bucket; 0xFFFF ends the chain
    int16_t cellX;
    int16_t cellY;
};

class NeighbourGrid
{
public:
    enum : uint16_t
    {
        kEndOfChain = 0xFFFF,
    };
    enum : int32_t
    {
        kMaxItems = 65535,
        kMinCell = -32768,
        kMaxCell = 32767,
    };

    NeighbourGrid();
    ~NeighbourGrid();
    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    // A pool of min(maxItems, 65535) items; false when memory cannot be had (the grid then holds
    // nothing). Empties the grid with cells of 1 x 1.
    bool Setup(int32_t maxItems);
    void Reset(float cellWidth, float cellDepth);
    void ResetKeepCells();
    // Enters the id into every cell the box covers; stops silently when the pool is full.
    void Insert(uint16_t id, float minX, float minY, float maxX, float maxY);
    // Distinct ids of the cells the box covers, nearest cells first; maxIds at least 1.
    int32_t Gather(float minX, float minY, float maxX, float maxY, uint16_t* ids, int32_t maxIds) const;
    void CellDimensions(float* width, float* depth) const;
    void OccupiedCells(int32_t* minCellX, int32_t* minCellY, int32_t* maxCellX, int32_t* maxCellY) const;
    int32_t CountInCell(int32_t x, int32_t y) const;

    int32_t GetItemCount() const { return m_ItemCount; }
    int32_t GetItemCapacity() const { return m_ItemCapacity; }
    int32_t GetBucketCount() const { return m_BucketCount; }

    // Cell of a coordinate already scaled by the inverse cell size, clamped to what an item can
    // store: positions are not bounded, and a cell that wrapped would land among distant agents.
    static int32_t CellOf(float scaled);
    static uint32_t BucketOf(int32_t x, int32_t y, int32_t bucketCount);

private:
    void Release();
    void ResetCellRange();
    // Offers the items of one cell to the result list; false once it is full.
    bool GatherCell(int32_t x, int32_t y, uint16_t* ids, int32_t* count, int32_t maxIds) const;

    float m_InverseCellWidth;
    float m_InverseCellDepth;
    NeighbourGridItem* m_Items;
    int32_t m_ItemCount;
    int32_t m_ItemCapacity;
    uint16_t* m_Buckets;
    int32_t m_BucketCount;
    int32_t m_MinCellX;
    int32_t m_MinCellY;
    int32_t m_MaxCellX;
    int32_t m_MaxCellY;
};

// Null when memory cannot be had.
NeighbourGrid* CreateNeighbourGrid();
// Null is allowed.
void DestroyNeighbourGrid(NeighbourGrid* grid);
