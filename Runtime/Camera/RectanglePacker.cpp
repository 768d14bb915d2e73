#include "Runtime/Camera/RectanglePacker.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// A leaf within this of the rectangle on both sides is taken whole.
constexpr float kSnugFit = 0.00001f;

float AlignedSplit(float value, bool alignTo4)
{
    if (!alignTo4)
        return value;
    const int truncated = static_cast<int>(value);
    return static_cast<float>((truncated + 3) & ~3);
}

RectanglePackerNode* NewNode(float x, float y, float width, float height, int32_t edgeFlags)
{
    RectanglePackerNode* node = ZANTH_NEW(RectanglePackerNode, kMemRenderer);
    if (node == nullptr)
        return nullptr;
    node->Init(x, y, width, height);
    node->edgeFlags = edgeFlags;
    return node;
}
}

void RectanglePackerNode::Init(float nodeX, float nodeY, float nodeWidth, float nodeHeight)
{
    child[0] = nullptr;
    child[1] = nullptr;
    x = nodeX;
    y = nodeY;
    width = nodeWidth;
    height = nodeHeight;
    used = false;
    edgeFlags = 0;
    freeWidth = nodeWidth;
    freeHeight = nodeHeight;
}

void RectanglePackerNode::Reset()
{
    DeleteChildren();
    used = false;
    edgeFlags = 0;
    freeWidth = width;
    freeHeight = height;
}

void RectanglePackerNode::DeleteChildren()
{
    for (RectanglePackerNode*& node : child)
    {
        if (node == nullptr)
            continue;
        node->DeleteChildren();
        ZANTH_DELETE(node, kMemRenderer);
        node = nullptr;
    }
}

RectanglePackerNode* RectanglePackerNode::Insert(float& requestedWidth, float& requestedHeight, float paddingX,
                                                 float paddingY, bool alignTo4, bool shrinkToFit)
{
    if (used)
        return nullptr;
    if (child[0] != nullptr || child[1] != nullptr)
    {
        // A subtree whose free leaves are all too small, or that is full, takes nothing: it is passed
        // over without walking it (border nodes may trade padding for space, so they are walked).
        if (edgeFlags == 0 && !shrinkToFit &&
            ((freeWidth - paddingX) + 0.5f < requestedWidth || (freeHeight - paddingY) + 0.5f < requestedHeight))
            return nullptr;
        RectanglePackerNode* placed = nullptr;
        if (child[0] != nullptr)
            placed = child[0]->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
        if (placed == nullptr && child[1] != nullptr)
            placed = child[1]->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
        used = child[0] != nullptr && child[0]->used && child[1] != nullptr && child[1]->used;
        freeWidth = 0.0f;
        freeHeight = 0.0f;
        for (const RectanglePackerNode* below : child)
        {
            if (below != nullptr)
            {
                freeWidth = std::max(freeWidth, below->freeWidth);
                freeHeight = std::max(freeHeight, below->freeHeight);
            }
        }
        return placed;
    }

    // On the root's right and bottom borders the padding may shrink to the space that is left.
    float padX = paddingX;
    float padY = paddingY;
    if ((edgeFlags & kRectanglePackerEdgeRight) != 0)
        padX = std::min(padX, std::max(0.0f, width - requestedWidth));
    if ((edgeFlags & kRectanglePackerEdgeBottom) != 0)
        padY = std::min(padY, std::max(0.0f, height - requestedHeight));
    if (shrinkToFit && edgeFlags != 0)
    {
        const float fitX = width - padX;
        const float fitY = height - padY;
        if (requestedWidth > fitX || requestedHeight > fitY)
        {
            const float scale = std::min(fitX / requestedWidth, fitY / requestedHeight);
            if (scale > 0.0f)
            {
                requestedWidth *= scale;
                requestedHeight *= scale;
            }
        }
    }
    if ((width - padX) + 0.5f < requestedWidth || (height - padY) + 0.5f < requestedHeight)
        return nullptr;

    const float spareWidth = width - requestedWidth;
    const float spareHeight = height - requestedHeight;
    if ((spareWidth <= std::max(2.0f * paddingX, kSnugFit) && spareHeight <= std::max(2.0f * paddingY, kSnugFit)) ||
        (alignTo4 && spareWidth < 4.0f && spareHeight < 4.0f))
    {
        used = true;
        freeWidth = 0.0f;
        freeHeight = 0.0f;
        return this;
    }

    if (spareWidth <= spareHeight)
    {
        const float split = AlignedSplit(requestedHeight + padY, alignTo4);
        child[0] = NewNode(x, y, width, split, edgeFlags & ~kRectanglePackerEdgeBottom);
        child[1] = NewNode(x, y + split, width, height - split, edgeFlags & ~kRectanglePackerEdgeTop);
    }
    else
    {
        const float split = AlignedSplit(requestedWidth + padX, alignTo4);
        child[0] = NewNode(x, y, split, height, edgeFlags & ~kRectanglePackerEdgeRight);
        child[1] = NewNode(x + split, y, width - split, height, edgeFlags & ~kRectanglePackerEdgeLeft);
    }
    if (child[0] == nullptr || child[1] == nullptr)
        return nullptr;
    RectanglePackerNode* placed = child[0]->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
    freeWidth = std::max(child[0]->freeWidth, child[1]->freeWidth);
    freeHeight = std::max(child[0]->freeHeight, child[1]->freeHeight);
    used = child[0]->used && child[1]->used;
    return placed;
}
