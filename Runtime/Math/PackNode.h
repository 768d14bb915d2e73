#pragma once
// PackNode: a node of the binary tree that places rectangles into a larger one (texture atlases,
// lightmap charts). The root spans the whole area and usually lives on the caller's stack;
// inserting a rectangle splits a free leaf into the item's column or row and the rest. Children are
// heap nodes owned by their parent and freed by Reset or DeleteChildren.
//
// No shared state: any thread, each on its own tree.

#include <cstdint>

enum : int32_t
{
    // The node touches the root's border on that side: the padding there may shrink to the space left.
    kPackNodeEdgeLeft = 1,
    kPackNodeEdgeRight = 2,
    kPackNodeEdgeTop = 4,
    kPackNodeEdgeBottom = 8,
};

struct PackNode
{
    PackNode* child0;
    PackNode* child1;
    float x;
    float y;
    float width;
    float height;
    // A leaf holds a rectangle; an inner node has no free leaf left below it.
    bool used;
    int32_t edgeFlags;
    // The largest free leaf width and height below (each its own maximum: a bound, not a leaf), so
    // that inserts pass over subtrees with no room.
    float freeWidth;
    float freeHeight;

    // A leaf spanning the rectangle, without children.
    void Init(float nodeX, float nodeY, float nodeWidth, float nodeHeight);
    // Frees both subtrees and clears the children, the used flag and the edge flags; the rectangle
    // stays for the caller to set.
    void Reset();
    void DeleteChildren();

    // The leaf that receives a width x height rectangle, or null when it does not fit (half a pixel
    // of tolerance). The padding is kept beside the rectangle; atlas packing passes one value for
    // both axes. With alignTo4 every cut falls on a multiple of 4 and a leaf less than 4 larger on
    // both sides is taken whole. With shrinkToFit the requested size may shrink to fit a node on the
    // root's border (atlas packing passes false).
    PackNode* Insert(float& width, float& height, float paddingX, float paddingY, bool alignTo4, bool shrinkToFit);
};
