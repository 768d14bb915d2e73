#include "Runtime/Animation/Runtime/Constants/Skeleton.h"

#include "Runtime/Serialize/BlobArray.h"

#include <cstring>

Skeleton* AllocSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeAllocator& allocator)
{
    Skeleton* skeleton = NewBlobRecord<Skeleton>(&allocator);
    if (skeleton == nullptr)
        return nullptr;
    Node* nodes = NewBlobElements<Node>(&allocator, nodeCount);
    uint32_t* ids = NewBlobElements<uint32_t>(&allocator, nodeCount);
    Axes* axes = NewBlobElements<Axes>(&allocator, axesCount);
    if ((nodeCount != 0 && (nodes == nullptr || ids == nullptr)) || (axesCount != 0 && axes == nullptr))
    {
        allocator.Deallocate(nodes);
        allocator.Deallocate(ids);
        allocator.Deallocate(axes);
        allocator.Deallocate(skeleton);
        return nullptr;
    }
    skeleton->m_Count = nodeCount;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(axes);
    return skeleton;
}

void FreeSkeleton(Skeleton* skeleton, RuntimeAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton);
}

void CopySkeleton(const Skeleton& src, Skeleton& dst)
{
    dst.m_Count = src.m_Count;
    for (uint32_t i = 0; i < src.m_Count; ++i)
    {
        dst.m_Node[i].m_ParentId = src.m_Node[i].m_ParentId;
        dst.m_Node[i].m_AxesId = src.m_Node[i].m_AxesId;
        dst.m_ID[i] = src.m_ID[i];
    }
    dst.m_AxesCount = src.m_AxesCount;
    for (uint32_t i = 0; i < src.m_AxesCount; ++i)
    {
        const Axes& from = src.m_AxesArray[i];
        Axes& to = dst.m_AxesArray[i];
        to.m_PreQ = from.m_PreQ;
        to.m_PostQ = from.m_PostQ;
        to.m_Sgn = from.m_Sgn;
        to.m_Limit.m_Min = from.m_Limit.m_Min;
        to.m_Limit.m_Max = from.m_Limit.m_Max;
        to.m_Length = from.m_Length;
        to.m_Type = from.m_Type;
    }
}

int32_t FindSkeletonNodeIndex(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        if (ids[i] == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t FindSkeletonAncestorById(const Skeleton& skeleton, int32_t node, uint32_t id)
{
    for (int32_t n = node; n != -1; n = skeleton.m_Node[n].m_ParentId)
    {
        if (skeleton.m_ID[n] == id)
            return n;
    }
    return -1;
}

void BuildSkeletonNodeIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        map[i] = FindSkeletonNodeIndex(b, a.m_ID[i]);
}

void InvertSkeletonNodeIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t j = 0; j < b.m_Count; ++j)
        inverse[j] = -1;
    for (uint32_t i = 0; i < a.m_Count; ++i)
    {
        if (map[i] != -1)
            inverse[map[i]] = static_cast<int32_t>(i);
    }
}

void FlagSkeletonChain(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stopNode, int32_t bits)
{
    // A walk rather than the recursion it stands for: the chain may be as long as the skeleton.
    for (int32_t n = node;;)
    {
        flags[n] |= bits;
        const int32_t parent = skeleton.m_Node[n].m_ParentId;
        if (n == stopNode || parent == -1)
            return;
        n = parent;
    }
}

PairArray* AllocPairArray(uint32_t count, const void* source, RuntimeAllocator& allocator)
{
    PairArray* pairs = NewBlobRecordWithArray(&allocator, count, &PairArray::m_Count, &PairArray::m_Data);
    if (pairs != nullptr && count != 0)
        memcpy(static_cast<void*>(pairs->m_Data.Get()), source, size_t(count) * sizeof(PairEntry));
    return pairs;
}

void FreePairArray(PairArray* pairs, RuntimeAllocator& allocator)
{
    if (pairs == nullptr)
        return;
    allocator.Deallocate(pairs->m_Data.Get());
    allocator.Deallocate(pairs);
}

xform& SetIdentityXform(xform& x)
{
    x = IdentityXform();
    return x;
}

AffineMatrix& SetIdentityAffine(AffineMatrix& m)
{
    m = IdentityAffineMatrix();
    return m;
}
