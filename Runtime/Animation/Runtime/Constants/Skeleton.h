#pragma once
// The skeleton of an avatar constant: nodes with parent links and per-node rotation axes, and the
// small operations on it (allocation, copy, lookup of nodes by identifier, index maps between two
// skeletons). A skeleton is plain data: counts and OffsetPtr links to arrays, made through a
// RuntimeAllocator or inside one blob image, never changed once built, and read by any number of
// evaluation threads at once.
//
// Node identifiers are the CRC-32 of the node's transform path. The operations trust their
// arguments: node numbers lie inside the skeleton and maps and flag arrays have one entry per node
// (ValidateAvatarConstant checks what is read from a file).
//
// Stored forms (Transfer, one routine per kind in AvatarConstantTransfer.cpp):
//   "Node": `m_ParentId`, `m_AxesId` ("int"); "Limit": `m_Min`, `m_Max` ("float3");
//   "Axes": `m_PreQ`, `m_PostQ` ("float4"), `m_Sgn` ("float3"), `m_Limit`, `m_Length` ("float"),
//   `m_Type` ("unsigned int");
//   "Skeleton": `m_Node` ("vector" of "Node"), `m_ID` ("vector" of "unsigned int"), `m_AxesArray`
//   ("vector" of "Axes"); `m_Count` is stored as the size of both `m_Node` and `m_ID`.

#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;

struct Node
{
    // Index of the parent in the same skeleton; -1 for a root.
    int32_t m_ParentId = -1;
    // Index into the skeleton's m_AxesArray; -1 when the node has no axes.
    int32_t m_AxesId = -1;

    static const char* GetTypeName() { return "Node"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) Limit
{
    float3 m_Min = float3(1.0f, 1.0f, 1.0f, 1.0f);
    float3 m_Max = float3(-1.0f, -1.0f, -1.0f, -1.0f);

    static const char* GetTypeName() { return "Limit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The rotation frame and limits of one node. The default limit has every minimum above its
// maximum: the muscle conversion then passes angles through unscaled.
struct alignas(16) Axes
{
    float4 m_PreQ = float4{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ = float4{0.0f, 0.0f, 0.0f, 1.0f};
    float3 m_Sgn = float3(1.0f, 1.0f, 1.0f, 1.0f);
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeName() { return "Axes"; }
    static constexpr uint32_t kMinimumStoredSize = 19 * 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct Skeleton
{
    // m_Node and m_ID share this count.
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeName() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A skeleton of nodeCount nodes (parent and axes -1, identifiers 0) and axesCount default axes; a
// count of 0 leaves its links null. The allocator is expected to succeed; null when it does not
// (nothing is kept then).
Skeleton* AllocSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeAllocator& allocator);
// Null does nothing; otherwise releases the three arrays (those present) and the record.
void FreeSkeleton(Skeleton* skeleton, RuntimeAllocator& allocator);
// dst already holds arrays at least as large as src's: copies the counts, every node, identifier
// and axes record.
void CopySkeleton(const Skeleton& src, Skeleton& dst);

// The first node whose identifier equals id, in index order; -1 when none.
int32_t FindSkeletonNodeIndex(const Skeleton& skeleton, uint32_t id);
// From node towards the root, the first node whose identifier equals id; -1 past the root.
int32_t FindSkeletonAncestorById(const Skeleton& skeleton, int32_t node, uint32_t id);
// map[i] = the node of b with the identifier of a's node i, or -1; one entry per node of a.
void BuildSkeletonNodeIndexMap(int32_t* map, const Skeleton& a, const Skeleton& b);
// inverse[j] = -1 for every node of b, then inverse[map[i]] = i for every node i of a that maps
// (a later i wins).
void InvertSkeletonNodeIndexMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b);
// flags[n] |= bits for node and each ancestor up to and including stopNode, or up to the root when
// stopNode is not an ancestor.
void FlagSkeletonChain(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stopNode, int32_t bits);

// A counted array of 8-byte entries, copied from a caller's buffer.
struct PairEntry
{
    uint32_t first;
    uint32_t second;
};
struct PairArray
{
    uint32_t m_Count = 0;
    OffsetPtr<PairEntry> m_Data;
};
// count entries copied from source (count × 8 bytes); count 0 leaves the link null. Null when the
// allocator has no block.
PairArray* AllocPairArray(uint32_t count, const void* source, RuntimeAllocator& allocator);
void FreePairArray(PairArray* pairs, RuntimeAllocator& allocator);

// Identity transform and identity affine matrix in place; the argument is returned.
xform& SetIdentityXform(xform& x);
AffineMatrix& SetIdentityAffine(AffineMatrix& m);
