#pragma once
// The transfer kind that runs a class's transfer routine without touching any data and records, for
// every field, a node of a TypeTree: its name, type name, byte size, version, meta flags, a running
// number, and where the field's data lies inside the described object.
//
// The tree must be a single fresh root (TypeTree::Reset) and the routine must transfer one root field
// (the class routines' "Base"); when it ends the tree is complete. The object's first block is the
// native object, its second the script instance of a script-backed object; fields outside both get
// no byte offset. A node's byte size is the sum of its parts' widths without padding: alignment shows
// only in kMetaFlagAlignAfter and kMetaFlagChildAligns. A generator lives on the stack for one call.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <utility>

class TypeTreeGenerator : public TransferBase
{
public:
    static constexpr bool kGeneratesTypeTree = true;

    TypeTreeGenerator(TypeTree& tree, uint32_t flags, const void* firstBlock = nullptr, size_t firstBlockSize = 0,
                      const void* secondBlock = nullptr, size_t secondBlockSize = 0);

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginField(name, SerializeTraits<T>::GetTypeName(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        SetCurrentByteSize(static_cast<int32_t>(SerializeTraits<T>::kStoredByteSize));
    }

    // "Array" (array mark, meta flags as given) over "size" ("int") and one element "data".
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        (void)data;
        SerializedElementType<Container> element{};
        BeginArray("Array", "Array", nullptr, metaFlags);
        Transfer(element, "data");
        EndArray();
    }

    // As an array whose one element is a "pair" of "first" and "second".
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0)
    {
        (void)data;
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        BeginArray("Array", "Array", nullptr, metaFlags);
        Transfer(element, "data");
        EndArray();
    }

    // "m_FileID" ("int") and "m_PathID" ("SInt64"), both with kMetaFlagHidden, under the reference
    // field that the caller opened with its "PPtr<Class>" type name.
    void TransferReference(int32_t& instanceID);

    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0)
    {
        (void)byteCount;
        TypelessData(name, metaFlags);
    }
    void TransferTypelessData(uint32_t byteCount, const void* data)
    {
        (void)byteCount;
        (void)data;
    }

    // Adds the node of a field under the current node (its meta flags are the given ones or-ed with
    // the current node's, without kMetaFlagChildAligns) and makes it current; the first call fills the
    // root. Byte size starts at 0; basic values set theirs with SetCurrentByteSize.
    void BeginField(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    // The father becomes current and receives the closed node's size (-1 when either is -1) and its
    // kMetaFlagChildAligns.
    void EndField();
    // A field with the array mark and its first child "size" ("int", 4 bytes), closed at once; the
    // caller describes one element as "data" and calls EndArray, which makes the size -1 and closes.
    void BeginArray(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags);
    void EndArray();
    // A "TypelessData" node (array mark, size -1) over "size" ("int") and "data" ("UInt8"), followed by
    // an align.
    void TypelessData(const char* name, uint32_t metaFlags);

    // Marks the last child of the current node kMetaFlagAlignAfter and the node kMetaFlagChildAligns;
    // nothing when the current node has no children.
    void Align();
    // The version of the current node.
    void SetVersion(int version);
    bool IsCurrentVersion() const { return true; }
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;

    // The current field's node, for callers that adjust it; null before the root and after it ends.
    TypeTreeIterator GetCurrentNode() const;
    void SetCurrentByteSize(int32_t byteSize);
    // Ors flags into the current node's meta flags (the fields added below it inherit them).
    void AddMetaFlag(uint32_t flags);

    TypeTree& GetTypeTree() { return m_Tree; }
    // True once a node could not be had: the fields after it are left out, so that the tree is
    // incomplete and no field asks again for the block that was refused.
    bool RanOutOfMemory() const { return m_OutOfMemory; }

private:
    // A tree stores depths in 8 bits; fields nested deeper are left out (and reported once).
    enum { kMaxOpenFields = 255 };

    bool HasCurrentNode() const { return m_OpenCount > 0 && m_IgnoredDepth == 0; }
    int CurrentPosition() const { return m_OpenFields[m_OpenCount - 1]; }
    void RecordByteOffset(int position, const void* address);

    TypeTree& m_Tree;
    const uint8_t* m_FirstBlock;
    size_t m_FirstBlockSize;
    const uint8_t* m_SecondBlock;
    size_t m_SecondBlockSize;
    int32_t m_IndexCounter;
    // Positions of the open fields, the current one last.
    int m_OpenFields[kMaxOpenFields];
    int m_OpenCount;
    // Fields opened beyond kMaxOpenFields or after a refused node, which have no node.
    int m_IgnoredDepth;
    bool m_OutOfMemory;
};
