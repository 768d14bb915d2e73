#include "Runtime/Animation/Runtime/Controller/Blend2d.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Runtime/Controller/BlendTree.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstring>

namespace
{
const float kBlendInversePi = 0.31830987f;
const float kBlendPi = 3.14159265358979f;
// Scratch of the precomputation below this size lives on the stack.
const size_t kStackScratchBytes = 2000;
const uint32_t kSampleSteps = 100;

bool IsBlendOrigin(float x, float y)
{
    return x == 0.0f && y == 0.0f;
}

float Blend2dMagnitude(const float2& p)
{
    return sqrtf(p.x * p.x + p.y * p.y);
}

float ClampCosine(float c)
{
    return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

float SmallerWeight(float a, float b)
{
    return b < a ? b : a;
}

// Point i: the angle from child i's direction to the blend position's, and the blend position's
// length past the child's.
void FillDirectionalPoints(const Blend2dDataConstant& data, float2* points, float x, float y, float r)
{
    const uint32_t n = data.m_ChildPositionCount;
    const float2* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const bool atOrigin = IsBlendOrigin(x, y);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float2 p = positions[i];
        float angle = 0.0f;
        if (!atOrigin && !IsBlendOrigin(p.x, p.y))
        {
            const float c = ClampCosine((p.x * x + p.y * y) / (Blend2dMagnitude(p) * r));
            angle = acosf(c);
            if (y * p.x - x * p.y < 0.0f)
                angle = -angle;
        }
        points[i] = float2{angle, r - magnitudes[i]};
    }
}

// The arrays of a node's 2D data, resolved once per evaluation rather than at every access.
struct Blend2dArrays
{
    uint32_t n;
    const float2* positions;
    const float2* pairVectors;
    const float* pairInverses;

    explicit Blend2dArrays(const Blend2dDataConstant& data)
        : n(data.m_ChildPositionCount), positions(data.m_ChildPositionArray.Get()),
          pairVectors(data.m_ChildPairVectorArray.Get()), pairInverses(data.m_ChildPairAvgMagInvArray.Get())
    {
    }
};

inline float DirectionalBand(const Blend2dArrays& arrays, const float2* points, uint32_t i, uint32_t j, bool atOrigin)
{
    const uint32_t pair = i + j * arrays.n;
    const float2 vector = arrays.pairVectors[pair];
    const float2 pi = arrays.positions[i];
    const float2 pj = arrays.positions[j];
    float pairAngle = vector.x;
    const float pairMagnitude = vector.y;
    // points[i].y is the blend position's length minus child i's.
    const float s = points[i].y * arrays.pairInverses[pair];
    float angle = points[i].x;
    if (IsBlendOrigin(pi.x, pi.y))
        pairAngle = points[j].x;
    else if (IsBlendOrigin(pj.x, pj.y))
        pairAngle = angle;
    else if (pairAngle == 0.0f)
        angle = 0.0f;
    else if (atOrigin)
        angle = pairAngle;
    return 1.0f - (angle * pairAngle + s * pairMagnitude) / (pairAngle * pairAngle + pairMagnitude * pairMagnitude);
}

float CartesianBandWeight(const Blend2dDataConstant& data, const float2* points, uint32_t i, uint32_t j)
{
    const uint32_t pair = i + j * data.m_ChildPositionCount;
    const float2 vector = data.m_ChildPairVectorArray[pair];
    return 1.0f - (vector.x * points[i].x + vector.y * points[i].y) * data.m_ChildPairAvgMagInvArray[pair];
}

// Per child the other child whose band limits it most, from its start weight on; -1 when none
// limits it or a band leaves it nothing.
template<class StartWeight, class Band>
void FindLimitingNeighbors(uint32_t n, int32_t* neighbors, StartWeight startWeight, Band band)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        neighbors[i] = -1;
        float weight = startWeight(i);
        for (uint32_t j = 0; j < n; ++j)
        {
            if (j == i)
                continue;
            const float v = band(i, j);
            if (v <= 0.0f)
            {
                neighbors[i] = -1;
                break;
            }
            if (v < weight)
            {
                weight = v;
                neighbors[i] = static_cast<int32_t>(j);
            }
        }
    }
}

void NormalizeOrSpread(float* childWeights, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += childWeights[i];
    if (sum > 0.0f)
    {
        const float inverse = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] *= inverse;
    }
    else
    {
        const float share = 1.0f / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] = share;
    }
}

bool HasPairData(const Blend2dDataConstant& data)
{
    const uint64_t n = data.m_ChildPositionCount;
    return !data.m_ChildPositionArray.IsNull() && data.m_ChildPairVectorCount == n * n &&
           !data.m_ChildPairVectorArray.IsNull() && data.m_ChildPairAvgMagInvCount == n * n &&
           !data.m_ChildPairAvgMagInvArray.IsNull();
}

void ComputePolarPairData(Blend2dDataConstant& data)
{
    const uint32_t n = data.m_ChildPositionCount;
    const float2* positions = data.m_ChildPositionArray.Get();
    float* magnitudes = data.m_ChildMagnitudeArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        magnitudes[i] = Blend2dMagnitude(positions[i]);
    for (uint32_t j = 0; j < n; ++j)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const float2 pi = positions[i];
            const float2 pj = positions[j];
            const float inverse = 2.0f / (magnitudes[j] + magnitudes[i]);
            float angle = 0.0f;
            if (magnitudes[i] != 0.0f && magnitudes[j] != 0.0f)
            {
                angle = acosf(ClampCosine((pi.x * pj.x + pi.y * pj.y) / (Blend2dMagnitude(pj) * Blend2dMagnitude(pi))));
                if (pi.x * pj.y - pi.y * pj.x < 0.0f)
                    angle = -angle;
            }
            const uint32_t pair = i + j * n;
            data.m_ChildPairAvgMagInvArray[pair] = inverse;
            data.m_ChildPairVectorArray[pair] = float2{angle, (magnitudes[j] - magnitudes[i]) * inverse};
        }
    }
}

void ComputeCartesianPairData(Blend2dDataConstant& data)
{
    const uint32_t n = data.m_ChildPositionCount;
    const float2* positions = data.m_ChildPositionArray.Get();
    for (uint32_t j = 0; j < n; ++j)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const float dx = positions[j].x - positions[i].x;
            const float dy = positions[j].y - positions[i].y;
            const uint32_t pair = i + j * n;
            data.m_ChildPairVectorArray[pair] = float2{dx, dy};
            data.m_ChildPairAvgMagInvArray[pair] = 1.0f / (dx * dx + dy * dy);
        }
    }
}

// A block of the precomputation's scratch: on the stack when small, else from the temporary heap.
class Blend2dScratch
{
public:
    explicit Blend2dScratch(size_t bytes)
    {
        m_Heap = bytes >= kStackScratchBytes;
        m_Block = m_Heap ? MallocWithLabel(bytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__) : m_Stack;
        if (m_Block != nullptr)
            memset(m_Block, 0, bytes);
    }
    ~Blend2dScratch()
    {
        if (m_Heap && m_Block != nullptr)
            FreeWithLabel(m_Block, kMemTempAlloc);
    }
    Blend2dScratch(const Blend2dScratch&) = delete;
    Blend2dScratch& operator=(const Blend2dScratch&) = delete;

    void* Get() const { return m_Block; }

private:
    alignas(16) unsigned char m_Stack[kStackScratchBytes];
    void* m_Block;
    bool m_Heap;
};
}

void Compute2dChildWeights(const BlendTreeNodeConstant& node, const BlendTreeWorkspace& workspace, float* childWeights,
                           float x, float y)
{
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    switch (node.m_BlendType)
    {
        case kBlendSimpleDirectional2d:
            if (data != nullptr)
                ComputeSimpleDirectional2dWeights(*data, childWeights, x, y);
            break;
        case kBlendFreeformDirectional2d:
            if (data != nullptr)
                ComputeFreeformDirectional2dWeights(*data, childWeights, workspace.m_NeighborIndices, workspace.m_Points, x,
                                                    y, kBlend2dWeights);
            break;
        case kBlendFreeformCartesian2d:
            if (data != nullptr)
                ComputeFreeformCartesian2dWeights(*data, childWeights, workspace.m_NeighborIndices, workspace.m_Points, x, y,
                                                  kBlend2dWeights);
            break;
        case kBlendDirect: ClearChildWeights(node.m_ChildCount, childWeights); break;
        default: break;
    }
}

void ComputeSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* childWeights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const float2* positions = data.m_ChildPositionArray.Get();
    if (positions == nullptr || childWeights == nullptr || n == 0)
        return;
    ClearChildWeights(n, childWeights);
    if (n == 1)
    {
        childWeights[0] = 1.0f;
        return;
    }

    if (IsBlendOrigin(x, y))
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (IsBlendOrigin(positions[i].x, positions[i].y))
            {
                childWeights[i] = 1.0f;
                return;
            }
        }
        const float share = 1.0f / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] = share;
        return;
    }

    // The best child on each side of the blend direction, A counter-clockwise of it.
    int32_t centre = -1;
    int32_t sideA = -1;
    int32_t sideB = -1;
    float bestA = -100000.0f;
    float bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float2 p = positions[i];
        if (IsBlendOrigin(p.x, p.y))
        {
            // Two centre children leave every weight 0.
            if (centre != -1)
                return;
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = Blend2dMagnitude(p);
        const float dx = p.x / length;
        const float dy = p.y / length;
        const float dot = x * dx + y * dy;
        const float cross = dx * y - dy * x;
        if (cross > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                sideA = static_cast<int32_t>(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            sideB = static_cast<int32_t>(i);
        }
    }

    float centreShare = 1.0f;
    if (sideA != -1 && sideB != -1)
    {
        const float2 a = positions[sideA];
        const float2 b = positions[sideB];
        const float det = a.x * b.y - a.y * b.x;
        float weightA = (b.y * x - b.x * y) / det;
        float weightB = (a.x * y - a.y * x) / det;
        centreShare = 1.0f - weightA - weightB;
        if (centreShare < 0.0f)
        {
            const float sum = weightA + weightB;
            weightA /= sum;
            weightB /= sum;
            centreShare = 0.0f;
        }
        else if (centreShare > 1.0f)
        {
            weightA = 0.0f;
            weightB = 0.0f;
            centreShare = 1.0f;
        }
        childWeights[sideA] = weightA;
        childWeights[sideB] = weightB;
    }

    if (centre != -1)
        childWeights[centre] = centreShare;
    else
    {
        const float share = centreShare / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] += share;
    }
}

void ComputeFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* childWeights, int32_t* neighbors,
                                         float2* points, float x, float y, Blend2dMode mode)
{
    const Blend2dArrays arrays(data);
    const uint32_t n = arrays.n;
    if (n == 0)
        return;
    const float r = sqrtf(x * x + y * y);
    const bool atOrigin = IsBlendOrigin(x, y);
    FillDirectionalPoints(data, points, x, y, r);

    if (mode == kBlend2dNeighbors)
    {
        FindLimitingNeighbors(
            n, neighbors, [&](uint32_t i) { return 1.0f - fabsf(points[i].x) / kBlendPi; },
            [&](uint32_t i, uint32_t j) { return DirectionalBand(arrays, points, i, j, atOrigin); });
        return;
    }

    const MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        float weight = 1.0f - fabsf(points[i].x) * kBlendInversePi;
        const MotionNeighborList& list = lists[i];
        const uint32_t* neighbor = list.m_NeighborArray.Get();
        for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
        {
            const float band = DirectionalBand(arrays, points, i, neighbor[k], atOrigin);
            if (band <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = SmallerWeight(weight, band);
        }
        childWeights[i] = weight;
    }
    NormalizeOrSpread(childWeights, n);
}

float ComputeDirectionalBandWeight(const Blend2dDataConstant& data, const float2* points, uint32_t i, uint32_t j, float x,
                                   float y)
{
    return DirectionalBand(Blend2dArrays(data), points, i, j, IsBlendOrigin(x, y));
}

void ComputeFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* childWeights, int32_t* neighbors,
                                       float2* points, float x, float y, Blend2dMode mode)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    const float2* positions = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        points[i] = float2{x - positions[i].x, y - positions[i].y};

    if (mode == kBlend2dNeighbors)
    {
        FindLimitingNeighbors(
            n, neighbors, [](uint32_t) { return 1.0f; },
            [&](uint32_t i, uint32_t j) { return CartesianBandWeight(data, points, i, j); });
        return;
    }

    const MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        float weight = 1.0f;
        const MotionNeighborList& list = lists[i];
        const uint32_t* neighbor = list.m_NeighborArray.Get();
        for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
        {
            if (neighbor[k] == i)
                continue;
            const float band = CartesianBandWeight(data, points, i, neighbor[k]);
            if (band < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = SmallerWeight(weight, band);
        }
        childWeights[i] = weight;
    }
    NormalizeOrSpread(childWeights, n);
}

bool PrecomputeBlend2dData(uint32_t type, Blend2dDataConstant& data, RuntimeAllocator& allocator)
{
    if (type != kBlendFreeformDirectional2d && type != kBlendFreeformCartesian2d)
        return true;
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return true;
    if (!HasPairData(data) || data.m_ChildNeighborListCount != n || data.m_ChildNeighborListArray.IsNull())
        return false;
    if (type == kBlendFreeformDirectional2d)
    {
        if (data.m_ChildMagnitudeCount != n || data.m_ChildMagnitudeArray.IsNull())
            return false;
        ComputePolarPairData(data);
    }
    else
        ComputeCartesianPairData(data);

    const float2* positions = data.m_ChildPositionArray.Get();
    float minX = 10000.0f, maxX = -10000.0f, minY = 10000.0f, maxY = -10000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        minX = SmallerWeight(minX, positions[i].x);
        minY = SmallerWeight(minY, positions[i].y);
        maxX = positions[i].x > maxX ? positions[i].x : maxX;
        maxY = positions[i].y > maxY ? positions[i].y : maxY;
    }
    const float extentX = maxX - minX;
    const float extentY = maxY - minY;
    minX -= extentX * 0.5f;
    maxX += extentX * 0.5f;
    minY -= extentY * 0.5f;
    maxY += extentY * 0.5f;

    Blend2dScratch neighborScratch(size_t(n) * sizeof(int32_t));
    Blend2dScratch pointScratch(size_t(n) * sizeof(float2));
    Blend2dScratch flagScratch(size_t(n) * n);
    if (neighborScratch.Get() == nullptr || pointScratch.Get() == nullptr || flagScratch.Get() == nullptr)
        return false;
    int32_t* neighbors = static_cast<int32_t*>(neighborScratch.Get());
    float2* points = static_cast<float2*>(pointScratch.Get());
    uint8_t* pairFlags = static_cast<uint8_t*>(flagScratch.Get());

    for (uint32_t a = 0; a <= kSampleSteps; ++a)
    {
        for (uint32_t b = 0; b <= kSampleSteps; ++b)
        {
            const float u = static_cast<float>(a) * 0.01f;
            const float v = static_cast<float>(b) * 0.01f;
            const float x = (1.0f - u) * minX + u * maxX;
            const float y = (1.0f - v) * minY + v * maxY;
            if (type == kBlendFreeformDirectional2d)
                ComputeFreeformDirectional2dWeights(data, nullptr, neighbors, points, x, y, kBlend2dNeighbors);
            else
                ComputeFreeformCartesian2dWeights(data, nullptr, neighbors, points, x, y, kBlend2dNeighbors);
            for (uint32_t i = 0; i < n; ++i)
            {
                if (neighbors[i] >= 0)
                    pairFlags[size_t(i) * n + static_cast<uint32_t>(neighbors[i])] = 1;
            }
        }
    }

    dynamic_array<uint32_t> list(kMemDynamicArray);
    MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        list.clear();
        for (uint32_t j = 0; j < n; ++j)
        {
            if (pairFlags[size_t(i) * n + j] != 0)
                list.push_back(j);
        }
        if (list.size() == 0)
            continue;
        uint32_t* neighborArray = static_cast<uint32_t*>(allocator.Allocate(list.size() * sizeof(uint32_t), 4));
        if (neighborArray == nullptr)
            return false;
        memcpy(neighborArray, list.data(), list.size() * sizeof(uint32_t));
        lists[i].m_NeighborCount = static_cast<uint32_t>(list.size());
        lists[i].m_NeighborArray.Set(neighborArray);
    }
    return true;
}
