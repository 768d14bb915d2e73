#pragma once
// TransformHierarchy: the pose storage of one root hierarchy (a root Transform and all of its
// descendants) in a single memory block. Per node it holds the local pose, the parent index, the
// size of the node's subtree, the owning Transform, the depth-first chain that orders the nodes,
// and the bookkeeping of change propagation: one bit per change-dispatch system that changed and
// that is interested (TransformChangeDispatch.h), and the message kinds not yet reported through
// "OnTransformChanged".
//
// A Transform addresses its node through a TreeSlot (hierarchy, index); node 0 is always the root.
// World-space queries walk parentOf inside one block; subtree operations walk the run of
// subtreeSize[i] nodes that starts at node i along nextInOrder. Unused nodes form a second chain,
// the free list, through the same two chain arrays; nodes are never compacted, freed runs are reused
// by later copies.
//
// Invariants:
// - the used nodes form one chain from node 0 in depth-first pre-order: a node precedes its
//   children, children follow in the order of their parent's child list, every subtree is
//   contiguous; prevInOrder mirrors nextInOrder and both chains end in -1;
// - subtreeSize[i] = 1 + the sum over i's children; subtreeSize[0] is the node count;
// - transformOf[i] is the Transform whose TreeSlot is (this, i);
// - systemChanged[i] gains a system's bit through MarkChanged only when systemInterest[i] has it.
//
// Main thread only. While a gather of the change dispatch runs, its jobs read nextInOrder, clear
// systemChanged bits and rewrite combinedSystemChanges and dispatchQueueIndex of the hierarchies in
// their range; nothing else may touch any hierarchy meanwhile.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Transform;
struct Matrix3x3f;
struct TransformHierarchy;

// Where a Transform's pose lives. A Transform without a hierarchy has a null hierarchy.
struct TreeSlot
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

inline bool operator==(const TreeSlot& a, const TreeSlot& b)
{
    return a.hierarchy == b.hierarchy && a.index == b.index;
}

// The local pose of one node: three four-lane vectors on 16-byte boundaries, so that world-space
// code can load each with one aligned load. The fourth lanes of position and scale are not used;
// the setters store 0 there.
struct LocalPose
{
    alignas(16) Vector3f position;
    float positionUnused;
    alignas(16) Quaternionf rotation;
    alignas(16) Vector3f scale;
    float scaleUnused;
};
static_assert(sizeof(LocalPose) == 48 && alignof(LocalPose) == 16, "three aligned four-lane vectors");

// Classification of a node's own local scale (scaleFlags); the values are those of
// TransformScaleFlags in Matrix4x4.h: 0 unit, 1 uniform, 2 non-uniform or mirrored, 6 mirrored.
enum TransformNodeScaleFlags : int32_t
{
    kNodeUnitScale = 0,
    kNodeUniformScale = 1,
    kNodeNonUniformScale = 2,
    kNodeMirroredScale = 4,
};

// Bits of the integer that travels with "OnTransformChanged", and of pendingMessageKinds (bits
// 0x01-0x1F only).
enum TransformMessageKind : uint32_t
{
    kTransformMessagePosition = 0x01,
    kTransformMessageRotation = 0x02,
    kTransformMessageScale = 0x08,
    // The node has no change of its own pending: it moved because an ancestor changed.
    kTransformMessageInherited = 0x10,
    kTransformMessageParentChanged = 0x40,
    // Not a plain setter: the after-load push of a pose (0x8B) and a RectTransform's own layout
    // update (0x81), which RectTransform must not feed back into its layout.
    kTransformMessageInternalUpdate = 0x80,
    kTransformMessageSiblingOrder = 0x100,
    // What pendingMessageKinds can hold.
    kTransformMessagePendingMask = 0x1F,
};

struct TransformHierarchy
{
    // The header, in this order; the array fields point into the same block.
    uint32_t nodeCapacity;
    // First free node; -1 when every slot is used.
    int32_t freeListHead;
    LocalPose* localPoses;
    // -1 for node 0.
    int32_t* parentOf;
    // Nodes of the subtree rooted at each node, the node itself included.
    uint32_t* subtreeSize;
    // Bit (i mod 32) of word (i / 32): node i's game object handles "OnTransformChanged".
    uint32_t* messageInterestBits;
    Transform** transformOf;
    // Message kinds changed silently and not yet reported (TransformMessageKind, bits 0x01-0x1F).
    uint8_t* pendingMessageKinds;
    // Position in the change dispatch's queue; -1 when not queued, -2 only while a gather runs.
    int32_t dispatchQueueIndex;
    // The systemChanged bits set in this hierarchy since its last gather.
    uint32_t combinedSystemChanges;
    // Copies of the dispatch's system masks of the position, rotation, scale and 0x20 change kinds;
    // refreshed by TransformChangeDispatch::RefreshHierarchyMasks.
    uint32_t positionSystems;
    uint32_t rotationSystems;
    uint32_t scaleSystems;
    uint32_t extraSystems;
    // Per node, one bit per dispatch system: changed in a way the system registered for / the
    // system wants this node's changes.
    uint32_t* systemChanged;
    uint32_t* systemInterest;
    // Per node, TransformNodeScaleFlags of its own local scale.
    int32_t* scaleFlags;
    // Next and previous node of the used chain or of the free list; -1 ends either chain.
    int32_t* nextInOrder;
    int32_t* prevInOrder;

    // Block lifetime.
    // One allocation (label Default) for capacity nodes, all of them on one chain 0 .. capacity - 1
    // that is the free list; not queued; the dispatch's current masks copied. Only the header and the
    // chain arrays are initialised: every other slot is written when its node is taken into use. A
    // capacity of 0 counts as 1. Null, with an error, when the block cannot be had (a capacity beyond
    // what 32-bit node indices address, or out of memory).
    static TransformHierarchy* Create(uint32_t capacity);
    // Takes the hierarchy out of the dispatch queue and frees the block; null does nothing.
    static void Destroy(TransformHierarchy* hierarchy);

    // Scale classification.
    // The TransformNodeScaleFlags of one local scale.
    static int32_t ClassifyScale(const Vector3f& scale);
    // Flags gathered from a node up to a point of its chain, with the next ancestor's own flags added.
    static int32_t CombineScaleFlags(int32_t combined, int32_t ancestor);
    int32_t ComputeScaleFlags(int32_t index) const;
    // Stores ComputeScaleFlags in scaleFlags[index] and returns it.
    int32_t UpdateScaleFlags(int32_t index);
    // The node's flags combined with all its ancestors': bits 1 and 2 accumulate (2 wins over 1),
    // bit 4 is the parity of mirrored nodes on the chain.
    int32_t GetCombinedScaleFlags(int32_t index) const;
    // Stores the three vectors as they are (fourth lanes 0) and updates the scale flags; sets no
    // change bits and sends nothing.
    void SetLocalPose(int32_t index, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // Change bits.
    // For every node n of the subtree of index: systemChanged[n] |= mask & systemInterest[n], and
    // combinedSystemChanges gains the same bits.
    void MarkChanged(int32_t index, uint32_t systemMask);
    // The same for index and each of its ancestors.
    void MarkChangedUpwards(int32_t index, uint32_t systemMask);
    // Writes the bits directly, ignoring interest; clearing leaves combinedSystemChanges alone.
    void SetSystemChanged(int32_t index, uint32_t systemMask, bool changed);

    // Chain primitives, from which re-parenting, sibling order and cloning are built.
    // Adds delta to subtreeSize of index and of every ancestor.
    void AddToDescendantCounts(int32_t index, int32_t delta);
    // Links the detached run first .. last into the chain right after node `after`.
    void SpliceAfter(int32_t after, int32_t first, int32_t last);
    // Cuts first .. last out of the chain, leaving it detached; first must not be node 0.
    void UnlinkRun(int32_t first, int32_t last);
    // Every node after index becomes the free list (for creators that fill nodes 0 .. index).
    void CutChainAfter(int32_t index);
    // Puts a detached run at the head of the free list.
    void PushRunToFreeList(int32_t first, int32_t last);

    // Copies the subtree of sourceIndex (pose, scale flags, subtree sizes, owners, interest bit) into
    // free nodes of destination, taken in free-list order, and returns them as a detached run
    // first .. last for the caller to splice; destination must have enough free nodes (the caller
    // grows it first). parentOf is not written: the caller rebinds the copied transforms. Reset mode:
    // both system masks of every copy become systemMask. Keep mode: each copy keeps its interest and
    // gains the systemMask bits it is interested in, which destination's combinedSystemChanges gets
    // too. Pending message kinds of the copies are cleared.
    void CopySubtreeInto(int32_t sourceIndex, TransformHierarchy& destination, int32_t& first, int32_t& last,
                         uint32_t systemMask, bool reset) const;
    // The same into nodes 0 .. n - 1 of a freshly created destination (whose chain is still
    // 0 .. capacity - 1), which become its used chain. Returns the source node after the run (-1 at
    // the end of the chain).
    int32_t CopySubtreeToNew(int32_t sourceIndex, TransformHierarchy& destination, uint32_t systemMask,
                             bool reset) const;
    // For the subtreeSize[first] nodes of the chain from `first`: each owner's TreeSlot becomes
    // (this, node) and parentOf is recomputed from its parent Transform's node (-1 for node 0).
    // Returns the node after the run. Defined with re-parenting (TransformReparenting.cpp).
    int32_t RebindTransforms(int32_t first);
    // After cloning created the copies' nodes: for each node n along the chain from `first`, the copy
    // transformOf[n] gets the slot (this, n), its parent transformOf[parentOf[n]] (null for -1) and
    // the children of sources[n], each mapped through oldToNew (source node index -> node index in
    // this hierarchy). sources and oldToNew are indexed by node indices of this hierarchy and of the
    // source hierarchy respectively.
    void RebuildClonedTransformLinks(Transform* const* sources, const int32_t* oldToNew, int32_t first);

    // Messages.
    // Ors kinds & 0x1F into the node's pending kinds, propagates them to the rest of the subtree
    // (descendants get 0x01, and 0x10 when they had nothing of their own pending), clears the
    // pending kinds of the whole subtree, then sends "OnTransformChanged" (pending | kinds) to the
    // game object of every interested node, in chain order. Handlers may change or destroy
    // transforms; a transform destroyed by an earlier handler receives nothing. True when some
    // node was interested, so that a handler may have run.
    bool SendTransformChangedMessages(int32_t index, uint32_t kinds);

    // World-pose conversion.
    // Converts a world position and rotation into the space of node index (the space of its
    // children), walking from node 0 down to index: p = rot(conj(u), p - t) / s', q = conj(u) * q
    // with the vector part flipped by the signs of the node's scale; scale components below 1e-9 in
    // magnitude count as 1. The rotation is not renormalised.
    void InverseTransformPose(int32_t index, Vector3f& position, Quaternionf& rotation) const;
    // The same conversion under the name the Transform setters use.
    void WorldToLocalPositionAndRotation(int32_t index, Vector3f& position, Quaternionf& rotation) const
    {
        InverseTransformPose(index, position, rotation);
    }
    // Sets node index's local pose from a world pose: position and rotation are converted into the
    // parent's space and stored (the rotation normalised, identity at a squared length of at most
    // 1e-30); the local scale becomes the diagonal of R(q)^-1 * (parent's inverse rotation-scale) *
    // R(rotation) * worldScale, where worldScale is the world rotation-scale matrix with the world
    // rotation taken out. Marks the subtree for the position systems (and the rotation systems when
    // the rotation changed), and for all three when the scale changed. Sends nothing, queues
    // nothing. True when anything changed.
    bool SetWorldPositionRotationScale(int32_t index, const Vector3f& position, const Quaternionf& rotation,
                                       const Matrix3x3f& worldScale);

    // Node interest bit of "OnTransformChanged".
    bool GetMessageInterest(int32_t index) const { return MessageInterestIn(messageInterestBits, index); }
    // The same bit read from the array itself, for a walk that holds it in a local: a walk storing
    // pending kinds (bytes, which may alias anything) would otherwise load the pointer again.
    static bool MessageInterestIn(const uint32_t* bits, int32_t index)
    {
        return (bits[static_cast<uint32_t>(index) >> 5] >> (static_cast<uint32_t>(index) & 31)) & 1u;
    }
    void SetMessageInterest(int32_t index, bool interested)
    {
        const uint32_t bit = 1u << (static_cast<uint32_t>(index) & 31);
        uint32_t& word = messageInterestBits[static_cast<uint32_t>(index) >> 5];
        word = interested ? (word | bit) : (word & ~bit);
    }
};
