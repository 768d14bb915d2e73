#pragma once
// The stored layout of one class: a tree of named, typed fields with their byte sizes, layout
// versions and meta flags, in exactly the order the class transfers them. Serialized files store one
// per stored class; the generator (TypeTreeGenerator.h) produces the running code's; the file reader
// compares the two to choose plain reading over reading by name.
//
// A tree is three flat arrays: the nodes in depth-first pre-order (node 0 is the root; a node's
// position is its identity), a private buffer of NUL-terminated names not in the common table, and,
// for generated trees only, each node's byte offset inside the described object. A name is an int32:
// bit 31 set means an offset into SerializedFileCommonStrings, clear an offset into the private
// buffer. A tree is built by one thread and then only read, by any number of threads.

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class TypeTree;

// The 24-byte node record. It is also the stored record of the blob form, so its layout is part of
// the file format.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Depth;
    uint8_t m_IsArray;
    int32_t m_Type;
    int32_t m_Name;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "a type tree node is its 24 stored bytes");

enum : uint32_t
{
    // Bit 31 of a name marks an offset into SerializedFileCommonStrings.
    kTypeTreeCommonStringFlag = 0x80000000u,
    // Bit 31 of a byte offset marks an offset into the object's second block (its script instance).
    kTypeTreeSecondBlockFlag = 0x80000000u,
};

// A (tree, node position) pair; the null iterator has no tree. Iterators are plain values and stay
// valid while nodes are appended.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Position(0) {}
    TypeTreeIterator(const TypeTree* tree, int position) : m_Tree(const_cast<TypeTree*>(tree)), m_Position(position) {}

    bool IsNull() const { return m_Tree == nullptr; }
    TypeTree* GetTree() const { return m_Tree; }
    int GetPosition() const { return m_Position; }

    // The next node when it is one level deeper, else null.
    TypeTreeIterator FirstChild() const;
    // The next node of this node's depth before any shallower node; null when there is none.
    TypeTreeIterator NextSibling() const;
    // The nearest earlier node one level shallower; null for the root.
    TypeTreeIterator Father() const;
    // The last node reached through NextSibling; the node itself when it has no next sibling.
    TypeTreeIterator LastSibling() const;
    int ChildCount() const;
    // A descendant by a path of names joined by full stops, each matched exactly among the children of
    // the node matched before; null when a component has no match.
    TypeTreeIterator FindChildByPath(const char* path) const;

    const char* Name() const;
    const char* Type() const;
    // The node record, for reading and writing its fields.
    TypeTreeNode& GetNode() const;
    // The node's byte offset in the described object; -1 where unknown.
    int32_t ByteOffset() const;

    bool operator==(const TypeTreeIterator& other) const { return m_Tree == other.m_Tree && m_Position == other.m_Position; }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    TypeTree* m_Tree;
    int m_Position;
};

class TypeTree
{
public:
    // One root node (version 1, depth 0, byte size -1, index -1), no private names, no byte offsets.
    // The label serves all three arrays; callers pass kMemTypeTree.
    explicit TypeTree(MemoryLabel label = kMemTypeTree);
    // A copy takes the source's label; assignment copies the three arrays and keeps the target's.
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Back to a single fresh root.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    TypeTreeNode& GetNode(int position) { return m_Nodes[position]; }
    const TypeTreeNode& GetNode(int position) const { return m_Nodes[position]; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }
    MemoryLabel GetMemoryLabel() const { return m_Nodes.get_memory_label(); }

    // Appends a node one level below parent, with the defaults. Pre-order holds as long as nodes are
    // only added under the node whose subtree ends the array.
    TypeTreeIterator AddChild(int parent);
    // Intern the text (common table first, then the private buffer) and store its offset.
    void SetType(int position, const char* text);
    void SetName(int position, const char* text);
    // The offset a name would get, adding it to the private buffer when needed.
    int32_t InternString(const char* text);
    // The text of a stored name offset.
    const char* GetString(int32_t offset) const;
    // Grows the offsets to cover the position (new entries -1) and stores the value.
    void SetByteOffset(int position, int32_t value);
    int32_t GetByteOffset(int position) const;

    // Copies the source node's fields into the destination node and then, child by child, adds and
    // copies the source's subtree; names are interned again into this tree.
    void CopySubtree(int destination, TypeTreeIterator source);
    // Copy all children (or those with ordinal in [first, end)) of the source node as children of
    // this tree's root; with copyRoot the source node's own fields go into the root first. Then the
    // root's byte size becomes -1 and the tree is renumbered (indices in pre-order; a node with
    // children gets the sum of their sizes, -1 when one is -1 or the node is an array).
    void CopyChildren(TypeTreeIterator source);
    void CopyChildRange(TypeTreeIterator source, int first, int end, bool copyRoot);

private:
    friend bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

    void Renumber();
    // Takes over stored node and name arrays that have been checked; the byte offsets are dropped.
    void AdoptStoredArrays(dynamic_array<TypeTreeNode>& nodes, dynamic_array<char>& strings);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Reads a stored tree at the cursor into the tree (its root receives the stored root) and advances
// the cursor. Format versions 10 and 12 and above use the blob form, every other version the nested
// form; swap is set when the stored byte order differs from the host's. False when the data is
// damaged: a blob whose nodes or names do not fit, whose depths do not grow by at most one per node,
// or whose names lie outside its buffer and the common table leaves the tree unchanged; a nested tree
// deeper than 50 levels, with a child count outside 0..5000 or cut short logs the invalid-header
// message and keeps the nodes read so far.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);
// Appends the blob form of the whole tree, byte-swapped when asked.
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap);

// True when the two subtrees describe the same stored layout: equal byte sizes, versions, names,
// type names and align-after flags, node by node. Indices, array marks, other meta flags and byte
// offsets are not compared; the second form also requires equal indices.
bool TypeTreeEqual(TypeTreeIterator a, TypeTreeIterator b);
bool TypeTreeEqualWithIndex(TypeTreeIterator a, TypeTreeIterator b);

// Writes one line per node of the subtree to the console (children indented by a tab per level),
// followed by a newline.
void TypeTreeDebugPrint(TypeTreeIterator iterator);

// For a type name "PPtr<Class>": the class name, empty when it is empty or begins with '$'.
InlineString GetPPtrClassName(TypeTreeIterator iterator);
// For a type name "PPtr<$Script>": the text between "PPtr<$" and ">".
InlineString GetPPtrScriptClassName(TypeTreeIterator iterator);
