#include "Runtime/Math/PackNode.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

PackNode* NewNode(float x, float y, float width, float height, int32_t edgeFlags)
{
    PackNode* node = ZANTH_NEW(PackNode, kMemRenderer);
    if (node == nullptr)
        return nullptr;
    node->Init(x, y, width, height);
    node->edgeFlags = edgeFlags;
    return node;
}
}

void PackNode::Init(float nodeX, float nodeY, float nodeWidth, float nodeHeight)
{
    child0 = nullptr;
    child1 = nullptr;
    x = nodeX;
    y = nodeY;
    width = nodeWidth;
    height = nodeHeight;
    used = false;
    edgeFlags = 0;
    freeWidth = nodeWidth;
    freeHeight = nodeHeight;
}

void PackNode::Reset()
{
    DeleteChildren();
    used = false;
    edgeFlags = 0;
    freeWidth = width;
    freeHeight = height;
}

void PackNode::DeleteChildren()
{
    for (PackNode** slot : {&child0, &child1})
    {
        PackNode*& node = *slot;
        if (node == nullptr)
            continue;
        node->DeleteChildren();
        ZANTH_DELETE(node, kMemRenderer);
        node = nullptr;
    }
}

PackNode* PackNode::Insert(float& requestedWidth, float& requestedHeight, float paddingX,
                                                 float paddingY, bool alignTo4, bool shrinkToFit)
{
    if (used)
        return nullptr;
    if (child0 != nullptr || child1 != nullptr)
    {
        // A subtree whose free leaves are all too small, or that is full, takes nothing: it is passed
        // over without walking it (border nodes may trade padding for space, so they are walked).
        if (edgeFlags == 0 && !shrinkToFit &&
            ((freeWidth - paddingX) + 0.5f < requestedWidth || (freeHeight - paddingY) + 0.5f < requestedHeight))
            return nullptr;
        PackNode* placed = nullptr;
        if (child0 != nullptr)
            placed = child0->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
        if (placed == nullptr && child1 != nullptr)
            placed = child1->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
        used = child0 != nullptr && child0->used && child1 != nullptr && child1->used;
        freeWidth = 0.0f;
        freeHeight = 0.0f;
        for (const PackNode* below : {child0, child1})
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
    if ((edgeFlags & kPackNodeEdgeRight) != 0)
        padX = std::min(padX, std::max(0.0f, width - requestedWidth));
    if ((edgeFlags & kPackNodeEdgeBottom) != 0)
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

    // Sizes are differences of edge coordinates, so that the two halves meet exactly where the cut
    // lies even when x + width does not round back to the node's far edge.
    if (spareWidth <= spareHeight)
    {
        const float cut = AlignedSplit(requestedHeight + padY, alignTo4);
        const float cutY = y + cut;
        const float bottom = y + height;
        child0 = NewNode(x, y, width, cutY - y, edgeFlags & ~kPackNodeEdgeBottom);
        child1 = NewNode(x, cutY, width, bottom - cutY, edgeFlags & ~kPackNodeEdgeTop);
    }
    else
    {
        const float cut = AlignedSplit(requestedWidth + padX, alignTo4);
        const float cutX = x + cut;
        const float right = x + width;
        child0 = NewNode(x, y, cutX - x, height, edgeFlags & ~kPackNodeEdgeRight);
        child1 = NewNode(cutX, y, right - cutX, height, edgeFlags & ~kPackNodeEdgeLeft);
    }
    if (child0 == nullptr || child1 == nullptr)
        return nullptr;
    PackNode* placed = child0->Insert(requestedWidth, requestedHeight, paddingX, paddingY, alignTo4, shrinkToFit);
    freeWidth = std::max(child0->freeWidth, child1->freeWidth);
    freeHeight = std::max(child0->freeHeight, child1->freeHeight);
    used = child0->used && child1->used;
    return placed;
}
